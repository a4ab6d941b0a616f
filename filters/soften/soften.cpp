#include "filters/soften/soften.h"

#include <immintrin.h>

#include "frame/cpu.h"
#include "frame/row_walk.h"

namespace {

// Each pixel's sum splits into its left neighbour, which is the pixel just
// written, and the rest, S: the row below (already softened), the row above,
// the pixel itself and its right neighbour (not yet softened). Along a row
// out(x) = (S(x) + out(x - 1)) / 20, a serial chain.
//
// Two steps of the chain fold into one, as (a + b / n) / m == (n * a + b) /
// (n * m) for integer division of non-negative values: with o = out(x - 1),
//   out(x + 1) = (20 * S(x + 1) + S(x) + o) / 400.
// As o < 400 that is base + (o > limit ? 1 : 0), with base = (S(x + 1) +
// S(x) / 20) / 20, the chain started from 0, and limit = 400 * base + 399 -
// 20 * S(x + 1) - S(x), which lies in 0 .. 399. Neither depends on o, so
// both are formed in SSE2 off the chain; what stays on it is one compare and
// one subtract per pair of pixels, and out(x) = (S(x) + o) / 20 comes off it.
//
// Sums are at most 19 * 255 + 255 and fit 16 bits; the limit is worked out
// modulo 2^16, which is exact as its value is small. For n up to 5100,
// (n * 3277) >> 16 is n / 20.

inline __m128i Widen(const uint8_t* at) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), _mm_setzero_si128());
}

// The plain chain for the pixels at the end of a row; `centre` is the first
// of them, the pixel before it is already final.
void SoftenTail(const uint8_t* below, uint8_t* centre, const uint8_t* above, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        for (int channel = 0; channel < 3; ++channel) {
            const int at = 4 * i + channel;
            const int sum = below[at - 4] + below[at] + below[at + 4] + 12 * centre[at] + centre[at + 4] +
                            above[at - 4] + above[at] + above[at + 4] + centre[at - 4];
            centre[at] = static_cast<uint8_t>((sum * 3277) >> 16);
        }
}

// Multipliers the compiler cannot see, set by each call: with their values
// in sight it turns every product into a string of shifts and adds.
__m128i g_twelve, g_twenty, g_fourHundred;

// Pixels 0 .. count - 1 of a row from `centre`; the pixel before it is the
// left neighbour, already final. Four pixels at a time, as two pairs; the
// last one to three pixels one by one.
void SoftenRow(const uint8_t* below, uint8_t* centre, const uint8_t* above, int32_t count) {
    const __m128i zero = _mm_setzero_si128();
    // The fourth byte's lanes come out 0: its divisor and its multiplier of
    // 20 are 0 and its limit is out of reach of any left neighbour.
    const __m128i limitBias = _mm_setr_epi16(399, 399, 399, 32767, 399, 399, 399, 32767);
    const __m128i divide = _mm_setr_epi16(3277, 3277, 3277, 0, 3277, 3277, 3277, 0);
    const __m128i fourth = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    // The left neighbour in both halves; only the low half is looked at.
    __m128i last = _mm_unpacklo_epi64(Widen(centre - 4), zero);
    // Column sums of the rows below and above, two columns a register.
    __m128i before = _mm_add_epi16(Widen(below - 4), Widen(above - 4));   // columns -1, 0
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const int at = 4 * i;
        // The row above comes from memory for the first time here; asking
        // for it well ahead keeps the loads from waiting on it.
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(above) + at + 4096), _MM_HINT_T0);
        const __m128i middle = _mm_add_epi16(Widen(below + at + 4), Widen(above + at + 4));    // i + 1, i + 2
        const __m128i after = _mm_add_epi16(Widen(below + at + 12), Widen(above + at + 12));   // i + 3, i + 4
        // Pairs (i, i + 1) and (i + 2, i + 3): the first pixels of both in
        // `first`, the second pixels in `second`.
        const __m128i shared = _mm_add_epi16(_mm_unpackhi_epi64(before, middle), _mm_unpacklo_epi64(middle, after));
        const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + at));
        const __m128i ownPairs = _mm_shuffle_epi32(own, _MM_SHUFFLE(3, 1, 2, 0));       // i, i + 2, i + 1, i + 3
        const __m128i rightPairs = _mm_shuffle_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + at + 4)), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i ownFirst = _mm_unpacklo_epi8(ownPairs, zero), ownSecond = _mm_unpackhi_epi8(ownPairs, zero);
        const __m128i first = _mm_add_epi16(_mm_add_epi16(shared, _mm_unpacklo_epi64(before, middle)),
                                            _mm_add_epi16(_mm_mullo_epi16(ownFirst, g_twelve), ownSecond));
        const __m128i second = _mm_add_epi16(_mm_add_epi16(shared, _mm_unpackhi_epi64(middle, after)),
                                             _mm_add_epi16(_mm_mullo_epi16(ownSecond, g_twelve),
                                                           _mm_unpackhi_epi8(rightPairs, zero)));
        before = after;

        const __m128i base = _mm_mulhi_epu16(_mm_add_epi16(second, _mm_mulhi_epu16(first, divide)), divide);
        const __m128i limit = _mm_sub_epi16(_mm_add_epi16(_mm_mullo_epi16(base, g_fourHundred), limitBias),
                                            _mm_add_epi16(_mm_mullo_epi16(second, g_twenty), first));

        // The chain: pixel i + 1 from pixel i - 1, then i + 3 from i + 1.
        const __m128i step = _mm_sub_epi16(base, _mm_cmpgt_epi16(last, limit));
        const __m128i lefts = _mm_unpacklo_epi64(last, step);           // out(i - 1), out(i + 1)
        const __m128i seconds = _mm_sub_epi16(base, _mm_cmpgt_epi16(lefts, limit));   // out(i + 1), out(i + 3)
        last = _mm_unpackhi_epi64(seconds, seconds);
        const __m128i firsts = _mm_mulhi_epu16(_mm_add_epi16(first, lefts), divide);  // out(i), out(i + 2)

        // Bytes come out as pixels i, i + 2, i + 1, i + 3; the fourth byte
        // stays as it was.
        const __m128i result = _mm_shuffle_epi32(_mm_packus_epi16(firsts, seconds), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(centre + at),
                         _mm_or_si128(result, _mm_and_si128(fourth, own)));
    }
    SoftenTail(below + 4 * i, centre + 4 * i, above + 4 * i, count - i);
}

// Eight pixels a step with 256-bit registers, for processors that have
// them. Each 128-bit half works as SoftenRow does on four pixels, but the
// pairs' carries are composed before the chain: a pair maps the left
// neighbour o to base + (o > limit), and two such maps in a row make one of
// the same form (the second pair sees base or base + 1 from the first):
//   base' = base2 + (base1 > limit2 ? 1 : 0),
//   limit' = limit2 == base1 ? limit1 : never.
// With the four pairs composed in two rounds, each pair's second pixel comes
// from out(i - 1) in one step, and the chain is one compare, one subtract
// and one broadcast per eight pixels.
__attribute__((target("avx2"))) inline __m256i Combine(__m256i base, __m256i limit, __m256i priorBase,
                                                      __m256i priorLimit, __m256i never, __m256i* combinedLimit) {
    *combinedLimit = _mm256_blendv_epi8(never, priorLimit, _mm256_cmpeq_epi16(limit, priorBase));
    return _mm256_sub_epi16(base, _mm256_cmpgt_epi16(priorBase, limit));
}

// Pixels 0 .. 7 from `at`, as 0, 2, 1, 3 | 4, 6, 5, 7.
__attribute__((target("avx2"))) inline __m256i LoadPairs(const uint8_t* at) {
    return _mm256_shuffle_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), _MM_SHUFFLE(3, 1, 2, 0));
}

// Pixels 0 .. count - 1 of a row as SoftenRow does, eight at a time for as
// long as eight are left; returns how many it did.
__attribute__((target("avx2"))) int32_t SoftenRowWide(const uint8_t* below, uint8_t* centre, const uint8_t* above,
                                                      int32_t count) {
    // Byte pairs: below and above of one column; a pixel and its right
    // neighbour, the pixel 12 times. The fourth byte weighs 0 everywhere.
    const __m256i columnWeights = _mm256_set1_epi64x(0x0000010101010101ll);
    const __m256i ownWeights = _mm256_set1_epi64x(0x0000010C010C010Cll);
    const __m256i divide = _mm256_set1_epi64x(0x00000CCD0CCD0CCDll);   // 3277, fourth lane 0
    const __m256i limitBias = _mm256_set1_epi64x(0x7FFF018F018F018Fll);
    // Multipliers hidden from the compiler, so that products by them stay
    // multiplies instead of strings of shifts and adds.
    __m256i twenty = _mm256_set1_epi16(20), fourHundred = _mm256_set1_epi16(400);
    __asm__("" : "+x"(twenty), "+x"(fourHundred));
    const __m256i never = _mm256_set1_epi16(32767);
    const __m256i fourth = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    // out(i - 1) in every quarter.
    __m256i last = _mm256_broadcastq_epi64(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(*reinterpret_cast<const int32_t*>(centre - 4)), _mm_setzero_si128()));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const int at = 4 * i;
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(above) + at + 4096), _MM_HINT_T0);
        // Column sums of the rows below and above, in quarters (pair
        // (i, i + 1), pair (i + 2, i + 3) | pair (i + 4, ...), ...):
        // column sums at i - 1, i, i + 1 and i + 2 from each pair's first.
        const __m256i belowLeft = LoadPairs(below + at - 4), aboveLeft = LoadPairs(above + at - 4);
        const __m256i belowRight = LoadPairs(below + at + 4), aboveRight = LoadPairs(above + at + 4);
        const __m256i columnsM1 = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(belowLeft, aboveLeft), columnWeights);
        const __m256i columns0 = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(belowLeft, aboveLeft), columnWeights);
        const __m256i columns1 = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(belowRight, aboveRight), columnWeights);
        const __m256i columns2 = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(belowRight, aboveRight), columnWeights);
        const __m256i own = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + at));
        const __m256i ownPairs = _mm256_shuffle_epi32(own, _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i rightPairs = LoadPairs(centre + at + 4);
        const __m256i shared = _mm256_add_epi16(columns0, columns1);
        const __m256i first = _mm256_add_epi16(
            _mm256_add_epi16(shared, columnsM1),
            _mm256_maddubs_epi16(_mm256_unpacklo_epi8(ownPairs, rightPairs), ownWeights));
        const __m256i second = _mm256_add_epi16(
            _mm256_add_epi16(shared, columns2),
            _mm256_maddubs_epi16(_mm256_unpackhi_epi8(ownPairs, rightPairs), ownWeights));

        __m256i base = _mm256_mulhi_epu16(_mm256_add_epi16(second, _mm256_mulhi_epu16(first, divide)), divide);
        __m256i limit = _mm256_sub_epi16(_mm256_add_epi16(_mm256_mullo_epi16(base, fourHundred), limitBias),
                                         _mm256_add_epi16(_mm256_mullo_epi16(second, twenty), first));
        // Each pair after the one before it in its half, then the upper
        // half's pairs after the lower half's second.
        __m256i combinedLimit;
        __m256i combined = Combine(base, limit, _mm256_unpacklo_epi64(base, base), _mm256_unpacklo_epi64(limit, limit),
                                   never, &combinedLimit);
        base = _mm256_blend_epi32(base, combined, 0xCC);
        limit = _mm256_blend_epi32(limit, combinedLimit, 0xCC);
        combined = Combine(base, limit, _mm256_permute4x64_epi64(base, 0x55), _mm256_permute4x64_epi64(limit, 0x55),
                           never, &combinedLimit);
        base = _mm256_blend_epi32(base, combined, 0xF0);
        limit = _mm256_blend_epi32(limit, combinedLimit, 0xF0);

        // The chain.
        const __m256i seconds = _mm256_sub_epi16(base, _mm256_cmpgt_epi16(last, limit));   // i + 1, 3, 5, 7
        const __m256i lefts = _mm256_blend_epi32(_mm256_permute4x64_epi64(seconds, _MM_SHUFFLE(2, 1, 0, 3)), last, 0x03);
        last = _mm256_permute4x64_epi64(seconds, 0xFF);
        const __m256i firsts = _mm256_mulhi_epu16(_mm256_add_epi16(first, lefts), divide);   // i, 2, 4, 6

        const __m256i result = _mm256_shuffle_epi32(_mm256_packus_epi16(firsts, seconds), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(centre + at),
                            _mm256_or_si256(result, _mm256_and_si256(fourth, own)));
    }
    return i;
}

bool g_baselineOnly = false;

}  // namespace

void SoftenUseBaselineOnly(bool on) { g_baselineOnly = on; }

FILTER_API void SoftenBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // A selection reaching outside the picture is cut to it, so no read or
    // write leaves the image. The band to soften is the inside of what is
    // left; its outermost rows and columns serve only as neighbours. A
    // selection less than three pixels either way has no inside and opens
    // no window.
    const SelectedArea selection = SelectedStorageArea(image, left, top, right, bottom);
    const SelectedArea band{selection.firstRow + 1, selection.lastRow - 1, selection.firstColumn + 1,
                            selection.lastColumn - 1};
    if (SelectedRows(band) == 0 || SelectedColumns(band) == 0) return;

    g_twelve = _mm_set1_epi16(12);
    g_twenty = _mm_setr_epi16(20, 20, 20, 0, 20, 20, 20, 0);
    g_fourHundred = _mm_set1_epi16(400);
    const bool wide = !g_baselineOnly && HasWideSteps();
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, kSoftenCaption);

    const size_t stride = static_cast<size_t>(image->width) * kBytesPerPixel;
    WalkSelectedRows(image, band, kEveryFourthPercent, window, &record, [&](uint8_t* centre, int32_t count) {
        const int32_t done = wide ? SoftenRowWide(centre - stride, centre, centre + stride, count) : 0;
        SoftenRow(centre - stride + 4 * done, centre + 4 * done, centre + stride + 4 * done, count - done);
    });
    ProgressClose(window, &record);
}
