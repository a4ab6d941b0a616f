#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "filters/soften/soften.h"
#include "tests/common/soften_reference.h"
#include "tests/common/test_image.h"
#include "tests/native/services_double.h"

namespace {

class Soften : public ::testing::Test {
protected:
    void SetUp() override { ResetServices(); }
    void TearDown() override { SoftenUseBaselineOnly(false); }
};

// The filter's steps: the widest the processor has, and SSE2 alone. Where
// the processor has nothing wider, both runs take the SSE2 steps.
const struct { const char* name; bool baselineOnly; } kPaths[] = {{"widest steps", false}, {"SSE2 steps", true}};

// The value of one channel at column x of storage row s.
int Red(TestImage& picture, int x, int s) { return ImagePixel(picture.image(), x, s)[kRed]; }

}  // namespace

TEST_F(Soften, OneBrightPixelSpreadsToTheNeighboursTheInPlacePassReaches) {
    TestImage picture(5, 5);
    ImagePixel(picture.image(), 2, 2)[kRed] = 100;
    SoftenBitmap(picture.image(), 0, 0, 4, 4);

    const int expected[5][5] = {
        // storage rows 0 (bottom) to 4 (top), columns 0 to 4
        {0, 0, 0, 0, 0}, {0, 5, 5, 5, 0}, {0, 5, 61, 3, 0}, {0, 3, 3, 3, 0}, {0, 0, 0, 0, 0},
    };
    for (int s = 0; s < 5; ++s)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Red(picture, x, s), expected[s][x]) << "x " << x << " s " << s;
    EXPECT_EQ(Services().percents, (std::vector<int>{40, 60, 80}));
    EXPECT_EQ(Services().events.front(), "open Soften");
    EXPECT_EQ(Services().events.back(), "close");
}

TEST_F(Soften, HundredRowsReportEveryFourthPercentOnce) {
    TestImage picture(3, 100);
    SoftenBitmap(picture.image(), 0, 0, 2, 99);
    std::vector<int> expected;
    for (int p = 4; p <= 96; p += 4) expected.push_back(p);
    EXPECT_EQ(Services().percents, expected);
}

TEST_F(Soften, SelectionsNarrowerThanThreeChangeNothingAndOpenNoWindow) {
    struct Case { int left, top, right, bottom; };
    for (Case c : {Case{2, 0, 2, 9}, Case{2, 0, 3, 9}, Case{0, 4, 9, 4}, Case{0, 4, 9, 5}, Case{5, 5, 4, 9}}) {
        ResetServices();
        TestImage picture(10, 10), before(10, 10);
        picture.FillRandom(7);
        before = picture;
        SoftenBitmap(picture.image(), c.left, c.top, c.right, c.bottom);
        EXPECT_TRUE(picture.SamePixels(before)) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
        EXPECT_TRUE(Services().events.empty());
    }
}

TEST_F(Soften, ThreeByThreeSelectionSoftensExactlyItsCentre) {
    TestImage picture(6, 6), before(6, 6);
    picture.FillRandom(3);
    before = picture;
    SoftenBitmap(picture.image(), 1, 2, 3, 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            if (x != 2 || y != 3) EXPECT_EQ(std::memcmp(picture.at(x, y), before.at(x, y), 4), 0) << x << "," << y;
    SoftenReference(before, 1, 2, 3, 4);
    EXPECT_TRUE(picture.SamePixels(before));
}

TEST_F(Soften, UniformAreaStaysUniform) {
    TestImage picture(8, 8), before(8, 8);
    picture.Fill(17, 200, 99, 42);
    before = picture;
    SoftenBitmap(picture.image(), 0, 0, 7, 7);
    EXPECT_TRUE(picture.SamePixels(before));
}

TEST_F(Soften, EqualsTheReferenceAndKeepsBordersAndFourthByte) {
    for (const auto& path : kPaths)
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SoftenUseBaselineOnly(path.baselineOnly);
        const int width = 3 + seed % 17, height = 3 + seed * 7 % 23;
        TestImage picture(width, height);
        picture.FillRandom(seed);
        TestImage expected = picture, before = picture;
        const int left = seed % 3, top = seed % 2, right = width - 1 - seed % 2, bottom = height - 1 - seed % 3;
        SoftenBitmap(picture.image(), left, top, right, bottom);
        SoftenReference(expected, left, top, right, bottom);
        ASSERT_TRUE(picture.SamePixels(expected)) << path.name << ", seed " << seed;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                EXPECT_EQ(picture.at(x, y)[kFourth], before.at(x, y)[kFourth]);
                bool inside = x > left && x < right && y > top && y < bottom;
                if (!inside) EXPECT_EQ(std::memcmp(picture.at(x, y), before.at(x, y), 4), 0);
            }
    }
}

// Wide rows, bright pixels whose sums test the 16-bit lanes, and bands that
// start away from the picture's left edge must still give the reference's
// result.
TEST_F(Soften, WideRowsEqualTheReferenceAcrossRuns) {
    const struct { int width, left, right; } cases[] = {
        {515, 0, 514}, {516, 0, 515}, {1030, 1, 1028}, {1027, 3, 1026}, {600, 100, 599}, {1540, 0, 1539},
    };
    for (const auto& path : kPaths)
    for (const auto& c : cases) {
        SoftenUseBaselineOnly(path.baselineOnly);
        TestImage picture(c.width, 6);
        picture.FillRandom(static_cast<uint32_t>(c.width));
        for (size_t i = kImageHeaderBytes; i < picture.bytes.size(); i += 7) picture.bytes[i] = 255;
        TestImage expected = picture;
        SoftenBitmap(picture.image(), c.left, 0, c.right, 5);
        SoftenReference(expected, c.left, 0, c.right, 5);
        EXPECT_TRUE(picture.SamePixels(expected)) << path.name << ", width " << c.width << " columns " << c.left << "-" << c.right;
    }
}

// The kernel softens eight pixels at a time where it can, then four at a
// time, as pairs whose second pixel is a base plus a carry over a limit, and
// the last one to three pixels of a band one by one. Every band length up to
// a few groups of each, on both paths, with
// fills that put sums near the limits (dark, bright, black and white, a
// narrow bright range), must give the reference's result, and the fourth
// byte must stay.
TEST_F(Soften, EveryBandLengthAndFillEqualsTheReference) {
    const struct {
        const char* name;
        int low, span;   // bytes drawn from low .. low + span - 1, or 0 and 255 when span is 0
    } fills[] = {{"random", 0, 256}, {"dark", 0, 8}, {"bright", 248, 8}, {"black and white", 0, 0}, {"high", 200, 56}};
    for (const auto& path : kPaths)
    for (const auto& fill : fills)
        for (int band = 1; band <= 27; ++band)
            for (int left : {0, 3}) {
                SoftenUseBaselineOnly(path.baselineOnly);
                const int width = left + band + 2 + 1, height = 7;
                TestImage picture(width, height);
                std::mt19937 random(static_cast<uint32_t>(band * 31 + left));
                for (size_t i = kImageHeaderBytes; i < picture.bytes.size(); ++i)
                    picture.bytes[i] = static_cast<uint8_t>(fill.span ? fill.low + random() % fill.span
                                                                      : (random() & 1) * 255);
                TestImage expected = picture, before = picture;
                SoftenBitmap(picture.image(), left, 0, left + band + 1, height - 1);
                SoftenReference(expected, left, 0, left + band + 1, height - 1);
                EXPECT_TRUE(picture.SamePixels(expected))
                    << path.name << ", " << fill.name << ", band " << band << ", left " << left;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(picture.at(x, y)[kFourth], before.at(x, y)[kFourth]) << fill.name;
            }
}

TEST_F(Soften, TopHalfSelectionLeavesBottomHalf) {
    TestImage picture(10, 10), before(10, 10);
    picture.FillRandom(11);
    before = picture;
    SoftenBitmap(picture.image(), 0, 0, 9, 4);
    for (int y = 5; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(std::memcmp(picture.at(x, y), before.at(x, y), 4), 0);
    EXPECT_FALSE(picture.SamePixels(before));
}

TEST_F(Soften, SelectionReachingOutsideIsCutToThePicture) {
    TestImage picture(7, 5);
    picture.FillRandom(5);
    TestImage expected = picture;
    SoftenBitmap(picture.image(), -3, -100, 1000, 9);
    SoftenReference(expected, 0, 0, 6, 4);
    EXPECT_TRUE(picture.SamePixels(expected));

    ResetServices();
    SoftenBitmap(picture.image(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);   // no overflow, no stray access
    EXPECT_EQ(Services().events.front(), "open Soften");
}

TEST_F(Soften, WithoutAProgressWindowStillSoftens) {
    Services().refuseWindow = true;
    TestImage picture(5, 5);
    ImagePixel(picture.image(), 2, 2)[kRed] = 100;
    SoftenBitmap(picture.image(), 0, 0, 4, 4);
    EXPECT_EQ(Red(picture, 2, 2), 61);
    EXPECT_EQ(Services().events.back(), "close (no window)");
}
