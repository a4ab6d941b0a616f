#include "filters/contrast/contrast.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "frame/row_walk.h"

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

namespace {

// Entry i = i * stretch / 100 + shift * 255 / 100, both divisions truncating
// toward zero, cut to 0..255. Worked in 64 bits so that any stretch or shift
// the store may hand back stays exact; the dialog's range gives the same
// entries as 32-bit arithmetic would.
void BuildContrastTable(uint8_t table[256], int32_t stretch, int32_t shift) {
    const int64_t offset = int64_t{shift} * 255 / 100;
    for (int i = 0; i < 256; ++i) {
        const int64_t value = int64_t{i} * stretch / 100 + offset;
        table[i] = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
    }
}

}  // namespace

FILTER_API void ContrastBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t stretch, int32_t shift) {
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, "Contrast");

    uint8_t table[256];
    BuildContrastTable(table, stretch, shift);

    WalkSelectedRows(image, left, top, right, bottom, window, &record, [&](uint8_t* pixel, int32_t columns) {
        // A pixel is read and written as one little-endian word, blue in its
        // low byte: fewer memory operations than byte by byte.
        for (uint8_t* const end = pixel + columns * kBytesPerPixel; pixel != end; pixel += kBytesPerPixel) {
            uint32_t word;
            std::memcpy(&word, pixel, sizeof word);
            word = (word & 0xFF000000u) | uint32_t{table[word >> 16 & 0xFF]} << 16 |
                   uint32_t{table[word >> 8 & 0xFF]} << 8 | table[word & 0xFF];
            std::memcpy(pixel, &word, sizeof word);
        }
    });
    ProgressClose(window, &record);
}
