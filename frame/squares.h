// The process-wide table of squares 0 * 0 to 255 * 255, which the colour
// distance tests read instead of multiplying per pixel, and the same sums
// for four pixels at a time in SSE2.
#pragma once

#include <cstdint>

#include <emmintrin.h>

// Entry i holds i * i, for i from 0 to 255. Filled before the first use.
const int32_t* SquaresTable();

// Four pixels' squared distances to one colour, in 32-bit lanes, the same
// sums as from the table: each channel's difference times itself, blue,
// green and red added. The fourth bytes must be 0 on both sides.
inline __m128i SquaredDistances(__m128i pixels, __m128i colour) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i difference = _mm_or_si128(_mm_subs_epu8(pixels, colour), _mm_subs_epu8(colour, pixels));
    const __m128i low = _mm_unpacklo_epi8(difference, zero), high = _mm_unpackhi_epi8(difference, zero);
    const __m128 lowPairs = _mm_castsi128_ps(_mm_madd_epi16(low, low));
    const __m128 highPairs = _mm_castsi128_ps(_mm_madd_epi16(high, high));
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(lowPairs, highPairs, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(lowPairs, highPairs, _MM_SHUFFLE(3, 1, 3, 1))));
}
