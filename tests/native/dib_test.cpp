// Clipboard bitmaps: what hostapp writes reads back the same, and bitmaps
// as other programs write them (24 bits with padded rows, top-down, masks
// after a 40-byte header, a palette) read as the pictures they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/common/dib.h"

namespace {

void Put(std::vector<uint8_t>& dib, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) dib[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A 40-byte header for width x height (negative: top-down) at `bits`.
std::vector<uint8_t> Header(int32_t width, int32_t height, int bits, uint32_t compression = 0) {
    std::vector<uint8_t> dib(40, 0);
    Put(dib, 0, 40, 4), Put(dib, 4, static_cast<uint32_t>(width), 4), Put(dib, 8, static_cast<uint32_t>(height), 4);
    Put(dib, 12, 1, 2), Put(dib, 14, bits, 2), Put(dib, 16, compression, 4);
    return dib;
}

ImageBlock Picture(int32_t width, int32_t height, uint8_t alpha) {
    ImageBlock block;
    std::string error;
    EXPECT_TRUE(MakeImageBlock(width, height, &block, &error)) << error;
    uint8_t* pixels = ImagePixels(block.image());
    for (size_t i = 0; i < size_t(width) * height * 4; ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t i = 3; i < size_t(width) * height * 4; i += 4) pixels[i] = alpha ? alpha : pixels[i];
    return block;
}

// Pixel (x, y) of a block, row 0 at the top: blue, green, red, fourth byte.
const uint8_t* PixelOf(const ImageBlock& block, int32_t x, int32_t y) {
    const ImageBuffer* image = block.image();
    return ImagePixels(image) + (size_t(image->height - 1 - y) * image->width + x) * 4;
}

}  // namespace

TEST(Dib, WhatIsWrittenReadsBackWithItsFourthByteAsAlphaOnlyWithTheMask) {
    for (bool mask : {false, true}) {
        SCOPED_TRACE(mask ? "with the alpha mask" : "plain");
        const ImageBlock picture = Picture(7, 5, 0);
        std::vector<uint8_t> dib;
        std::string error;
        ASSERT_TRUE(EncodeDib(picture.image(), mask, &dib, &error)) << error;
        EXPECT_EQ(dib.size(), (mask ? 124u : 40u) + 7 * 5 * 4);
        ImageBlock read;
        ASSERT_TRUE(DecodeDib(dib.data(), dib.size(), &read, &error)) << error;
        EXPECT_EQ(read.bytes, picture.bytes);
        EXPECT_EQ(read.metadata.alpha, mask);
    }
}

TEST(Dib, OtherProgramsBitmapsReadAsThePicturesTheyHold) {
    // 3 x 2 at 24 bits, top-down: rows of 9 bytes padded to 12.
    std::vector<uint8_t> topDown = Header(3, -2, 24);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) topDown.push_back(static_cast<uint8_t>(10 * y + 3 * x + c));
        topDown.insert(topDown.end(), 3, 0);
    }
    // 2 x 1 at 32 bits, a 40-byte header with its three masks after it
    // (red in the lowest byte).
    std::vector<uint8_t> masked = Header(2, 1, 32, 3);
    masked.resize(52);
    Put(masked, 40, 0x000000FF, 4), Put(masked, 44, 0x0000FF00, 4), Put(masked, 48, 0x00FF0000, 4);
    for (uint8_t b : {1, 2, 3, 0, 4, 5, 6, 0}) masked.push_back(b);
    // 2 x 1 at 8 bits with a palette of two colours.
    std::vector<uint8_t> palette = Header(2, 1, 8);
    Put(palette, 32, 2, 4);
    for (uint8_t b : {200, 100, 50, 0, 9, 8, 7, 0, 1, 0, 0, 0}) palette.push_back(b);   // two colours, then indices 1, 0 and padding

    std::string error;
    ImageBlock read;
    ASSERT_TRUE(DecodeDib(topDown.data(), topDown.size(), &read, &error)) << error;
    ASSERT_EQ(read.image()->width, 3);
    EXPECT_EQ(std::memcmp(PixelOf(read, 0, 0), "\x00\x01\x02", 3), 0);
    EXPECT_EQ(std::memcmp(PixelOf(read, 2, 1), "\x10\x11\x12", 3), 0);
    ASSERT_TRUE(DecodeDib(masked.data(), masked.size(), &read, &error)) << error;
    EXPECT_EQ(std::memcmp(PixelOf(read, 1, 0), "\x06\x05\x04", 3), 0) << "the masks say where each colour is";
    ASSERT_TRUE(DecodeDib(palette.data(), palette.size(), &read, &error)) << error;
    EXPECT_EQ(std::memcmp(PixelOf(read, 0, 0), "\x09\x08\x07", 3), 0);
    EXPECT_EQ(std::memcmp(PixelOf(read, 1, 0), "\xC8\x64\x32", 3), 0);
}

TEST(Dib, ABitmapShorterThanItsHeaderSaysIsRefused) {
    std::vector<uint8_t> dib;
    std::string error;
    const ImageBlock picture = Picture(4, 4, 255);
    ASSERT_TRUE(EncodeDib(picture.image(), true, &dib, &error));
    ImageBlock read;
    for (size_t size : {size_t{0}, size_t{15}, size_t{100}, dib.size() - 1}) {
        EXPECT_FALSE(DecodeDib(dib.data(), size, &read, &error)) << size;
        EXPECT_FALSE(error.empty());
    }
    std::vector<uint8_t> huge = Header(4, 4, 32);
    Put(huge, 0, 0x7FFFFFFF, 4);
    EXPECT_FALSE(DecodeDib(huge.data(), huge.size(), &read, &error));
}

// Bitmaps as a careless or hostile program may put them on the clipboard:
// headers that claim more than the data holds, sizes past any picture,
// palettes and masks that are not there. Each is refused with a message,
// and nothing is read past the data (a copy of exactly its size).
TEST(Dib, BitmapsClaimingMoreThanTheirDataAreRefused) {
    // The bitmap with the 4 bytes at `at` set to `value`, then cut or
    // padded to `bytes`.
    auto with = [](std::vector<uint8_t> dib, size_t at, uint32_t value, size_t bytes) {
        dib.resize(std::max(dib.size(), at + 4));
        Put(dib, at, value, 4);
        dib.resize(bytes);
        return dib;
    };
    std::vector<uint8_t> core(12, 0);   // a 12-byte header: 16-bit sizes
    Put(core, 0, 12, 4), Put(core, 4, 2, 2), Put(core, 6, 2, 2), Put(core, 8, 1, 2), Put(core, 10, 8, 2);
    core.resize(12 + 100 * 3);   // 100 of its 256 three-byte colours
    std::vector<uint8_t> v5 = Header(2, 2, 32, 3);
    Put(v5, 0, 124, 4);
    v5.resize(124 + 8);   // masks and two of the four pixels
    Put(v5, 40, 0x00FF0000, 4), Put(v5, 44, 0x0000FF00, 4), Put(v5, 48, 0x000000FF, 4);
    const struct {
        const char* what;
        std::vector<uint8_t> dib;
    } cases[] = {
        {"a 40-byte header in 30 bytes", with(Header(4, 4, 32), 0, 40, 30)},
        {"a header of 20 bytes", with(Header(4, 4, 32), 0, 20, 40 + 64)},
        {"the lowest height", with(Header(4, 4, 32), 8, 0x80000000u, 40 + 64)},
        {"the largest height", with(Header(4, 4, 32), 8, 0x7FFFFFFF, 40 + 64)},
        {"a height past the data, top-down", with(Header(4, 4, 32), 8, static_cast<uint32_t>(-5), 40 + 64)},
        {"a negative width", with(Header(4, 4, 32), 4, static_cast<uint32_t>(-4), 40 + 64)},
        {"no width", with(Header(4, 4, 32), 4, 0, 40 + 64)},
        {"pixels past the data", with(Header(4, 4, 24), 0, 40, 40 + 47)},
        {"a palette past the data", with(Header(2, 1, 8), 32, 200, 40 + 10 * 4)},
        {"a palette of more than 256 colours", with(Header(2, 1, 8), 32, 257, 40 + 257 * 4 + 4)},
        {"a palette past the data before 32-bit pixels", with(Header(2, 2, 32), 32, 0x40000000, 40 + 16)},
        {"a palette past the data before 24-bit pixels", with(Header(1, 1, 24), 32, 0xFFFFFFFF, 40 + 4)},
        {"the full palette of a 12-byte header past the data", core},
        {"masks past the data", with(Header(2, 1, 32, 3), 0, 40, 40 + 8)},
        {"masks with alpha past the data", with(Header(1, 1, 32, 6), 40, 0x00FF0000, 40 + 12)},
        {"a 124-byte header with half its pixels", v5},
        {"run lengths past the data", with(Header(8, 8, 8, 1), 32, 2, 40 + 8 + 2)},
        {"no bits per pixel", with(Header(4, 4, 0, 4), 20, 64, 40 + 64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> exact(c.dib);
        ImageBlock read;
        std::string error;
        EXPECT_FALSE(DecodeDib(exact.data(), exact.size(), &read, &error));
        EXPECT_FALSE(error.empty());
    }
}

// Masks after a 40-byte header are three, or four when the compression
// says alpha bit fields; a 124-byte header's colour profile, wherever it
// says it is, does not stop the pixels being read.
TEST(Dib, TheMasksAfterTheHeaderAndAProfilePastTheDataLeaveThePixelsWhereTheyAre) {
    std::vector<uint8_t> alphaMasks = Header(2, 1, 32, 6);
    alphaMasks.resize(56);
    Put(alphaMasks, 40, 0x00FF0000, 4), Put(alphaMasks, 44, 0x0000FF00, 4), Put(alphaMasks, 48, 0x000000FF, 4);
    Put(alphaMasks, 52, 0xFF000000, 4);
    for (uint8_t b : {1, 2, 3, 128, 4, 5, 6, 255}) alphaMasks.push_back(b);

    std::vector<uint8_t> profiled = Header(2, 1, 32, 3);
    Put(profiled, 0, 124, 4);
    profiled.resize(124);
    Put(profiled, 40, 0x00FF0000, 4), Put(profiled, 44, 0x0000FF00, 4), Put(profiled, 48, 0x000000FF, 4);
    Put(profiled, 52, 0xFF000000, 4);
    Put(profiled, 56, 0x4C494E4B, 4);                        // a linked profile
    Put(profiled, 112, 0x7FFFFFF0, 4), Put(profiled, 116, 0x7FFFFFFF, 4);   // its offset and size, past the data
    for (uint8_t b : {1, 2, 3, 128, 4, 5, 6, 255}) profiled.push_back(b);

    for (const std::vector<uint8_t>* dib : {&alphaMasks, &profiled}) {
        SCOPED_TRACE(dib == &alphaMasks ? "four masks after 40 bytes" : "a profile past the data");
        ImageBlock read;
        std::string error;
        ASSERT_TRUE(DecodeDib(dib->data(), dib->size(), &read, &error)) << error;
        ASSERT_EQ(read.image()->width, 2);
        EXPECT_EQ(std::memcmp(PixelOf(read, 0, 0), "\x01\x02\x03\x80", 4), 0);
        EXPECT_EQ(std::memcmp(PixelOf(read, 1, 0), "\x04\x05\x06\xFF", 4), 0);
        EXPECT_TRUE(read.metadata.alpha);
    }
}
