#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "filters/posterize/posterize.h"
#include "tests/common/posterize_reference.h"
#include "tests/common/selections.h"
#include "tests/common/test_image.h"
#include "tests/native/selection_checks.h"
#include "tests/native/services_double.h"

namespace {

class Posterize : public ::testing::Test {
protected:
    void SetUp() override { ResetServices(); }
};

// The level table for `colors`, read back through the filter.
std::vector<int> LevelsOf(int32_t colors) {
    TestImage picture = ByteRamp();
    PosterizeBitmap(picture.image(), 0, 0, 255, 0, colors);
    std::vector<int> levels(256);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* pixel = picture.at(i, 0);
        levels[i] = pixel[kBlue];
        EXPECT_EQ(pixel[kGreen], pixel[kBlue]);
        EXPECT_EQ(pixel[kRed], pixel[kBlue]);
        EXPECT_EQ(picture.at(255 - i, 0)[kFourth], pixel[kBlue]) << "the fourth byte maps through the same table";
    }
    return levels;
}

struct Bin {
    int low, high, output;
};

void RunPosterize(ImageBuffer* image, Selection s, int32_t colors) {
    PosterizeBitmap(image, s.left, s.top, s.right, s.bottom, colors);
}

void RunReference(TestImage& picture, Selection s, int32_t colors) {
    PosterizeReference(picture, s.left, s.top, s.right, s.bottom, colors);
}

}  // namespace

TEST_F(Posterize, EachCountCutsTheBytesIntoItsBins) {
    std::vector<Bin> sixteen;
    for (int low = 0; low < 256; low += 16) sixteen.push_back({low, low + 15, low == 0 ? 0 : low + 15});
    struct Case {
        int32_t colors;
        std::vector<Bin> bins;
    };
    const Case cases[] = {
        {2, {{0, 127, 0}, {128, 255, 255}}},
        {3, {{0, 84, 0}, {85, 169, 169}, {170, 255, 255}}},
        {4, {{0, 63, 0}, {64, 127, 127}, {128, 191, 191}, {192, 255, 255}}},
        {5, {{0, 50, 0}, {51, 101, 101}, {102, 152, 152}, {153, 203, 203}, {204, 255, 255}}},
        {7,
         {{0, 35, 0}, {36, 71, 71}, {72, 107, 107}, {108, 144, 144}, {145, 181, 181}, {182, 218, 218},
          {219, 255, 255}}},
        {16, sixteen},
    };
    for (const Case& c : cases) {
        const std::vector<int> levels = LevelsOf(c.colors);
        for (const Bin& bin : c.bins)
            for (int i = bin.low; i <= bin.high; ++i)
                ASSERT_EQ(levels[i], bin.output) << c.colors << " colors, input " << i;
    }
    // Single values of 16 levels, one by one.
    EXPECT_EQ(LevelsOf(16)[15], 0);
    EXPECT_EQ(LevelsOf(16)[16], 31);
    EXPECT_EQ(LevelsOf(16)[128], 143);
    EXPECT_EQ(LevelsOf(16)[239], 239);
}

TEST_F(Posterize, EveryDialogCountKeeps0And255AndEqualsTheReference) {
    for (int32_t colors = 2; colors <= 16; ++colors) {
        const std::vector<int> levels = LevelsOf(colors);
        EXPECT_EQ(levels[0], 0) << colors;
        EXPECT_EQ(levels[255], 255) << colors;
        for (int i = 0; i < 256; ++i) ASSERT_EQ(levels[i], PosterizeValue(i, colors)) << colors << ", input " << i;
    }
}

TEST_F(Posterize, FourthByteIsMappedLikeTheColours) {
    TestImage picture(2, 1);
    picture.at(0, 0)[kFourth] = 100;
    picture.at(1, 0)[kFourth] = 200;
    PosterizeBitmap(picture.image(), 0, 0, 1, 0, 2);
    EXPECT_EQ(picture.at(0, 0)[kFourth], 0);
    EXPECT_EQ(picture.at(1, 0)[kFourth], 255);
}

// Counts the store can hold but the dialog never sets: the table is still
// filled exactly, never read or written out of range.
TEST_F(Posterize, CountsOutsideTheDialogRangeStillFillTheTableExactly) {
    const std::vector<int> black(256, 0);
    std::vector<int> identity(256);
    for (int i = 0; i < 256; ++i) identity[i] = i;
    struct Case {
        int32_t colors;
        const std::vector<int>& levels;
    };
    const Case cases[] = {
        {1, black},   {0, black},   {-7, black},        {INT32_MIN, black},
        {256, identity}, {257, identity}, {65535, identity}, {INT32_MAX, identity},
    };
    for (const Case& c : cases) EXPECT_EQ(LevelsOf(c.colors), c.levels) << c.colors << " colors";
    // Just under 256 levels: 255 bins, the brightest of two values.
    const std::vector<int> levels = LevelsOf(255);
    EXPECT_EQ(levels[254], 255);
    EXPECT_EQ(levels[253], 253);
    EXPECT_EQ(levels[1], 1);
    EXPECT_EQ(levels[0], 0);
}

TEST_F(Posterize, SelectionsAreCutToThePicture) {
    ExpectSelectionsLikeReference(
        "Posterize", 12, 11, SelectionsAround(12, 11),
        [](ImageBuffer* image, Selection s) { RunPosterize(image, s, 5); },
        [](TestImage& picture, Selection s) { RunReference(picture, s, 5); });
}

TEST_F(Posterize, EmptyPicturesOnlyOpenAndCloseTheWindow) {
    ExpectEmptyPicturesOnlyOpenAndClose("Posterize",
                                        [](ImageBuffer* image, Selection s) { RunPosterize(image, s, 3); });
}

TEST_F(Posterize, EqualsTheReferenceOnRandomPicturesAndCounts) {
    const auto count = [](std::mt19937& random) { return 1 + int32_t(random() % 40); };
    ExpectRandomRunsLikeReference(77, 60, count, RunPosterize, RunReference);
}

TEST_F(Posterize, WithoutAProgressWindowStillWorks) {
    Services().refuseWindow = true;
    TestImage picture(3, 3);
    picture.Fill(100, 200, 20, 140);
    PosterizeBitmap(picture.image(), 0, 0, 2, 2, 2);
    const uint8_t* pixel = picture.at(1, 1);
    EXPECT_EQ(pixel[kBlue], 0);
    EXPECT_EQ(pixel[kGreen], 255);
    EXPECT_EQ(pixel[kFourth], 255);
    EXPECT_EQ(Services().events.back(), "close (no window)");
}
