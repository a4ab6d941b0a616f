// The plain, obviously correct version of Negative that the fast kernel must
// equal: every storage row from the bottom up, every column, the colours in
// table order, with squares multiplied out in 64 bits. A distance above 100
// counts as 100. Returns the percentages the filter reports, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/common/test_image.h"

inline std::vector<int> NegativeReference(TestImage& picture, int32_t left, int32_t top, int32_t right,
                                          int32_t bottom, int32_t colors, const uint32_t* colorTable, int32_t ramp,
                                          int32_t distance) {
    std::vector<int> percents;
    ImageBuffer* image = picture.image();
    const int64_t width = image->width, height = image->height;
    // The threshold, and the one the ramp divides by its square.
    const int64_t threshold = (distance > 100 ? 100 : int64_t{distance}) * 255 / 100;
    const int64_t rampThreshold = threshold > 1 ? threshold : 1;

    for (int64_t i = 0; i < height; ++i) {
        const int64_t y = height - 1 - i;
        if (y < top) break;
        if (y > bottom) continue;
        const int p = static_cast<int>(100 * (i + 1) / height);
        if (p % 3 == 0) percents.push_back(p);

        for (int64_t x = 0; x < width; ++x) {
            if (x < left || x > right) continue;
            uint8_t* pixel = ImagePixel(image, static_cast<int32_t>(x), static_cast<int32_t>(i));
            const int64_t channel[3] = {pixel[kBlue], pixel[kGreen], pixel[kRed]};

            enum { kInvert, kKeep, kRamp } outcome = kInvert;
            int64_t nearest = 0;   // the smallest squared distance of a near colour
            if (colors != 0) {
                bool exact = false, anyNear = false;
                for (int k = 0; k < 8 && !exact; ++k) {
                    if (!(colors & (1 << k))) continue;
                    const int64_t rk = colorTable[k] & 0xFF, gk = (colorTable[k] >> 8) & 0xFF,
                                  bk = (colorTable[k] >> 16) & 0xFF;
                    const int64_t dr = rk > channel[2] ? rk - channel[2] : channel[2] - rk;
                    const int64_t dg = gk > channel[1] ? gk - channel[1] : channel[1] - gk;
                    const int64_t db = bk > channel[0] ? bk - channel[0] : channel[0] - bk;
                    if (dr == 0 && dg == 0 && db == 0) {
                        exact = true;
                    } else if (dr <= threshold && dg <= threshold && db <= threshold) {
                        const int64_t squaredDistance = db * db + dg * dg + dr * dr;
                        if (squaredDistance < threshold * threshold && (!anyNear || squaredDistance < nearest)) {
                            anyNear = true;
                            nearest = squaredDistance;
                        }
                    }
                }
                if (exact) outcome = kInvert;
                else if (!anyNear) outcome = kKeep;
                else outcome = ramp == 0 ? kInvert : kRamp;
            }

            for (int c = 0; c < 3; ++c) {
                const int64_t value = channel[c], negative = 255 - value;
                if (outcome == kInvert)
                    pixel[c] = static_cast<uint8_t>(negative);
                else if (outcome == kRamp)
                    pixel[c] = static_cast<uint8_t>(
                        (negative * 100 + ((value * 100 - negative * 100) * nearest) / (rampThreshold * rampThreshold)) /
                        100);
            }
        }
    }
    return percents;
}
