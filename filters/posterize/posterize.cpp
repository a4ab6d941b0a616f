#include "filters/posterize/posterize.h"

#include <algorithm>
#include <cstring>

#include "frame/row_walk.h"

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

    WalkSelectedRows(image, left, top, right, bottom, window, &record, [&](uint8_t* pixel, int32_t columns) {
        // A pixel is read and written as one word: fewer memory operations
        // than byte by byte. The byte order does not matter, every byte
        // goes through the same table.
        for (uint8_t* const end = pixel + columns * kBytesPerPixel; pixel != end; pixel += kBytesPerPixel) {
            uint32_t word;
            std::memcpy(&word, pixel, sizeof word);
            word = uint32_t{table[word >> 24]} << 24 | uint32_t{table[word >> 16 & 0xFF]} << 16 |
                   uint32_t{table[word >> 8 & 0xFF]} << 8 | table[word & 0xFF];
            std::memcpy(pixel, &word, sizeof word);
        }
    });
    ProgressClose(window, &record);
}
