#include "host/hostapp/transparency.h"

#include <algorithm>
#include <vector>

namespace {

uint8_t CheckAt(int64_t x, int64_t y) { return ((x / kCheckSize + y / kCheckSize) & 1) ? kCheckDark : kCheckLight; }

}  // namespace

bool HasTransparency(const ImageBlock& block) {
    if (!block.metadata.alpha || block.bytes.size() < kImageHeaderBytes) return false;
    const ImageBuffer* image = block.image();
    const uint8_t* pixels = ImagePixels(image);
    const size_t count = size_t(image->width) * size_t(image->height);
    for (size_t i = 0; i < count; ++i)
        if (pixels[i * kBytesPerPixel + 3] != 255) return true;
    return false;
}

void DrawZoomedOnChecks(const ImageBuffer* image, Zoom zoom, int64_t x0, int64_t y0, int width, int height,
                        uint8_t* out, int64_t stride) {
    const int64_t pictureWidth = image->width, pictureHeight = image->height;
    // The picture columns each view column covers: first[i] up to first[i + 1].
    std::vector<int32_t> first(width + 1);
    for (int i = 0; i <= width; ++i) first[i] = static_cast<int32_t>(std::min(PictureAt(x0 + i, zoom), pictureWidth));
    const bool enlarged = zoom.numerator >= zoom.denominator;
    if (!enlarged)
        for (int i = 0; i < width; ++i) first[i + 1] = std::max(first[i + 1], first[i] + 1);
    const uint8_t* pixels = ImagePixels(image);
    const int64_t rowBytes = pictureWidth * kBytesPerPixel;
    // Per view column: the alpha-weighted sums of blue, green and red, and of alpha.
    std::vector<uint64_t> sums(enlarged ? 0 : size_t(width) * 4);
    for (int j = 0; j < height; ++j) {
        const int64_t top = std::min(PictureAt(y0 + j, zoom), pictureHeight - 1);
        const int64_t bottom = std::max(top + 1, std::min(PictureAt(y0 + j + 1, zoom), pictureHeight));
        uint8_t* to = out + j * stride;
        if (enlarged) {
            const uint8_t* row = pixels + (pictureHeight - 1 - top) * rowBytes;
            for (int i = 0; i < width; ++i) {
                const uint8_t* from = row + int64_t(first[i]) * kBytesPerPixel;
                const uint8_t check = CheckAt(x0 + i, y0 + j);
                for (int c = 0; c < 3; ++c) to[i * 4 + c] = OverBackground(from[c], from[3], check);
                to[i * 4 + 3] = 0;
            }
            continue;
        }
        std::fill(sums.begin(), sums.end(), 0u);
        for (int64_t y = top; y < bottom; ++y) {
            const uint8_t* row = pixels + (pictureHeight - 1 - y) * rowBytes;
            for (int i = 0; i < width; ++i) {
                uint64_t* sum = &sums[size_t(i) * 4];
                for (const uint8_t* from = row + int64_t(first[i]) * 4; from < row + int64_t(first[i + 1]) * 4; from += 4) {
                    sum[0] += from[0] * from[3], sum[1] += from[1] * from[3], sum[2] += from[2] * from[3];
                    sum[3] += from[3];
                }
            }
        }
        const uint64_t rows = static_cast<uint64_t>(bottom - top);
        for (int i = 0; i < width; ++i) {
            const uint64_t whole = 255 * rows * static_cast<uint64_t>(first[i + 1] - first[i]);   // all opaque
            const uint64_t* sum = &sums[size_t(i) * 4];
            const uint8_t check = CheckAt(x0 + i, y0 + j);
            for (int c = 0; c < 3; ++c)
                to[i * 4 + c] = static_cast<uint8_t>((sum[c] + check * (whole - sum[3]) + whole / 2) / whole);
            to[i * 4 + 3] = 0;
        }
    }
}

void FlattenOnto(ImageBuffer* image, uint8_t blue, uint8_t green, uint8_t red) {
    uint8_t* pixels = ImagePixels(image);
    const uint8_t background[3] = {blue, green, red};
    const size_t count = size_t(image->width) * size_t(image->height);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* pixel = pixels + i * kBytesPerPixel;
        for (int c = 0; c < 3; ++c) pixel[c] = OverBackground(pixel[c], pixel[3], background[c]);
        pixel[3] = 255;
    }
}
