// The plain, obviously correct versions of the relief and the stone texture
// that the fast kernels must equal. The relief works every selected pixel out from an
// untouched copy of the image, box by box; the texture draws with the same C
// runtime generator, seeded with the clock second given. Both cut a selection
// reaching outside the image to it, as the filters do.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/common/test_image.h"

struct ReliefOffsetValue {
    long long dx;   // columns, positive to the right
    long long dy;   // storage rows, positive upwards in the picture
};

inline ReliefOffsetValue ReliefReferenceOffset(int depth, int angle) {
    const double pi = 3.14159265358979323846;
    const double theta = (static_cast<double>(angle) + 180.0) * pi / 180.0;
    const double h = depth + 0.5;
    ReliefOffsetValue offset{static_cast<long long>(h * std::cos(theta)), static_cast<long long>(h * std::sin(theta))};
    if (offset.dx == 0 && offset.dy == 0) offset.dx = 1;
    return offset;
}

inline uint8_t ReliefReferenceClamp(long long value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

inline void ReliefReference(TestImage& picture, int left, int top, int right, int bottom, int depth, int angle,
                            int useColor, uint32_t color) {
    TestImage source = picture;   // every neighbour is read from here
    const long long width = picture.width(), height = picture.height();
    const ReliefOffsetValue offset = ReliefReferenceOffset(depth, angle);
    const long long depthSquared = static_cast<long long>(depth) * depth;
    const int embossRed = color & 0xFF, embossGreen = (color >> 8) & 0xFF, embossBlue = (color >> 16) & 0xFF;

    for (long long y = std::max(top, 0); y <= std::min<long long>(bottom, height - 1); ++y) {
        const long long s = height - 1 - y;
        for (long long x = std::max(left, 0); x <= std::min<long long>(right, width - 1); ++x) {
            // The sampling box, only as far as the image goes.
            const long long boxLeft = std::max(0LL, std::min(x, x + offset.dx));
            const long long boxRight = std::min(width - 1, std::max(x, x + offset.dx));
            const long long boxLow = std::max(0LL, std::min(s, s + offset.dy));
            const long long boxHigh = std::min(height - 1, std::max(s, s + offset.dy));
            long long sum = 0, n = 0;
            for (long long t = boxLow; t <= boxHigh; ++t)
                for (long long u = boxLeft; u <= boxRight; ++u) {
                    if (u == x && t == s) continue;
                    if ((u - x) * (u - x) + (t - s) * (t - s) > depthSquared) continue;
                    const uint8_t* p = ImagePixel(source.image(), static_cast<int32_t>(u), static_cast<int32_t>(t));
                    sum += p[kBlue] + p[kGreen] + p[kRed];
                    ++n;
                }
            uint8_t* pixel = ImagePixel(picture.image(), static_cast<int32_t>(x), static_cast<int32_t>(s));
            const long long average = n > 0 ? sum / (3 * n) : 128;
            const long long diff = average - (pixel[kBlue] + pixel[kGreen] + pixel[kRed]) / 3;
            if (useColor) {
                pixel[kBlue] = ReliefReferenceClamp(embossBlue - diff);
                pixel[kGreen] = ReliefReferenceClamp(embossGreen - diff);
                pixel[kRed] = ReliefReferenceClamp(embossRed - diff);
            } else {
                pixel[kBlue] = ReliefReferenceClamp(pixel[kBlue] - 4 * diff);
                pixel[kGreen] = ReliefReferenceClamp(pixel[kGreen] - 4 * diff);
                pixel[kRed] = ReliefReferenceClamp(pixel[kRed] - 4 * diff);
            }
        }
    }
}

// The texture's area in the image: columns x0 to x1 - 1 and storage rows y0
// to y1 - 1, each bound held to the image, so that a reversed selection keeps
// its sign but spans no more than the image.
struct StoneReferenceArea {
    long long x0, x1, y0, y1;
};

inline StoneReferenceArea StoneReferenceBounds(long long width, long long height, int left, int top, int right,
                                               int bottom) {
    return {std::clamp<long long>(left, 0, width), std::clamp<long long>(right, 0, width),
            std::clamp<long long>(height - 1 - bottom, 0, height), std::clamp<long long>(height - 1 - top, 0, height)};
}

// The number of stones the texture goes through: none for an empty span,
// else (rows * STONE * columns) / 400 + 1, truncated toward zero, with the
// density held to 10; 0 or less means none.
inline long long StoneReferenceStones(long long width, long long height, int left, int top, int right, int bottom,
                                      int stone) {
    const StoneReferenceArea area = StoneReferenceBounds(width, height, left, top, right, bottom);
    const long long columns = area.x1 - area.x0, rows = area.y1 - area.y0;
    if (columns == 0 || rows == 0) return 0;
    return std::max(rows * std::min(stone, 10) * columns / 400 + 1, 0LL);
}

// The percentages the texture reports for `stones` stones: at every stone k
// whose (1000 k) / stones is a multiple of 50.
inline std::vector<int> StoneReferencePercents(long long stones) {
    std::vector<int> percents;
    for (long long k = 1; k <= stones; ++k)
        if (1000 * k / stones % 50 == 0) percents.push_back(static_cast<int>(1000 * k / stones / 10));
    return percents;
}

inline void StoneReference(TestImage& picture, int left, int top, int right, int bottom, int stone, int32_t clock) {
    const long long width = picture.width(), height = picture.height();
    // Columns left to right - 1, storage rows height - 1 - bottom to
    // height - 2 - top, inside the image.
    const StoneReferenceArea area = StoneReferenceBounds(width, height, left, top, right, bottom);
    const long long x0 = area.x0, x1 = area.x1, y0 = area.y0, y1 = area.y1;

    const int entries = 1073;
    int grey[1073], size[1073];
    std::srand(static_cast<unsigned>(clock));
    for (int i = 0; i < entries; ++i) {
        grey[i] = std::rand();
        size[i] = std::rand();
    }
    // An empty or reversed span has no place for a dot.
    if (x1 <= x0 || y1 <= y0) return;

    auto restart = [&](const int* table) { return table[((clock % entries) + entries) % entries] % 536; };
    const double pi = 3.14159265358979323846;
    const long long stones = (y1 - y0) * stone * (x1 - x0) / 400 + 1;
    int g = 0, z = 0;   // read indices of the grey and the size table
    for (long long k = 1; k <= stones; ++k) {
        const uint8_t level = grey[g] & 255;
        g += 1;
        if (g + 5 >= entries) g = restart(grey);
        const long long cx = x0 + grey[g] % (x1 - x0);
        const long long cy = y0 + grey[g + 1] % (y1 - y0);
        g += 2;
        if (entries - z < 1) z = restart(size);
        const long long radius = (size[z] + 3LL) & 31;
        z += 1;
        const long long dots = radius * radius * stone / 60;
        for (long long dot = 0; dot < dots; ++dot) {
            if (entries - z < 2) z = restart(size);
            const int a = size[z] % 360;
            const long long d = size[z + 1] % radius;
            if (z + 4 < entries)
                z += 2;
            else
                z = restart(size);
            const long long x = cx + static_cast<long long>(d * std::sin(a * pi / 180.0));
            const long long y = cy + static_cast<long long>(d * std::cos(a * pi / 180.0));
            if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
            uint8_t* pixel = ImagePixel(picture.image(), static_cast<int32_t>(x), static_cast<int32_t>(y));
            pixel[kBlue] = pixel[kGreen] = pixel[kRed] = level;
        }
    }
}
