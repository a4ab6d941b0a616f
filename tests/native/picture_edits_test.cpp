// hostapp's own edits of a whole picture: the turns and mirror images, the
// box-filtered change of size, and the undo step each makes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/hostapp/core/document.h"
#include "host/hostapp/core/picture_edits.h"
#include "tests/native/hostapp_pictures.h"

namespace {

void SetPixel(ImageBlock& block, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    uint8_t* pixel = PixelAt(block, x, y);
    pixel[0] = b, pixel[1] = g, pixel[2] = r, pixel[3] = a;
}

std::vector<int> PixelOf(ImageBlock& block, int32_t x, int32_t y) {
    const uint8_t* pixel = PixelAt(block, x, y);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

ImageBlock Turned(const ImageBlock& block, Turn turn) {
    ImageBlock turned;
    std::string error;
    EXPECT_TRUE(TurnPicture(block, turn, &turned, &error)) << error;
    return turned;
}

ImageBlock Resized(const ImageBlock& block, int32_t width, int32_t height) {
    ImageBlock resized;
    std::string error;
    EXPECT_TRUE(ResizePicture(block, width, height, ResizeFilter::kBox, &resized, &error)) << error;
    return resized;
}

}  // namespace

// Each turn puts every source pixel where a person turning the paper would
// find it, and takes a rectangle to where its pixels went.
TEST(PictureEdits, EachTurnMovesEveryPixelAndTheSelectionAlike) {
    const int32_t w = 5, h = 3;
    ImageBlock source = RandomPicture(w, h, 7);
    source.metadata.exif = {1, 2, 3};
    struct Case {
        const char* what;
        Turn turn;
        int32_t width, height;
        // where source pixel (x, y) lands
        int32_t (*toX)(int32_t x, int32_t y);
        int32_t (*toY)(int32_t x, int32_t y);
    };
    const Case cases[] = {
        {"left", Turn::kLeft, 3, 5, [](int32_t, int32_t y) { return y; }, [](int32_t x, int32_t) { return 4 - x; }},
        {"right", Turn::kRight, 3, 5, [](int32_t, int32_t y) { return 2 - y; }, [](int32_t x, int32_t) { return x; }},
        {"half", Turn::kHalf, 5, 3, [](int32_t x, int32_t) { return 4 - x; }, [](int32_t, int32_t y) { return 2 - y; }},
        {"horizontal", Turn::kFlipHorizontal, 5, 3, [](int32_t x, int32_t) { return 4 - x; },
         [](int32_t, int32_t y) { return y; }},
        {"vertical", Turn::kFlipVertical, 5, 3, [](int32_t x, int32_t) { return x; },
         [](int32_t, int32_t y) { return 2 - y; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBlock turned = Turned(source, c.turn);
        ASSERT_EQ(turned.image()->width, c.width);
        ASSERT_EQ(turned.image()->height, c.height);
        EXPECT_EQ(turned.metadata.exif, source.metadata.exif);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                EXPECT_EQ(PixelOf(turned, c.toX(x, y), c.toY(x, y)), PixelOf(source, x, y)) << x << "," << y;
        // The rectangle 1,0 - 3,1 goes where its corners go.
        int32_t left = 1, top = 0, right = 3, bottom = 1;
        TurnRectangle(w, h, c.turn, &left, &top, &right, &bottom);
        const int32_t xs[2] = {c.toX(1, 0), c.toX(3, 1)}, ys[2] = {c.toY(1, 0), c.toY(3, 1)};
        EXPECT_EQ(left, std::min(xs[0], xs[1]));
        EXPECT_EQ(right, std::max(xs[0], xs[1]));
        EXPECT_EQ(top, std::min(ys[0], ys[1]));
        EXPECT_EQ(bottom, std::max(ys[0], ys[1]));
    }
    EXPECT_EQ(Turned(Turned(source, Turn::kLeft), Turn::kRight).bytes, source.bytes);
}

// Each new pixel is the average of the area it covers, the colours weighted
// by the fourth byte.
TEST(PictureEdits, ResizeAveragesTheAreaEachNewPixelCovers) {
    ImageBlock same = RandomPicture(7, 5, 3);
    EXPECT_EQ(Resized(same, 7, 5).bytes, same.bytes) << "the same size changes nothing";

    ImageBlock four;
    std::string error;
    ASSERT_TRUE(MakeImageBlock(4, 2, &four, &error));
    SetPixel(four, 0, 0, 10, 20, 30, 255), SetPixel(four, 1, 0, 20, 40, 60, 255);
    SetPixel(four, 0, 1, 30, 60, 90, 255), SetPixel(four, 1, 1, 40, 80, 120, 255);
    SetPixel(four, 2, 0, 0, 0, 0, 255), SetPixel(four, 3, 0, 255, 255, 255, 255);
    SetPixel(four, 2, 1, 0, 0, 0, 255), SetPixel(four, 3, 1, 255, 255, 255, 255);
    ImageBlock half = Resized(four, 2, 1);
    EXPECT_EQ(PixelOf(half, 0, 0), (std::vector<int>{25, 50, 75, 255}));
    EXPECT_EQ(PixelOf(half, 1, 0), (std::vector<int>{128, 128, 128, 255})) << "127.5 rounds up";

    // Three into two: the middle pixel is shared half and half.
    ImageBlock three;
    ASSERT_TRUE(MakeImageBlock(3, 1, &three, &error));
    SetPixel(three, 0, 0, 0, 0, 0, 255), SetPixel(three, 1, 0, 90, 90, 90, 255), SetPixel(three, 2, 0, 180, 180, 180, 255);
    ImageBlock two = Resized(three, 2, 1);
    EXPECT_EQ(PixelOf(two, 0, 0), (std::vector<int>{30, 30, 30, 255}));
    EXPECT_EQ(PixelOf(two, 1, 0), (std::vector<int>{150, 150, 150, 255}));

    // A transparent pixel lends none of its hidden colour; with none opaque
    // the plain average is kept.
    ImageBlock pair;
    ASSERT_TRUE(MakeImageBlock(2, 1, &pair, &error));
    SetPixel(pair, 0, 0, 0, 0, 255, 0), SetPixel(pair, 1, 0, 255, 0, 0, 255);
    ImageBlock mixed = Resized(pair, 1, 1);
    EXPECT_EQ(PixelOf(mixed, 0, 0), (std::vector<int>{255, 0, 0, 128}));
    SetPixel(pair, 1, 0, 255, 0, 0, 0);
    ImageBlock clear = Resized(pair, 1, 1);
    EXPECT_EQ(PixelOf(clear, 0, 0), (std::vector<int>{128, 0, 128, 0}));

    // Enlarged, one pixel fills the whole picture.
    ImageBlock one;
    ASSERT_TRUE(MakeImageBlock(1, 1, &one, &error));
    SetPixel(one, 0, 0, 9, 99, 199, 255);
    ImageBlock large = Resized(one, 3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(large, x, y), (std::vector<int>{9, 99, 199, 255}));
}

TEST(PictureEdits, ResizeRefusesASizeOutsideTheLimits) {
    ImageBlock picture = RandomPicture(4, 4, 1);
    for (const auto& size : std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {4, -1}, {40000, 4}, {20000, 20000}}) {
        ImageBlock resized;
        std::string error;
        EXPECT_FALSE(ResizePicture(picture, size.first, size.second, ResizeFilter::kBox, &resized, &error)) << size.first;
        EXPECT_NE(error.find("at most"), std::string::npos) << error;
        EXPECT_TRUE(resized.bytes.empty());
    }
}

TEST(PictureEdits, TheOtherSideKeepsTheProportions) {
    struct Case { int32_t side, oldSide, oldOther, other; };
    const Case cases[] = {{200, 400, 300, 150}, {401, 400, 300, 301}, {1, 1000, 3, 1}, {3, 2, 3, 5}, {7, 7, 5, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(ProportionalSide(c.side, c.oldSide, c.oldOther), c.other) << c.side << " of " << c.oldSide;
}

// A whole-picture edit is one undo step that brings back the picture, its
// size and its selection.
TEST(PictureEdits, AWholePictureEditIsOneUndoStep) {
    Document document;
    ReplacePicture(&document, RandomPicture(6, 4, 5), "in.bmp");
    const std::vector<uint8_t> original = document.block.bytes;
    document.selection = SpanBetween(1, 1, 2, 3);
    ImageBlock turned = Turned(document.block, Turn::kRight);
    const std::vector<uint8_t> after = turned.bytes;
    ASSERT_TRUE(ReplaceWholePicture(&document, std::move(turned), SpanBetween(0, 1, 2, 2), "Rotate"));
    EXPECT_TRUE(IsModified(document));
    EXPECT_EQ(PictureWidth(document), 4);
    ASSERT_EQ(document.history.undo.size(), 1u);
    EXPECT_EQ(document.history.undo.back().what, "Rotate");
    std::string error;
    ASSERT_TRUE(UndoStepBack(&document, &error)) << error;
    EXPECT_EQ(document.block.bytes, original);
    EXPECT_EQ(document.selection.left, 1);
    EXPECT_EQ(document.selection.bottom, 3);
    EXPECT_FALSE(IsModified(document));
    ASSERT_TRUE(RedoStep(&document, &error)) << error;
    EXPECT_EQ(document.block.bytes, after);
    EXPECT_EQ(document.selection.top, 1);
}

// The Resize dialog starts with the box filter for a reduction or a change
// of proportions and with the bicubic one when the picture only grows.
TEST(ResizeFilters, TheBoxFilterStaysTheDefaultForReductions) {
    const struct {
        int32_t width, height;
        ResizeFilter filter;
    } cases[] = {
        {80, 60, ResizeFilter::kBicubic}, {41, 30, ResizeFilter::kBicubic}, {40, 31, ResizeFilter::kBicubic},
        {40, 30, ResizeFilter::kBox},     {20, 15, ResizeFilter::kBox},     {80, 29, ResizeFilter::kBox},
        {39, 60, ResizeFilter::kBox},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultResizeFilter(40, 30, c.width, c.height), c.filter) << c.width << " x " << c.height;
}

// Enlarged by the bicubic filter, a picture keeps its colours where its
// pixels fall and lends no hidden colour of a transparent pixel to its
// neighbours; a plain picture of one colour stays that colour.
TEST(ResizeFilters, TheBicubicFilterWeightsTheColoursByAlpha) {
    ImageBlock row;
    std::string error;
    ASSERT_TRUE(MakeImageBlock(4, 1, &row, &error));
    SetPixel(row, 0, 0, 0, 0, 200, 255), SetPixel(row, 1, 0, 0, 0, 200, 255);   // red, opaque
    SetPixel(row, 2, 0, 0, 255, 0, 0), SetPixel(row, 3, 0, 0, 255, 0, 0);       // green under alpha 0
    ImageBlock large;
    ASSERT_TRUE(ResizePicture(row, 16, 2, ResizeFilter::kBicubic, &large, &error)) << error;
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const std::vector<int> pixel = PixelOf(large, x, y);
            if (pixel[3] == 0) continue;
            EXPECT_LE(pixel[1], 1) << x << ": green from a transparent pixel";
            EXPECT_GE(pixel[2], 198) << x;
        }
    EXPECT_EQ(PixelOf(large, 0, 0)[3], 255);
    EXPECT_EQ(PixelOf(large, 15, 1)[3], 0);

    ImageBlock flat;
    ASSERT_TRUE(MakeImageBlock(3, 3, &flat, &error));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) SetPixel(flat, x, y, 10, 120, 230, 255);
    ASSERT_TRUE(ResizePicture(flat, 10, 7, ResizeFilter::kBicubic, &large, &error)) << error;
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(PixelOf(large, x, y), (std::vector<int>{10, 120, 230, 255}));
}
