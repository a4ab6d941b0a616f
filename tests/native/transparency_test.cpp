// hostapp's view of pictures with alpha: the checkerboard behind them at
// every zoom, the alpha-weighted averages of a reduced view, and the
// flattening before a save to a format without alpha.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/hostapp/core/transparency.h"

namespace {

ImageBlock Block(int32_t width, int32_t height) {
    ImageBlock block;
    std::string error;
    EXPECT_TRUE(MakeImageBlock(width, height, &block, &error)) << error;
    return block;
}

uint8_t* At(ImageBlock& block, int32_t x, int32_t y) {
    return ImagePixels(block.image()) + (size_t(block.image()->height - 1 - y) * block.image()->width + x) * 4;
}

void Set(ImageBlock& block, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    uint8_t* p = At(block, x, y);
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
}

uint8_t Check(int64_t x, int64_t y) { return ((x / 8 + y / 8) % 2) ? 204 : 255; }

}  // namespace

// Enlarged and actual size: each view pixel is its picture pixel over the
// square of the checkerboard it falls in, counted in view pixels from the
// picture's corner (the squares keep their size at every zoom and move with
// a scroll).
TEST(Transparency, TheCheckerboardShowsThroughInViewPixelsAtActualSizeAndEnlarged) {
    ImageBlock block = Block(24, 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 24; ++x)
            Set(block, x, y, uint8_t(x * 10), uint8_t(y * 12), 200, uint8_t((x + 3 * y) % 4 == 0 ? 0 : x * 11));
    struct Case { Zoom zoom; int64_t x0, y0; };
    for (const Case& c : {Case{{1, 1}, 0, 0}, Case{{1, 1}, 5, 3}, Case{{3, 1}, 0, 0}, Case{{2, 1}, 13, 9}}) {
        SCOPED_TRACE(std::to_string(c.zoom.numerator) + "x at " + std::to_string(c.x0) + "," + std::to_string(c.y0));
        const int width = 16, height = 12;
        std::vector<uint8_t> out(size_t(width) * height * 4);
        DrawZoomedOnChecks(block.image(), c.zoom, c.x0, c.y0, width, height, out.data(), width * 4);
        int mismatches = 0;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                const uint8_t* picture = At(block, int32_t((c.x0 + i) / c.zoom.numerator), int32_t((c.y0 + j) / c.zoom.numerator));
                const uint8_t check = Check(c.x0 + i, c.y0 + j);
                for (int k = 0; k < 3; ++k) {
                    const int expected = (picture[k] * picture[3] + check * (255 - picture[3]) + 127) / 255;
                    mismatches += out[(j * width + i) * 4 + k] != expected;
                }
            }
        EXPECT_EQ(mismatches, 0);
    }
}

// Reduced, a view pixel averages the colours weighted by their alpha, so
// the hidden colour of a transparent pixel never shows, and the checkerboard
// shows through as much as the pixels' alpha leaves.
TEST(Transparency, AReducedViewWeighsColoursByAlphaAndHidesTheColourOfTransparentPixels) {
    ImageBlock block = Block(32, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            if (x % 2 == 0) Set(block, x, y, 0, 0, 255, 255);   // opaque red
            else Set(block, x, y, 0, 255, 0, 0);                 // transparent, green hidden
    std::vector<uint8_t> out(16 * 16 * 4);
    DrawZoomedOnChecks(block.image(), {1, 2}, 0, 0, 16, 16, out.data(), 16 * 4);
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            const int check = Check(i, j);
            const uint8_t* pixel = &out[(j * 16 + i) * 4];
            // half opaque red, half checkerboard
            EXPECT_EQ(pixel[2], (2 * 255 * 255 + check * (4 * 255 - 2 * 255) + 510) / 1020);
            EXPECT_EQ(pixel[1], (check * 510 + 510) / 1020) << "no green from the hidden colour";
            EXPECT_EQ(pixel[0], (check * 510 + 510) / 1020);
        }
}

TEST(Transparency, OnlyAPictureWithAlphaAndAPixelNotOpaqueHasTransparency) {
    ImageBlock block = Block(5, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) Set(block, x, y, 1, 2, 3, 255);
    block.metadata.alpha = true;
    EXPECT_FALSE(HasTransparency(block)) << "every pixel opaque";
    At(block, 4, 3)[3] = 254;
    EXPECT_TRUE(HasTransparency(block)) << "the last pixel";
    block.metadata.alpha = false;
    EXPECT_FALSE(HasTransparency(block)) << "a fourth byte that is not alpha";
}

// Flattening composes every pixel over the colour and leaves it opaque.
TEST(Transparency, FlatteningComposesOverTheColourAndMakesEveryPixelOpaque) {
    struct Case { uint8_t b, g, r, a; uint8_t bb, bg, br; uint8_t eb, eg, er; };
    const Case cases[] = {
        {10, 20, 30, 255, 255, 255, 255, 10, 20, 30},     // opaque: as it is
        {10, 20, 30, 0, 255, 255, 255, 255, 255, 255},    // transparent: the colour
        {0, 0, 0, 128, 255, 255, 255, 127, 127, 127},     // half over white
        {200, 100, 0, 51, 0, 0, 255, 40, 20, 204},        // a fifth over red
    };
    for (int i = 0; i < 4; ++i) {
        ImageBlock one = Block(1, 1);
        Set(one, 0, 0, cases[i].b, cases[i].g, cases[i].r, cases[i].a);
        FlattenOnto(one.image(), cases[i].bb, cases[i].bg, cases[i].br);
        const uint8_t* p = At(one, 0, 0);
        EXPECT_EQ(p[0], cases[i].eb) << i;
        EXPECT_EQ(p[1], cases[i].eg) << i;
        EXPECT_EQ(p[2], cases[i].er) << i;
        EXPECT_EQ(p[3], 255) << i;
    }
}
