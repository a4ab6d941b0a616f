// The plain, obviously correct version of Pixelize that the fast kernel must
// equal: the picture is cut into grain x grain blocks from its bottom-left corner
// (narrower blocks along the right edge, lower ones along the top); every
// block that shares at least one row and one column with the selection gets,
// in all its pixels, the truncated average of each of its four bytes. The
// grain is held to at least 1, as the filter holds it.
#pragma once

#include <cstdint>

#include "tests/common/test_image.h"

inline void PixelizeReference(TestImage& picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              int32_t grain) {
    const int64_t g = grain < 1 ? 1 : grain;
    const int64_t width = picture.width(), height = picture.height();
    // Blocks in picture coordinates: columns x0..x1, picture rows y0..y1.
    for (int64_t s0 = 0; s0 < height; s0 += g) {
        const int64_t s1 = s0 + g - 1 < height - 1 ? s0 + g - 1 : height - 1;   // storage rows s0..s1
        const int64_t y0 = height - 1 - s1, y1 = height - 1 - s0;
        for (int64_t x0 = 0; x0 < width; x0 += g) {
            const int64_t x1 = x0 + g - 1 < width - 1 ? x0 + g - 1 : width - 1;
            const bool meets = x1 >= left && x0 <= right && y1 >= top && y0 <= bottom;
            if (!meets) continue;
            uint64_t sums[4] = {0, 0, 0, 0};
            for (int64_t y = y0; y <= y1; ++y)
                for (int64_t x = x0; x <= x1; ++x)
                    for (int c = 0; c < 4; ++c) sums[c] += picture.at(int32_t(x), int32_t(y))[c];
            const uint64_t count = uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1);
            for (int64_t y = y0; y <= y1; ++y)
                for (int64_t x = x0; x <= x1; ++x)
                    for (int c = 0; c < 4; ++c) picture.at(int32_t(x), int32_t(y))[c] = uint8_t(sums[c] / count);
        }
    }
}
