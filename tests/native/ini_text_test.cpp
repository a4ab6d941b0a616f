#include <gtest/gtest.h>

#include "host/hostprefs/ini_text.h"

TEST(IniText, LooksUpKeysOfTheirOwnSectionOnly) {
    const std::string text = "[NEGATIVE]\r\nCOLORS=20\r\nDISTANCE = -7 \r\n\r\n[EMBOSS]\nDEPTH=3\nCOLORS=9\n";
    int32_t value = 0;
    EXPECT_TRUE(IniLookup(text, "NEGATIVE", "COLORS", &value));
    EXPECT_EQ(value, 20);
    EXPECT_TRUE(IniLookup(text, "negative", "distance", &value));
    EXPECT_EQ(value, -7);
    EXPECT_TRUE(IniLookup(text, "EMBOSS", "COLORS", &value));
    EXPECT_EQ(value, 9);
    EXPECT_FALSE(IniLookup(text, "EMBOSS", "DISTANCE", &value));
    EXPECT_FALSE(IniLookup(text, "FLIP", "DEPTH", &value));
}

TEST(IniText, ValuesThatAreNotWhole32BitNumbersAreMissing) {
    struct Case { const char* value; bool ok; int32_t expected; };
    const Case cases[] = {
        {"0", true, 0},           {"-2147483648", true, INT32_MIN}, {"2147483647", true, INT32_MAX},
        {"+12", true, 12},        {"2147483648", false, 0},         {"-2147483649", false, 0},
        {"", false, 0},           {"-", false, 0},                  {"12abc", false, 0},
        {"0x10", false, 0},       {"1 2", false, 0},                {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        int32_t value = 123;
        EXPECT_EQ(IniLookup(std::string("[S]\nK=") + c.value + "\n", "S", "K", &value), c.ok) << c.value;
        if (c.ok) EXPECT_EQ(value, c.expected) << c.value;
    }
}

TEST(IniText, GarbageIsNeverAValue) {
    int32_t value;
    for (const char* text : {"", "\n\n", "[", "]", "[S", "S]\nK=1", "=1", "[S]\n=5\n", "[]\nK=1", "\0\0\0"})
        EXPECT_FALSE(IniLookup(text, "S", "K", &value)) << text;
}

TEST(IniText, UpdateReplacesAddsAndKeepsEverythingElse) {
    std::string text;
    text = IniUpdate(text, "NEGATIVE", "COLORS", 20);
    text = IniUpdate(text, "NEGATIVE", "DISTANCE", -25);
    text = IniUpdate(text, "EMBOSS", "DEPTH", 3);
    text = IniUpdate(text, "NEGATIVE", "COLORS", 4);
    EXPECT_EQ(text, "[NEGATIVE]\r\nCOLORS=4\r\nDISTANCE=-25\r\n\r\n[EMBOSS]\r\nDEPTH=3\r\n");

    const std::string foreign = "; a comment\n[NEGATIVE]\nodd line\nRAMP=1\n\n[OTHER]\nX=1";
    std::string updated = IniUpdate(foreign, "NEGATIVE", "DISTANCE", 9);
    EXPECT_EQ(updated, "; a comment\n[NEGATIVE]\nodd line\nRAMP=1\nDISTANCE=9\r\n\n[OTHER]\nX=1");
    EXPECT_EQ(IniUpdate(foreign, "OTHER", "X", 2), "; a comment\n[NEGATIVE]\nodd line\nRAMP=1\n\n[OTHER]\nX=2");
}

TEST(IniText, UpdateAfterALastLineEndingInACarriageReturnKeepsThatLine) {
    // The last line lacks only its line feed; what is appended must not push
    // the "\r" into the line, where it would spoil the value or the header.
    struct Case { const char* text; const char* section; const char* key; const char* expected; };
    const Case cases[] = {
        {"[NEGATIVE]\r\nRAMP=1\r", "NEGATIVE", "DISTANCE", "[NEGATIVE]\r\nRAMP=1\r\nDISTANCE=7\r\n"},
        {"[NEGATIVE]\r\nRAMP=1\r", "FLIP", "FLIPDEG", "[NEGATIVE]\r\nRAMP=1\r\n\r\n[FLIP]\r\nFLIPDEG=7\r\n"},
        {"[FLIP]\r", "FLIP", "FLIPDEG", "[FLIP]\r\nFLIPDEG=7\r\n"},
    };
    for (const Case& c : cases) {
        const std::string updated = IniUpdate(c.text, c.section, c.key, 7);
        EXPECT_EQ(updated, c.expected) << c.text;
        int32_t value = 0;
        EXPECT_TRUE(IniLookup(updated, c.section, c.key, &value) && value == 7) << c.text;
        if (std::string(c.text).find("RAMP") != std::string::npos)
            EXPECT_TRUE(IniLookup(updated, "NEGATIVE", "RAMP", &value) && value == 1) << c.text;
    }
}

TEST(IniText, RoundTripsEveryInterestingValue) {
    for (int32_t value : {0, 1, -1, 65535, 65536, -20, INT32_MIN, INT32_MAX}) {
        std::string text = IniUpdate("[A]\nK=5\n", "B", "K", value);
        int32_t read = 0;
        ASSERT_TRUE(IniLookup(text, "B", "K", &read));
        EXPECT_EQ(read, value);
        ASSERT_TRUE(IniLookup(text, "A", "K", &read));
        EXPECT_EQ(read, 5);
    }
}

TEST(IniText, AStoreStartingWithAByteOrderMarkIsReadAndUpdatedInPlace) {
    // An editor's UTF-8 byte order mark before the first section belongs to
    // no line: the section is found, its values read, and an update changes
    // that section instead of adding a second one.
    const std::string bom = "\xEF\xBB\xBF";
    struct Case { std::string text; std::string updated; };
    const Case cases[] = {
        {bom + "[NEGATIVE]\r\nCOLORS=5\r\n", bom + "[NEGATIVE]\r\nCOLORS=7\r\n"},
        {bom + "[NEGATIVE]\nRAMP=1\n", bom + "[NEGATIVE]\nRAMP=1\nCOLORS=7\r\n"},
        {bom + "  [NEGATIVE]  \nCOLORS=5", bom + "  [NEGATIVE]  \nCOLORS=7"},
    };
    for (const Case& c : cases) {
        int32_t value = 0;
        if (c.text.find("COLORS=5") != std::string::npos) {
            EXPECT_TRUE(IniLookup(c.text, "NEGATIVE", "COLORS", &value)) << c.text;
            EXPECT_EQ(value, 5) << c.text;
        }
        EXPECT_EQ(IniUpdate(c.text, "NEGATIVE", "COLORS", 7), c.updated) << c.text;
    }
}
