#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filters/negative/negative.h"
#include "filters/soften/soften.h"
#include "frame/failure_text.h"
#include "frame/progress_record.h"
#include "tests/common/plugins.h"

TEST(FailureText, ReadsAsTheReportOfTheRelief) {
    char text[80];
    FormatProgressFailure(text, sizeof text, "EMBOSS", "EmbossBitmap", 610, "CreateTimerDialog", 1400);
    EXPECT_STREQ(text, "EMBOSS - EmbossBitmap(): 610\nCreateTimerDialog\nErrno = 1400");
}

TEST(FailureText, LongestReportFitsUnder80Characters) {
    char text[128];
    FormatProgressFailure(text, sizeof text, "EMBOSS", "EmbossStoneBitmap", 457, "CreateTimerDialog", 4294967295ul);
    EXPECT_LT(std::strlen(text), 80u);
}

TEST(FailureText, IsCutToItsBuffer) {
    char text[12];
    std::memset(text, 'x', sizeof text);
    FormatProgressFailure(text, sizeof text, "MONOCHRM", "MonochromeBitmap", 407, "CreateTimerDialog", 8);
    EXPECT_STREQ(text, "MONOCHRM - ");
}

TEST(ProgressRecord, StartsWithTheCaptionSettingUpAGreenBarAndNoPercent) {
    ProgressRecord record;
    std::memset(&record, 0x5A, sizeof record);
    int owner;
    StartProgressRecord(&record, &owner, kNegativeCaption, 0xC0C0C0);
    EXPECT_EQ(record.owner, &owner);
    EXPECT_STREQ(record.caption, "Negative");
    EXPECT_STREQ(record.status, "Setting Up");
    EXPECT_EQ(record.background, 0xC0C0C0u);
    EXPECT_EQ(record.bar, 0x00FF00u);
    EXPECT_EQ(record.percent, 0);
}

// The captions as the kernels pass them: each must reach the window whole.
TEST(ProgressRecord, EveryFiltersCaptionFitsItsField) {
    for (const PluginFacts& plugin : Plugins()) {
        for (const char* caption : plugin.progressCaptions) {
            ProgressRecord record;
            StartProgressRecord(&record, nullptr, caption, 0);
            EXPECT_STREQ(record.caption, caption) << plugin.name;
        }
    }
}

TEST(ProgressRecord, ACaptionTooLongIsCutToItsFieldAndLeavesTheStatusAlone) {
    ProgressRecord record;
    StartProgressRecord(&record, nullptr, "A caption of forty characters, no fewer", 0);
    EXPECT_EQ(std::string(record.caption, sizeof record.caption - 1), "A caption of forty characters");
    EXPECT_EQ(record.caption[sizeof record.caption - 1], '\0');
    EXPECT_STREQ(record.status, "Setting Up");
}

TEST(ProgressRecord, StatusReadsThePercentDoneUpToTheLongest) {
    ProgressRecord record;
    StartProgressRecord(&record, nullptr, kSoftenCaption, 0);
    const struct {
        int percent;
        const char* status;
    } cases[] = {{0, "0% Done"}, {48, "48% Done"}, {100, "100% Done"}};
    for (const auto& c : cases) {
        SetProgressPercent(&record, c.percent);
        EXPECT_EQ(record.percent, c.percent);
        EXPECT_STREQ(record.status, c.status);
    }
    EXPECT_STREQ(record.caption, "Soften");
}
