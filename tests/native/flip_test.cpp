#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "filters/flip/flip.h"
#include "tests/common/flip_reference.h"
#include "tests/common/test_image.h"
#include "tests/native/services_double.h"

namespace {

class Flip : public ::testing::Test {
protected:
    void SetUp() override { ResetServices(); }
};

struct Setting {
    int topBottom, leftRight, degrees;
};

std::string Describe(Setting s) {
    return "topBottom " + std::to_string(s.topBottom) + " leftRight " + std::to_string(s.leftRight) + " degrees " +
           std::to_string(s.degrees);
}

void Apply(TestImage& picture, Setting s) { FlipBitmap(picture.image(), s.topBottom, s.leftRight, s.degrees); }

// A pixel tagged with a letter carries it in all four bytes (t, t+1, t+2,
// t+3), so a pixel that moved without its fourth byte no longer reads back.
void Tag(TestImage& picture, int x, int y, char tag) {
    uint8_t* p = picture.at(x, y);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(tag + i);
}

// The picture rows from the top, "/" between rows, '?' for a broken pixel.
std::string Rows(TestImage& picture) {
    std::string text;
    for (int y = 0; y < picture.height(); ++y) {
        if (y) text += '/';
        for (int x = 0; x < picture.width(); ++x) {
            const uint8_t* p = picture.at(x, y);
            bool whole = p[1] == p[0] + 1 && p[2] == p[0] + 2 && p[3] == p[0] + 3;
            text += whole ? static_cast<char>(p[0]) : '?';
        }
    }
    return text;
}

// Top row a b c, bottom row d e f.
TestImage ThreeByTwo() {
    TestImage picture(3, 2);
    const char* tags = "abcdef";
    for (int i = 0; i < 6; ++i) Tag(picture, i % 3, i / 3, tags[i]);
    return picture;
}

std::string AllocEvent(int width, int height) { return "alloc " + std::to_string(52 + width * height * 4); }

const Setting kAllSettings[] = {
    {0, 0, 0},   {1, 0, 0},   {0, 1, 0},   {1, 1, 0},   {0, 0, 90},  {1, 0, 90},  {0, 1, 90},  {1, 1, 90},
    {0, 0, 180}, {1, 0, 180}, {0, 1, 180}, {1, 1, 180}, {0, 0, 270}, {1, 0, 270}, {0, 1, 270}, {1, 1, 270},
};

bool IsQuarterTurn(int degrees) { return degrees == 90 || degrees == 270; }

}  // namespace

TEST_F(Flip, EverySettingMovesTheSixPixelsOfAThreeByTwoPicture) {
    struct Case {
        Setting setting;
        int width, height;
        const char* rows;
    };
    const Case cases[] = {
        {{0, 0, 0}, 3, 2, "abc/def"},   {{1, 0, 0}, 3, 2, "def/abc"},   {{0, 1, 0}, 3, 2, "cba/fed"},
        {{1, 1, 0}, 3, 2, "fed/cba"},   {{0, 0, 180}, 3, 2, "fed/cba"}, {{0, 0, 90}, 2, 3, "da/eb/fc"},
        {{0, 0, 270}, 2, 3, "cf/be/ad"}, {{1, 0, 90}, 2, 3, "ad/be/cf"}, {{0, 1, 270}, 2, 3, "ad/be/cf"},
        {{1, 1, 90}, 2, 3, "cf/be/ad"}, {{1, 0, 180}, 3, 2, "cba/fed"}, {{1, 1, 180}, 3, 2, "abc/def"},
    };
    for (const Case& c : cases) {
        ResetServices();
        TestImage picture = ThreeByTwo();
        Apply(picture, c.setting);
        EXPECT_EQ(picture.width(), c.width) << Describe(c.setting);
        EXPECT_EQ(picture.height(), c.height) << Describe(c.setting);
        EXPECT_EQ(Rows(picture), c.rows) << Describe(c.setting);
        // Only a quarter turn takes (and gives back) a scratch copy of the
        // 52-byte header and 24 bytes of pixels; nothing opens a window.
        const std::vector<std::string> events =
            IsQuarterTurn(c.setting.degrees) ? std::vector<std::string>{"alloc 76", "free"} : std::vector<std::string>{};
        EXPECT_EQ(Services().events, events) << Describe(c.setting);
        EXPECT_EQ(Services().liveBlocks, 0);
    }
}

TEST_F(Flip, EqualsTheReferenceOnRandomImagesOfEverySize) {
    // Sizes around the turn's 64-pixel tiles, odd sizes, single rows and
    // columns, rows of up to eight pixels and longer than 4 KiB. Larger
    // images turn in place in 32-pixel squares: squares only, edges of one
    // pixel and of 31, wide and tall, more squares down than across, and
    // sizes at which the scratch is just too small for it. Widths of 16 to 48
    // end a row's mirroring with no, one or almost two steps of eight pixels
    // from each end and a middle left over.
    struct Size { int width, height; };
    const Size sizes[] = {{1, 1},    {2, 1},    {1, 2},     {1, 70},    {70, 1},    {3, 2},     {63, 64},
                          {64, 64},  {65, 63},  {128, 129}, {97, 70},   {129, 3},   {5, 200},   {1024, 3},
                          {1537, 4}, {8, 2},    {9, 3},     {10, 5},    {11, 4},    {7, 9},     {15, 13},
                          {32, 32},  {33, 47},  {96, 64},   {64, 96},   {320, 33},  {33, 320},  {161, 95},
                          {95, 161}, {200, 96}, {96, 200},  {257, 129}, {129, 257}, {70, 300},  {351, 97},
                          {97, 351}, {160, 96}, {96, 160},  {515, 333},
                          {16, 3},   {17, 2},   {23, 3},    {31, 2},    {47, 3},    {48, 2}};
    uint32_t seed = 1;
    for (Size size : sizes)
        for (Setting s : kAllSettings) {
            ResetServices();
            TestImage picture(size.width, size.height);
            picture.FillRandom(seed++);
            TestImage expected = picture;
            Apply(picture, s);
            FlipReference(expected, s.topBottom, s.leftRight, s.degrees);
            const std::string what = std::to_string(size.width) + " x " + std::to_string(size.height) + " " + Describe(s);
            ASSERT_EQ(picture.width(), expected.width()) << what;
            ASSERT_EQ(picture.height(), expected.height()) << what;
            ASSERT_TRUE(picture.SamePixels(expected)) << what;
            const std::vector<std::string> events =
                IsQuarterTurn(s.degrees) ? std::vector<std::string>{AllocEvent(size.width, size.height), "free"}
                                         : std::vector<std::string>{};
            EXPECT_EQ(Services().events, events) << what;
            EXPECT_EQ(Services().liveBlocks, 0) << what;
        }
}

TEST_F(Flip, EquivalentSettingsGiveTheSamePicture) {
    struct Pair { Setting a, b; };
    const Pair pairs[] = {
        {{1, 1, 0}, {0, 0, 180}},   // both mirrors are a half turn
        {{1, 0, 180}, {0, 1, 0}},   // "Top to Bottom" with 180 leaves "Left to Right"
        {{0, 1, 180}, {1, 0, 0}},
        {{1, 1, 180}, {0, 0, 0}},   // everything cancels
        {{1, 1, 90}, {0, 0, 270}},
        {{1, 0, 90}, {0, 1, 270}},
    };
    const int sizes[][2] = {{7, 5}, {1, 9}, {9, 1}, {33, 31}, {64, 64}};
    for (const Pair& pair : pairs)
        for (const auto& size : sizes) {
            TestImage a(size[0], size[1]);
            a.FillRandom(static_cast<uint32_t>(size[0] * 100 + size[1]));
            TestImage b = a;
            Apply(a, pair.a);
            Apply(b, pair.b);
            EXPECT_EQ(a.width(), b.width());
            EXPECT_TRUE(a.SamePixels(b)) << Describe(pair.a) << " vs " << Describe(pair.b) << " on " << size[0]
                                         << " x " << size[1];
        }
}

TEST_F(Flip, TurnsAndMirrorsUndoThemselves) {
    const std::vector<std::vector<Setting>> sequences = {
        {{0, 0, 90}, {0, 0, 90}, {0, 0, 90}, {0, 0, 90}},
        {{0, 0, 270}, {0, 0, 270}, {0, 0, 270}, {0, 0, 270}},
        {{0, 0, 90}, {0, 0, 270}},
        {{0, 0, 270}, {0, 0, 90}},
        {{0, 0, 180}, {0, 0, 180}},
        {{1, 0, 0}, {1, 0, 0}},
        {{0, 1, 0}, {0, 1, 0}},
        {{1, 1, 90}, {1, 1, 270}},
    };
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {31, 33}, {65, 64}, {100, 3}};
    for (const auto& sequence : sequences)
        for (const auto& size : sizes) {
            TestImage picture(size[0], size[1]);
            picture.FillRandom(static_cast<uint32_t>(size[0] + size[1]));
            const TestImage before = picture;
            for (Setting s : sequence) Apply(picture, s);
            EXPECT_EQ(picture.width(), size[0]);
            EXPECT_EQ(picture.height(), size[1]);
            EXPECT_TRUE(picture.SamePixels(before))
                << sequence.size() << " steps from " << Describe(sequence[0]) << " on " << size[0] << " x " << size[1];
        }
    EXPECT_EQ(Services().liveBlocks, 0);
}

TEST_F(Flip, SingleRowsAndColumnsKeepTheirMirroredAxis) {
    struct Case { int width, height; Setting setting; };
    const Case cases[] = {
        {9, 1, {1, 0, 0}}, {1, 9, {0, 1, 0}}, {1, 1, {1, 1, 0}}, {1, 1, {0, 0, 180}},
    };
    for (const Case& c : cases) {
        TestImage picture(c.width, c.height);
        picture.FillRandom(3);
        const TestImage before = picture;
        Apply(picture, c.setting);
        EXPECT_TRUE(picture.SamePixels(before)) << c.width << " x " << c.height << " " << Describe(c.setting);
    }
    // Turned, a row becomes a column read from the top.
    TestImage row(4, 1);
    for (int x = 0; x < 4; ++x) Tag(row, x, 0, static_cast<char>('a' + x));
    Apply(row, {0, 0, 90});
    EXPECT_EQ(Rows(row), "a/b/c/d");
}

TEST_F(Flip, RefusedScratchBlockLeavesTheMirrorsButNoTurn) {
    for (Setting s : kAllSettings) {
        if (!IsQuarterTurn(s.degrees)) continue;
        ResetServices();
        Services().allocationsAllowed = 0;
        TestImage picture(5, 3);
        picture.FillRandom(17);
        TestImage expected = picture;
        FlipReference(expected, s.topBottom, s.leftRight, 0);
        Apply(picture, s);
        EXPECT_EQ(picture.width(), 5) << Describe(s);
        EXPECT_EQ(picture.height(), 3) << Describe(s);
        EXPECT_TRUE(picture.SamePixels(expected)) << Describe(s);
        EXPECT_EQ(Services().events, (std::vector<std::string>{AllocEvent(5, 3) + " refused"}));
        EXPECT_EQ(Services().liveBlocks, 0);
    }
    // A picture to read: "Top to Bottom" with 90 degrees stays mirrored only.
    Services().allocationsAllowed = 0;
    TestImage picture = ThreeByTwo();
    Apply(picture, {1, 0, 90});
    EXPECT_EQ(Rows(picture), "def/abc");
}

TEST_F(Flip, OtherDegreesTurnNothing) {
    for (int degrees : {1, 45, 89, 91, -90, -180, -270, 360, 450, INT_MIN, INT_MAX})
        for (int topBottom : {0, 1}) {
            ResetServices();
            TestImage picture(6, 5);
            picture.FillRandom(static_cast<uint32_t>(degrees));
            TestImage expected = picture;
            FlipReference(expected, topBottom, 0, 0);
            FlipBitmap(picture.image(), topBottom, 0, degrees);
            EXPECT_EQ(picture.width(), 6);
            EXPECT_TRUE(picture.SamePixels(expected)) << degrees << " with topBottom " << topBottom;
            EXPECT_TRUE(Services().events.empty()) << degrees;
        }
}

TEST_F(Flip, AnyNonZeroFlagMirrors) {
    for (int flag : {1, -1, 2, INT_MIN}) {
        TestImage picture(4, 3), expected(4, 3);
        picture.FillRandom(23);
        expected = picture;
        FlipReference(expected, 1, 1, 0);
        FlipBitmap(picture.image(), flag, flag, 0);
        EXPECT_TRUE(picture.SamePixels(expected)) << flag;
    }
}

// The header alone, with no pixels behind it: any pixel access is caught by
// AddressSanitizer.
TEST_F(Flip, HeadersThatDescribeNoBlockAreLeftAlone) {
    struct Case { int32_t width, height; };
    const Case cases[] = {
        {0, 5}, {5, 0}, {0, 0}, {-1, 5}, {5, -1}, {-3, -3}, {INT32_MIN, 1}, {1, INT32_MIN},
        {65536, 16384},                   // 2^32 bytes of pixels
        {1073741811, 1}, {1, 1073741811}, // pixels fit, the 52-byte header no longer does
        {46341, 46341}, {INT32_MAX, INT32_MAX}, {INT32_MAX, 2},
    };
    for (const Case& c : cases)
        for (Setting s : kAllSettings) {
            ResetServices();
            std::vector<uint8_t> block(kImageHeaderBytes, 0x77);
            ImageBuffer* image = reinterpret_cast<ImageBuffer*>(block.data());
            image->width = c.width;
            image->height = c.height;
            const std::vector<uint8_t> before = block;
            FlipBitmap(image, s.topBottom, s.leftRight, s.degrees);
            EXPECT_EQ(block, before) << c.width << " x " << c.height << " " << Describe(s);
            EXPECT_TRUE(Services().events.empty()) << c.width << " x " << c.height << " " << Describe(s);
        }
}

TEST_F(Flip, LargestBlockIsAskedForExactly) {
    // 1073741810 pixels and the header make 4294967292 bytes, the last size
    // that 32 bits hold; refused, the header stays as it was.
    for (int degrees : {90, 270}) {
        ResetServices();
        Services().allocationsAllowed = 0;
        std::vector<uint8_t> block(kImageHeaderBytes, 0);
        ImageBuffer* image = reinterpret_cast<ImageBuffer*>(block.data());
        image->width = 1073741810;
        image->height = 1;
        FlipBitmap(image, 0, 0, degrees);
        EXPECT_EQ(Services().events, (std::vector<std::string>{"alloc 4294967292 refused"}));
        EXPECT_EQ(image->width, 1073741810);
        EXPECT_EQ(image->height, 1);
    }
}
