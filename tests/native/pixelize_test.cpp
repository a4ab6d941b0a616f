#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "filters/pixelize/pixelize.h"
#include "tests/common/pixelize_reference.h"
#include "tests/common/selections.h"
#include "tests/common/test_image.h"
#include "tests/native/selection_checks.h"
#include "tests/native/services_double.h"

namespace {

class Pixelize : public ::testing::Test {
protected:
    void SetUp() override { ResetServices(); }
};

// A rectangle in picture coordinates, all bounds inclusive.
struct Area {
    int x0, y0, x1, y1;
    bool Holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Every pixel of `block` in `after` is the truncated average of the block's
// pixels in `before`, all four bytes.
void ExpectPaintedAsAverage(TestImage& after, TestImage& before, Area block) {
    uint64_t sums[4] = {0, 0, 0, 0};
    for (int y = block.y0; y <= block.y1; ++y)
        for (int x = block.x0; x <= block.x1; ++x)
            for (int c = 0; c < 4; ++c) sums[c] += before.at(x, y)[c];
    const uint64_t count = uint64_t(block.x1 - block.x0 + 1) * uint64_t(block.y1 - block.y0 + 1);
    for (int y = block.y0; y <= block.y1; ++y)
        for (int x = block.x0; x <= block.x1; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(after.at(x, y)[c], sums[c] / count)
                    << "block " << block.x0 << "," << block.y0 << " at " << x << "," << y << " byte " << c;
}

void ExpectUnchangedOutside(TestImage& after, TestImage& before, const std::vector<Area>& blocks) {
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            bool inBlock = false;
            for (const Area& block : blocks) inBlock = inBlock || block.Holds(x, y);
            if (!inBlock) ASSERT_EQ(std::memcmp(after.at(x, y), before.at(x, y), 4), 0) << x << "," << y;
        }
}

void RunPixelize(ImageBuffer* image, Selection s, int32_t grain) {
    PixelizeBitmap(image, s.left, s.top, s.right, s.bottom, grain);
}

void RunReference(TestImage& picture, Selection s, int32_t grain) {
    PixelizeReference(picture, s.left, s.top, s.right, s.bottom, grain);
}

}  // namespace

TEST_F(Pixelize, HundredByHundredGrain16Has49BlocksAnchoredBottomLeft) {
    TestImage picture(100, 100);
    picture.FillRandom(16);
    TestImage before = picture;
    PixelizeBitmap(picture.image(), 0, 0, 99, 99, 16);

    const int columnStarts[] = {0, 16, 32, 48, 64, 80, 96};
    const Area rowBands[] = {{0, 84, 0, 99}, {0, 68, 0, 83}, {0, 52, 0, 67}, {0, 36, 0, 51},
                             {0, 20, 0, 35}, {0, 4, 0, 19},  {0, 0, 0, 3}};
    int blocks = 0;
    for (const Area& band : rowBands)
        for (int x0 : columnStarts) {
            ExpectPaintedAsAverage(picture, before, {x0, band.y0, x0 == 96 ? 99 : x0 + 15, band.y1});
            ++blocks;
        }
    EXPECT_EQ(blocks, 49);
    EXPECT_EQ(Services().percents, (std::vector<int>{0, 33, 66}));
    EXPECT_EQ(Services().events.front(), "open Pixelize");
    EXPECT_EQ(Services().events[1], "step 0 0% Done");
    EXPECT_EQ(Services().events.back(), "close");
}

TEST_F(Pixelize, NinetySixRowsMakeSixWholeBlockRows) {
    struct Case {
        int top, bottom;
        Area band;
        std::vector<int> percents;
    };
    const Case cases[] = {
        {0, 10, {0, 0, 19, 15}, {}},     // block row 5 of 6: 83 %, not a multiple of 3
        {80, 95, {0, 80, 19, 95}, {0}},  // block row 0
        {15, 16, {0, 0, 19, 31}, {66}},  // block rows 4 (66 %) and 5
    };
    for (const Case& c : cases) {
        ResetServices();
        TestImage picture(20, 96);
        picture.FillRandom(uint32_t(c.top));
        TestImage before = picture, expected = picture;
        PixelizeBitmap(picture.image(), 0, c.top, 19, c.bottom, 16);
        PixelizeReference(expected, 0, c.top, 19, c.bottom, 16);
        EXPECT_TRUE(picture.SamePixels(expected)) << c.top << "-" << c.bottom;
        ExpectUnchangedOutside(picture, before, {c.band});
        EXPECT_EQ(Services().percents, c.percents) << c.top << "-" << c.bottom;
    }
}

TEST_F(Pixelize, OnePixelSelectionPaintsTheWholeBlockThatHoldsIt) {
    struct Case {
        int x, y;
        Area block;
        std::vector<int> percents;
    };
    const Case cases[] = {
        {50, 50, {48, 36, 63, 51}, {}},   // a whole block, in block row 3 of 6: 50 %
        {97, 1, {96, 0, 99, 3}, {}},      // the narrow, low corner block at the top right: 100 %
        {0, 99, {0, 84, 15, 99}, {0}},    // the bottom-left block
    };
    for (const Case& c : cases) {
        ResetServices();
        TestImage picture(100, 100);
        picture.FillRandom(uint32_t(c.x * 100 + c.y));
        TestImage before = picture;
        PixelizeBitmap(picture.image(), c.x, c.y, c.x, c.y, 16);
        ExpectPaintedAsAverage(picture, before, c.block);
        ExpectUnchangedOutside(picture, before, {c.block});
        EXPECT_EQ(Services().percents, c.percents) << c.x << "," << c.y;
    }
}

TEST_F(Pixelize, BlocksPartlyOutsideTheSelectionArePaintedWhole) {
    TestImage picture(100, 100);
    picture.FillRandom(5);
    TestImage before = picture;
    // Columns 20 to 40 meet block columns 16, 32; picture rows 30 to 40 meet
    // the block rows of picture rows 36-51 and 20-35.
    PixelizeBitmap(picture.image(), 20, 30, 40, 40, 16);
    const std::vector<Area> blocks = {{16, 36, 31, 51}, {32, 36, 47, 51}, {16, 20, 31, 35}, {32, 20, 47, 35}};
    for (const Area& block : blocks) ExpectPaintedAsAverage(picture, before, block);
    ExpectUnchangedOutside(picture, before, blocks);
}

TEST_F(Pixelize, PicturesSmallerThanTheGrainHaveOneBlockColumnOrRow) {
    struct Case {
        const char* name;
        int width, height;
        int32_t grain;
        std::vector<Area> blocks;
        std::vector<int> percents;
    };
    const Case cases[] = {
        // One block column as wide as the picture; block rows from the bottom.
        {"narrower", 5, 40, 16, {{0, 24, 4, 39}, {0, 8, 4, 23}, {0, 0, 4, 7}}, {0}},
        // No whole block row: the one block row still reports 0 and is painted.
        {"lower", 40, 5, 16, {{0, 0, 15, 4}, {16, 0, 31, 4}, {32, 0, 39, 4}}, {0}},
        {"both, largest stored grain", 7, 3, 65535, {{0, 0, 6, 2}}, {0}},
        {"both, largest grain", 7, 3, INT32_MAX, {{0, 0, 6, 2}}, {0}},
    };
    for (const Case& c : cases) {
        ResetServices();
        TestImage picture(c.width, c.height);
        picture.FillRandom(uint32_t(c.width));
        TestImage before = picture;
        PixelizeBitmap(picture.image(), 0, 0, c.width - 1, c.height - 1, c.grain);
        for (const Area& block : c.blocks) ExpectPaintedAsAverage(picture, before, block);
        EXPECT_EQ(Services().percents, c.percents) << c.name;
        EXPECT_EQ(Services().events.front(), "open Pixelize") << c.name;
        EXPECT_EQ(Services().events.back(), "close") << c.name;
    }
}

TEST_F(Pixelize, AveragesTruncateOverAllFourBytes) {
    TestImage picture(2, 2);
    const uint8_t blues[] = {255, 255, 255, 254};
    const uint8_t fourths[] = {0, 255, 0, 255};
    for (int i = 0; i < 4; ++i) {
        uint8_t* pixel = picture.at(i % 2, i / 2);
        pixel[kBlue] = blues[i];
        pixel[kGreen] = uint8_t(i);   // 0 + 1 + 2 + 3 = 6: 1
        pixel[kRed] = 9;
        pixel[kFourth] = fourths[i];
    }
    PixelizeBitmap(picture.image(), 0, 0, 1, 1, 2);
    for (int i = 0; i < 4; ++i) {
        const uint8_t* pixel = picture.at(i % 2, i / 2);
        EXPECT_EQ(pixel[kBlue], 254);
        EXPECT_EQ(pixel[kGreen], 1);
        EXPECT_EQ(pixel[kRed], 9);
        EXPECT_EQ(pixel[kFourth], 127);
    }
}

TEST_F(Pixelize, ThreeByThreeWithGrain2MakesFourBlocks) {
    TestImage picture(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t* pixel = picture.at(x, y);
            pixel[kBlue] = uint8_t(10 * (3 * y + x));   // 0 10 20 / 30 40 50 / 60 70 80
            pixel[kFourth] = uint8_t(3 * y + x);
        }
    PixelizeBitmap(picture.image(), 0, 0, 2, 2, 2);
    struct Expected {
        Area block;
        int blue, fourth;
    };
    const Expected blocks[] = {
        {{0, 1, 1, 2}, 50, 5},   // 2 x 2: 30 40 60 70
        {{2, 1, 2, 2}, 65, 6},   // 1 x 2: 50 80; fourth 5 8
        {{0, 0, 1, 0}, 5, 0},    // 2 x 1: 0 10; fourth 0 1
        {{2, 0, 2, 0}, 20, 2},   // 1 x 1
    };
    for (const Expected& e : blocks)
        for (int y = e.block.y0; y <= e.block.y1; ++y)
            for (int x = e.block.x0; x <= e.block.x1; ++x) {
                EXPECT_EQ(picture.at(x, y)[kBlue], e.blue) << x << "," << y;
                EXPECT_EQ(picture.at(x, y)[kFourth], e.fourth) << x << "," << y;
            }
    EXPECT_EQ(Services().percents, (std::vector<int>{0}));   // block row 1 of 1 is 100 %
}

// Grains below 1 run as grain 1, which leaves every pixel as it is.
TEST_F(Pixelize, GrainsBelowOneRunAsOne) {
    for (int32_t grain : {1, 0, -1, -16, INT32_MIN}) {
        ResetServices();
        TestImage picture(9, 7);
        picture.FillRandom(3);
        TestImage before = picture;
        PixelizeBitmap(picture.image(), 0, 0, 8, 6, grain);
        EXPECT_TRUE(picture.SamePixels(before)) << grain;
        // Block rows 0 to 6 of 7 whole ones: 0, 14, 28, 42, 57, 71, 85 %.
        EXPECT_EQ(Services().percents, (std::vector<int>{0, 42, 57})) << grain;
    }
}

// Blocks whose byte sums pass 32 bits: about 16.8 million pixels of 255.
TEST_F(Pixelize, SumsOfHugeBlocksDoNotOverflow) {
    for (auto [width, height] : {std::pair{4200, 4200}, std::pair{16843100, 1}}) {
        ResetServices();
        TestImage picture(width, height);
        picture.Fill(255, 254, 1, 128);
        PixelizeBitmap(picture.image(), 0, 0, width - 1, height - 1, 65535);
        bool same = true;
        for (size_t i = kImageHeaderBytes; i < picture.bytes.size(); i += 4)
            same = same && picture.bytes[i] == 255 && picture.bytes[i + 1] == 254 && picture.bytes[i + 2] == 1 &&
                   picture.bytes[i + 3] == 128;
        EXPECT_TRUE(same) << width << " x " << height;
    }
}

// Rows of a block are summed four pixels at a time in 16-bit lanes that
// are widened every 512 pixels: bright blocks wider than that, with every
// kind of remainder, still average as the reference does.
TEST_F(Pixelize, WideBrightBlocksAverageLikeTheReference) {
    for (auto [width, grain] : {std::pair{1100, 1030}, std::pair{1100, 515}, std::pair{2053, 2053}, std::pair{777, 513}}) {
        TestImage picture(width, 5);
        picture.FillRandom(uint32_t(width + grain));
        for (size_t i = kImageHeaderBytes; i < picture.bytes.size(); ++i)
            picture.bytes[i] = static_cast<uint8_t>(picture.bytes[i] | 0xF0);
        TestImage expected = picture;
        PixelizeBitmap(picture.image(), 0, 0, width - 1, 4, grain);
        PixelizeReference(expected, 0, 0, width - 1, 4, grain);
        EXPECT_TRUE(picture.SamePixels(expected)) << width << " grain " << grain;
    }
}

TEST_F(Pixelize, SelectionsReachingOutsideOnlyTouchThePicturesBlocks) {
    std::vector<Selection> selections = SelectionsAround(70, 45);
    selections.push_back({30, -9, 80, 2});    // over the top edge into the low block row
    selections.push_back({-4, 20, 3, 200});   // over the left and bottom edges
    ExpectSelectionsLikeReference(
        "Pixelize", 70, 45, selections, [](ImageBuffer* image, Selection s) { RunPixelize(image, s, 8); },
        [](TestImage& picture, Selection s) { RunReference(picture, s, 8); });
}

TEST_F(Pixelize, EmptyPicturesOnlyOpenAndCloseTheWindow) {
    ExpectEmptyPicturesOnlyOpenAndClose("Pixelize", [](ImageBuffer* image, Selection s) { RunPixelize(image, s, 4); });
    // Also with the selection reaching past the left edge, where a picture
    // without columns has no block column to hold it.
    ExpectEmptyPicturesOnlyOpenAndClose("Pixelize", [](ImageBuffer* image, Selection s) {
        RunPixelize(image, {-5, s.top, s.right, s.bottom}, 12);
    });
}

TEST_F(Pixelize, EqualsTheReferenceOnRandomPicturesAndGrains) {
    const auto grain = [](std::mt19937& random) { return 1 + int32_t(random() % 40); };
    ExpectRandomRunsLikeReference(616, 80, grain, RunPixelize, RunReference);
}

TEST_F(Pixelize, WithoutAProgressWindowStillWorks) {
    Services().refuseWindow = true;
    TestImage picture(2, 1);
    picture.at(0, 0)[kRed] = 100;
    PixelizeBitmap(picture.image(), 0, 0, 1, 0, 2);
    EXPECT_EQ(picture.at(1, 0)[kRed], 50);
    EXPECT_EQ(Services().events.back(), "close (no window)");
}

// Blocks of every size the fast path can meet (grain 2 to 64, whole and
// narrower edge blocks) at the top of their range: a block of 255 with one
// blue byte of 254 sums to 255 n - 1, the largest sum that must not round up;
// green has a single 255 whose share truncates to 0 once the block has more
// than 255 pixels. Grain 65 takes the path for large blocks.
TEST_F(Pixelize, AveragesJustBelowAWholeValueTruncateAtEveryBlockSize) {
    for (int32_t grain = 2; grain <= 65; ++grain) {
        const int32_t width = grain + 3, height = grain + 2;
        TestImage picture(width, height);
        picture.Fill(255, 0, 255, 255);
        // The bottom-left pixel of each block, in storage rows.
        for (int32_t row = 0; row < height; row += grain)
            for (int32_t x = 0; x < width; x += grain) {
                uint8_t* pixel = ImagePixel(picture.image(), x, row);
                pixel[kBlue] = 254;
                pixel[kGreen] = 255;
            }
        TestImage expected = picture;
        PixelizeBitmap(picture.image(), 0, 0, width - 1, height - 1, grain);
        PixelizeReference(expected, 0, 0, width - 1, height - 1, grain);
        ASSERT_TRUE(picture.SamePixels(expected)) << "grain " << grain;
        ASSERT_EQ(picture.at(0, height - 1)[kBlue], 254) << "grain " << grain;
        ASSERT_EQ(picture.at(0, height - 1)[kGreen], grain * grain > 255 ? 0 : 255 / (grain * grain));
    }
}

// Pictures whose block rows are summed in several bands of rows and in
// several segments of blocks, with edge blocks of every width modulo 4,
// bright bytes that fill the 16-bit lanes, and selections that start and
// end inside a row of blocks.
TEST_F(Pixelize, LongAndTallBlockRowsEqualTheReference) {
    struct Case {
        int32_t width, height, grain;
        Selection selection;
    };
    const Case cases[] = {
        {1100, 20, 8, {0, 0, 1099, 19}},      // 137 blocks a row, last one 4 wide
        {1030, 17, 6, {13, 2, 1000, 9}},      // 171 blocks, a partial last one 4 wide; a selection within
        {913, 9, 7, {0, 0, 912, 8}},          // a last block 3 wide, a top block row 2 high
        {131, 70, 64, {0, 0, 130, 69}},       // the largest small grain: 8 bands, a last block 3 wide
        {200, 70, 65, {70, 3, 199, 69}},      // the first large grain
        {101, 45, 13, {-5, -5, 50, 60}},      // a last block 10 wide, a top block row 6 high
        {29, 23, 4, {0, 0, 28, 22}},          // a last column and a top row of one pixel
        {11, 7, 3, {0, 0, 10, 6}},            // narrow grains
        {21, 9, 2, {1, 1, 19, 7}},
    };
    for (const Case& c : cases) {
        ResetServices();
        TestImage picture(c.width, c.height);
        picture.FillRandom(uint32_t(c.width * 31 + c.grain));
        for (size_t i = kImageHeaderBytes; i < picture.bytes.size(); ++i)
            picture.bytes[i] = static_cast<uint8_t>(picture.bytes[i] | 0xE0);
        TestImage expected = picture;
        RunPixelize(picture.image(), c.selection, c.grain);
        RunReference(expected, c.selection, c.grain);
        EXPECT_TRUE(picture.SamePixels(expected)) << c.width << " x " << c.height << " grain " << c.grain;
    }
}
