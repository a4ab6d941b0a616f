// The plain, obviously correct version of Soften that the fast kernel must
// equal: every pixel of the band, storage rows upwards and columns left to right,
// from the nine pixels as they stand at that moment.
#pragma once

#include "tests/common/test_image.h"

inline void SoftenReference(TestImage& picture, int left, int top, int right, int bottom) {
    if (right - left < 2 || bottom - top < 2) return;
    ImageBuffer* image = picture.image();
    const int height = image->height;
    for (int s = height - bottom; s <= height - top - 2; ++s) {
        for (int x = left + 1; x <= right - 1; ++x) {
            int sums[3] = {0, 0, 0};
            for (int ds = -1; ds <= 1; ++ds)
                for (int dx = -1; dx <= 1; ++dx) {
                    const uint8_t* p = ImagePixel(image, x + dx, s + ds);
                    int weight = ds == 0 && dx == 0 ? 12 : 1;
                    for (int c = 0; c < 3; ++c) sums[c] += weight * p[c];
                }
            uint8_t* centre = ImagePixel(image, x, s);
            for (int c = 0; c < 3; ++c) centre[c] = static_cast<uint8_t>(sums[c] / 20);
        }
    }
}
