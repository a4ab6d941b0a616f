#include "filters/pixelize/pixelize.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "frame/row_walk.h"

namespace {

// Large blocks (grains past kSmallEdge, which only a stored setting gives):
// each row is summed in four 32-bit lanes (blue, green, red, fourth),
// kLanePixels pixels at a time, and added to 64-bit sums, since a block can
// be as large as the picture (a stored grain reaches 65535, and 65535 x 65535
// pixels of 255 are far past 32 bits).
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

// Writes `word` into every pixel of the block: one 16-byte pattern per four
// pixels, the last one to three pixels singly.
void FillBlock(ImageBuffer* image, int32_t x, int32_t row, int32_t columns, int32_t rows, int32_t word) {
    const __m128i four = _mm_set1_epi32(word);
    for (int32_t r = row; r < row + rows; ++r) {
        uint8_t* pixel = ImagePixel(image, x, r);
        int32_t i = 0;
        for (; i + 4 <= columns; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel + 4 * i), four);
        for (; i < columns; ++i) std::memcpy(pixel + 4 * i, &word, 4);
    }
}

// Any block, however large: sums in 64 bits, a division per byte.
void PixelizeLargeBlock(ImageBuffer* image, int32_t x, int32_t row, int32_t columns, int32_t rows) {
    const uint64_t count = uint64_t(uint32_t(columns)) * uint32_t(rows);
    uint64_t sums[4] = {0, 0, 0, 0};
    for (int32_t r = row; r < row + rows; ++r) {
        const uint8_t* pixel = ImagePixel(image, x, r);
        for (int32_t done = 0; done < columns;) {
            const int32_t run = std::min(columns - done, kLanePixels);
            AddLanes(sums, AddPixels(_mm_setzero_si128(), pixel + static_cast<size_t>(done) * kBytesPerPixel, run));
            done += run;
        }
    }
    uint8_t average[4];
    for (int c = 0; c < 4; ++c) average[c] = static_cast<uint8_t>(sums[c] / count);
    int32_t word;
    std::memcpy(&word, average, sizeof word);
    FillBlock(image, x, row, columns, rows, word);
}

// Blocks up to kSmallEdge x kSmallEdge pixels, which every grain the dialog
// offers makes, take the fast path below.
constexpr int32_t kSmallEdge = 64;

// Division by a block's pixel count n (2 to kSmallEdge squared) as a
// multiply: with m = ceil(2^32 / n) and e = m * n - 2^32 (0 <= e < n),
// s * m / 2^32 = s / n + s * e / (n * 2^32). Writing s = q * n + r, the
// floor is q exactly when r + s * e / 2^32 < n, which holds when
// s * e < 2^32: s <= 255 n and e <= n - 1 give s * e <= 255 n (n - 1), below
// 2^32 for every n up to 4096.
static_assert(255ull * (kSmallEdge * kSmallEdge) * (kSmallEdge * kSmallEdge - 1) < (1ull << 32),
              "the reciprocal is exact for every sum a small block can have");

inline uint32_t Reciprocal(uint32_t count) { return static_cast<uint32_t>(((1ull << 32) + count - 1) / count); }

// The four sums in 32-bit lanes divided by the count, given its reciprocal:
// the high halves of the 64-bit products, packed to bytes.
inline int32_t DivideSums(__m128i sums, __m128i reciprocal) {
    const __m128i even = _mm_mul_epu32(sums, reciprocal);                       // lanes 0 and 2
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(sums, 32), reciprocal);   // lanes 1 and 3
    const __m128i quotients = _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
    const __m128i words = _mm_packs_epi32(quotients, quotients);
    return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}

// A band of at most kBandRows rows is read at once, down each column of
// four pixels: more rows at a time than this outrun the hardware's prefetch.
constexpr int32_t kBandRows = 8;

// Adds the four bytes of `rows` (1 to kBandRows) rows of `columns` (4 to
// kSmallEdge) pixels from `line` to the 32-bit lanes of `sums`. Down each
// column of four pixels, pixels 0, 1 and 2, 3 go into 16-bit lanes (at most
// kBandRows * 255 each); the two are added and folded, four pixels' worth at
// most 4 * kBandRows * 255 < 65536, before they are widened. When `columns`
// is not a multiple of 4, the last column of four ends at the block's edge
// and overlaps the one before, whose pixels `tail` masks off.
template <int32_t kRows>
inline __m128i AddColumn(__m128i sums, const uint8_t* p, size_t stride, int32_t rows, __m128i mask) {
    const __m128i zero = _mm_setzero_si128();
    const int32_t n = kRows > 0 ? kRows : rows;
    __m128i low = zero, high = zero;
#pragma GCC unroll 8
    for (int32_t r = 0; r < n; ++r) {
        const __m128i bytes = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + r * stride)), mask);
        low = _mm_add_epi16(low, _mm_unpacklo_epi8(bytes, zero));
        high = _mm_add_epi16(high, _mm_unpackhi_epi8(bytes, zero));
    }
    const __m128i pairs = _mm_add_epi16(low, high);
    return _mm_add_epi32(sums, _mm_unpacklo_epi16(_mm_add_epi16(pairs, _mm_srli_si128(pairs, 8)), zero));
}

template <int32_t kRows, int32_t kColumns>
inline __m128i AddBand(__m128i sums, const uint8_t* line, size_t stride, int32_t columns, int32_t rows,
                       __m128i tail) {
    const int32_t n = kColumns > 0 ? kColumns : columns;
    const __m128i all = _mm_set1_epi32(-1);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) sums = AddColumn<kRows>(sums, line + 4 * i, stride, rows, all);
    if (i < n) sums = AddColumn<kRows>(sums, line + 4 * (n - 4), stride, rows, tail);
    return sums;
}

// The same for blocks one to three pixels wide, a pixel at a time.
inline __m128i AddNarrowBand(__m128i sums, const uint8_t* line, size_t stride, int32_t columns, int32_t rows) {
    const __m128i zero = _mm_setzero_si128();
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t i = 0; i < columns; ++i) {
            int32_t word;
            std::memcpy(&word, line + r * stride + 4 * i, sizeof word);
            sums = _mm_add_epi32(sums, _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero));
        }
    return sums;
}

// Writes the pattern into one row of a block `columns` pixels wide: 16 bytes
// at a time, the last store ending at the block's edge (overlapping the one
// before when `columns` is not a multiple of 4; all pixels are the same).
inline void FillRow(uint8_t* pixel, int32_t columns, __m128i four) {
    if (columns >= 4) {
        const int32_t lastStore = 4 * (columns - 4);
        for (int32_t i = 0; i < lastStore; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel + i), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel + lastStore), four);
    } else {
        const int32_t word = _mm_cvtsi128_si32(four);
        for (int32_t i = 0; i < columns; ++i) std::memcpy(pixel + 4 * i, &word, 4);
    }
}

// Up to kSegment blocks of a block row are summed before they are painted.
constexpr int32_t kSegment = 128;

// The block columns first to last of the block row of `rows` storage rows
// from `row`, all of at most kSmallEdge x kSmallEdge pixels (grain g; the
// last one may be narrower). A segment of blocks is summed band by band,
// then painted row by row, so every block is read before it is written.
void PixelizeSmallRow(ImageBuffer* image, int32_t row, int32_t rows, int32_t g, int32_t first, int32_t last) {
    const int32_t width = image->width;
    const size_t stride = static_cast<size_t>(width) * kBytesPerPixel;
    const uint32_t wholeCount = uint32_t(g) * uint32_t(rows);
    if (wholeCount == 1) return;   // grain 1: every pixel is its own average
    const int32_t lastColumns = std::min(g, width - last * g);
    const uint32_t lastCount = uint32_t(lastColumns) * uint32_t(rows);
    const __m128i wholeReciprocal = _mm_set1_epi32(int32_t(Reciprocal(wholeCount)));
    const __m128i lastReciprocal = _mm_set1_epi32(int32_t(Reciprocal(lastCount)));
    // Masks for a last column of four that overlaps its neighbour by 4 - c % 4 pixels.
    const auto tailMask = [](int32_t columns) {
        const int32_t overlap = (4 - columns % 4) % 4;
        return _mm_setr_epi32(overlap > 0 ? 0 : -1, overlap > 1 ? 0 : -1, overlap > 2 ? 0 : -1, -1);
    };
    const __m128i wholeTail = tailMask(g), lastTail = tailMask(lastColumns);
    uint8_t* const line = ImagePixel(image, 0, row);

    __m128i sums[kSegment];
    __m128i patterns[kSegment];
    for (int32_t start = first; start <= last; start += kSegment) {
        const int32_t count = std::min(last - start + 1, kSegment);
        // Blocks 0 to whole - 1 of the segment are g wide; a last one may be narrower.
        const int32_t whole = start + count - 1 == last && lastColumns < g ? count - 1 : count;
        uint8_t* const segment = line + static_cast<size_t>(start) * g * kBytesPerPixel;
        const size_t step = static_cast<size_t>(g) * kBytesPerPixel;
        for (int32_t k = 0; k < count; ++k) sums[k] = _mm_setzero_si128();
        for (int32_t band = 0; band < rows; band += kBandRows) {
            const int32_t bandRows = std::min(rows - band, kBandRows);
            const uint8_t* pixel = segment + band * stride;
            // Full bands, and grain 8 besides, get copies of the loops with
            // those counts fixed, which the compiler unrolls.
            if (g < 4)
                for (int32_t k = 0; k < whole; ++k) sums[k] = AddNarrowBand(sums[k], pixel + k * step, stride, g, bandRows);
            else if (g == 8 && bandRows == kBandRows)
                for (int32_t k = 0; k < whole; ++k)
                    sums[k] = AddBand<kBandRows, 8>(sums[k], pixel + k * step, stride, g, bandRows, wholeTail);
            else if (bandRows == kBandRows)
                for (int32_t k = 0; k < whole; ++k)
                    sums[k] = AddBand<kBandRows, 0>(sums[k], pixel + k * step, stride, g, bandRows, wholeTail);
            else
                for (int32_t k = 0; k < whole; ++k)
                    sums[k] = AddBand<0, 0>(sums[k], pixel + k * step, stride, g, bandRows, wholeTail);
            if (whole < count) {
                const uint8_t* narrow = pixel + whole * step;
                sums[whole] = lastColumns < 4
                                  ? AddNarrowBand(sums[whole], narrow, stride, lastColumns, bandRows)
                                  : AddBand<0, 0>(sums[whole], narrow, stride, lastColumns, bandRows, lastTail);
            }
        }
        for (int32_t k = 0; k < whole; ++k) patterns[k] = _mm_set1_epi32(DivideSums(sums[k], wholeReciprocal));
        if (whole < count) {
            // A block of one pixel is its own average; its sums are the pixel.
            const __m128i sum = sums[whole];
            const __m128i words = _mm_packs_epi32(sum, sum);
            patterns[whole] = _mm_set1_epi32(lastCount == 1 ? _mm_cvtsi128_si32(_mm_packus_epi16(words, words))
                                                            : DivideSums(sum, lastReciprocal));
        }
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* pixel = segment + r * stride;
            if (g == 8)
                for (int32_t k = 0; k < whole; ++k, pixel += step) FillRow(pixel, 8, patterns[k]);
            else
                for (int32_t k = 0; k < whole; ++k, pixel += step) FillRow(pixel, g, patterns[k]);
            if (whole < count) FillRow(pixel, lastColumns, patterns[whole]);
        }
    }
}

}  // namespace

FILTER_API void PixelizeBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t grain) {
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, kPixelizeCaption);

    // Grain 1 leaves every pixel as it is; anything lower would divide by
    // zero or walk backwards.
    const int32_t g = std::max<int32_t>(grain, 1);
    const int32_t width = std::max<int32_t>(image->width, 0);
    const int32_t height = std::max<int32_t>(image->height, 0);
    // The block rows of g rows, counted from the bottom of the picture; a
    // lower one along the top edge follows them when g does not divide the
    // height.
    const int32_t wholeBlockRows = height / g;
    // A block is painted when it shares a row and a column with the
    // selection's bounds, even where they are reversed: the block rows and
    // columns that reach from firstRow to lastRow and from firstColumn to
    // lastColumn.
    const SelectedArea area = SelectedStorageArea(image, left, top, right, bottom);

    // Not WalkSelectedRows: the progress steps once per block row of g rows,
    // counted in block rows, not per storage row against the height.
    // Block rows from the bottom of the picture up. by * g never passes the
    // height; the counter is 64-bit only so that stepping past the last block
    // row cannot overflow.
    for (int64_t by = 0; by <= wholeBlockRows; ++by) {
        const int32_t row = static_cast<int32_t>(by * g);
        const int32_t rows = by < wholeBlockRows ? g : height % g;
        if (rows == 0) break;   // no lower block row along the top edge
        if (row + rows - 1 < area.firstRow) continue;   // still below the selection
        if (row > area.lastRow) break;                  // above it: so is every later one

        // The percentage counts block rows of the whole picture, 0 for the
        // bottom one and 100 for the lower one along the top edge. A picture
        // lower than one block has only the bottom block row, which reports
        // 0 as the bottom block row always does.
        const int percent = wholeBlockRows > 0 ? ProgressPercent(by, wholeBlockRows) : 0;
        ProgressStepAt(window, &record, kEveryThirdPercent, percent);

        // Block columns from the one that holds firstColumn to the one that
        // holds lastColumn, when both lie in the picture: those before end
        // left of the selection, those after start right of it.
        if (area.firstColumn >= width || area.lastColumn < 0) continue;
        const int32_t first = area.firstColumn / g;
        const int32_t last = area.lastColumn / g;
        if (g <= kSmallEdge) {
            PixelizeSmallRow(image, row, rows, g, first, last);
            continue;
        }
        for (int32_t bx = first; bx <= last; ++bx) {
            const int32_t x = bx * g;
            PixelizeLargeBlock(image, x, row, std::min(g, width - x), rows);
        }
    }
    ProgressClose(window, &record);
}
