/*
 * Checks the filter that turns a selection grey but keeps or blends pixels near chosen colours.
 * The first test holds both MonochromeBitmap and a plain reference against the same worked
 * examples; the later ones can then compare the two on pictures too large to work out by hand. A
 * double of the services records the progress window's events and percents. That record is shared
 * by all tests, so the fixture resets it before each one, and loops that check it reset it again
 * for each case.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/monochrome/monochrome.h"
#include "tests/common/monochrome_reference.h"
#include "tests/common/test_image.h"
#include "tests/native/colour_sweep.h"
#include "tests/native/services_double.h"

namespace {

// The chip colours the plug-in starts with: black, white, blue, green, red,
// yellow, magenta, cyan (0x00BBGGRR).
const uint32_t kColours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
// Each flag belongs to the colour in the same slot of kColours: slot 0 is black, slot 1 white,
// slot 4 red.
const int32_t kKeepNone[8] = {0, 0, 0, 0, 0, 0, 0, 0};
const int32_t kKeepBlack[8] = {1, 0, 0, 0, 0, 0, 0, 0};
const int32_t kKeepRed[8] = {0, 0, 0, 0, 1, 0, 0, 0};
// A flag of 2 differs from 1: alone it preserves nothing, but once another slot holds 1 it takes
// part like the others. The next table adds that 1 at white.
const int32_t kKeepRedByTwo[8] = {0, 0, 0, 0, 2, 0, 0, 0};
const int32_t kKeepRedByTwoAndWhite[8] = {0, 1, 0, 0, 2, 0, 0, 0};

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// Lets the test library print a colour as three numbers when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << c.red << "," << c.green << "," << c.blue;
}

class Monochrome : public ::testing::Test {
protected:
    void SetUp() override { ResetServices(); }
};

// With ramp 0 a pixel is kept if each channel lies within range of the colour (a box). With ramp 1
// the squared distance S over the three channels must be below range * range (a ball), and the
// pixel is blended with its grey. Other ramp values grey everything.
struct PixelCase {
    const char* what;
    const int32_t* enable;
    int32_t range, ramp;
    Rgb in, out;
};

// The greys equal (30 red + 59 green + 11 blue) / 100 rounded down: 200,100,50 gives 12450 / 100 =
// 124. A blend adds two parts, each rounded down by itself. For 230,10,10 near red at range 60, S
// = 625 + 100 + 100 = 825 out of 3600 and the grey is 76. Red becomes 230 * 2775 / 3600 = 177 plus
// 76 * 825 / 3600 = 17, so 194; green and blue become 7 + 17 = 24. Rounding only the sum would
// give other results: 6,0,0 near black would end at 4, not 3.
const PixelCase kPixelCases[] = {
    {"nothing preserved", kKeepNone, 10, 0, {200, 100, 50}, {124, 124, 124}},
    {"defaults, within range", kKeepBlack, 10, 0, {10, 10, 10}, {10, 10, 10}},
    {"defaults, just outside", kKeepBlack, 10, 0, {11, 0, 0}, {3, 3, 3}},
    {"ramp, black itself", kKeepBlack, 10, 1, {0, 0, 0}, {0, 0, 0}},
    {"ramp, squared distance 36", kKeepBlack, 10, 1, {6, 0, 0}, {3, 0, 0}},
    {"ramp, squared distance 75", kKeepBlack, 10, 1, {5, 5, 5}, {4, 4, 4}},
    {"ramp, squared distance 100 is not below the range's square", kKeepBlack, 10, 1, {10, 0, 0}, {3, 3, 3}},
    {"ramp, squared distance 128", kKeepBlack, 10, 1, {8, 8, 0}, {7, 7, 7}},
    {"red 60, box keeps", kKeepRed, 60, 0, {200, 30, 20}, {200, 30, 20}},
    {"red 60, ball greys at squared distance 4325", kKeepRed, 60, 1, {200, 30, 20}, {79, 79, 79}},
    {"red 60, box keeps near", kKeepRed, 60, 0, {230, 10, 10}, {230, 10, 10}},
    {"red 60, ball blends at squared distance 825", kKeepRed, 60, 1, {230, 10, 10}, {194, 24, 24}},
    {"range 0, box keeps exact", kKeepRed, 0, 0, {255, 0, 0}, {255, 0, 0}},
    {"range 0, box greys off by one", kKeepRed, 0, 0, {254, 0, 0}, {76, 76, 76}},
    {"range 0, ball keeps exact", kKeepRed, 0, 1, {255, 0, 0}, {255, 0, 0}},
    {"range 0, ball greys off by one", kKeepRed, 0, 1, {254, 0, 0}, {76, 76, 76}},
    {"flag 2 alone does not preserve", kKeepRedByTwo, 10, 0, {255, 0, 0}, {76, 76, 76}},
    {"flag 2 alone, ramp", kKeepRedByTwo, 10, 1, {255, 0, 0}, {76, 76, 76}},
    {"flag 2 takes part beside a 1", kKeepRedByTwoAndWhite, 10, 0, {250, 5, 0}, {250, 5, 0}},
    {"flag 2 takes part beside a 1, ramp", kKeepRedByTwoAndWhite, 10, 1, {255, 0, 0}, {255, 0, 0}},
    {"ramp 2 greys everything", kKeepRed, 60, 2, {255, 0, 0}, {76, 76, 76}},
    {"ramp -1 greys everything", kKeepRed, 60, -1, {255, 0, 0}, {76, 76, 76}},
    // Stored ranges beyond the scroll bar act as its nearest end.
    {"range 300, box", kKeepRed, 300, 0, {0, 255, 0}, {0, 255, 0}},
    {"range 300, ball: the range's square is 65025, not 90000", kKeepRed, 300, 1, {0, 255, 0}, {150, 150, 150}},
    {"range 300, ball blends inside", kKeepRed, 300, 1, {155, 0, 0}, {138, 7, 7}},
    {"range INT32_MAX, ball", kKeepRed, INT32_MAX, 1, {0, 255, 0}, {150, 150, 150}},
    {"range -5, box keeps exact", kKeepRed, -5, 0, {255, 0, 0}, {255, 0, 0}},
    {"range -5, box greys off by one", kKeepRed, -5, 0, {254, 0, 0}, {76, 76, 76}},
    {"range INT32_MIN, ball", kKeepRed, INT32_MIN, 1, {254, 0, 0}, {76, 76, 76}},
};

Rgb ColourAt(const uint8_t* pixel) { return {pixel[kRed], pixel[kGreen], pixel[kBlue]}; }

// Writes the fourth byte too, so that a test can tell whether the filter left it alone.
void SetColour(uint8_t* pixel, Rgb c, uint8_t fourth) {
    pixel[kRed] = static_cast<uint8_t>(c.red);
    pixel[kGreen] = static_cast<uint8_t>(c.green);
    pixel[kBlue] = static_cast<uint8_t>(c.blue);
    pixel[kFourth] = fourth;
}

}  // namespace

TEST_F(Monochrome, EachPixelIsKeptGreyedOrBlendedByItsNearestColour) {
    for (const PixelCase& c : kPixelCases) {
        TestImage picture(1, 1);
        SetColour(picture.at(0, 0), c.in, 0xA5);
        // The selection's edges are inclusive, so 0,0,0,0 selects the single pixel.
        MonochromeBitmap(picture.image(), 0, 0, 0, 0, kColours, c.enable, c.range, c.ramp);
        EXPECT_EQ(ColourAt(picture.at(0, 0)), c.out) << c.what;
        EXPECT_EQ(picture.at(0, 0)[kFourth], 0xA5) << c.what;

        // The reference must agree on the same examples to be trusted below.
        TestImage expected(1, 1);
        SetColour(expected.at(0, 0), c.in, 0xA5);
        MonochromePixelReference(expected.at(0, 0), kColours, c.enable, c.range, c.ramp);
        EXPECT_EQ(ColourAt(expected.at(0, 0)), c.out) << "reference: " << c.what;
    }
}

TEST_F(Monochrome, ColourTableTopByteIsIgnored) {
    uint32_t colours[8];
    std::memcpy(colours, kColours, sizeof colours);
    // Red again, with the unused top byte set. The expected colour is the one the table above
    // gives for plain red at range 60.
    colours[4] = 0xAB0000FF;
    TestImage picture(1, 1);
    SetColour(picture.at(0, 0), {230, 10, 10}, 0);
    MonochromeBitmap(picture.image(), 0, 0, 0, 0, colours, kKeepRed, 60, 1);
    EXPECT_EQ(ColourAt(picture.at(0, 0)), (Rgb{194, 24, 24}));
}

TEST_F(Monochrome, StatusTextFollowsThePercent) {
    // One column is enough, since progress goes by rows: with 10 rows each third one reports, at
    // 30, 60 and 90 percent.
    TestImage picture(1, 10);
    MonochromeBitmap(picture.image(), 0, 0, 0, 9, kColours, kKeepBlack, 10, 0);
    EXPECT_EQ(Services().events, (std::vector<std::string>{"open MonoChrome", "step 30 30% Done", "step 60 60% Done",
                                                           "step 90 90% Done", "close"}));
}

TEST_F(Monochrome, RefusedWindowIsReportedAndTheImageStillProcessed) {
    // The double now refuses to open the window, and 1400 is the error code that has to turn up in
    // the failure text.
    Services().refuseWindow = true;
    Services().lastError = 1400;
    TestImage picture(5, 10);
    picture.FillRandom(9);
    TestImage expected = picture;
    MonochromeBitmap(picture.image(), 0, 0, 4, 9, kColours, kKeepBlack, 40, 1);
    MonochromeReference(expected, 0, 0, 4, 9, kColours, kKeepBlack, 40, 1);
    EXPECT_TRUE(picture.SamePixels(expected));
    // The failure is reported once, straight after the attempt to open. The steps and the close
    // are still called without a window.
    EXPECT_EQ(Services().events,
              (std::vector<std::string>{"open MonoChrome",
                                        "failure MONOCHRM - MonochromeBitmap(): 407\nCreateTimerDialog\nErrno = 1400",
                                        "step (no window) 30 30% Done", "step (no window) 60 60% Done",
                                        "step (no window) 90 90% Done", "close (no window)"}));
}

TEST_F(Monochrome, EmptySelectionsChangeNoPixel) {
    struct Case { int left, top, right, bottom; };
    // Left beyond right, top beyond bottom, and the two extremes swapped, where computing right -
    // left would overflow. No colour is preserved, so a pixel touched by mistake would be turned
    // grey.
    for (Case c : {Case{5, 0, 4, 9}, Case{0, 6, 7, 5}, Case{INT32_MAX, 0, INT32_MIN, 9}}) {
        ResetServices();
        TestImage picture(8, 10);
        picture.FillRandom(4);
        const TestImage before = picture;
        MonochromeBitmap(picture.image(), c.left, c.top, c.right, c.bottom, kColours, kKeepNone, 10, 0);
        EXPECT_TRUE(picture.SamePixels(before)) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
        // Only the first and last events are checked, because rows inside the selection may report
        // progress even when no column is selected.
        EXPECT_EQ(Services().events.front(), "open MonoChrome");
        EXPECT_EQ(Services().events.back(), "close");
    }
}

TEST_F(Monochrome, SelectionsOutsideThePictureTouchOnlyItsPixels) {
    struct Case { int left, top, right, bottom; };
    // The picture is 7 x 8, so column 7 and row 8 are the first ones outside. The cases overlap an
    // edge, lie wholly beside the picture or use the limits of the integer type, where an added 1
    // would overflow.
    const Case cases[] = {
        {-3, -100, 1000, 9},  {-5, 2, 3, 400},      {4, -1, 6, 1},         {7, 0, 50, 5},
        {-10, -10, -1, -1},   {7, 8, 100, 100},     {-10, 0, -1, 4},       {0, 8, 6, 50},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        for (int32_t ramp : {0, 1}) {
            ResetServices();
            TestImage picture(7, 8);
            picture.FillRandom(21);
            TestImage expected = picture;
            MonochromeBitmap(picture.image(), c.left, c.top, c.right, c.bottom, kColours, kKeepBlack, 90, ramp);
            MonochromeReference(expected, c.left, c.top, c.right, c.bottom, kColours, kKeepBlack, 90, ramp);
            EXPECT_TRUE(picture.SamePixels(expected))
                << c.left << "," << c.top << "," << c.right << "," << c.bottom << " ramp " << ramp;
            // The expected percents depend on the height, top and bottom only. A selection lying
            // beside the picture must therefore report the same progress as one inside it.
            EXPECT_EQ(Services().percents, MonochromePercentsReference(8, c.top, c.bottom));
        }
    }
}

TEST_F(Monochrome, EqualsTheReferenceOnRandomImagesAndSettings) {
    // A fixed seed, so that a failing trial number can be run again with the same data.
    std::mt19937 random(2024);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int trial = 0; trial < 300; ++trial) {
        const int width = pick(1, 40), height = pick(1, 40);
        uint32_t colours[8];
        int32_t enable[8];
        for (int k = 0; k < 8; ++k) {
            colours[k] = static_cast<uint32_t>(random());   // top byte too: it must not matter
            const int flag = pick(0, 9);
            // Of ten flag values, six switch the colour off, three give 1 and one gives 2.
            enable[k] = flag < 6 ? 0 : flag < 9 ? 1 : 2;
        }
        // One trial in ten draws the range from -300 to 600, which includes values that must be
        // limited to 0 or 255. The ramp gets values other than 0 and 1 in the same way.
        const int32_t range = pick(0, 9) == 0 ? pick(-300, 600) : pick(0, 255);
        const int32_t ramp = pick(0, 9) == 0 ? pick(-1, 3) : pick(0, 1);

        TestImage picture(width, height);
        picture.FillRandom(static_cast<uint32_t>(trial));
        // Many pixels near the chosen colours, so that keeping and blending
        // both happen, not only greying.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Changes about a third of the pixels and leaves the rest random.
                if (pick(0, 2) != 0) continue;
                const uint32_t c = colours[pick(0, 7)];
                // A spread of 3 lands within most ranges; 40 gives pixels on both sides of the
                // limit.
                const int spread = pick(0, 1) ? 3 : 40;
                uint8_t* p = picture.at(x, y);
                p[kRed] = static_cast<uint8_t>(std::clamp(int(c & 0xFF) + pick(-spread, spread), 0, 255));
                p[kGreen] = static_cast<uint8_t>(std::clamp(int(c >> 8 & 0xFF) + pick(-spread, spread), 0, 255));
                p[kBlue] = static_cast<uint8_t>(std::clamp(int(c >> 16 & 0xFF) + pick(-spread, spread), 0, 255));
            }
        TestImage expected = picture;
        // Right is drawn from left upward and bottom from top upward, so a selection is never
        // reversed here. It may still start 3 before the picture or end beyond it.
        const int left = pick(-3, width), right = pick(left, width + 3);
        const int top = pick(-3, height), bottom = pick(top, height + 3);

        ResetServices();
        MonochromeBitmap(picture.image(), left, top, right, bottom, colours, enable, range, ramp);
        MonochromeReference(expected, left, top, right, bottom, colours, enable, range, ramp);
        ASSERT_TRUE(picture.SamePixels(expected))
            << "trial " << trial << " range " << range << " ramp " << ramp << " selection " << left << "," << top
            << "," << right << "," << bottom;
        ASSERT_EQ(Services().percents, MonochromePercentsReference(height, top, bottom)) << "trial " << trial;
    }
}

// Blends at every squared distance below the largest S: black and white kept
// with range 255, on the colour sweep. The blend's divisions must give the
// integer results whatever rounding mode the host has set.
TEST_F(Monochrome, BlendsEqualTheReferenceAtEveryDistanceAndRoundingMode) {
    const int32_t keepBlackAndWhite[8] = {1, 1, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        int mode;
        int32_t range;
    };
    // A range of 255 blends up to S = 65024. Ranges 181 and 7 repeat the check with other
    // divisors, 32761 and 49.
    const Case cases[] = {
        {"to nearest", FE_TONEAREST, 255}, {"upward", FE_UPWARD, 255},  {"downward", FE_DOWNWARD, 255},
        {"toward zero", FE_TOWARDZERO, 255}, {"upward", FE_UPWARD, 181}, {"upward", FE_UPWARD, 7},
    };
    for (const Case& c : cases) {
        TestImage picture = ColourSweep();
        TestImage expected = picture;
        // Only the filter runs under the changed rounding mode; the reference is computed outside
        // it.
        WithRoundingMode(c.mode, [&] { MonochromeBitmap(picture.image(), 0, 0, 254, 255, kColours, keepBlackAndWhite, c.range, 1); });
        MonochromeReference(expected, 0, 0, 254, 255, kColours, keepBlackAndWhite, c.range, 1);
        EXPECT_TRUE(picture.SamePixels(expected)) << c.name << ", range " << c.range;
    }
}
