#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "filters/emboss/emboss.h"
#include "tests/common/emboss_reference.h"
#include "tests/common/test_image.h"
#include "tests/native/services_double.h"

namespace {

constexpr uint32_t kGrey = 0x7F7F7F;

class Emboss : public ::testing::Test {
protected:
    void SetUp() override { ResetServices(); }
    void TearDown() override { EmbossUseBaselineOnly(false); }
};

// The relief's widest steps where the processor has them, and its SSE2 steps.
const struct { const char* name; bool baselineOnly; } kPaths[] = {{"widest steps", false}, {"SSE2 steps", true}};

void Relief(TestImage& picture, int left, int top, int right, int bottom, int depth, int angle, int useColor = 1,
            uint32_t color = kGrey) {
    EmbossBitmap(picture.image(), left, top, right, bottom, depth, 0, angle, useColor, color);
}

void Stone(TestImage& picture, int left, int top, int right, int bottom, int stone) {
    EmbossStoneBitmap(picture.image(), left, top, right, bottom, 2, stone, 45, 1, kGrey);
}

void Paint(uint8_t* pixel, int blue, int green, int red) {
    pixel[kBlue] = static_cast<uint8_t>(blue);
    pixel[kGreen] = static_cast<uint8_t>(green);
    pixel[kRed] = static_cast<uint8_t>(red);
}

// Random pixels around `base`, so that shading in the pixels' own colours
// does not simply clamp everywhere.
void FillNoise(TestImage& picture, uint32_t seed, int base, int spread) {
    std::mt19937 random(seed);
    for (size_t i = kImageHeaderBytes; i < picture.bytes.size(); ++i)
        picture.bytes[i] = static_cast<uint8_t>(base + static_cast<int>(random() % spread));
}

std::string Where(int x, int y) { return "picture " + std::to_string(x) + "," + std::to_string(y); }

// ---------------------------------------------------------------------------
// Relief

// The neighbours of one pixel, found by probing: a lone white pixel at each
// place around a black centre shifts the centre's shade only if it counts.
TEST_F(Emboss, EachDepthAndAngleCountsTheNeighboursOfItsBox) {
    struct Case { int depth, angle; long long dx, dy; int count; };
    const Case cases[] = {
        {2, 45, -1, -1, 3},  {1, 45, -1, -1, 2}, {2, 0, -2, 0, 2},  {2, 90, 0, -2, 2},     {2, 180, 2, 0, 2},
        {2, 270, 0, 2, 2},   {2, 360, -2, 0, 2}, {3, 30, -3, -1, 6}, {20, 45, -14, -14, 224}, {0, 45, 1, 0, 0},
    };
    const int size = 45, c = 22;   // the centre, far from every edge
    for (const Case& tc : cases) {
        SCOPED_TRACE("DEPTH " + std::to_string(tc.depth) + " ANGLE " + std::to_string(tc.angle));
        const ReliefOffsetValue offset = ReliefReferenceOffset(tc.depth, tc.angle);
        EXPECT_EQ(offset.dx, tc.dx);
        EXPECT_EQ(offset.dy, tc.dy);

        TestImage picture(size, size);
        Relief(picture, c, size - 1 - c, c, size - 1 - c, tc.depth, tc.angle, 1, 0x808080);
        const int alone = ImagePixel(picture.image(), c, c)[kBlue];
        EXPECT_EQ(alone, tc.count > 0 ? 128 : 0);   // no neighbour: compared with 128
        Paint(ImagePixel(picture.image(), c, c), 0, 0, 0);

        std::set<std::pair<int, int>> found;   // (column step, storage-row step)
        for (int j = -21; j <= 21; ++j)
            for (int i = -21; i <= 21; ++i) {
                if (i == 0 && j == 0) continue;
                Paint(ImagePixel(picture.image(), c + i, c + j), 255, 255, 255);
                Relief(picture, c, size - 1 - c, c, size - 1 - c, tc.depth, tc.angle, 1, 0x808080);
                const int blue = ImagePixel(picture.image(), c, c)[kBlue];
                if (blue != alone) {
                    found.insert({i, j});
                    EXPECT_EQ(blue, 128 - 255 / tc.count) << i << "," << j;
                }
                Paint(ImagePixel(picture.image(), c + i, c + j), 0, 0, 0);
                Paint(ImagePixel(picture.image(), c, c), 0, 0, 0);
            }
        ASSERT_EQ(static_cast<int>(found.size()), tc.count);
        if (tc.count == 0) continue;
        // The neighbours span the box from the centre to the offset.
        int minI = 0, maxI = 0, minJ = 0, maxJ = 0;
        for (auto [i, j] : found) {
            minI = std::min(minI, i), maxI = std::max(maxI, i);
            minJ = std::min(minJ, j), maxJ = std::max(maxJ, j);
            EXPECT_LE(i * i + j * j, tc.depth * tc.depth) << i << "," << j;
        }
        EXPECT_EQ(minI, std::min(0LL, tc.dx));
        EXPECT_EQ(maxI, std::max(0LL, tc.dx));
        EXPECT_EQ(minJ, std::min(0LL, tc.dy));
        EXPECT_EQ(maxJ, std::max(0LL, tc.dy));
    }
}

// A flat picture: USECOLOR takes the emboss colour, USECOLOR 0 keeps the
// colours, except in the one corner whose box lies outside the picture,
// which is compared with 128. Each angle is one of the four scan orders.
TEST_F(Emboss, FlatAreaAndTheCornerWithoutNeighbours) {
    struct Case { int angle; int cornerX, cornerY; };
    const int w = 9, h = 7;
    const Case cases[] = {{45, 0, h - 1}, {135, w - 1, h - 1}, {225, w - 1, 0}, {315, 0, 0}};
    for (const Case& tc : cases) {
        for (int useColor : {1, 0}) {
            SCOPED_TRACE("ANGLE " + std::to_string(tc.angle) + " USECOLOR " + std::to_string(useColor));
            TestImage picture(w, h);
            picture.Fill(90, 90, 90, 7);
            Relief(picture, 0, 0, w - 1, h - 1, 2, tc.angle, useColor, 0x336699);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = picture.at(x, y);
                    const bool corner = x == tc.cornerX && y == tc.cornerY;
                    // Flat: diff 0. Corner: diff 128 - 90 = 38.
                    const int expected[3] = {useColor ? 0x33 : 90, useColor ? 0x66 : 90, useColor ? 0x99 : 90};
                    for (int ch = 0; ch < 3; ++ch) {
                        const int want = corner ? std::max(0, useColor ? expected[ch] - 38 : 90 - 4 * 38)
                                                : expected[ch];
                        EXPECT_EQ(p[ch], want) << Where(x, y) << " byte " << ch;
                    }
                    EXPECT_EQ(p[kFourth], 7);
                }
        }
    }
}

TEST_F(Emboss, ChannelsAreClampedToTheByteRange) {
    // DEPTH 2, ANGLE 0: the two pixels to the left are the neighbours.
    struct Case { int neighbour; int blue, green, red; int useColor; uint32_t color; int wantBlue, wantGreen, wantRed; };
    const Case cases[] = {
        // intensity 86, average 76: diff -10, own colours move by +40
        {76, 250, 10, 0, 0, 0, 255, 50, 40},
        // intensity 100, average 255: diff 155, own colours move by -620
        {255, 0, 100, 200, 0, 0, 0, 0, 0},
        // emboss colour (red 200, green 30, blue 100) minus 155 and minus -10
        {255, 0, 100, 200, 1, 0x641EC8, 0, 0, 45},
        {76, 250, 10, 0, 1, 0xFAF0F5, 255, 250, 255},
    };
    for (const Case& tc : cases) {
        TestImage picture(5, 1);
        picture.Fill(tc.neighbour, tc.neighbour, tc.neighbour, 0);
        Paint(picture.at(2, 0), tc.blue, tc.green, tc.red);
        Relief(picture, 2, 0, 2, 0, 2, 0, tc.useColor, tc.color);
        const uint8_t* p = picture.at(2, 0);
        EXPECT_EQ(p[kBlue], tc.wantBlue);
        EXPECT_EQ(p[kGreen], tc.wantGreen);
        EXPECT_EQ(p[kRed], tc.wantRed);
    }
}

TEST_F(Emboss, ReliefProgressAtTheStartOfEveryRowWhosePercentIsAMultipleOfThree) {
    std::vector<int> twoHundred{0};
    for (int p = 3; p <= 99; p += 3) twoHundred.insert(twoHundred.end(), {p, p});
    const std::pair<int, std::vector<int>> cases[] = {{1, {}}, {3, {33, 66}}, {200, twoHundred}};
    for (const auto& [rows, percents] : cases) {
        for (int angle : {45, 300}) {   // rows downwards and upwards
            ResetServices();
            TestImage picture(4, rows);
            Relief(picture, 0, 0, 3, rows - 1, 2, angle);
            EXPECT_EQ(Services().percents, percents) << rows << " rows";
            EXPECT_EQ(Services().events.front(), "open Emboss");
            EXPECT_EQ(Services().events.back(), "close");
            if (rows == 3) EXPECT_EQ(Services().events[1], "step 33 33% Done");
        }
    }
}

// The in-place filter against the reference worked on an untouched copy,
// for DEPTH 0 to 20 and angles in all four quadrants (all four scan
// orders), with selections that leave a border to be read but not changed.
TEST_F(Emboss, ReliefEqualsTheReferenceOnAnUntouchedCopy) {
    const int angles[] = {0, 17, 45, 89, 90, 120, 135, 179, 180, 200, 225, 269, 270, 300, 315, 359, 360};
    for (const auto& path : kPaths) {
    SCOPED_TRACE(path.name);
    EmbossUseBaselineOnly(path.baselineOnly);
    uint32_t seed = 1;
    for (int depth = 0; depth <= 20; ++depth)
        for (int angle : angles) {
            ++seed;
            const int w = 12 + static_cast<int>(seed % 29), h = 10 + static_cast<int>(seed * 7 % 23);
            TestImage picture(w, h);
            if (seed % 2)
                picture.FillRandom(seed);
            else
                FillNoise(picture, seed, 100, 48);
            TestImage expected = picture;
            const int left = static_cast<int>(seed % 4), top = static_cast<int>(seed / 3 % 4);
            const int right = w - 1 - static_cast<int>(seed / 5 % 4), bottom = h - 1 - static_cast<int>(seed / 7 % 4);
            const int useColor = seed % 3 != 0;
            const uint32_t color = seed * 2654435761u & 0xFFFFFF;
            Relief(picture, left, top, right, bottom, depth, angle, useColor, color);
            ReliefReference(expected, left, top, right, bottom, depth, angle, useColor, color);
            ASSERT_TRUE(picture.SamePixels(expected)) << "DEPTH " << depth << " ANGLE " << angle << " seed " << seed;
        }
    }
}

// Rows wide enough for many whole groups of pixels, with selections that
// start and end at every place within a group and that reach the image's
// edge or stop short of it, so that the groups, the pixels after the last
// group and the pixels whose box the edge cuts all meet.
TEST_F(Emboss, WideRowsEqualTheReferenceOnBothPaths) {
    uint32_t seed = 7000;
    for (const auto& path : kPaths)
        for (int depth : {1, 2, 3, 5, 9, 14, 20})
            for (int angle : {45, 135, 225, 315, 0, 90, 30, 250}) {
                ++seed;
                SCOPED_TRACE(std::string(path.name) + " DEPTH " + std::to_string(depth) + " ANGLE " +
                             std::to_string(angle) + " seed " + std::to_string(seed));
                EmbossUseBaselineOnly(path.baselineOnly);
                const int w = 70 + static_cast<int>(seed % 17), h = 24 + static_cast<int>(seed % 5);
                TestImage picture(w, h);
                if (seed % 2)
                    picture.FillRandom(seed);
                else
                    FillNoise(picture, seed, 90, 70);
                TestImage expected = picture;
                const bool toEdges = seed % 3 == 0;
                const int left = toEdges ? 0 : static_cast<int>(seed % 9), top = toEdges ? 0 : static_cast<int>(seed % 4);
                const int right = toEdges ? w - 1 : w - 1 - static_cast<int>(seed / 9 % 9);
                const int bottom = toEdges ? h - 1 : h - 1 - static_cast<int>(seed / 4 % 4);
                const int useColor = static_cast<int>(seed / 2 % 2);
                const uint32_t color = seed * 2246822519u & 0xFFFFFF;
                ResetServices();
                Relief(picture, left, top, right, bottom, depth, angle, useColor, color);
                ReliefReference(expected, left, top, right, bottom, depth, angle, useColor, color);
                ASSERT_TRUE(picture.SamePixels(expected));
                EXPECT_EQ(Services().events.back(), "close");
            }
}

TEST_F(Emboss, PixelsOutsideTheSelectionAndTheFourthByteStayAsTheyWere) {
    for (int angle : {45, 135, 225, 315}) {
        TestImage picture(20, 16);
        picture.FillRandom(static_cast<uint32_t>(angle));
        TestImage before = picture;
        Relief(picture, 4, 3, 13, 11, 5, angle, 0);
        bool changed = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                TestImage& b = before;
                const bool inside = x >= 4 && x <= 13 && y >= 3 && y <= 11;
                if (!inside) EXPECT_EQ(std::memcmp(picture.at(x, y), b.at(x, y), 4), 0) << Where(x, y);
                EXPECT_EQ(picture.at(x, y)[kFourth], b.at(x, y)[kFourth]) << Where(x, y);
                changed = changed || std::memcmp(picture.at(x, y), b.at(x, y), 4) != 0;
            }
        EXPECT_TRUE(changed);
    }
}

// Values only a hand-edited store can hold: huge and negative DEPTH, angles
// far outside 0 to 360. The box is cut to the image, so all stay exact and
// quick, and nothing outside the image is read.
TEST_F(Emboss, StoredDepthsAndAnglesBeyondTheDialogStayExact) {
    const int depths[] = {21, 50, 1000, 5000, INT_MAX, -1, -2, -3, -20, -5000, INT_MIN};
    const int angles[] = {0, 45, 100, 200, 300, -45, 100000, INT_MAX, INT_MIN};
    uint32_t seed = 100;
    for (const auto& path : kPaths)
    for (int depth : depths)
        for (int angle : angles) {
            EmbossUseBaselineOnly(path.baselineOnly);
            TestImage picture(23, 17);
            FillNoise(picture, ++seed, 60, 140);
            TestImage expected = picture;
            Relief(picture, 1, 2, 21, 15, depth, angle, static_cast<int>(seed % 2));
            ReliefReference(expected, 1, 2, 21, 15, depth, angle, static_cast<int>(seed % 2), kGrey);
            ASSERT_TRUE(picture.SamePixels(expected)) << path.name << " DEPTH " << depth << " ANGLE " << angle;
        }
}

// A box of more than 5.6 million pixels sums beyond 32 bits: a white
// picture must still average to white, and so take the emboss colour.
TEST_F(Emboss, HugeBoxSumsDoNotOverflow) {
    const int side = 2400;
    TestImage picture(side, side);
    picture.Fill(255, 255, 255, 0);
    Relief(picture, side - 2, 0, side - 1, 1, 4000, 45, 1, kGrey);   // boxes reach the far corner
    for (int y = 0; y < 2; ++y)
        for (int x = side - 2; x < side; ++x) EXPECT_EQ(picture.at(x, y)[kRed], 127) << Where(x, y);
    EXPECT_EQ(picture.at(side - 3, 0)[kRed], 255);
}

// Wide selections are worked in strips of columns (and, past a box wider
// than half the buffer, box by box); the result and the progress stay those
// of the reference.
TEST_F(Emboss, StripsOfColumnsGiveTheSameResultAndProgress) {
    uint32_t seed = 500;
    for (const auto& path : kPaths)
    for (int buffer : {2, 3, 8, 16, 40})
        for (int depth = 0; depth <= 7; ++depth)
            for (int angle : {30, 150, 210, 330, 0, 90, 180, 270}) {
                TestImage picture(61, 300);
                FillNoise(picture, ++seed, 80, 100);
                TestImage expected = picture, plain = picture;
                ReliefReference(expected, 3, 1, 57, 298, depth, angle, 0, kGrey);
                ResetServices();
                Relief(plain, 3, 1, 57, 298, depth, angle, 0, kGrey);
                const std::vector<int> percents = Services().percents;
                ResetServices();
                EmbossUseBaselineOnly(path.baselineOnly);
                EmbossBitmapWithBuffer(picture.image(), 3, 1, 57, 298, depth, angle, 0, kGrey, buffer);
                EmbossUseBaselineOnly(false);
                ASSERT_TRUE(picture.SamePixels(expected))
                    << path.name << " buffer " << buffer << " DEPTH " << depth << " ANGLE " << angle;
                EXPECT_EQ(Services().percents, percents);
            }
}

TEST_F(Emboss, SelectionReachingOutsideTheImageIsCutToIt) {
    TestImage picture(14, 10);
    picture.FillRandom(9);
    TestImage expected = picture;
    Relief(picture, -5, -100, 300, 200, 3, 200);
    ReliefReference(expected, 0, 0, 13, 9, 3, 200, 1, kGrey);
    EXPECT_TRUE(picture.SamePixels(expected));
    EXPECT_EQ(Services().percents, (std::vector<int>{30, 60, 90}));   // the image's 10 rows

    for (auto [left, top, right, bottom] : {std::tuple{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                            std::tuple{20, 0, 30, 9}, std::tuple{0, 12, 13, 40},
                                            std::tuple{INT_MAX, INT_MAX, INT_MIN, INT_MIN}}) {
        ResetServices();
        TestImage before = picture;
        Relief(picture, left, top, right, bottom, 20, 45);
        if (left > 13 || top > 9) EXPECT_TRUE(picture.SamePixels(before)) << left << "," << top;
        EXPECT_EQ(Services().events.back(), "close");
    }
}

TEST_F(Emboss, EmptySelections) {
    TestImage picture(6, 5);
    picture.FillRandom(4);
    const TestImage before = picture;

    Relief(picture, 0, 3, 5, 2, 2, 45);   // bottom < top: no row
    EXPECT_TRUE(picture.SamePixels(before));
    EXPECT_EQ(Services().events, (std::vector<std::string>{"open Emboss", "close"}));

    ResetServices();
    Relief(picture, 4, 1, 2, 3, 2, 45);   // left > right: rows still count
    EXPECT_TRUE(picture.SamePixels(before));
    EXPECT_EQ(Services().percents, (std::vector<int>{33, 66}));
}

TEST_F(Emboss, WithoutAProgressWindowTheReliefIsReportedAndStillDone) {
    Services().refuseWindow = true;
    TestImage picture(8, 3);
    picture.FillRandom(2);
    TestImage expected = picture;
    Relief(picture, 0, 0, 7, 2, 2, 45);
    ReliefReference(expected, 0, 0, 7, 2, 2, 45, 1, kGrey);
    EXPECT_TRUE(picture.SamePixels(expected));
    const std::vector<std::string> events{
        "open Emboss", "failure EMBOSS - EmbossBitmap(): 610\nCreateTimerDialog\nErrno = 5",
        "step (no window) 33 33% Done", "step (no window) 66 66% Done", "close (no window)"};
    EXPECT_EQ(Services().events, events);
}

// ---------------------------------------------------------------------------
// Stone texture

class EmbossStone : public Emboss {};

TEST_F(EmbossStone, StoneCountsShowInTheProgress) {
    struct Case { int columns, rows, stone; long long stones; std::vector<int> percents; };
    std::vector<int> twoThousand{0};
    for (int p = 5; p <= 95; p += 5) twoThousand.insert(twoThousand.end(), {p, p});
    twoThousand.push_back(100);
    std::vector<int> twenty;
    for (int p = 5; p <= 100; p += 5) twenty.push_back(p);
    const Case cases[] = {
        {100, 50, 10, 126, {15, 50, 65, 100}},
        {100, 50, 1, 13, {100}},
        {10, 10, 1, 1, {100}},
        {100, 76, 1, 20, twenty},
        {294, 272, 10, 2000, twoThousand},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.stones) + " stones");
        ASSERT_EQ(StoneReferenceStones(tc.columns + 4, tc.rows + 3, 2, 1, 2 + tc.columns, 1 + tc.rows, tc.stone),
                  tc.stones);
        ASSERT_EQ(StoneReferencePercents(tc.stones), tc.percents);
        ResetServices();
        TestImage picture(tc.columns + 4, tc.rows + 3), expected(tc.columns + 4, tc.rows + 3);
        Stone(picture, 2, 1, 2 + tc.columns, 1 + tc.rows, tc.stone);
        StoneReference(expected, 2, 1, 2 + tc.columns, 1 + tc.rows, tc.stone, Services().clock);
        EXPECT_EQ(Services().percents, tc.percents);
        EXPECT_TRUE(picture.SamePixels(expected));
        EXPECT_EQ(Services().events.front(), "open Emboss - Stone Effect");
        EXPECT_EQ(Services().events.back(), "close");
    }
}

TEST_F(EmbossStone, EqualsTheReferenceWithTheSameGenerator) {
    const int32_t clocks[] = {0, 1, 1072, 1073, 999999, 1700000000, -1, -123456};
    uint32_t seed = 0;
    for (int32_t clock : clocks)
        for (int stone = 1; stone <= 10; ++stone) {
            ++seed;
            const int w = 20 + static_cast<int>(seed * 13 % 60), h = 15 + static_cast<int>(seed * 7 % 50);
            TestImage picture(w, h);
            picture.FillRandom(seed);
            TestImage expected = picture;
            const int left = static_cast<int>(seed % 5), top = static_cast<int>(seed % 3);
            const int right = w - 1 - static_cast<int>(seed % 4), bottom = h - 1 - static_cast<int>(seed % 6);
            ResetServices();
            Services().clock = clock;
            Stone(picture, left, top, right, bottom, stone);
            StoneReference(expected, left, top, right, bottom, stone, clock);
            ASSERT_TRUE(picture.SamePixels(expected)) << "clock " << clock << " STONE " << stone;
        }
}

// Many stones, most of them too small for a dot at STONE 1: the size
// table's index runs up by one per stone and must restart before its end.
// A few of these clocks run three dot-less stones in a row near the end.
TEST_F(EmbossStone, LongRunsStayInsideTheTables) {
    TestImage blank(420, 300);
    blank.Fill(1, 2, 3, 4);
    for (int32_t clock = 0; clock < 200; ++clock) {
        TestImage picture = blank, expected = blank;
        ResetServices();
        Services().clock = clock;
        Stone(picture, 0, 0, 419, 299, 1);   // 314 stones
        StoneReference(expected, 0, 0, 419, 299, 1, clock);
        ASSERT_TRUE(picture.SamePixels(expected)) << clock;
    }
}

// While the clock stands still the table indices run into a cycle, and the
// texture goes through the stones that repeat it for their progress only:
// the picture and the progress must stay those of every stone drawn, on
// pictures with tens of thousands of stones, for clocks that give short and
// long cycles.
TEST_F(EmbossStone, CyclesOfStonesGiveThePictureOfEveryStoneDrawn) {
    const int32_t clocks[] = {1000000, 1766300000, 1766300002, 5, 77, -40000};
    for (int32_t clock : clocks)
        for (int stone : {10, 3}) {
            SCOPED_TRACE("clock " + std::to_string(clock) + " STONE " + std::to_string(stone));
            TestImage picture(1500, 1100);
            picture.Fill(10, 20, 30, 40);
            TestImage expected = picture;
            ResetServices();
            Services().clock = clock;
            Stone(picture, 3, 2, 1490, 1095, stone);
            StoneReference(expected, 3, 2, 1490, 1095, stone, clock);
            ASSERT_TRUE(picture.SamePixels(expected));
            EXPECT_EQ(Services().percents,
                      StoneReferencePercents(StoneReferenceStones(1500, 1100, 3, 2, 1490, 1095, stone)));
        }
}

// The area is half-open: column right and picture row top never take a
// dot, column left and picture row bottom do; only grey is written.
TEST_F(EmbossStone, DotsStayInTheHalfOpenAreaAndAreGrey) {
    const int w = 40, h = 30, left = 5, top = 4, right = 30, bottom = 25;
    std::vector<std::vector<bool>> hit(h, std::vector<bool>(w, false));
    for (int32_t clock = 0; clock < 40; ++clock) {
        TestImage picture(w, h);
        picture.Fill(1, 2, 3, 77);
        Services().clock = clock;
        Stone(picture, left, top, right, bottom, 10);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = picture.at(x, y);
                EXPECT_EQ(p[kFourth], 77);
                if (p[kBlue] == 1 && p[kGreen] == 2 && p[kRed] == 3) continue;
                hit[y][x] = true;
                EXPECT_TRUE(p[kBlue] == p[kGreen] && p[kGreen] == p[kRed]) << Where(x, y);
                EXPECT_TRUE(x >= left && x < right && y > top && y <= bottom) << Where(x, y);
            }
    }
    bool leftColumn = false, bottomRow = false;
    for (int y = 0; y < h; ++y) leftColumn = leftColumn || hit[y][left];
    for (int x = 0; x < w; ++x) bottomRow = bottomRow || hit[bottom][x];
    EXPECT_TRUE(leftColumn);
    EXPECT_TRUE(bottomRow);
}

TEST_F(EmbossStone, RefusedTablesLeaveTheImageAndFreeWhatWasTaken) {
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0, {"open Emboss - Stone Effect", "alloc 4292 refused", "close"}},
        {1, {"open Emboss - Stone Effect", "alloc 4292", "alloc 4292 refused", "free", "close"}},
    };
    for (const auto& [allowed, events] : cases) {
        ResetServices();
        Services().allocationsAllowed = allowed;
        TestImage picture(50, 40);
        picture.FillRandom(3);
        const TestImage before = picture;
        Stone(picture, 0, 0, 49, 39, 10);
        EXPECT_TRUE(picture.SamePixels(before));
        EXPECT_EQ(Services().events, events);
        EXPECT_EQ(Services().liveBlocks, 0);
    }
}

TEST_F(EmbossStone, TablesAreTakenAndGivenBack) {
    TestImage picture(50, 40);
    Stone(picture, 0, 0, 9, 9, 1);   // one stone
    const std::vector<std::string> events{"open Emboss - Stone Effect", "alloc 4292", "alloc 4292", "step 100 100% Done",
                                          "free", "free", "close"};
    EXPECT_EQ(Services().events, events);
    EXPECT_EQ(Services().liveBlocks, 0);
}

// A span of 0 (one column or one row) and an area wholly outside the
// picture have no stone at all: no dot and no progress. A product beyond 32
// bits is not wrapped: INT_MIN * 2 would wrap to 0 and give one stone.
TEST_F(EmbossStone, EmptySpansAndAreasOutsideThePictureHaveNoStone) {
    struct Case { int left, top, right, bottom, stone; };
    const Case cases[] = {
        {7, 2, 7, 20, 10},     // right == left
        {2, 9, 30, 9, 10},     // bottom == top
        {7, 9, 7, 9, 10},      // both
        {30, 9, 2, 9, 10},     // reversed columns, but no row
        {3, 5, 5, 6, INT_MIN},
        {40, 30, 90, 80, 10},  // wholly outside the picture
        {-9, -9, -2, -2, 10},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.left) + "," + std::to_string(tc.top) + "," + std::to_string(tc.right) + "," +
                     std::to_string(tc.bottom));
        ResetServices();
        TestImage picture(32, 24);
        picture.FillRandom(8);
        const TestImage before = picture;
        EXPECT_EQ(StoneReferenceStones(32, 24, tc.left, tc.top, tc.right, tc.bottom, tc.stone), 0);
        Stone(picture, tc.left, tc.top, tc.right, tc.bottom, tc.stone);
        EXPECT_TRUE(picture.SamePixels(before));
        EXPECT_TRUE(Services().percents.empty());
        EXPECT_EQ(Services().liveBlocks, 0);
        EXPECT_EQ(Services().events.back(), "close");
    }
}

// A reversed span (right < left or bottom < top) counts its stones from the
// product of the spans as a forward one does, truncated toward zero: one
// reversed span makes the product negative, and below -400 there is no
// stone; two make it positive. The stones are gone through with their
// progress, and none places a dot. Bounds outside the picture are held to
// it, so the count never exceeds that of the whole picture.
TEST_F(EmbossStone, ReversedSpansGoThroughTheirStonesWithoutADot) {
    std::vector<int> twenty;
    for (int p = 5; p <= 100; p += 5) twenty.push_back(p);
    struct Case { int left, top, right, bottom, stone; long long stones; std::vector<int> percents; };
    const Case cases[] = {
        {30, 2, 7, 20, 10, 0, {}},           // -23 * 18 * 10 / 400 + 1 = -9
        {2, 20, 30, 2, 10, 0, {}},           // 28 * -18
        {10, 2, 9, 20, 10, 1, {100}},        // -1 * 18 * 10 / 400 = 0
        {10, 20, 30, 19, 1, 1, {100}},       // 20 * -1
        {30, 20, 2, 2, 10, 13, {100}},       // -28 * -18 * 10 = 5040
        {31, 23, 1, 0, 10, 18, {50, 100}},   // -30 * -23
        {31, 23, 1, 0, 1, 2, {50, 100}},
        {100, 80, -100, -50, 10, 20, twenty},   // held to -32 * -24
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN, 10, 20, twenty},
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN, 1000, 20, twenty},   // the density held to 10
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.left) + "," + std::to_string(tc.top) + "," + std::to_string(tc.right) + "," +
                     std::to_string(tc.bottom) + " STONE " + std::to_string(tc.stone));
        ASSERT_EQ(StoneReferenceStones(32, 24, tc.left, tc.top, tc.right, tc.bottom, tc.stone), tc.stones);
        ASSERT_EQ(StoneReferencePercents(tc.stones), tc.percents);
        ResetServices();
        TestImage picture(32, 24);
        picture.FillRandom(8);
        const TestImage before = picture;
        Stone(picture, tc.left, tc.top, tc.right, tc.bottom, tc.stone);
        EXPECT_TRUE(picture.SamePixels(before));
        EXPECT_EQ(Services().percents, tc.percents);
        EXPECT_EQ(Services().liveBlocks, 0);
        EXPECT_EQ(Services().events.front(), "open Emboss - Stone Effect");
        EXPECT_EQ(Services().events.back(), "close");
    }
}

// A stored density far above the dialog's would take hours; it draws as the
// densest the dialog offers.
TEST_F(EmbossStone, DensitiesAboveTheDialogsDrawAsItsDensest) {
    for (int32_t stone : {11, 1000, 16857345, INT_MAX}) {
        TestImage picture(32, 24), densest(32, 24);
        picture.FillRandom(12);
        densest = picture;
        Stone(densest, 1, 2, 30, 20, 10);
        Stone(picture, 1, 2, 30, 20, stone);
        EXPECT_TRUE(picture.SamePixels(densest)) << stone;
    }
}

TEST_F(EmbossStone, SelectionReachingOutsideTheImageIsCutToIt) {
    TestImage picture(30, 20);
    picture.FillRandom(6);
    TestImage expected = picture;
    Stone(picture, -10, -7, 45, 33, 10);
    // The half-open area of the whole picture: right = width, top = -1.
    StoneReference(expected, 0, -1, 30, 19, 10, Services().clock);
    EXPECT_TRUE(picture.SamePixels(expected));

    ResetServices();
    Stone(picture, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1);
    EXPECT_EQ(Services().events.back(), "close");
    EXPECT_EQ(Services().liveBlocks, 0);
}

TEST_F(EmbossStone, WithoutAProgressWindowTheTextureIsReportedAndStillDrawn) {
    Services().refuseWindow = true;
    TestImage picture(60, 40);
    picture.FillRandom(12);
    TestImage expected = picture, before = picture;
    Stone(picture, 0, 0, 59, 39, 10);
    StoneReference(expected, 0, 0, 59, 39, 10, Services().clock);
    EXPECT_TRUE(picture.SamePixels(expected));
    EXPECT_FALSE(picture.SamePixels(before));
    ASSERT_GE(Services().events.size(), 2u);
    EXPECT_EQ(Services().events[1], "failure EMBOSS - EmbossStoneBitmap(): 457\nCreateTimerDialog\nErrno = 5");
    EXPECT_EQ(Services().events.back(), "close (no window)");
}

}  // namespace
