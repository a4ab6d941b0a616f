#include "host/hostapp/zoom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const Zoom kSteps[] = {{1, 16}, {1, 12}, {1, 8}, {1, 6}, {1, 4}, {1, 3}, {1, 2}, {2, 3}, {1, 1},
                       {3, 2},  {2, 1},  {3, 1}, {4, 1}, {6, 1}, {8, 1}, {12, 1}, {16, 1}};

// -1, 0 or 1 as a is smaller, equal or larger.
int Compare(Zoom a, Zoom b) {
    const int64_t left = a.numerator * b.denominator, right = b.numerator * a.denominator;
    return left < right ? -1 : left > right ? 1 : 0;
}

int64_t FloorDivide(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

Zoom SmallestZoom() { return kSteps[0]; }
Zoom LargestZoom() { return kSteps[sizeof kSteps / sizeof kSteps[0] - 1]; }

bool SameZoom(Zoom a, Zoom b) { return Compare(a, b) == 0; }

Zoom ZoomStepIn(Zoom zoom) {
    for (const Zoom& step : kSteps)
        if (Compare(step, zoom) > 0) return step;
    return zoom;
}

Zoom ZoomStepOut(Zoom zoom) {
    for (int i = sizeof kSteps / sizeof kSteps[0] - 1; i >= 0; --i)
        if (Compare(kSteps[i], zoom) < 0) return kSteps[i];
    return zoom;
}

Zoom FitZoom(int64_t pictureWidth, int64_t pictureHeight, int64_t viewWidth, int64_t viewHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) return kActualSize;
    Zoom across = {viewWidth, pictureWidth}, down = {viewHeight, pictureHeight};
    Zoom fit = Compare(across, down) < 0 ? across : down;
    if (Compare(fit, SmallestZoom()) < 0) return SmallestZoom();
    if (Compare(fit, LargestZoom()) > 0) return LargestZoom();
    return fit;
}

std::string ZoomText(Zoom zoom) {
    char text[32];
    const double percent = 100.0 * double(zoom.numerator) / double(zoom.denominator);
    std::snprintf(text, sizeof text, percent >= 100 ? "%.0f%%" : "%.3g%%", percent);
    return text;
}

int64_t ZoomedLength(int64_t pictureLength, Zoom zoom) {
    return (pictureLength * zoom.numerator + zoom.denominator - 1) / zoom.denominator;
}

int64_t PictureAt(int64_t zoomed, Zoom zoom) { return FloorDivide(zoomed * zoom.denominator, zoom.numerator); }

int64_t ZoomedAt(int64_t picture, Zoom zoom) { return -FloorDivide(-picture * zoom.numerator, zoom.denominator); }

void DrawZoomed(const ImageBuffer* image, Zoom zoom, int64_t x0, int64_t y0, int width, int height, uint8_t* out,
                int64_t stride) {
    const int64_t pictureWidth = image->width, pictureHeight = image->height;
    // The picture columns each view column covers: first[i] up to first[i + 1].
    std::vector<int32_t> first(width + 1);
    for (int i = 0; i <= width; ++i)
        first[i] = static_cast<int32_t>(std::min(PictureAt(x0 + i, zoom), pictureWidth));
    const bool enlarged = zoom.numerator >= zoom.denominator;
    if (!enlarged)   // every reduced view pixel covers at least one picture pixel
        for (int i = 0; i < width; ++i) first[i + 1] = std::max(first[i + 1], first[i] + 1);
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(image) + kImageHeaderBytes;
    const int64_t rowBytes = pictureWidth * kBytesPerPixel;
    std::vector<uint32_t> sums(enlarged ? 0 : size_t(width) * 3);
    for (int j = 0; j < height; ++j) {
        const int64_t top = std::min(PictureAt(y0 + j, zoom), pictureHeight - 1);
        const int64_t bottom = std::max(top + 1, std::min(PictureAt(y0 + j + 1, zoom), pictureHeight));
        uint8_t* to = out + j * stride;
        if (enlarged) {
            const uint8_t* row = pixels + (pictureHeight - 1 - top) * rowBytes;
            for (int i = 0; i < width; ++i) {
                const uint8_t* from = row + int64_t(first[i]) * kBytesPerPixel;
                to[i * 4 + 0] = from[0], to[i * 4 + 1] = from[1], to[i * 4 + 2] = from[2], to[i * 4 + 3] = 0;
            }
            continue;
        }
        std::fill(sums.begin(), sums.end(), 0u);
        for (int64_t y = top; y < bottom; ++y) {
            const uint8_t* row = pixels + (pictureHeight - 1 - y) * rowBytes;
            for (int i = 0; i < width; ++i) {
                uint32_t b = 0, g = 0, r = 0;
                for (const uint8_t* from = row + int64_t(first[i]) * 4; from < row + int64_t(first[i + 1]) * 4; from += 4)
                    b += from[0], g += from[1], r += from[2];
                sums[i * 3 + 0] += b, sums[i * 3 + 1] += g, sums[i * 3 + 2] += r;
            }
        }
        const uint32_t rows = static_cast<uint32_t>(bottom - top);
        for (int i = 0; i < width; ++i) {
            const uint32_t count = rows * static_cast<uint32_t>(first[i + 1] - first[i]);
            for (int c = 0; c < 3; ++c) to[i * 4 + c] = static_cast<uint8_t>((sums[i * 3 + c] + count / 2) / count);
            to[i * 4 + 3] = 0;
        }
    }
}
