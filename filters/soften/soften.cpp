#include "filters/soften/soften.h"

#include <algorithm>

#include <emmintrin.h>

#include "frame/services.h"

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

}  // namespace

FILTER_API void SoftenBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t width = image->width;
    const int32_t height = image->height;
    if (width <= 0 || height <= 0) return;

    // A selection reaching outside the picture is cut to it, so no read or
    // write leaves the image.
    left = std::max<int32_t>(left, 0);
    top = std::max<int32_t>(top, 0);
    right = std::min<int32_t>(right, width - 1);
    bottom = std::min<int32_t>(bottom, height - 1);
    if (static_cast<int64_t>(right) - left < 2 || static_cast<int64_t>(bottom) - top < 2) return;

    g_twelve = _mm_set1_epi16(12);
    g_twenty = _mm_setr_epi16(20, 20, 20, 0, 20, 20, 20, 0);
    g_fourHundred = _mm_set1_epi16(400);
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, "Soften");

    const int32_t firstRow = height - bottom;   // storage rows of the band
    const int32_t lastRow = height - top - 2;
    const size_t stride = static_cast<size_t>(width) * kBytesPerPixel;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        const int percent = static_cast<int>((int64_t{100} * (row + 1)) / height);
        if (percent % 4 == 0) ProgressStep(window, &record, percent);

        uint8_t* centre = ImagePixel(image, left + 1, row);
        SoftenRow(centre - stride, centre, centre + stride, right - left - 1);
    }
    ProgressClose(window, &record);
}
