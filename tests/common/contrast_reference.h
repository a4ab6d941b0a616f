// The plain, obviously correct version of Contrast that the fast kernel must
// equal, pixel by pixel with nothing precomputed: each of blue, green and red of a pixel inside both the picture and the selection
// becomes value * stretch / 100 + shift * 255 / 100 (divisions truncating
// toward zero), held to 0..255; the fourth byte stays.
#pragma once

#include <cstdint>

#include "tests/common/test_image.h"

inline uint8_t ContrastValue(int value, int32_t stretch, int32_t shift) {
    const int64_t result = int64_t{value} * stretch / 100 + int64_t{shift} * 255 / 100;
    return static_cast<uint8_t>(result < 0 ? 0 : result > 255 ? 255 : result);
}

inline void ContrastReference(TestImage& picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              int32_t stretch, int32_t shift) {
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x) {
            if (x < left || x > right || y < top || y > bottom) continue;
            uint8_t* pixel = picture.at(x, y);
            for (int c = kBlue; c <= kRed; ++c) pixel[c] = ContrastValue(pixel[c], stretch, shift);
        }
}
