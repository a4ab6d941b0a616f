#include "host/hostapp/core/zoom.h"

#include "host/hostapp/core/transparency.h"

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

namespace {

// The one walk over the view pixels of a zoomed part: each view pixel takes
// the picture pixel under it when enlarged, or the box of picture pixels it
// covers when reduced (every box at least one pixel, the last ones cut at
// the picture's edge). `Pixels` says what a view pixel is made of: a pixel
// of its own (`One`) or the sums of its box (`Add`, then `Average`).
template <typename Pixels>
void DrawBoxes(const ImageBuffer* image, Zoom zoom, int64_t x0, int64_t y0, int width, int height, uint8_t* out,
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
    std::vector<typename Pixels::Sum> sums(enlarged ? 0 : size_t(width) * Pixels::kSums);
    for (int j = 0; j < height; ++j) {
        const int64_t top = std::min(PictureAt(y0 + j, zoom), pictureHeight - 1);
        const int64_t bottom = std::max(top + 1, std::min(PictureAt(y0 + j + 1, zoom), pictureHeight));
        uint8_t* to = out + j * stride;
        if (enlarged) {
            const uint8_t* row = pixels + (pictureHeight - 1 - top) * rowBytes;
            for (int i = 0; i < width; ++i)
                Pixels::One(row + int64_t(first[i]) * kBytesPerPixel, x0 + i, y0 + j, to + i * 4);
            continue;
        }
        std::fill(sums.begin(), sums.end(), typename Pixels::Sum(0));
        for (int64_t y = top; y < bottom; ++y) {
            const uint8_t* row = pixels + (pictureHeight - 1 - y) * rowBytes;
            for (int i = 0; i < width; ++i) {
                typename Pixels::Sum* sum = &sums[size_t(i) * Pixels::kSums];
                const uint8_t* end = row + int64_t(first[i + 1]) * kBytesPerPixel;
                for (const uint8_t* from = row + int64_t(first[i]) * kBytesPerPixel; from < end; from += kBytesPerPixel)
                    Pixels::Add(sum, from);
            }
        }
        const uint64_t rows = static_cast<uint64_t>(bottom - top);
        for (int i = 0; i < width; ++i)
            Pixels::Average(&sums[size_t(i) * Pixels::kSums], rows * static_cast<uint64_t>(first[i + 1] - first[i]),
                            x0 + i, y0 + j, to + i * 4);
    }
}

// The colours as they are, the fourth byte left out.
struct OpaquePixels {
    using Sum = uint32_t;   // a box of at most 16 x 16 pixels of 255
    static constexpr int kSums = 3;
    static void One(const uint8_t* from, int64_t, int64_t, uint8_t* to) {
        to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 0;
    }
    static void Add(Sum* sum, const uint8_t* from) { sum[0] += from[0], sum[1] += from[1], sum[2] += from[2]; }
    static void Average(const Sum* sum, uint64_t count, int64_t, int64_t, uint8_t* to) {
        for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        to[3] = 0;
    }
};

// The colours composed over the checkerboard: weighted by their alpha, the
// alpha averaged, the checkerboard showing through the rest.
struct PixelsOnChecks {
    using Sum = uint64_t;
    static constexpr int kSums = 4;   // blue, green and red weighted by alpha; alpha
    static uint8_t CheckAt(int64_t x, int64_t y) {
        return ((x / kCheckSize + y / kCheckSize) & 1) ? kCheckDark : kCheckLight;
    }
    static void One(const uint8_t* from, int64_t x, int64_t y, uint8_t* to) {
        const uint8_t check = CheckAt(x, y);
        for (int c = 0; c < 3; ++c) to[c] = OverBackground(from[c], from[3], check);
        to[3] = 0;
    }
    static void Add(Sum* sum, const uint8_t* from) {
        sum[0] += from[0] * from[3], sum[1] += from[1] * from[3], sum[2] += from[2] * from[3];
        sum[3] += from[3];
    }
    static void Average(const Sum* sum, uint64_t count, int64_t x, int64_t y, uint8_t* to) {
        const uint64_t whole = 255 * count;   // the alpha of a box all opaque
        const uint8_t check = CheckAt(x, y);
        for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((sum[c] + check * (whole - sum[3]) + whole / 2) / whole);
        to[3] = 0;
    }
};

}  // namespace

void DrawZoomed(const ImageBuffer* image, Zoom zoom, int64_t x0, int64_t y0, int width, int height, uint8_t* out,
                int64_t stride) {
    DrawBoxes<OpaquePixels>(image, zoom, x0, y0, width, height, out, stride);
}

void DrawZoomedOnChecks(const ImageBuffer* image, Zoom zoom, int64_t x0, int64_t y0, int width, int height,
                        uint8_t* out, int64_t stride) {
    DrawBoxes<PixelsOnChecks>(image, zoom, x0, y0, width, height, out, stride);
}
