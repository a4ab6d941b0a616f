#include "filters/pixelize/pixelize.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "frame/services.h"

namespace {

// A block's sums are kept in four 32-bit lanes (blue, green, red, fourth)
// while they cannot pass 32 bits: for blocks up to kLanePixels pixels, or
// one row at a time, kLanePixels pixels at a time, added to 64-bit sums. The
// block's sums are 64-bit, since a block can be as large as the picture (a
// stored grain reaches 65535, and 65535 x 65535 pixels of 255 are far past
// 32 bits).
constexpr int32_t kLanePixels = 1 << 24;
static_assert(uint64_t{kLanePixels} * 255 <= UINT32_MAX, "a lane's sum fits 32 bits");

// Adds `count` pixels from `pixel` to the lanes, four pixels at a time:
// their bytes are summed in 16-bit lanes, two pixels' worth each, for at
// most 128 groups (128 * 2 * 255 < 65536) before they are widened.
inline __m128i AddPixels(__m128i lanes, const uint8_t* pixel, int32_t count) {
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    while (count - i >= 4) {
        const int32_t groups = std::min<int32_t>((count - i) / 4, 128);
        __m128i pairs = zero;
        for (int32_t k = 0; k < groups; ++k, i += 4) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 4 * i));
            pairs = _mm_add_epi16(pairs, _mm_add_epi16(_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)));
        }
        lanes = _mm_add_epi32(lanes, _mm_add_epi32(_mm_unpacklo_epi16(pairs, zero), _mm_unpackhi_epi16(pairs, zero)));
    }
    for (; i < count; ++i) {
        int32_t word;
        std::memcpy(&word, pixel + 4 * i, sizeof word);
        lanes = _mm_add_epi32(lanes, _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero));
    }
    return lanes;
}

inline void AddLanes(uint64_t sums[4], __m128i lanes) {
    alignas(16) uint32_t values[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(values), lanes);
    for (int c = 0; c < 4; ++c) sums[c] += values[c];
}

// The block of `columns` x `rows` pixels whose bottom-left pixel is at
// column x of storage row `row`: all of it is read before any of it is written.
void PixelizeBlock(ImageBuffer* image, int32_t x, int32_t row, int32_t columns, int32_t rows) {
    const uint64_t count = uint64_t(uint32_t(columns)) * uint32_t(rows);
    uint8_t average[4];
    if (count <= uint64_t{kLanePixels}) {
        // Sums and count fit 32 bits: 32-bit divisions, which the 32-bit
        // target does in one instruction instead of a library call.
        __m128i lanes = _mm_setzero_si128();
        for (int32_t r = row; r < row + rows; ++r) lanes = AddPixels(lanes, ImagePixel(image, x, r), columns);
        alignas(16) uint32_t sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), lanes);
        const uint32_t pixels = static_cast<uint32_t>(count);
        for (int c = 0; c < 4; ++c) average[c] = static_cast<uint8_t>(sums[c] / pixels);
    } else {
        uint64_t sums[4] = {0, 0, 0, 0};
        for (int32_t r = row; r < row + rows; ++r) {
            const uint8_t* pixel = ImagePixel(image, x, r);
            for (int32_t done = 0; done < columns;) {
                const int32_t run = std::min(columns - done, kLanePixels);
                AddLanes(sums, AddPixels(_mm_setzero_si128(), pixel + static_cast<size_t>(done) * kBytesPerPixel, run));
                done += run;
            }
        }
        for (int c = 0; c < 4; ++c) average[c] = static_cast<uint8_t>(sums[c] / count);
    }
    int32_t word;
    std::memcpy(&word, average, sizeof word);
    const __m128i four = _mm_set1_epi32(word);
    for (int32_t r = row; r < row + rows; ++r) {
        uint8_t* pixel = ImagePixel(image, x, r);
        int32_t i = 0;
        for (; i + 4 <= columns; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel + 4 * i), four);
        for (; i < columns; ++i) std::memcpy(pixel + 4 * i, average, 4);
    }
}

}  // namespace

FILTER_API void PixelizeBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t grain) {
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, "Pixelize");

    // Grain 1 leaves every pixel as it is; anything lower would divide by
    // zero or walk backwards.
    const int32_t g = std::max<int32_t>(grain, 1);
    const int32_t width = std::max<int32_t>(image->width, 0);
    const int32_t height = std::max<int32_t>(image->height, 0);
    const int32_t wholeColumns = width / g;   // nbx
    const int32_t wholeRows = height / g;     // nby

    // Block rows from the bottom of the picture up. by * g never passes the
    // height, bx * g never the width; the counters are 64-bit only so that
    // stepping past the last block cannot overflow.
    for (int64_t by = 0; by <= wholeRows; ++by) {
        const int32_t row = static_cast<int32_t>(by * g);
        const int32_t rows = by < wholeRows ? g : height % g;
        if (rows == 0) break;   // no lower block row along the top edge
        const int64_t topY = int64_t{height} - row - rows;
        const int64_t bottomY = int64_t{height} - 1 - row;
        if (topY > bottom) continue;   // still below the selection
        if (bottomY < top) break;      // above it: so is every later one

        // A picture lower than one block (nby = 0) has only this bottom block
        // row, which reports 0 as the bottom block row always does.
        const int percent = wholeRows > 0 ? static_cast<int>(100 * by / wholeRows) : 0;
        if (percent % 3 == 0) ProgressStep(window, &record, percent);

        // Every block column before left / g ends left of the selection, so
        // the walk may start there.
        for (int64_t bx = left > 0 ? left / g : 0; bx <= wholeColumns; ++bx) {
            const int32_t x = static_cast<int32_t>(bx * g);
            const int32_t columns = bx < wholeColumns ? g : width % g;
            if (columns == 0) break;                  // no narrower block column along the right edge
            if (x + columns - 1 < left) continue;     // wholly left of the selection
            if (x > right) break;                     // wholly right: so is the rest of the row
            PixelizeBlock(image, x, row, columns, rows);
        }
    }
    ProgressClose(window, &record);
}
