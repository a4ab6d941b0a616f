#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "filters/negative/negative.h"
#include "tests/common/negative_reference.h"
#include "tests/common/test_image.h"
#include "tests/native/colour_sweep.h"
#include "tests/native/services_double.h"

namespace {

// The dialog's default colours: white, black, red, green, blue, cyan,
// magenta, yellow (0x00BBGGRR).
const uint32_t kDefaultColours[8] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00,
                                     0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF};
enum : int32_t { kRedOnly = 1 << 2 };

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << "," << c.green << "," << c.blue << ")";
}

class Negative : public ::testing::Test {
protected:
    void SetUp() override { ResetServices(); }
};

// A one-pixel picture holding `colour`, with a fourth byte to watch.
TestImage OnePixel(Rgb colour) {
    TestImage picture(1, 1);
    uint8_t* pixel = picture.at(0, 0);
    pixel[kRed] = static_cast<uint8_t>(colour.red), pixel[kGreen] = static_cast<uint8_t>(colour.green),
    pixel[kBlue] = static_cast<uint8_t>(colour.blue), pixel[kFourth] = 0x5A;
    return picture;
}

Rgb ColourOf(TestImage& picture) {
    const uint8_t* pixel = picture.at(0, 0);
    return Rgb{pixel[kRed], pixel[kGreen], pixel[kBlue]};
}

// Pixels that lie on, near or far from the table's colours, so that every
// outcome (exact, near, far, nearest of several) is common.
void FillAroundColours(TestImage& picture, const uint32_t* table, uint32_t seed) {
    std::mt19937 random(seed);
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x) {
            uint8_t* pixel = picture.at(x, y);
            const uint32_t colour = table[random() % 8];
            const int kind = static_cast<int>(random() % 10);
            const int spread = kind == 0 ? 0 : kind < 7 ? 70 : 256;
            const int channels[3] = {static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                                     static_cast<int>(colour & 0xFF)};
            for (int c = 0; c < 3; ++c) {
                int value = channels[c];
                if (spread == 256) value = static_cast<int>(random() % 256);
                else if (spread > 0) value += static_cast<int>(random() % (2 * spread + 1)) - spread;
                pixel[c] = static_cast<uint8_t>(std::clamp(value, 0, 255));
            }
            pixel[kFourth] = static_cast<uint8_t>(random());
        }
}

}  // namespace

TEST_F(Negative, EachPixelIsInvertedKeptOrRampedByItsNearestColour) {
    // Two colours that are both near red 200: 255,0,0 at squared distance
    // 3025 and 180,0,0 at 400; the smaller one decides the ramp whichever
    // slot holds it.
    const uint32_t twoReds[8] = {0x0000FF, 0x0000B4, 0, 0, 0, 0, 0, 0};
    const uint32_t swapped[8] = {0x0000B4, 0x0000FF, 0, 0, 0, 0, 0, 0};
    // The top byte of a table colour is not part of it.
    const uint32_t topByteSet[8] = {0xFF0000FF, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        Rgb in;
        int32_t colors;
        const uint32_t* table;
        int32_t ramp, distance;
        Rgb out;
    };
    const Case cases[] = {
        {"no colour on: invert", {200, 0, 0}, 0, kDefaultColours, 0, 25, {55, 255, 255}},
        {"no colour on, ramp and distance ignored", {200, 0, 0}, 0, kDefaultColours, 1, 0, {55, 255, 255}},
        {"near red, ramp off", {200, 0, 0}, kRedOnly, kDefaultColours, 0, 25, {55, 255, 255}},
        {"near red, ramp on", {200, 0, 0}, kRedOnly, kDefaultColours, 1, 25, {165, 60, 60}},
        {"any non-zero ramp is on", {200, 0, 0}, kRedOnly, kDefaultColours, -7, 25, {165, 60, 60}},
        {"near red, three channels differ", {230, 20, 10}, kRedOnly, kDefaultColours, 1, 25, {83, 174, 178}},
        {"red differs by 65, above the threshold 63, ramp off", {190, 0, 0}, kRedOnly, kDefaultColours, 0, 25, {190, 0, 0}},
        {"red differs by 65, above the threshold 63, ramp on", {190, 0, 0}, kRedOnly, kDefaultColours, 1, 25, {190, 0, 0}},
        {"exact match, ramp on", {255, 0, 0}, kRedOnly, kDefaultColours, 1, 25, {0, 255, 255}},
        {"only switched-on colours count", {0, 250, 0}, kRedOnly, kDefaultColours, 0, 25, {0, 250, 0}},
        {"green switched on", {0, 250, 0}, 1 << 3, kDefaultColours, 0, 25, {255, 5, 255}},
        {"blue is the third byte of a colour", {0, 0, 250}, 1 << 4, kDefaultColours, 0, 25, {255, 255, 5}},
        {"distance 0, exact", {255, 0, 0}, kRedOnly, kDefaultColours, 1, 0, {0, 255, 255}},
        {"distance 0, off by one, ramp off", {254, 0, 0}, kRedOnly, kDefaultColours, 0, 0, {254, 0, 0}},
        {"distance 0, off by one, ramp on", {254, 0, 0}, kRedOnly, kDefaultColours, 1, 0, {254, 0, 0}},
        {"distance 1 (T 2): off by one is near", {254, 0, 0}, kRedOnly, kDefaultColours, 0, 1, {1, 255, 255}},
        {"distance 100: s = 65025 is not below T*T", {0, 0, 0}, kRedOnly, kDefaultColours, 0, 100, {0, 0, 0}},
        {"distance 100: s = 64516 is", {1, 0, 0}, kRedOnly, kDefaultColours, 0, 100, {254, 255, 255}},
        {"mask without bits 0 to 7", {255, 0, 0}, 1 << 8, kDefaultColours, 0, 25, {255, 0, 0}},
        {"mask with only high bits", {200, 0, 0}, INT32_MIN, kDefaultColours, 1, 100, {200, 0, 0}},
        {"negative distance, exact", {255, 0, 0}, kRedOnly, kDefaultColours, 1, -1, {0, 255, 255}},
        {"negative distance, off by one", {254, 0, 0}, kRedOnly, kDefaultColours, 0, -1, {254, 0, 0}},
        {"most negative distance, exact", {255, 0, 0}, kRedOnly, kDefaultColours, 0, INT32_MIN, {0, 255, 255}},
        {"most negative distance, near", {250, 0, 0}, kRedOnly, kDefaultColours, 1, INT32_MIN, {250, 0, 0}},
        {"largest distance counts as 100", {0, 0, 0}, kRedOnly, kDefaultColours, 0, INT32_MAX, {0, 0, 0}},
        {"distance 101 counts as 100", {1, 0, 0}, kRedOnly, kDefaultColours, 0, 101, {254, 255, 255}},
        {"nearest of two decides the ramp", {200, 0, 0}, 3, twoReds, 1, 50, {58, 248, 248}},
        {"nearest of two, slots swapped", {200, 0, 0}, 3, swapped, 1, 50, {58, 248, 248}},
        {"the farther one alone", {200, 0, 0}, 1, twoReds, 1, 50, {82, 207, 207}},
        {"exact match wins over a nearer slot", {255, 0, 0}, 3, swapped, 1, 50, {0, 255, 255}},
        {"top byte of a table colour ignored", {255, 0, 0}, 1, topByteSet, 0, 0, {0, 255, 255}},
    };
    for (const Case& c : cases) {
        TestImage picture = OnePixel(c.in);
        NegativeBitmap(picture.image(), 0, 0, 0, 0, c.colors, c.table, c.ramp, c.distance);
        EXPECT_EQ(ColourOf(picture), c.out) << c.what;
        EXPECT_EQ(picture.at(0, 0)[kFourth], 0x5A) << c.what;

        TestImage reference = OnePixel(c.in);   // the reference agrees with the examples too
        NegativeReference(reference, 0, 0, 0, 0, c.colors, c.table, c.ramp, c.distance);
        EXPECT_EQ(ColourOf(reference), c.out) << "reference: " << c.what;
    }
}

TEST_F(Negative, InvertingTwiceGivesBackThePicture) {
    TestImage picture(13, 9);
    picture.FillRandom(21);
    TestImage before = picture;
    NegativeBitmap(picture.image(), 0, 0, 12, 8, 0, kDefaultColours, 1, 25);
    EXPECT_FALSE(picture.SamePixels(before));
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 13; ++x)
            ASSERT_EQ(picture.at(x, y)[kFourth], before.at(x, y)[kFourth]);
    NegativeBitmap(picture.image(), 0, 0, 12, 8, 0, kDefaultColours, 1, 25);
    EXPECT_EQ(picture.bytes, before.bytes);
}

TEST_F(Negative, EqualsTheReferenceOnRandomPicturesAndSettings) {
    std::mt19937 random(4242);
    const int32_t distances[] = {0, 1, 2, 25, 50, 99, 100, 101, 255, 1000, INT32_MAX, -1, -100, INT32_MIN};
    for (int round = 0; round < 300; ++round) {
        const int32_t width = 1 + static_cast<int32_t>(random() % 19), height = 1 + static_cast<int32_t>(random() % 17);
        uint32_t table[8];
        for (uint32_t& colour : table)
            colour = random() % 3 == 0 ? kDefaultColours[random() % 8] : static_cast<uint32_t>(random());
        TestImage picture(width, height);
        FillAroundColours(picture, table, static_cast<uint32_t>(round));
        TestImage expected = picture;

        int32_t colors = static_cast<int32_t>(random() % 256);
        if (round % 10 == 0) colors = 0;
        if (round % 17 == 0) colors |= static_cast<int32_t>(random()) & ~0xFF;
        const int32_t ramp = static_cast<int32_t>(random() % 3);
        const int32_t distance =
            round % 4 == 0 ? distances[random() % std::size(distances)] : static_cast<int32_t>(random() % 101);
        // Mostly inside the picture, sometimes reaching beyond it.
        int32_t left = static_cast<int32_t>(random() % width) - (round % 7 == 0 ? 3 : 0);
        int32_t top = static_cast<int32_t>(random() % height) - (round % 5 == 0 ? 4 : 0);
        int32_t right = left + static_cast<int32_t>(random() % width) + (round % 6 == 0 ? 5 : 0);
        int32_t bottom = top + static_cast<int32_t>(random() % height) + (round % 8 == 0 ? 5 : 0);

        ResetServices();
        NegativeBitmap(picture.image(), left, top, right, bottom, colors, table, ramp, distance);
        const std::vector<int> percents =
            NegativeReference(expected, left, top, right, bottom, colors, table, ramp, distance);
        ASSERT_EQ(picture.bytes, expected.bytes)
            << "round " << round << " colors " << colors << " ramp " << ramp << " distance " << distance;
        ASSERT_EQ(Services().percents, percents) << "round " << round;
    }
}

// Pixels whose channels each lie near a channel of some colour, but mostly
// of different colours: a test per channel alone would let them through,
// only whole colours decide. Each row takes its channels from the same
// colours, so that whole runs of pixels meet the same case; rows long enough
// for the wide steps and their tails; default and random tables, with and
// without the ramp.
TEST_F(Negative, ChannelsNearDifferentColoursAreJudgedAsWholeColours) {
    struct Case {
        bool defaults;
        int32_t colors, ramp, distance;
    };
    const Case cases[] = {{true, 0xFF, 0, 25}, {true, 0xFF, 1, 25}, {true, 0x5A, 0, 40}, {false, 0xFF, 0, 10},
                          {false, 0xFF, 1, 30}, {false, 0x0F, 0, 0},  {false, 0xF3, 1, -5}};
    std::mt19937 random(77);
    for (const Case& c : cases) {
        uint32_t table[8];
        for (int k = 0; k < 8; ++k) table[k] = c.defaults ? kDefaultColours[k] : static_cast<uint32_t>(random());
        TestImage picture(29, 24);
        for (int32_t y = 0; y < picture.height(); ++y) {
            uint32_t from[3];
            for (uint32_t& colour : from) colour = table[random() % 8];
            if (random() % 4 == 0) from[1] = from[2] = from[0];
            for (int32_t x = 0; x < picture.width(); ++x) {
                uint8_t* pixel = picture.at(x, y);
                for (int channel = 0; channel < 3; ++channel) {
                    const int value = static_cast<int>(from[channel] >> (16 - 8 * channel) & 0xFF) +
                                      static_cast<int>(random() % 25) - 12;
                    pixel[channel] = static_cast<uint8_t>(std::clamp(value, 0, 255));
                }
                pixel[kFourth] = static_cast<uint8_t>(random());
            }
        }
        TestImage expected = picture;
        NegativeBitmap(picture.image(), 0, 0, 28, 23, c.colors, table, c.ramp, c.distance);
        NegativeReference(expected, 0, 0, 28, 23, c.colors, table, c.ramp, c.distance);
        ASSERT_EQ(picture.bytes, expected.bytes)
            << "colors " << c.colors << " ramp " << c.ramp << " distance " << c.distance << " defaults " << c.defaults;
    }
}

TEST_F(Negative, FourthByteAndUnselectedPixelsStay) {
    TestImage picture(11, 8);
    FillAroundColours(picture, kDefaultColours, 9);
    TestImage before = picture;
    for (int32_t colors : {0, 0xFF}) {
        NegativeBitmap(picture.image(), 2, 1, 7, 5, colors, kDefaultColours, 1, 100);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 11; ++x) {
                const bool inside = x >= 2 && x <= 7 && y >= 1 && y <= 5;
                EXPECT_EQ(picture.at(x, y)[kFourth], before.at(x, y)[kFourth]);
                if (!inside) EXPECT_EQ(std::memcmp(picture.at(x, y), before.at(x, y), 4), 0) << x << "," << y;
            }
    }
}

TEST_F(Negative, EmptySelectionOpensAndClosesTheWindowAndChangesNothing) {
    // Rows inside the selection still report progress when its columns are
    // empty or lie beside the picture (6 x 5: only storage row 2, 60 %).
    struct Case {
        int32_t width, height, left, top, right, bottom;
        std::vector<int> percents;
    };
    const Case cases[] = {
        {6, 5, 3, 0, 2, 4, {60}},           // left > right
        {6, 5, 6, 0, 9, 4, {60}},           // right of the picture
        {6, 5, -9, 0, -1, 4, {60}},         // left of it
        {0, 10, 0, 0, 5, 9, {30, 60, 90}},  // a picture without columns
        {-4, 10, 0, 0, 5, 9, {30, 60, 90}},
        {6, 5, 0, 3, 5, 2, {}},             // top > bottom
        {6, 0, 0, 0, 5, 4, {}},             // no rows
        {6, -3, 0, 0, 5, 4, {}},
        {6, 5, 0, -6, 5, -1, {}},           // above the picture
        {6, 5, 0, 5, 5, 50, {}},            // below it
    };
    for (const Case& c : cases) {
        ResetServices();
        TestImage picture(c.width, c.height);
        picture.FillRandom(3);
        TestImage before = picture;
        NegativeBitmap(picture.image(), c.left, c.top, c.right, c.bottom, 0, kDefaultColours, 0, 25);
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                                  std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                                  std::to_string(c.right) + "," + std::to_string(c.bottom);
        EXPECT_EQ(picture.bytes, before.bytes) << where;
        EXPECT_EQ(Services().percents, c.percents) << where;
        EXPECT_EQ(Services().events.size(), c.percents.size() + 2) << where;
        EXPECT_EQ(Services().events.front(), "open Negative") << where;
        EXPECT_EQ(Services().events.back(), "close") << where;
    }
}

TEST_F(Negative, SelectionReachingOutsideTouchesOnlyThePicture) {
    struct Case {
        int32_t left, top, right, bottom;
    };
    const Case cases[] = {
        {-3, -100, 1000, 9},
        {4, 2, 50, 3},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
        {INT32_MIN, 1, 2, INT32_MAX},
    };
    for (const Case& c : cases) {
        TestImage picture(7, 5);
        FillAroundColours(picture, kDefaultColours, 5);
        TestImage expected = picture;
        NegativeBitmap(picture.image(), c.left, c.top, c.right, c.bottom, 0x2F, kDefaultColours, 1, 60);
        NegativeReference(expected, c.left, c.top, c.right, c.bottom, 0x2F, kDefaultColours, 1, 60);
        EXPECT_EQ(picture.bytes, expected.bytes) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    }
}

TEST_F(Negative, OutOfRangeDistancesActLikeTheNearestDialogValue) {
    // Above 100 counts as 100; every negative distance inverts exact matches
    // only, as distance 0 does.
    struct Case {
        int32_t stored, actsAs;
    };
    const Case cases[] = {{101, 100}, {1000, 100}, {INT32_MAX, 100}, {-1, 0}, {-100, 0}, {INT32_MIN, 0}};
    for (const Case& c : cases)
        for (int32_t ramp : {0, 1}) {
            TestImage picture(16, 12);
            FillAroundColours(picture, kDefaultColours, static_cast<uint32_t>(c.stored));
            TestImage expected = picture;
            NegativeBitmap(picture.image(), 0, 0, 15, 11, 0xFF, kDefaultColours, ramp, c.stored);
            NegativeBitmap(expected.image(), 0, 0, 15, 11, 0xFF, kDefaultColours, ramp, c.actsAs);
            EXPECT_EQ(picture.bytes, expected.bytes) << "distance " << c.stored << " ramp " << ramp;
        }
}

TEST_F(Negative, WithoutAProgressWindowStillInvertsAndReportsNothing) {
    Services().refuseWindow = true;
    TestImage picture(4, 10);
    picture.Fill(10, 20, 30, 40);
    NegativeBitmap(picture.image(), 0, 0, 3, 9, 0, kDefaultColours, 0, 25);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const uint8_t* pixel = picture.at(x, y);
            EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::vector<int>{245, 235, 225, 40}));
        }
    EXPECT_EQ(Services().events, (std::vector<std::string>{"open Negative", "step (no window) 30 30% Done",
                                                           "step (no window) 60 60% Done",
                                                           "step (no window) 90 90% Done", "close (no window)"}));
}

// The ramp at every squared distance up to the largest threshold: black and
// white switched on, on the colour sweep. The ramp's divisions must give the
// integer results whatever rounding mode the host has set.
TEST_F(Negative, RampEqualsTheReferenceAtEveryDistanceAndRoundingMode) {
    struct Case {
        const char* name;
        int mode;
        int32_t distance;
    };
    const Case cases[] = {
        {"to nearest", FE_TONEAREST, 100}, {"upward", FE_UPWARD, 100}, {"downward", FE_DOWNWARD, 100},
        {"toward zero", FE_TOWARDZERO, 100}, {"downward", FE_DOWNWARD, 71}, {"upward", FE_UPWARD, 1},
    };
    for (const Case& c : cases) {
        TestImage picture = ColourSweep();
        TestImage expected = picture;
        WithRoundingMode(c.mode, [&] { NegativeBitmap(picture.image(), 0, 0, 254, 255, 3, kDefaultColours, 1, c.distance); });
        NegativeReference(expected, 0, 0, 254, 255, 3, kDefaultColours, 1, c.distance);
        EXPECT_TRUE(picture.SamePixels(expected)) << c.name << ", distance " << c.distance;
    }
}
