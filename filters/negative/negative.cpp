#include "filters/negative/negative.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <emmintrin.h>

#include "frame/row_walk.h"
#include "frame/squares.h"

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

namespace {

enum : int { kColourCount = 8 };

// A switched-on colour, in the pixel's channels.
struct TargetColour {
    int32_t blue, green, red;
};

// The per-call constants of the colour test. The threshold T is distance *
// 255 / 100: a colour is near a pixel when no channel differs by more than T
// and the squared distance, the sum of the three channels' squared
// differences, is below T * T.
struct ColourTest {
    TargetColour colours[kColourCount];
    int count;             // switched-on colours, in table order
    int32_t threshold;     // T; below 0 when only exact matches count
    int32_t nearLimit;     // T * T: a colour is near when its squared distance is strictly below it
    int32_t rampDivisor;   // the ramp's divisor: T * T, or 1 for T below 2
    bool ramp;
    const int32_t* squares;
    // For the SSE2 screen: each colour as a pixel word, 0 in the fourth
    // byte, and the per-channel limit a pixel must meet for any change.
    uint32_t words[kColourCount];
    // Per channel (blue, green, red) and byte, bit k when colour k's channel
    // is within max(T, 0) of the byte.
    uint8_t within[3][256];
    // The first screen, in SSE2: per channel, the ranges of bytes within
    // max(T, 0) of some colour's value in that channel, one range per
    // distinct value (ranges past a channel's own count repeat its first).
    // Range j of all three channels as one pixel word of lowest and one of
    // highest bytes, 0 and 255 in the fourth byte, which so always passes.
    int ranges;
    __m128i rangeLow[kColourCount], rangeHigh[kColourCount];
};

// Blue, green and red flipped in one word; the fourth byte keeps its value.
constexpr uint32_t kColourBits = 0x00FFFFFFu;

void InvertRun(uint8_t* pixel, int32_t count) {
    for (int32_t x = 0; x < count; ++x, pixel += kBytesPerPixel) {
        uint32_t word;
        std::memcpy(&word, pixel, sizeof word);
        word ^= kColourBits;
        std::memcpy(pixel, &word, sizeof word);
    }
}

// Moves one channel from its negative (distance 0) towards its own value (as
// the squared distance approaches T * T). Signed 32-bit: the product is at
// most 25500 * 65024, below 2^31.
inline uint8_t RampChannel(int32_t c, int32_t squaredDistance, int32_t divisor) {
    const int32_t n = 255 - c;
    return static_cast<uint8_t>((n * 100 + ((c * 100 - n * 100) * squaredDistance) / divisor) / 100);
}

inline int32_t Difference(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

void ColourRunPlain(uint8_t* pixel, int32_t count, const ColourTest& test) {
    const int32_t* squares = test.squares;
    for (int32_t x = 0; x < count; ++x, pixel += kBytesPerPixel) {
        const int32_t b = pixel[kBlue], g = pixel[kGreen], r = pixel[kRed];
        bool exact = false;
        int32_t nearest = test.nearLimit;   // stays there while no colour is near
        for (int k = 0; k < test.count; ++k) {
            const TargetColour& colour = test.colours[k];
            const int32_t dr = Difference(colour.red, r);
            const int32_t dg = Difference(colour.green, g);
            const int32_t db = Difference(colour.blue, b);
            if ((dr | dg | db) == 0) {
                exact = true;
                break;
            }
            // The cheap per-channel test rejects most far colours before any
            // square is looked up; with T < 0 nothing passes it.
            if (dr > test.threshold || dg > test.threshold || db > test.threshold) continue;
            const int32_t squaredDistance = squares[db] + squares[dg] + squares[dr];
            if (squaredDistance < nearest) nearest = squaredDistance;
        }
        if (exact || (nearest < test.nearLimit && !test.ramp)) {
            pixel[kBlue] = static_cast<uint8_t>(255 - b);
            pixel[kGreen] = static_cast<uint8_t>(255 - g);
            pixel[kRed] = static_cast<uint8_t>(255 - r);
        } else if (nearest < test.nearLimit) {
            pixel[kBlue] = RampChannel(b, nearest, test.rampDivisor);
            pixel[kGreen] = RampChannel(g, nearest, test.rampDivisor);
            pixel[kRed] = RampChannel(r, nearest, test.rampDivisor);
        }
    }
}

// The ramp of four pixels at squared distances D (0 < D < the ramp's divisor
// in the lanes that are used; 0 in the others). Per channel c, with its
// negative n = 255 - c and a = c * 100 - n * 100: a * D (at most 25500 *
// 65024 in size) and the divisor are exact in double precision, and a
// quotient that is not whole lies at least 1 / divisor >= 1 / 65025 from the
// whole numbers, far more than the
// division's error (below 2^-37 for quotients under 25500, under any rounding
// mode), so truncating it gives the integer division's result. n * 100 plus
// that quotient lies in 0 to 25500 (the quotient is smaller in size than a),
// where (x * 5243) >> 19 is x / 100.
inline __m128i RampWords(__m128i pixels, __m128i distances, __m128d divisor) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128d distanceLow = _mm_cvtepi32_pd(distances);
    const __m128d distanceHigh = _mm_cvtepi32_pd(_mm_shuffle_epi32(distances, _MM_SHUFFLE(1, 0, 3, 2)));
    __m128i result = _mm_and_si128(pixels, _mm_set1_epi32(static_cast<int>(~kColourBits)));
    for (int shift = 0; shift < 24; shift += 8) {
        const __m128i c = _mm_and_si128(_mm_srli_epi32(pixels, shift), byte);
        const __m128i hundredC = _mm_madd_epi16(c, _mm_set1_epi32(100));   // c * 100 in each 32-bit lane
        const __m128i hundredN = _mm_sub_epi32(_mm_set1_epi32(25500), hundredC);
        const __m128i a = _mm_sub_epi32(hundredC, hundredN);
        const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(a), distanceLow), divisor));
        const __m128i high = _mm_cvttpd_epi32(_mm_div_pd(
            _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2))), distanceHigh), divisor));
        const __m128i x = _mm_add_epi32(hundredN, _mm_unpacklo_epi64(low, high));
        const __m128i channel = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi32(5243)), 3);
        result = _mm_or_si128(result, _mm_slli_epi32(channel, shift));
    }
    return result;
}

// The first screen for four pixels, in SSE2: all ones in the lanes of
// pixels whose every byte lies within max(T, 0) of some colour's value in
// its own channel (not necessarily the same colour for each channel). No
// other pixel can change (see ColourQuad).
template <int kRanges>
inline __m128i Reached(__m128i pixels, const ColourTest& test) {
    // Per range, a byte inside it leaves 0 of both saturated differences;
    // the smallest over the ranges is 0 where the byte is inside any.
    __m128i outside = _mm_set1_epi8(-1);
    for (int j = 0; j < kRanges; ++j)
        outside = _mm_min_epu8(outside, _mm_or_si128(_mm_subs_epu8(pixels, test.rangeHigh[j]),
                                                     _mm_subs_epu8(test.rangeLow[j], pixels)));
    return _mm_cmpeq_epi32(outside, _mm_setzero_si128());
}

// Four pixels. A pixel can change only when, for some colour, every channel
// differs by at most max(T, 0): a channel further off has a square above
// T * T, and an exact match differs by 0. Per channel, a table gives the
// colours whose channel is within max(T, 0) of the byte; their AND is the
// set of colours a pixel passes. Groups where no pixel passes any colour
// stay as they are. For the others the nearest squared distance decides as
// in the plain test, taken over the colours that some pixel of the group
// passed: any other colour has a channel beyond T, so it is farther than
// T * T and would not change a decision. A nearest distance of 0 (an exact
// match) or, without the ramp, one below T * T inverts; with the ramp, the
// pixels at a distance between them take RampWords at that distance. Always
// inlined: on dark pictures nearly every group comes here, and a call per
// group costs about a fifth of the time.
[[gnu::always_inline]] inline void ColourQuad(uint8_t* pixel, const ColourTest& test, const __m128i* colours) {
    const auto& within = test.within;
    unsigned passed = 0;
    for (int i = 0; i < 4 * kBytesPerPixel; i += kBytesPerPixel)
        passed |= within[0][pixel[i + kBlue]] & within[1][pixel[i + kGreen]] & within[2][pixel[i + kRed]];
    if (passed == 0) return;

    const __m128i colourBits = _mm_set1_epi32(static_cast<int>(kColourBits));
    const __m128i zero = _mm_setzero_si128();
    __m128i* const at = reinterpret_cast<__m128i*>(pixel);
    const __m128i original = _mm_loadu_si128(at);
    const __m128i pixels = _mm_and_si128(original, colourBits);
    __m128i nearest = _mm_set1_epi32(INT32_MAX);
    for (unsigned left = passed; left != 0; left &= left - 1) {
        const int k = std::countr_zero(left);
        const __m128i squares = SquaredDistances(pixels, colours[k]);
        const __m128i closer = _mm_cmplt_epi32(squares, nearest);
        nearest = _mm_or_si128(_mm_and_si128(closer, squares), _mm_andnot_si128(closer, nearest));
    }
    const __m128i exact = _mm_cmpeq_epi32(nearest, zero);
    const __m128i near = _mm_cmplt_epi32(nearest, _mm_set1_epi32(test.nearLimit));
    const __m128i invert = test.ramp ? exact : _mm_or_si128(exact, near);
    __m128i result = _mm_xor_si128(original, _mm_and_si128(invert, colourBits));
    if (test.ramp) {
        const __m128i ramped = _mm_andnot_si128(exact, near);
        if (_mm_movemask_epi8(ramped) != 0) {
            const __m128i ramp = RampWords(original, _mm_and_si128(ramped, nearest), _mm_set1_pd(test.rampDivisor));
            result = _mm_or_si128(_mm_and_si128(ramped, ramp), _mm_andnot_si128(ramped, result));
        }
    }
    _mm_storeu_si128(at, result);
}

// Eight pixels screened at a time, the groups of four that follow the
// screen in ColourQuad; the last pixels of the run take the plain test. The
// count of ranges is a constant of each run function, so the screen unrolls.
template <int kRanges>
void ColourRun(uint8_t* pixel, int32_t count, const ColourTest& test) {
    __m128i colours[kColourCount];
    for (int k = 0; k < test.count; ++k) colours[k] = _mm_set1_epi32(static_cast<int>(test.words[k]));
    int32_t x = 0;
    for (; x + 8 <= count; x += 8, pixel += 8 * kBytesPerPixel) {
        const __m128i* const at = reinterpret_cast<const __m128i*>(pixel);
        const __m128i reached = _mm_or_si128(Reached<kRanges>(_mm_loadu_si128(at), test), Reached<kRanges>(_mm_loadu_si128(at + 1), test));
        if (_mm_movemask_epi8(reached) == 0) continue;
        ColourQuad(pixel, test, colours);
        ColourQuad(pixel + 4 * kBytesPerPixel, test, colours);
    }
    if (x + 4 <= count) {
        ColourQuad(pixel, test, colours);
        x += 4;
        pixel += 4 * kBytesPerPixel;
    }
    ColourRunPlain(pixel, count - x, test);
}

// The run functions for 1 to 8 ranges.
template <int... kCounts>
struct RunTable {
    static constexpr decltype(&ColourRun<1>) runs[] = {ColourRun<kCounts>...};
};
using ColourRuns = RunTable<1, 2, 3, 4, 5, 6, 7, 8>;

ColourTest MakeColourTest(int32_t colors, const uint32_t* colorTable, int32_t ramp, int32_t distance) {
    ColourTest test{};
    test.squares = SquaresTable();
    // A stored distance above 100 would make T pass 255, the last square in
    // the table: it counts as 100. Any negative distance gives a negative T,
    // whose only effect is that nothing but exact matches is inverted, so its
    // size is not formed (distance * 255 could overflow).
    if (distance < 0) {
        test.threshold = -1;
    } else {
        test.threshold = std::min(distance, kNegativeMostDistance) * 255 / 100;
    }
    test.nearLimit = test.threshold > 0 ? test.squares[test.threshold] : 0;
    test.rampDivisor = test.squares[test.threshold > 1 ? test.threshold : 1];
    test.ramp = ramp != 0;
    for (int k = 0; k < kColourCount; ++k) {
        if ((colors & (1 << k)) == 0) continue;
        const uint32_t colour = colorTable[k];   // 0x00BBGGRR; the top byte is ignored
        test.words[test.count] = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
        test.colours[test.count++] = TargetColour{static_cast<int32_t>((colour >> 16) & 0xFF),
                                                  static_cast<int32_t>((colour >> 8) & 0xFF),
                                                  static_cast<int32_t>(colour & 0xFF)};
    }
    const int32_t limit = std::max<int32_t>(test.threshold, 0);
    for (int channel = 0; channel < 3; ++channel)
        for (int32_t v = 0; v < 256; ++v) {
            uint8_t bits = 0;
            for (int k = 0; k < test.count; ++k) {
                const int32_t c = static_cast<int32_t>(test.words[k] >> (8 * channel) & 0xFF);
                if (Difference(c, v) <= limit) bits = static_cast<uint8_t>(bits | 1 << k);
            }
            test.within[channel][v] = bits;
        }
    // The distinct values of each channel among the colours, and their ranges.
    int values[3][kColourCount];
    int distinct[3] = {0, 0, 0};
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < test.count; ++k) {
            const int c = static_cast<int>(test.words[k] >> (8 * channel) & 0xFF);
            if (std::find(values[channel], values[channel] + distinct[channel], c) == values[channel] + distinct[channel])
                values[channel][distinct[channel]++] = c;
        }
    test.ranges = std::max({distinct[0], distinct[1], distinct[2]});
    for (int j = 0; j < test.ranges; ++j) {
        uint32_t low = 0, high = ~kColourBits;
        for (int channel = 0; channel < 3; ++channel) {
            const int c = values[channel][j < distinct[channel] ? j : 0];
            low |= static_cast<uint32_t>(std::max(c - limit, 0)) << (8 * channel);
            high |= static_cast<uint32_t>(std::min(c + limit, 255)) << (8 * channel);
        }
        test.rangeLow[j] = _mm_set1_epi32(static_cast<int>(low));
        test.rangeHigh[j] = _mm_set1_epi32(static_cast<int>(high));
    }
    return test;
}

}  // namespace

FILTER_API void NegativeBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t colors, const uint32_t* colorTable, int32_t ramp, int32_t distance) {
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, kNegativeCaption);

    const bool invertAll = colors == 0;
    const ColourTest test = invertAll ? ColourTest{} : MakeColourTest(colors, colorTable, ramp, distance);
    // A mask with none of bits 0 to 7 switches nothing on: rows are walked
    // for the progress window, but no pixel changes.
    const bool touchPixels = invertAll || test.count > 0;

    const SelectedArea area = SelectedStorageArea(image, left, top, right, bottom);
    WalkSelectedRows(image, area, kEveryThirdPercent, window, &record, [&](uint8_t* pixel, int32_t columns) {
        if (invertAll)
            InvertRun(pixel, columns);
        else if (touchPixels)
            ColourRuns::runs[test.ranges - 1](pixel, columns, test);
    });
    ProgressClose(window, &record);
}
