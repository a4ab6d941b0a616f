#include "host/hostapp/core/picture_edits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/hostapp/core/smooth_resize.h"

namespace {

// Pixels by picture row (row 0 at the top).
const uint8_t* At(const ImageBuffer* image, int32_t x, int32_t y) {
    return ImagePixel(image, x, StorageRow(image, y));
}
uint8_t* At(ImageBuffer* image, int32_t x, int32_t y) { return ImagePixel(image, x, StorageRow(image, y)); }

// One output pixel's share of the source along an axis: the first source
// pixel it covers and how much of each, the shares summing to 1.
struct Span {
    int32_t first = 0;
    std::vector<float> weights;
};

// The exact overlap of output pixel i (of n) with the source pixels (of m).
std::vector<Span> Spans(int32_t m, int32_t n) {
    std::vector<Span> spans(static_cast<size_t>(n));
    const double scale = static_cast<double>(m) / n;
    for (int32_t i = 0; i < n; ++i) {
        const double from = i * scale, to = (i + 1) * scale;
        Span& span = spans[static_cast<size_t>(i)];
        span.first = static_cast<int32_t>(std::floor(from));
        const int32_t last = std::min<int32_t>(m - 1, static_cast<int32_t>(std::ceil(to)) - 1);
        for (int32_t k = span.first; k <= last; ++k) {
            const double overlap = std::min<double>(to, k + 1) - std::max<double>(from, k);
            span.weights.push_back(static_cast<float>(overlap / scale));
        }
    }
    return spans;
}

uint8_t Rounded(double value) { return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0)); }

}  // namespace

bool TurnPicture(const ImageBlock& source, Turn turn, ImageBlock* turned, std::string* error) {
    const ImageBuffer* image = source.image();
    const int32_t width = image->width, height = image->height;
    const bool quarter = turn == Turn::kLeft || turn == Turn::kRight;
    ImageBlock result;
    if (!MakeImageBlock(quarter ? height : width, quarter ? width : height, &result, error)) return false;
    result.metadata = source.metadata;
    ImageBuffer* out = result.image();
    // Output pixel (x, y) comes from source pixel (sx, sy), both with row 0 at the top.
    for (int32_t y = 0; y < out->height; ++y) {
        uint8_t* row = At(out, 0, y);
        for (int32_t x = 0; x < out->width; ++x) {
            int32_t sx = x, sy = y;
            switch (turn) {
            case Turn::kLeft: sx = width - 1 - y, sy = x; break;
            case Turn::kRight: sx = y, sy = height - 1 - x; break;
            case Turn::kHalf: sx = width - 1 - x, sy = height - 1 - y; break;
            case Turn::kFlipHorizontal: sx = width - 1 - x; break;
            case Turn::kFlipVertical: sy = height - 1 - y; break;
            }
            std::memcpy(row + size_t(x) * kBytesPerPixel, At(image, sx, sy), kBytesPerPixel);
        }
    }
    *turned = std::move(result);
    return true;
}

void TurnRectangle(int32_t width, int32_t height, Turn turn, int32_t* left, int32_t* top, int32_t* right,
                   int32_t* bottom) {
    const int32_t l = *left, t = *top, r = *right, b = *bottom;
    switch (turn) {
    case Turn::kLeft: *left = t, *right = b, *top = width - 1 - r, *bottom = width - 1 - l; break;
    case Turn::kRight: *left = height - 1 - b, *right = height - 1 - t, *top = l, *bottom = r; break;
    case Turn::kHalf:
        *left = width - 1 - r, *right = width - 1 - l, *top = height - 1 - b, *bottom = height - 1 - t;
        break;
    case Turn::kFlipHorizontal: *left = width - 1 - r, *right = width - 1 - l; break;
    case Turn::kFlipVertical: *top = height - 1 - b, *bottom = height - 1 - t; break;
    }
}

ResizeFilter DefaultResizeFilter(int32_t width, int32_t height, int32_t newWidth, int32_t newHeight) {
    const bool grows = newWidth >= width && newHeight >= height && (newWidth > width || newHeight > height);
    return grows ? ResizeFilter::kBicubic : ResizeFilter::kBox;
}

bool ResizePicture(const ImageBlock& source, int32_t width, int32_t height, ResizeFilter filter, ImageBlock* resized,
                   std::string* error) {
    if (!WithinPictureLimits(width, height)) {
        *error = "the new size must be at least 1 x 1 and at most " + PictureLimitsText();
        return false;
    }
    ImageBlock result;
    if (!MakeImageBlock(width, height, &result, error)) return false;
    result.metadata = source.metadata;
    const ImageBuffer* image = source.image();
    if (filter == ResizeFilter::kBicubic) {
        if (!ResizeBicubic(image, result.image())) {
            *error = "not enough memory to resize the picture";
            return false;
        }
        *resized = std::move(result);
        return true;
    }
    const std::vector<Span> across = Spans(image->width, width), down = Spans(image->height, height);
    // Per source column, for the output row being made: the colour sums
    // weighted by the fourth byte, the fourth byte's sum, and the plain
    // colour sums for where every fourth byte is 0.
    constexpr int kSums = 7;
    std::vector<double> column(size_t(image->width) * kSums);
    for (int32_t y = 0; y < height; ++y) {
        std::fill(column.begin(), column.end(), 0.0);
        const Span& rows = down[static_cast<size_t>(y)];
        for (size_t k = 0; k < rows.weights.size(); ++k) {
            const float weight = rows.weights[k];
            const uint8_t* pixel = At(image, 0, rows.first + static_cast<int32_t>(k));
            double* sum = column.data();
            for (int32_t x = 0; x < image->width; ++x, pixel += kBytesPerPixel, sum += kSums) {
                const double alpha = pixel[3] * double(weight);
                for (int c = 0; c < 3; ++c) {
                    sum[c] += pixel[c] * alpha;
                    sum[4 + c] += pixel[c] * double(weight);
                }
                sum[3] += alpha;
            }
        }
        uint8_t* out = At(result.image(), 0, y);
        for (int32_t x = 0; x < width; ++x, out += kBytesPerPixel) {
            const Span& columns = across[static_cast<size_t>(x)];
            double total[kSums] = {};
            for (size_t k = 0; k < columns.weights.size(); ++k) {
                const double* sum = &column[(size_t(columns.first) + k) * kSums];
                for (int s = 0; s < kSums; ++s) total[s] += sum[s] * columns.weights[k];
            }
            // A pixel whose covered area has almost no alpha takes the plain colours.
            const bool seen = total[3] > 1e-9;
            for (int c = 0; c < 3; ++c) out[c] = Rounded(seen ? total[c] / total[3] : total[4 + c]);
            out[3] = Rounded(total[3]);
        }
    }
    *resized = std::move(result);
    return true;
}

int32_t ProportionalSide(int32_t newSide, int32_t oldSide, int32_t oldOtherSide) {
    if (oldSide <= 0) return std::max(newSide, 1);
    const int64_t other = (int64_t(newSide) * oldOtherSide * 2 + oldSide) / (int64_t(oldSide) * 2);
    return static_cast<int32_t>(std::clamp<int64_t>(other, 1, kMaxPictureSide));
}
