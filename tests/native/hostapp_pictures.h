// Pictures for the tests of hostapp's portable parts: an image block of
// pseudo-random bytes, and its pixels addressed in picture coordinates.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/common/image_block.h"

inline ImageBlock RandomPicture(int32_t width, int32_t height, uint32_t seed) {
    ImageBlock block;
    std::string error;
    EXPECT_TRUE(MakeImageBlock(width, height, &block, &error)) << error;
    for (size_t i = kImageHeaderBytes; i < block.bytes.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        block.bytes[i] = static_cast<uint8_t>(seed >> 16);
    }
    return block;
}

// Pixel (x, y) with row 0 at the top.
inline uint8_t* PixelAt(ImageBlock& block, int32_t x, int32_t y) {
    return block.bytes.data() + kImageHeaderBytes +
           (size_t(block.image()->height - 1 - y) * block.image()->width + x) * kBytesPerPixel;
}
