// The plain, obviously correct version of Posterize that the fast kernel
// must equal: counting down from 255, the byte values are cut into `count` bins, the
// 256 mod count brightest of them one value larger; a value becomes the
// highest value of its bin, or 0 in the lowest bin. Every byte of a pixel
// inside both the picture and the selection is mapped, the fourth included.
// The count is held to 1..256, as the filter holds it.
#pragma once

#include <cstdint>

#include "tests/common/test_image.h"

inline uint8_t PosterizeValue(int value, int32_t colors) {
    const int count = colors < 1 ? 1 : colors > 256 ? 256 : colors;
    int high = 255;   // highest value of the bin under test
    for (int bin = 0; bin < count; ++bin) {
        const int size = 256 / count + (bin < 256 % count ? 1 : 0);
        const int low = high - size + 1;
        if (value >= low) return bin == count - 1 ? 0 : static_cast<uint8_t>(high);
        high = low - 1;
    }
    return 0;   // not reached: the bins cover 0..255
}

inline void PosterizeReference(TestImage& picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t colors) {
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x) {
            if (x < left || x > right || y < top || y > bottom) continue;
            uint8_t* pixel = picture.at(x, y);
            for (int c = 0; c < 4; ++c) pixel[c] = PosterizeValue(pixel[c], colors);
        }
}
