// The plain, obviously correct version of Monochrome that the fast kernel
// must equal: storage rows from the bottom, every column tested against the
// selection, every colour tested in turn, squares multiplied out.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tests/common/test_image.h"

// One pixel in place. A range outside 0 to 255 counts as the nearest end.
inline void MonochromePixelReference(uint8_t* pixel, const uint32_t* colorTable, const int32_t* enable, int range,
                                     int ramp) {
    range = std::clamp(range, 0, 255);
    const int rangeSquared = range * range;
    const int R = pixel[kRed], G = pixel[kGreen], B = pixel[kBlue];
    bool preserving = false;
    for (int k = 0; k < 8; ++k) preserving = preserving || enable[k] == 1;
    auto red = [&](int k) { return static_cast<int>(colorTable[k] & 0xFF); };
    auto green = [&](int k) { return static_cast<int>(colorTable[k] >> 8 & 0xFF); };
    auto blue = [&](int k) { return static_cast<int>(colorTable[k] >> 16 & 0xFF); };

    if (preserving && ramp == 0) {
        for (int k = 0; k < 8; ++k)
            if (enable[k] != 0 && std::abs(red(k) - R) <= range && std::abs(green(k) - G) <= range &&
                std::abs(blue(k) - B) <= range)
                return;
    }
    const int grey = (30 * R + 59 * G + 11 * B) / 100;
    if (preserving && ramp == 1) {
        int nearest = 255 * 255;   // the smallest squared distance to a colour that takes part
        for (int k = 0; k < 8; ++k) {
            if (enable[k] == 0) continue;
            const int db = blue(k) - B, dg = green(k) - G, dr = red(k) - R;
            nearest = std::min(nearest, db * db + dg * dg + dr * dr);
        }
        if (nearest == 0) return;
        if (nearest < rangeSquared) {
            const int greyShare = (nearest * grey) / rangeSquared;
            const int ownShare = rangeSquared - nearest;
            pixel[kBlue] = static_cast<uint8_t>((ownShare * B) / rangeSquared + greyShare);
            pixel[kGreen] = static_cast<uint8_t>((ownShare * G) / rangeSquared + greyShare);
            pixel[kRed] = static_cast<uint8_t>((ownShare * R) / rangeSquared + greyShare);
            return;
        }
    }
    pixel[kBlue] = pixel[kGreen] = pixel[kRed] = static_cast<uint8_t>(grey);
}

inline void MonochromeReference(TestImage& picture, int left, int top, int right, int bottom,
                                const uint32_t* colorTable, const int32_t* enable, int range, int ramp) {
    ImageBuffer* image = picture.image();
    const int width = image->width, height = image->height;
    for (int i = 0; i < height; ++i) {
        const int y = height - 1 - i;
        if (y < top) break;
        if (y > bottom) continue;
        for (int x = 0; x < width; ++x)
            if (left <= x && x <= right) MonochromePixelReference(ImagePixel(image, x, i), colorTable, enable, range, ramp);
    }
}

// The percentages the filter reports for a picture `height` rows high and
// the picture rows top to bottom selected.
inline std::vector<int> MonochromePercentsReference(int height, int top, int bottom) {
    std::vector<int> percents;
    for (int i = 0; i < height; ++i) {
        const int y = height - 1 - i;
        if (y < top) break;
        if (y > bottom) continue;
        const int p = static_cast<int>(100LL * (i + 1) / height);
        if (p % 3 == 0) percents.push_back(p);
    }
    return percents;
}
