#include "filters/posterize/posterize.h"

#include <algorithm>

#include "frame/services.h"

namespace {

// Going down from 255, the byte values fall into `colors` bins, the
// 256 mod colors brightest ones a value larger than the rest; each value maps
// to the top of its bin, and the lowest bin to 0. The count is held to
// 1..256 so that the table is always filled exactly: no bins are empty and
// the running entry never leaves the table.
void BuildLevelTable(uint8_t table[256], int32_t colors) {
    const int count = std::clamp<int32_t>(colors, 1, 256);
    const int size = 256 / count;
    const int largerBins = 256 % count;
    int entry = 255;
    int level = 255;
    for (int bin = 0; bin < count; ++bin) {
        const int binSize = bin < largerBins ? size + 1 : size;
        for (int k = 0; k < binSize; ++k) table[entry--] = static_cast<uint8_t>(level);
        level -= binSize;
    }
    std::fill(table, table + size, uint8_t{0});
}

}  // namespace

FILTER_API void PosterizeBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                int32_t colors) {
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, "Posterize");

    uint8_t table[256];
    BuildLevelTable(table, colors);

    const int32_t width = std::max<int32_t>(image->width, 0);
    const int32_t height = std::max<int32_t>(image->height, 0);
    // The selection's storage rows (bottom first) and columns, cut to the
    // picture, in 64 bits since the host's bounds may be anything.
    const int64_t firstRow = std::max<int64_t>(0, int64_t{height} - 1 - bottom);
    const int64_t lastRow = std::min<int64_t>(int64_t{height} - 1, int64_t{height} - 1 - top);
    const int64_t firstColumn = std::max<int64_t>(0, left);
    const int64_t columns = std::min<int64_t>(int64_t{width} - 1, right) - firstColumn + 1;

    for (int64_t row = firstRow; row <= lastRow; ++row) {
        // Against the whole picture height: the top row gives 100, not sent.
        const int percent = static_cast<int>(100 * (row + 1) / height);
        if (percent % 3 == 0) ProgressStep(window, &record, percent);

        if (columns <= 0) continue;
        uint8_t* pixel = ImagePixel(image, static_cast<int32_t>(firstColumn), static_cast<int32_t>(row));
        uint8_t* const end = pixel + columns * kBytesPerPixel;
        for (; pixel != end; pixel += kBytesPerPixel) {
            pixel[kBlue] = table[pixel[kBlue]];
            pixel[kGreen] = table[pixel[kGreen]];
            pixel[kRed] = table[pixel[kRed]];
            pixel[kFourth] = table[pixel[kFourth]];
        }
    }
    ProgressClose(window, &record);
}
