#include "filters/emboss/emboss.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

#include "frame/cpu.h"
#include "frame/row_walk.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Blue + green + red: three times the intensity.
inline uint32_t ChannelSum(const uint8_t* pixel) { return pixel[kBlue] + pixel[kGreen] + pixel[kRed]; }

inline uint8_t Clamp255(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// ---------------------------------------------------------------------------
// Relief
//
// The neighbours of a pixel are the pixels of its sampling box, a rectangle
// reaching |dx| columns and |dy| rows ahead of the scan, less the centre and
// less the few box pixels farther than DEPTH (near the far corner; at most
// four for DEPTH up to 20). The scan keeps, for every column, the sum over
// the box's rows (column sums), and along each row the sum of the box's
// columns (box sum), so a pixel costs the same at any DEPTH: one column sum
// in, one out, one pixel of the row entering the box, and the far pixels.
// Everything the sums hold was read before the scan rewrote it.

constexpr int32_t kBufferColumns = 16384;
constexpr int32_t kFarCapacity = 1024;
constexpr int64_t kBandRows = 256;
// Boxes up to this many pixels sum to less than 2^32 (765 per pixel).
constexpr int64_t kNarrowBoxPixels = 5600000;

union ColumnSums {
    uint32_t narrow[kBufferColumns];
    uint64_t wide[kBufferColumns];
};
ColumnSums g_columnSums;

// A box pixel beyond DEPTH, in steps ahead of the centre.
struct FarPixel {
    int64_t column;
    int64_t row;
    ptrdiff_t offset;   // bytes from the centre
};
FarPixel g_far[kFarCapacity];

// The selection and the box in scan terms: column i and row k count from
// the first pixel of the scan in the scan's own directions.
struct Relief {
    uint8_t* origin;          // first pixel of the scan
    ptrdiff_t columnStep;     // bytes to the next pixel of a row, +4 or -4
    ptrdiff_t rowStep;        // bytes to the next row, + or - the stride
    int64_t columns;          // selected columns (clipped to the image)
    int64_t rows;             // selected rows
    int64_t columnLimit;      // image columns from the first on, in scan direction
    int64_t rowLimit;         // image rows from the first on
    int64_t ax, ay;           // reach of the box, cut to the image
    int64_t depthSquared;
    int32_t farCount;         // entries of g_far, by ascending row
    bool useColor;
    int embossBlue, embossGreen, embossRed;
    ProgressWindow window;
    ProgressRecord* record;
};

void ReliefOffset(int32_t depth, int32_t angle, int64_t* dx, int64_t* dy) {
    // Degrees in double: a stored ANGLE near the int limits does not overflow.
    const double theta = (static_cast<double>(angle) + 180.0) * kPi / 180.0;
    const double reach = depth + 0.5;
    *dx = static_cast<int64_t>(reach * std::cos(theta));   // |value| < 2^31 + 1
    *dy = static_cast<int64_t>(reach * std::sin(theta));
    if (*dx == 0 && *dy == 0) *dx = 1;
}

// Largest r with r * r <= value, for 0 <= value < 2^63.
int64_t SquareRootFloor(int64_t value) {
    int64_t root = static_cast<int64_t>(std::sqrt(static_cast<double>(value)));
    while (root > 0 && root * root > value) --root;
    while ((root + 1) * (root + 1) <= value) ++root;
    return root;
}

// Lists the box pixels beyond DEPTH, row by row; false when they do not fit.
bool ListFarPixels(Relief& r) {
    r.farCount = 0;
    for (int64_t j = 0; j <= r.ay; ++j) {
        const int64_t room = r.depthSquared - j * j;
        const int64_t first = room < 0 ? 0 : SquareRootFloor(room) + 1;
        for (int64_t i = first; i <= r.ax; ++i) {
            if (r.farCount == kFarCapacity) return false;
            g_far[r.farCount++] = FarPixel{i, j, static_cast<ptrdiff_t>(i * r.columnStep + j * r.rowStep)};
        }
    }
    return true;
}

// The relief's progress counts the selection's rows in the scan's order,
// not the picture's, and its tiles revisit rows; so it cannot use
// WalkSelectedRows, which steps by storage row against the picture's height.
void ReliefProgress(const Relief& r, int64_t k) {
    ProgressStepAt(r.window, r.record, kEveryThirdPercent, ProgressPercent(k + 1, r.rows));
}

inline void Shade(uint8_t* pixel, int diff, const Relief& r) {
    if (r.useColor) {
        pixel[kBlue] = Clamp255(r.embossBlue - diff);
        pixel[kGreen] = Clamp255(r.embossGreen - diff);
        pixel[kRed] = Clamp255(r.embossRed - diff);
    } else {
        pixel[kBlue] = Clamp255(pixel[kBlue] - 4 * diff);
        pixel[kGreen] = Clamp255(pixel[kGreen] - 4 * diff);
        pixel[kRed] = Clamp255(pixel[kRed] - 4 * diff);
    }
}

// Shades one pixel from the sum `total` of `count` neighbours.
template <typename Sum>
inline void ShadeFromSum(uint8_t* pixel, uint32_t centre, Sum total, Sum count, const Relief& r) {
    const int average = count > 0 ? static_cast<int>(total / (3 * count)) : 128;
    Shade(pixel, average - static_cast<int>(centre / 3), r);
}

// Columns c0 to c1 - 1 of rows k0 to k1 - 1. Sums are modular in Sum; the
// true values of the box sums fit it.
template <typename Sum>
void ReliefTile(const Relief& r, Sum* sums, int64_t c0, int64_t c1, int64_t k0, int64_t k1, bool progress) {
    // The buffer holds the columns of the tile and those its boxes reach.
    const int64_t end = std::min(c1 + r.ax, r.columnLimit);
    const int32_t width = static_cast<int32_t>(end - c0);
    const int32_t tileColumns = static_cast<int32_t>(c1 - c0);
    // Pixels whose whole box lies inside the image in columns.
    const int32_t interior = static_cast<int32_t>(std::clamp<int64_t>(r.columnLimit - r.ax - c0, 0, tileColumns));
    const ptrdiff_t columnStep = r.columnStep;

    std::fill(sums, sums + width, Sum{0});
    for (int64_t k = k0; k <= std::min(k0 + r.ay, r.rowLimit - 1); ++k) {
        const uint8_t* pixel = r.origin + k * r.rowStep + c0 * columnStep;
        for (int32_t b = 0; b < width; ++b, pixel += columnStep) sums[b] += ChannelSum(pixel);
    }

    for (int64_t k = k0; k < k1; ++k) {
        if (progress) ReliefProgress(r, k);
        uint8_t* const first = r.origin + k * r.rowStep + c0 * columnStep;
        const int64_t boxRows = std::min(r.ay, r.rowLimit - 1 - k) + 1;
        // The row that enters the box when the scan moves to the next row.
        const bool entering = r.ay + 1 < r.rowLimit - k;
        const ptrdiff_t enteringOffset = static_cast<ptrdiff_t>((r.ay + 1) * r.rowStep);
        int32_t farRows = 0;   // far pixels whose row is inside the image
        while (farRows < r.farCount && g_far[farRows].row < r.rowLimit - k) ++farRows;

        Sum box = 0;
        for (int32_t b = 0; b <= std::min<int64_t>(r.ax, width - 1); ++b) box += sums[b];

        const Sum interiorCount = static_cast<Sum>((r.ax + 1) * boxRows - 1 - farRows);
        uint8_t* pixel = first;
        for (int32_t b = 0; b < tileColumns; ++b, pixel += columnStep) {
            if (b > 0 && b + r.ax < width) box += sums[b + r.ax];
            const uint32_t centre = ChannelSum(pixel);
            Sum total = box - centre;
            Sum count;
            if (b < interior) {
                for (int32_t q = 0; q < farRows; ++q) total -= ChannelSum(pixel + g_far[q].offset);
                count = interiorCount;
            } else {
                // Near the image's edge in scan direction the box is cut.
                const int64_t inside = r.columnLimit - (c0 + b);   // columns from here to the edge
                int64_t n = inside * boxRows - 1;
                for (int32_t q = 0; q < farRows; ++q) {
                    if (g_far[q].column >= inside) continue;
                    total -= ChannelSum(pixel + g_far[q].offset);
                    --n;
                }
                count = static_cast<Sum>(n);
            }
            ShadeFromSum(pixel, centre, total, count, r);
            box -= sums[b];
            sums[b] += (entering ? Sum{ChannelSum(pixel + enteringOffset)} : Sum{0}) - Sum{centre};
        }
        // Columns past the tile: moved on to the next row as well.
        for (int32_t b = tileColumns; b < width; ++b, pixel += columnStep)
            sums[b] += (entering ? Sum{ChannelSum(pixel + enteringOffset)} : Sum{0}) - Sum{ChannelSum(pixel)};
    }
}

// Every pixel's box summed on its own, for boxes too wide for the buffer or
// with more far pixels than listed. Cost bounded by the box cut to the image.
void ReliefDirect(const Relief& r) {
    for (int64_t k = 0; k < r.rows; ++k) {
        ReliefProgress(r, k);
        const int64_t lastRow = std::min(r.ay, r.rowLimit - 1 - k);
        for (int64_t i = 0; i < r.columns; ++i) {
            uint8_t* pixel = r.origin + k * r.rowStep + i * r.columnStep;
            const int64_t lastColumn = std::min(r.ax, r.columnLimit - 1 - i);
            uint64_t total = 0;
            int64_t count = 0;
            for (int64_t j = 0; j <= lastRow; ++j)
                for (int64_t c = 0; c <= lastColumn; ++c)
                    if ((j | c) != 0 && c * c + j * j <= r.depthSquared) {
                        total += ChannelSum(pixel + j * r.rowStep + c * r.columnStep);
                        ++count;
                    }
            ShadeFromSum(pixel, ChannelSum(pixel), total, static_cast<uint64_t>(count), r);
        }
    }
}

// ---------------------------------------------------------------------------
// The relief for boxes of up to kQuickBoxPixels pixels, whole groups of
// pixels a step.
//
// A result depends only on pixels the scan has not written yet, so every
// pixel of a row can be worked out from the column sums and the row's own
// untouched values, and the order within a row does not matter: the tile is
// laid out in memory order (index 0 is its leftmost column), whatever the
// scan's direction. Per row the column sums are turned into running sums, so
// a pixel's box sum is the difference of two of them: P[i + high] - P[i +
// low]. Sums are modular in 32 bits and their true values fit.
//
// The mean divides by 3n, where n is the same for every pixel of a row whose
// box the image's edge does not cut: an exact multiply replaces the
// division. With m = ceil(2^32 / d) = (2^32 + e) / d, 0 <= e < d, and t = q d
// + rem, (t m) >> 32 = q + floor((rem + t e / 2^32) / d), which is q as long
// as t e < 2^32. A box of B pixels has t <= 765 (B - 1) and d <= 3 (B - 1),
// so t e < t d <= 2295 (B - 1)^2 <= 2^32 for B up to 1369. With no neighbour the
// multiplier is 0 and the bias 128. The intensity of the centre, c / 3 for c
// <= 765, is (c * 21846) >> 16 (21846 = ceil(2^16 / 3), exact below 32768).
//
// The shaded channels, emboss colour - diff or own - 4 diff, lie within
// -1020 .. 1275 and are clamped by the saturating pack to bytes.

constexpr int64_t kQuickBoxPixels = 1369;

uint32_t g_runningSums[kBufferColumns + 1];

// One row of a tile, as the group steps see it.
struct ReliefRow {
    uint8_t* base;            // the pixel of index 0 in this row
    uint32_t* sums;           // column sums of this row's box rows, by index
    const uint32_t* running;  // running[i] = sums[0] + ... + sums[i - 1]
    int32_t high, low;        // box of index i: running[i + high] - running[i + low]
    ptrdiff_t entering;       // bytes to the row that enters the box next, 0 for none
    int32_t farRows;          // far pixels whose row is inside the image
    uint32_t multiplier;      // ceil(2^32 / (3 n)), 0 with no neighbour
    uint32_t bias;            // 0, or 128 with no neighbour
};

inline __m128i ChannelSums(__m128i pixels) {
    const __m128i colour = _mm_and_si128(pixels, _mm_set1_epi32(0x00FFFFFF));
    const __m128i pairs = _mm_add_epi16(_mm_and_si128(colour, _mm_set1_epi32(0x00FF00FF)), _mm_srli_epi16(colour, 8));
    return _mm_madd_epi16(pairs, _mm_set1_epi16(1));   // (blue + green) + red
}

// The high 32 bits of each lane times m.
inline __m128i MultiplyHigh(__m128i value, __m128i m) {
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(value, m), 32);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(value, 32), m);
    return _mm_or_si128(even, _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
}

inline __m128i Load(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }
inline void Store(void* at, __m128i value) { _mm_storeu_si128(static_cast<__m128i*>(at), value); }

// Indices i .. end - 1 of a row whose boxes the image's edge does not cut,
// four at a time; returns the first index not done.
int32_t ShadeGroups(const ReliefRow& w, const Relief& r, int32_t i, int32_t end) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i multiplier = _mm_set1_epi32(static_cast<int32_t>(w.multiplier));
    const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(w.bias));
    const __m128i third = _mm_set1_epi32(21846);
    const __m128i colourBytes = _mm_set1_epi32(0x00FFFFFF);
    const __m128i emboss = _mm_setr_epi16(static_cast<int16_t>(r.embossBlue), static_cast<int16_t>(r.embossGreen),
                                          static_cast<int16_t>(r.embossRed), 0, static_cast<int16_t>(r.embossBlue),
                                          static_cast<int16_t>(r.embossGreen), static_cast<int16_t>(r.embossRed), 0);
    for (; i + 4 <= end; i += 4) {
        uint8_t* at = w.base + 4 * i;
        const __m128i pixels = Load(at);
        const __m128i centre = ChannelSums(pixels);
        __m128i total = _mm_sub_epi32(_mm_sub_epi32(Load(w.running + i + w.high), Load(w.running + i + w.low)), centre);
        for (int32_t q = 0; q < w.farRows; ++q) total = _mm_sub_epi32(total, ChannelSums(Load(at + g_far[q].offset)));
        const __m128i average = _mm_add_epi32(MultiplyHigh(total, multiplier), bias);
        const __m128i diff = _mm_sub_epi32(average, _mm_srli_epi32(_mm_madd_epi16(centre, third), 16));

        const __m128i entering = w.entering ? ChannelSums(Load(at + w.entering)) : zero;
        Store(w.sums + i, _mm_add_epi32(Load(w.sums + i), _mm_sub_epi32(entering, centre)));

        // Each pixel's diff in its blue, green and red words.
        const __m128i diffs = _mm_packs_epi32(diff, diff);
        const __m128i pairs = _mm_unpacklo_epi16(diffs, diffs);
        __m128i low = _mm_unpacklo_epi32(pairs, pairs), high = _mm_unpackhi_epi32(pairs, pairs);
        if (r.useColor) {
            low = _mm_sub_epi16(emboss, low);
            high = _mm_sub_epi16(emboss, high);
        } else {
            low = _mm_sub_epi16(_mm_unpacklo_epi8(pixels, zero), _mm_slli_epi16(low, 2));
            high = _mm_sub_epi16(_mm_unpackhi_epi8(pixels, zero), _mm_slli_epi16(high, 2));
        }
        const __m128i shaded = _mm_packus_epi16(low, high);
        Store(at, _mm_or_si128(_mm_and_si128(shaded, colourBytes), _mm_andnot_si128(colourBytes, pixels)));
    }
    return i;
}

__attribute__((target("avx2"))) inline __m256i LoadWide(const void* at) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) inline __m256i ChannelSumsWide(__m256i pixels) {
    const __m256i weights = _mm256_set1_epi32(0x00010101);   // blue, green, red once, the fourth byte not
    return _mm256_madd_epi16(_mm256_maddubs_epi16(pixels, weights), _mm256_set1_epi16(1));
}

// The same eight at a time with 256-bit registers, for processors that have
// them; the lanes of each 128-bit half work as ShadeGroups does.
__attribute__((target("avx2"))) int32_t ShadeGroupsWide(const ReliefRow& w, const Relief& r, int32_t i,
                                                        int32_t end) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i multiplier = _mm256_set1_epi32(static_cast<int32_t>(w.multiplier));
    const __m256i bias = _mm256_set1_epi32(static_cast<int32_t>(w.bias));
    const __m256i third = _mm256_set1_epi32(21846);
    const __m256i colourBytes = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i oddLanes = _mm256_set_epi32(-1, 0, -1, 0, -1, 0, -1, 0);
    const __m256i emboss = _mm256_set1_epi64x(static_cast<int64_t>(r.embossBlue) |
                                              static_cast<int64_t>(r.embossGreen) << 16 |
                                              static_cast<int64_t>(r.embossRed) << 32);
    for (; i + 8 <= end; i += 8) {
        uint8_t* at = w.base + 4 * i;
        const __m256i pixels = LoadWide(at);
        const __m256i centre = ChannelSumsWide(pixels);
        __m256i total = _mm256_sub_epi32(_mm256_sub_epi32(LoadWide(w.running + i + w.high), LoadWide(w.running + i + w.low)),
                                         centre);
        for (int32_t q = 0; q < w.farRows; ++q) total = _mm256_sub_epi32(total, ChannelSumsWide(LoadWide(at + g_far[q].offset)));
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(total, multiplier), 32);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(total, 32), multiplier);
        const __m256i average = _mm256_add_epi32(_mm256_or_si256(even, _mm256_and_si256(odd, oddLanes)), bias);
        const __m256i diff = _mm256_sub_epi32(average, _mm256_srli_epi32(_mm256_madd_epi16(centre, third), 16));

        const __m256i entering = w.entering ? ChannelSumsWide(LoadWide(at + w.entering)) : zero;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w.sums + i),
                            _mm256_add_epi32(LoadWide(w.sums + i), _mm256_sub_epi32(entering, centre)));

        const __m256i diffs = _mm256_packs_epi32(diff, diff);
        const __m256i pairs = _mm256_unpacklo_epi16(diffs, diffs);
        __m256i low = _mm256_unpacklo_epi32(pairs, pairs), high = _mm256_unpackhi_epi32(pairs, pairs);
        if (r.useColor) {
            low = _mm256_sub_epi16(emboss, low);
            high = _mm256_sub_epi16(emboss, high);
        } else {
            low = _mm256_sub_epi16(_mm256_unpacklo_epi8(pixels, zero), _mm256_slli_epi16(low, 2));
            high = _mm256_sub_epi16(_mm256_unpackhi_epi8(pixels, zero), _mm256_slli_epi16(high, 2));
        }
        const __m256i shaded = _mm256_packus_epi16(low, high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_or_si256(_mm256_and_si256(shaded, colourBytes),
                                                                            _mm256_andnot_si256(colourBytes, pixels)));
    }
    return i;
}

bool g_baselineOnly = false;

// The SSE2 steps alone when a test asks for them, or the environment does
// (EMBOSS_SSE2_ONLY=1, read at each call so that a benchmark can time both
// paths in one process).
bool UseWideSteps() {
    if (g_baselineOnly) return false;
    const char* sse2Only = std::getenv("EMBOSS_SSE2_ONLY");
    if (sse2Only && std::strcmp(sse2Only, "1") == 0) return false;
    return HasWideSteps();
}

// running[0] = 0, running[j + 1] = running[j] + sums[j], four at a time.
void RunningSums(const uint32_t* sums, uint32_t* running, int32_t count) {
    running[0] = 0;
    __m128i carry = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        __m128i x = Load(sums + j);
        x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi32(x, carry);
        Store(running + j + 1, x);
        carry = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
    }
    uint32_t total = static_cast<uint32_t>(_mm_cvtsi128_si32(carry));
    for (; j < count; ++j) running[j + 1] = total += sums[j];
}

// Index i from its box sum less the centre, with `count` neighbours counted
// so far and the far pixels of its box still to take out (those in columns
// short of `inside`); moves its column sum on to the next row.
inline void ShadeOne(const ReliefRow& w, const Relief& r, int32_t i, uint32_t total, int64_t count, int64_t inside) {
    uint8_t* pixel = w.base + 4 * i;
    const uint32_t centre = ChannelSum(pixel);
    total -= centre;
    for (int32_t q = 0; q < w.farRows; ++q) {
        if (g_far[q].column >= inside) continue;
        total -= ChannelSum(pixel + g_far[q].offset);
        --count;
    }
    w.sums[i] += (w.entering ? ChannelSum(pixel + w.entering) : 0) - centre;
    ShadeFromSum(pixel, centre, uint64_t{total}, static_cast<uint64_t>(count), r);
}

// Columns c0 to c1 - 1 of rows k0 to k1 - 1, as ReliefTile does.
void ReliefTileQuick(const Relief& r, int64_t c0, int64_t c1, int64_t k0, int64_t k1, bool progress) {
    uint32_t* const sums = g_columnSums.narrow;
    const int64_t end = std::min(c1 + r.ax, r.columnLimit);
    const int32_t width = static_cast<int32_t>(end - c0);
    const int32_t tileColumns = static_cast<int32_t>(c1 - c0);
    const int32_t interior = static_cast<int32_t>(std::clamp<int64_t>(r.columnLimit - r.ax - c0, 0, tileColumns));
    const int32_t ax = static_cast<int32_t>(r.ax);
    const bool forward = r.columnStep > 0;
    // Index 0 is scan column c0 scanning rightwards, end - 1 scanning leftwards.
    const ptrdiff_t toIndexZero = forward ? c0 * r.columnStep : (end - 1) * r.columnStep;
    // In indices: the tile's own pixels, those among them whose box the
    // image's edge cuts, and the columns past the tile that its boxes reach.
    const int32_t cutFirst = forward ? interior : width - tileColumns;
    const int32_t cutEnd = forward ? tileColumns : width - interior;
    const int32_t wholeFirst = forward ? 0 : width - interior;
    const int32_t wholeEnd = forward ? interior : width;
    const int32_t pastFirst = forward ? tileColumns : 0;
    const int32_t pastEnd = forward ? width : width - tileColumns;
    const bool wide = UseWideSteps();

    std::fill(sums, sums + width, 0u);
    for (int64_t k = k0; k <= std::min(k0 + r.ay, r.rowLimit - 1); ++k) {
        const uint8_t* pixel = r.origin + k * r.rowStep + toIndexZero;
        for (int32_t b = 0; b < width; ++b, pixel += kBytesPerPixel) sums[b] += ChannelSum(pixel);
    }

    ReliefRow w{};
    w.sums = sums;
    w.running = g_runningSums;
    w.high = forward ? ax + 1 : 1;
    w.low = forward ? 0 : -ax;
    for (int64_t k = k0; k < k1; ++k) {
        if (progress) ReliefProgress(r, k);
        w.base = r.origin + k * r.rowStep + toIndexZero;
        const int64_t boxRows = std::min(r.ay, r.rowLimit - 1 - k) + 1;
        w.entering = r.ay + 1 < r.rowLimit - k ? static_cast<ptrdiff_t>((r.ay + 1) * r.rowStep) : 0;
        w.farRows = 0;
        while (w.farRows < r.farCount && g_far[w.farRows].row < r.rowLimit - k) ++w.farRows;
        const int64_t count = (r.ax + 1) * boxRows - 1 - w.farRows;
        w.multiplier = count > 0 ? static_cast<uint32_t>(((uint64_t{1} << 32) + 3 * count - 1) / (3 * count)) : 0;
        w.bias = count > 0 ? 0 : 128;
        RunningSums(sums, g_runningSums, width);

        int32_t i = wholeFirst;
        if (wide) i = ShadeGroupsWide(w, r, i, wholeEnd);
        i = ShadeGroups(w, r, i, wholeEnd);
        for (; i < wholeEnd; ++i)
            ShadeOne(w, r, i, g_runningSums[i + w.high] - g_runningSums[i + w.low], count + w.farRows, r.ax + 1);
        // Near the image's edge the box holds only the columns up to it.
        for (i = cutFirst; i < cutEnd; ++i) {
            const int32_t inside = forward ? width - i : i + 1;
            const uint32_t box = forward ? g_runningSums[width] - g_runningSums[i] : g_runningSums[i + 1];
            ShadeOne(w, r, i, box, inside * boxRows - 1, inside);
        }
        for (i = pastFirst; i < pastEnd; ++i) {
            const uint8_t* pixel = w.base + 4 * i;
            sums[i] += (w.entering ? ChannelSum(pixel + w.entering) : 0) - ChannelSum(pixel);
        }
    }
}

template <typename Sum>
void ReliefTileOf(const Relief& r, int64_t c0, int64_t c1, int64_t k0, int64_t k1, bool progress) {
    if constexpr (sizeof(Sum) == 4)
        ReliefTile(r, g_columnSums.narrow, c0, c1, k0, k1, progress);
    else
        ReliefTile(r, g_columnSums.wide, c0, c1, k0, k1, progress);
}

typedef void (*TileFunction)(const Relief&, int64_t c0, int64_t c1, int64_t k0, int64_t k1, bool progress);

void ReliefTiles(const Relief& r, TileFunction tile, int64_t bufferColumns) {
    const int64_t span = std::min(r.columns + r.ax, r.columnLimit);
    if (span <= bufferColumns) {
        tile(r, 0, r.columns, 0, r.rows, true);
        return;
    }
    // Wider than the buffer: strips of columns in scan order, in bands of
    // rows so the progress keeps pace. A box never reaches back into a strip
    // or band already done, so every sum still reads untouched pixels.
    const int64_t strip = bufferColumns - r.ax;
    const int64_t band = std::max(kBandRows, 4 * (r.ay + 1));
    for (int64_t k0 = 0; k0 < r.rows; k0 += band)
        for (int64_t c0 = 0; c0 < r.columns; c0 += strip)
            tile(r, c0, std::min(c0 + strip, r.columns), k0, std::min(k0 + band, r.rows), c0 == 0);
}

}  // namespace

void EmbossBitmapWithBuffer(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            int32_t depth, int32_t angle, int32_t useColor, uint32_t color, int32_t bufferColumns) {
    ProgressRecord record;
    Relief r{};
    r.record = &record;
    r.window = ProgressOpen(&record, kEmbossCaption);
    if (!r.window) ReportProgressFailure("EMBOSS", "EmbossBitmap", 610);

    const int64_t width = image->width;
    const int64_t height = image->height;
    // A selection reaching outside the image is cut to it.
    const SelectedArea area = SelectedStorageArea(image, left, top, right, bottom);
    r.rows = SelectedRows(area);
    r.columns = SelectedColumns(area);

    int64_t dx, dy;
    ReliefOffset(depth, angle, &dx, &dy);
    const int sx = dx < 0 ? -1 : 1;   // the scan runs the way the box reaches
    const int sy = dy < 0 ? -1 : 1;
    // Beyond the image the box holds nothing, so its reach is cut to it.
    r.ax = std::min<int64_t>(dx < 0 ? -dx : dx, std::max<int64_t>(width - 1, 0));
    r.ay = std::min<int64_t>(dy < 0 ? -dy : dy, std::max<int64_t>(height - 1, 0));
    r.depthSquared = static_cast<int64_t>(depth) * depth;
    r.useColor = useColor != 0;
    r.embossRed = static_cast<int>(color & 0xFF);
    r.embossGreen = static_cast<int>((color >> 8) & 0xFF);
    r.embossBlue = static_cast<int>((color >> 16) & 0xFF);

    if (r.columns == 0) {
        // Nothing to shade, but every row still counts for the progress.
        for (int64_t k = 0; k < r.rows; ++k) ReliefProgress(r, k);
    } else if (r.rows > 0) {
        const int64_t firstColumn = sx > 0 ? area.firstColumn : area.lastColumn;
        const int64_t firstRow = sy > 0 ? area.firstRow : area.lastRow;
        r.origin = ImagePixel(image, static_cast<int32_t>(firstColumn), static_cast<int32_t>(firstRow));
        r.columnStep = sx * kBytesPerPixel;
        r.rowStep = sy * static_cast<ptrdiff_t>(width) * kBytesPerPixel;
        r.columnLimit = sx > 0 ? width - firstColumn : firstColumn + 1;
        r.rowLimit = sy > 0 ? height - firstRow : firstRow + 1;

        const int64_t buffer = std::clamp<int64_t>(bufferColumns, 2, kBufferColumns);
        const bool fits = std::min(r.columns + r.ax, r.columnLimit) <= buffer || r.ax <= buffer / 2;
        const int64_t boxPixels = (r.ax + 1) * (r.ay + 1);
        if (!fits || !ListFarPixels(r))
            ReliefDirect(r);
        else if (boxPixels <= kQuickBoxPixels)
            ReliefTiles(r, ReliefTileQuick, buffer);
        else if (boxPixels <= kNarrowBoxPixels)
            ReliefTiles(r, ReliefTileOf<uint32_t>, buffer);
        else
            ReliefTiles(r, ReliefTileOf<uint64_t>, buffer);
    }
    ProgressClose(r.window, &record);
}

void EmbossUseBaselineOnly(bool on) { g_baselineOnly = on; }

FILTER_API void EmbossBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                             int32_t depth, int32_t /*stone*/, int32_t angle, int32_t useColor, uint32_t color) {
    EmbossBitmapWithBuffer(image, left, top, right, bottom, depth, angle, useColor, color, kBufferColumns);
}

// ---------------------------------------------------------------------------
// Stone texture
//
// Per dot the texture takes the angle modulo 360 and the distance modulo the
// stone's radius, and offsets d * sin(a) and d * cos(a) truncated. Every
// value a dot reads comes from the 1073 entries of the size table, so each
// entry's angle is worked out once per call and looked up; so are the
// centres that each grey-table entry gives. The distance is formed by an
// exact multiply (see Remainder), and the offsets are looked up for every
// whole angle and every distance a radius allows, computed with the same
// expressions a dot would use.

namespace {

constexpr int32_t kTableEntries = 1073;
constexpr uint32_t kTableBytes = kTableEntries * 4;   // 4292
constexpr int32_t kRestartRange = 536;
constexpr int32_t kRadii = 32;          // radii are 0 to 31
// Beyond this no run ends anyway; it keeps 1000 * k inside 64 bits.
constexpr int64_t kMostStones = INT64_MAX / 1000;

// A table's index restarts at a place its own entries pick with the clock.
int32_t RestartIndex(const int32_t* table, int32_t clock) {
    int32_t position = clock % kTableEntries;
    if (position < 0) position += kTableEntries;   // a clock before 1970
    return table[position] % kRestartRange;
}

// ((rows * stone * columns) / 400) + 1 in 64 bits, truncated toward zero;
// |rows|, |columns| up to the image's.
int64_t StoneCount(int64_t rows, int64_t columns, int32_t stone) {
    int64_t product;
    if (__builtin_mul_overflow(rows * columns, static_cast<int64_t>(stone), &product))
        return (rows * columns > 0) == (stone > 0) ? kMostStones : 0;
    return std::min(product / 400 + 1, kMostStones);
}

// value modulo divisor for 0 <= value < 2^31 and 1 <= divisor <= 31, by a
// multiply: with divisor in (2^(p-1), 2^p], shift k = 31 + p and multiplier
// m = ceil(2^k / divisor) < 2^32, m * divisor = 2^k + e with 0 <= e <
// divisor <= 2^p, so value * e < 2^k and (value * m) >> k is the quotient.
struct Reciprocal {
    uint32_t multiplier;
    int32_t shift;
};

Reciprocal ReciprocalOf(int32_t divisor) {
    int32_t p = 0;
    while ((int32_t{1} << p) < divisor) ++p;
    const int32_t shift = 31 + p;
    return Reciprocal{static_cast<uint32_t>(((uint64_t{1} << shift) + divisor - 1) / divisor), shift};
}

inline int32_t Remainder(int32_t value, int32_t divisor, Reciprocal reciprocal) {
    const uint64_t product = uint64_t{static_cast<uint32_t>(value)} * reciprocal.multiplier;
    return value - static_cast<int32_t>(product >> reciprocal.shift) * divisor;
}

// Per call: each size-table entry's angle, each grey-table entry's centre
// offsets, the truncated offsets of every angle and distance.
uint16_t g_angleOf[kTableEntries];
int32_t g_columnOf[kTableEntries];
int32_t g_rowOf[kTableEntries];
int8_t g_dotColumn[360][kRadii];
int8_t g_dotRow[360][kRadii];
int64_t g_stoneSeenAt[kTableEntries + 1];

// Dots land far apart, most of them in lines of the image that are not in
// the first-level cache and on pages the address cache does not hold. Each
// dot is asked into the cache when it is formed and written kDotsAhead dots
// later, in the order formed, so that the waits overlap.
constexpr uint32_t kDotsAhead = 32;   // a power of 2

struct PendingDots {
    uint8_t* pixel[kDotsAhead];
    uint8_t level[kDotsAhead];
    uint32_t formed = 0;

    static void Write(uint8_t* pixel, uint8_t level) { pixel[kBlue] = pixel[kGreen] = pixel[kRed] = level; }
    void Add(uint8_t* at, uint8_t grey) {
        _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
        const uint32_t slot = formed++ & (kDotsAhead - 1);
        if (formed > kDotsAhead) Write(pixel[slot], level[slot]);
        pixel[slot] = at;
        level[slot] = grey;
    }
    void WriteAll() {
        for (uint32_t i = formed > kDotsAhead ? formed - kDotsAhead : 0; i < formed; ++i)
            Write(pixel[i & (kDotsAhead - 1)], level[i & (kDotsAhead - 1)]);
        formed = 0;
    }
};

struct StoneArea {
    ImageBuffer* image;
    int64_t x0, x1;   // columns x0 to x1 - 1
    int64_t y0, y1;   // storage rows y0 to y1 - 1
};

// Sends the percentage at every stone k whose (1000 k) / stones is a
// multiple of 50; the quotient is carried along instead of divided out per
// stone.
struct StoneProgress {
    int64_t stones;
    ProgressWindow window;
    ProgressRecord* record;
    int64_t carried = 0;   // 1000 k - permille * stones
    int32_t permille = 0;
    void Next() {
        carried += 1000;
        while (carried >= stones) {
            carried -= stones;
            ++permille;
        }
        if (permille % 50 == 0) ProgressStep(window, record, permille / 10);
    }
};

void DrawStones(const StoneArea& area, const int32_t* grey, const int32_t* size, int32_t stone,
                ProgressWindow window, ProgressRecord* record) {
    const int64_t columns = area.x1 - area.x0, rows = area.y1 - area.y0;
    const int64_t stones = StoneCount(rows, columns, stone);
    if (stones <= 0) return;

    for (int32_t i = 0; i < kTableEntries; ++i) {
        g_angleOf[i] = static_cast<uint16_t>(size[i] % 360);
        g_columnOf[i] = static_cast<int32_t>(grey[i] % columns);
        g_rowOf[i] = static_cast<int32_t>(grey[i] % rows);
    }
    for (int a = 0; a < 360; ++a) {
        const double sine = std::sin(a * kPi / 180.0), cosine = std::cos(a * kPi / 180.0);
        for (int32_t distance = 0; distance < kRadii; ++distance) {
            g_dotColumn[a][distance] = static_cast<int8_t>(static_cast<int32_t>(distance * sine));
            g_dotRow[a][distance] = static_cast<int8_t>(static_cast<int32_t>(distance * cosine));
        }
    }
    Reciprocal reciprocals[kRadii];
    for (int32_t r = 1; r < kRadii; ++r) reciprocals[r] = ReciprocalOf(r);

    // While the clock shows one second, every restart of a table lands on
    // the same place, so the two read indices run into a cycle: once a
    // stone starts with the same pair of indices as an earlier one, the
    // stones in between come again and again in the same order, with the
    // same dots. Drawing such a run of stones a second time changes no
    // pixel (each takes the last of its dots both times), so whole runs are
    // gone through for their progress only. The pairs are compared at one
    // place of the grey table's cycle, the stone after its restart; a new
    // second forgets them.
    int64_t* const seenAt = g_stoneSeenAt;   // by size index: the stone that started there, or 0
    std::fill(seenAt, seenAt + kTableEntries + 1, int64_t{0});
    int32_t checkpoint = -1;   // grey index at the start of the stone after a restart
    int32_t clock = 0;
    bool clockRead = false, skipped = false;
    auto restart = [&](const int32_t* table) {
        const int32_t now = ClockSeconds();
        if (!clockRead || now != clock) {
            clock = now;
            clockRead = true;
            checkpoint = -1;
            std::fill(seenAt, seenAt + kTableEntries + 1, int64_t{0});
        }
        return RestartIndex(table, now);
    };

    StoneProgress progress{stones, window, record};
    PendingDots pending;
    int32_t gi = 0, si = 0;
    for (int64_t k = 1; k <= stones; ++k) {
        if (gi == checkpoint && !skipped) {
            if (seenAt[si] > 0) {
                const int64_t cycle = k - seenAt[si];
                const int64_t again = (stones - k + 1) / cycle * cycle;
                for (int64_t j = 0; j < again; ++j) progress.Next();
                k += again;
                skipped = true;
                if (k > stones) break;
            } else {
                seenAt[si] = k;
            }
        }
        progress.Next();

        const uint8_t level = static_cast<uint8_t>(grey[gi] & 255);
        ++gi;
        if (gi + 5 >= kTableEntries) {
            gi = restart(grey);
            if (checkpoint < 0) checkpoint = gi + 2;
        }
        const int64_t cx = area.x0 + g_columnOf[gi];
        const int64_t cy = area.y0 + g_rowOf[gi + 1];
        gi += 2;

        if (si + 1 > kTableEntries) si = restart(size);   // stones without dots use one entry each
        const int32_t radius = static_cast<int32_t>((static_cast<int64_t>(size[si]) + 3) & 31);
        ++si;
        const int32_t dots = static_cast<int32_t>(int64_t{radius} * radius * stone / 60);   // at most 9610
        if (dots <= 0) continue;
        const Reciprocal reciprocal = reciprocals[radius];   // dots need a radius of 3 or more
        for (int32_t d = 0; d < dots; ++d) {
            if (si + 2 > kTableEntries) si = restart(size);
            const int32_t a = g_angleOf[si];
            const int32_t distance = Remainder(size[si + 1], radius, reciprocal);
            if (si + 4 < kTableEntries)
                si += 2;
            else
                si = restart(size);
            const int64_t x = cx + g_dotColumn[a][distance];
            const int64_t y = cy + g_dotRow[a][distance];
            if (x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1)
                pending.Add(ImagePixel(area.image, static_cast<int32_t>(x), static_cast<int32_t>(y)), level);
        }
    }
    pending.WriteAll();
}

}  // namespace

FILTER_API void EmbossStoneBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t /*depth*/, int32_t stone, int32_t /*angle*/, int32_t /*useColor*/,
                                  uint32_t /*color*/) {
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, kEmbossStoneCaption);
    if (!window) ReportProgressFailure("EMBOSS", "EmbossStoneBitmap", 457);

    // The texture takes the selection as half-open: columns left to
    // right - 1 and picture rows top + 1 to bottom, that is storage rows
    // height - 1 - bottom up to height - 1 - top, not included. Cut to the
    // image, a selection reaching outside it keeps only what lies inside,
    // and a reversed one keeps its sign but spans no more than the image
    // does.
    const SelectedArea cut = SelectedStorageArea(image, left, int64_t{top} + 1, int64_t{right} - 1, bottom);
    StoneArea area{image, cut.firstColumn, int64_t{cut.lastColumn} + 1, cut.firstRow, int64_t{cut.lastRow} + 1};

    int32_t* grey = static_cast<int32_t*>(ScratchAlloc(kTableBytes));
    if (!grey) {
        ProgressClose(window, &record);
        return;
    }
    int32_t* size = static_cast<int32_t*>(ScratchAlloc(kTableBytes));
    if (!size) {
        ScratchFree(grey);
        ProgressClose(window, &record);
        return;
    }

    // One interleaved sequence: grey first in each pair.
    SeedRandom(static_cast<uint32_t>(ClockSeconds()));
    for (int32_t i = 0; i < kTableEntries; ++i) {
        grey[i] = NextRandom();
        size[i] = NextRandom();
    }

    // The work grows with the area times the square of the density, so a
    // stored density far above the dialog's densest would keep the host busy
    // for hours; it draws as the densest.
    stone = std::min(stone, kEmbossDensestStone);
    const int64_t columns = area.x1 - area.x0, rows = area.y1 - area.y0;
    if (columns > 0 && rows > 0) {
        DrawStones(area, grey, size, stone, window, &record);
    } else if (columns != 0 && rows != 0) {
        // A reversed span leaves no place for a dot, but its stones are
        // still counted and gone through, with their progress. An empty span
        // (0) has no stone at all.
        const int64_t stones = StoneCount(rows, columns, stone);
        StoneProgress progress{stones, window, &record};
        for (int64_t k = 1; k <= stones; ++k) progress.Next();
    }

    ScratchFree(grey);
    ScratchFree(size);
    ProgressClose(window, &record);
}
