#include "filters/posterize/posterize.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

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

// A table with few steps as SSE2 arithmetic on sixteen bytes at a time:
// entry 0 plus, for every value t where the table changes, the change
// (modulo 256) where the byte is at least t. The sum telescopes to the
// table's own entry for every byte.
constexpr int kMostSteps = 8;

struct StepVector {
    // The steps to add; 0 when there are too many for the vector, -1 when
    // there are none (the table is one value, `first`).
    int count = 0;
    __m128i first;
    __m128i below[kMostSteps];    // t - 1, with the sign bit flipped for a signed compare
    __m128i change[kMostSteps];
};

StepVector MakeStepVector(const uint8_t table[256]) {
    StepVector v;
    int steps = 0;
    for (int i = 1; i < 256; ++i) steps += table[i] != table[i - 1];
    if (steps > kMostSteps) return v;
    v.first = _mm_set1_epi8(static_cast<char>(table[0]));
    for (int i = 1; i < 256; ++i) {
        if (table[i] == table[i - 1]) continue;
        v.below[v.count] = _mm_set1_epi8(static_cast<char>((i - 1) ^ 0x80));
        v.change[v.count] = _mm_set1_epi8(static_cast<char>(table[i] - table[i - 1]));
        ++v.count;
    }
    if (v.count == 0) v.count = -1;   // one value: no steps to add
    return v;
}

inline __m128i StepBytes(__m128i bytes, const StepVector& v) {
    const __m128i flipped = _mm_xor_si128(bytes, _mm_set1_epi8(static_cast<char>(0x80)));
    __m128i result = v.first;
    for (int k = 0; k < v.count; ++k)
        result = _mm_add_epi8(result, _mm_and_si128(_mm_cmpgt_epi8(flipped, v.below[k]), v.change[k]));
    return result;
}

}  // namespace

FILTER_API void PosterizeBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                int32_t colors) {
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, kPosterizeCaption);

    uint8_t table[256];
    BuildLevelTable(table, colors);

    const StepVector steps = MakeStepVector(table);

    const SelectedArea area = SelectedStorageArea(image, left, top, right, bottom);
    WalkSelectedRows(image, area, kEveryThirdPercent, window, &record, [&](uint8_t* pixel, int32_t columns) {
        if (steps.count != 0) {
            for (; columns >= 4; columns -= 4, pixel += 4 * kBytesPerPixel) {
                __m128i* const at = reinterpret_cast<__m128i*>(pixel);
                _mm_storeu_si128(at, StepBytes(_mm_loadu_si128(at), steps));
            }
        }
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
