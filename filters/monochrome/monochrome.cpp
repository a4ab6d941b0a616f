#include "filters/monochrome/monochrome.h"

#include <algorithm>
#include <cstdlib>

#include <emmintrin.h>

#include "frame/row_walk.h"
#include "frame/squares.h"

namespace {

// The colours that take part in the tests (flag not 0), split into channels
// once per call so the pixel loops read plain ints.
struct Palette {
    int count = 0;
    int red[8], green[8], blue[8];
    uint32_t words[8];   // as pixel words: blue in the low byte, 0 in the fourth
};

enum class Mode { kGrey, kBox, kDistance };

inline int Grey(int red, int green, int blue) { return (30 * red + 59 * green + 11 * blue) / 100; }

inline void SetGrey(uint8_t* pixel) {
    const uint8_t grey = static_cast<uint8_t>(Grey(pixel[kRed], pixel[kGreen], pixel[kBlue]));
    pixel[kBlue] = grey;
    pixel[kGreen] = grey;
    pixel[kRed] = grey;
}

// Grey of eight pixels (two registers) at once, exact. Per pixel, madd
// gives 11 b + 59 g and 30 r; packed to 16 bits (at most 17850) a second madd
// adds them: 30 r + 59 g + 11 b is at most 25500, and for those values
// (x * 5243) >> 19 is x / 100. The grey in both halves of a pixel's word, the
// fourth byte ORed into the upper one, times 0x0101 below and 1 above gives
// grey, grey, grey and the pixel's own fourth byte.
struct Pair {
    __m128i first, second;
};

inline Pair GreyPair(__m128i first, __m128i second) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_setr_epi16(11, 59, 30, 0, 11, 59, 30, 0);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i firstParts = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(first, zero), weights),
                                               _mm_madd_epi16(_mm_unpackhi_epi8(first, zero), weights));
    const __m128i secondParts = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(second, zero), weights),
                                                _mm_madd_epi16(_mm_unpackhi_epi8(second, zero), weights));
    const __m128i sums = _mm_packs_epi32(_mm_madd_epi16(firstParts, ones), _mm_madd_epi16(secondParts, ones));
    const __m128i grey = _mm_srli_epi16(_mm_mulhi_epu16(sums, _mm_set1_epi16(5243)), 3);
    const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i spread = _mm_set1_epi32(0x00010101);
    return Pair{_mm_mullo_epi16(_mm_or_si128(_mm_unpacklo_epi16(grey, grey), _mm_and_si128(first, fourth)), spread),
                _mm_mullo_epi16(_mm_or_si128(_mm_unpackhi_epi16(grey, grey), _mm_and_si128(second, fourth)), spread)};
}

void GreyRow(uint8_t* pixel, const uint8_t* end) {
    for (; end - pixel >= 8 * kBytesPerPixel; pixel += 8 * kBytesPerPixel) {
        __m128i* at = reinterpret_cast<__m128i*>(pixel);
        const Pair grey = GreyPair(_mm_loadu_si128(at), _mm_loadu_si128(at + 1));
        _mm_storeu_si128(at, grey.first);
        _mm_storeu_si128(at + 1, grey.second);
    }
    for (; pixel != end; pixel += kBytesPerPixel) SetGrey(pixel);
}

// A pixel within `range` of a colour in all three channels keeps its colour.
void BoxRowPlain(uint8_t* pixel, const uint8_t* end, const Palette& palette, int range) {
    for (; pixel != end; pixel += kBytesPerPixel) {
        const int red = pixel[kRed], green = pixel[kGreen], blue = pixel[kBlue];
        bool keep = false;
        for (int k = 0; k < palette.count && !keep; ++k)
            keep = std::abs(palette.red[k] - red) <= range && std::abs(palette.green[k] - green) <= range &&
                   std::abs(palette.blue[k] - blue) <= range;
        if (!keep) SetGrey(pixel);
    }
}

// Per colour, the lowest and highest bytes within `range` of it in each
// channel, 0 and 255 in the fourth byte, which so never fails the test.
struct Boxes {
    __m128i low[8], high[8];
};

Boxes MakeBoxes(const Palette& palette, int range) {
    Boxes boxes;
    for (int k = 0; k < palette.count; ++k) {
        uint32_t low = 0, high = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const int channel = static_cast<int>(palette.words[k] >> shift & 0xFF);
            low |= static_cast<uint32_t>(std::max(channel - range, 0)) << shift;
            high |= static_cast<uint32_t>(std::min(channel + range, 255)) << shift;
        }
        boxes.low[k] = _mm_set1_epi32(static_cast<int>(low));
        boxes.high[k] = _mm_set1_epi32(static_cast<int>(high));
    }
    return boxes;
}

// The box test for four pixels: per colour, a byte above its box's top or
// below its bottom leaves a non-zero saturated difference, so a pixel's word
// is 0 exactly where it lies in the box in every channel. All ones in the
// lanes of pixels within some colour's box. The count of colours is a
// constant of each row function, so the sweep unrolls.
template <int kColours>
inline __m128i InBox(__m128i pixels, const Boxes& boxes) {
    const __m128i zero = _mm_setzero_si128();
    __m128i inBox = zero;
    for (int k = 0; k < kColours; ++k) {
        const __m128i outside = _mm_or_si128(_mm_subs_epu8(pixels, boxes.high[k]), _mm_subs_epu8(boxes.low[k], pixels));
        inBox = _mm_or_si128(inBox, _mm_cmpeq_epi32(outside, zero));
    }
    return inBox;
}

inline __m128i Select(__m128i mask, __m128i chosen, __m128i other) {
    return _mm_or_si128(_mm_and_si128(mask, chosen), _mm_andnot_si128(mask, other));
}

// The same eight pixels at a time; the last few take the plain test.
template <int kColours>
void BoxRow(uint8_t* pixel, const uint8_t* end, const Palette& palette, const Boxes& boxes, int range) {
    for (; end - pixel >= 8 * kBytesPerPixel; pixel += 8 * kBytesPerPixel) {
        __m128i* at = reinterpret_cast<__m128i*>(pixel);
        const __m128i first = _mm_loadu_si128(at), second = _mm_loadu_si128(at + 1);
        const Pair grey = GreyPair(first, second);
        _mm_storeu_si128(at, Select(InBox<kColours>(first, boxes), first, grey.first));
        _mm_storeu_si128(at + 1, Select(InBox<kColours>(second, boxes), second, grey.second));
    }
    BoxRowPlain(pixel, end, palette, range);
}

// A pixel at squared distance m from its nearest colour, with S the square
// of the range, keeps the share (S - m) / S of its colour and takes m / S of
// its grey; m = 0 keeps it whole, m >= S makes it grey. S is never 0 where
// it divides (0 < m < S).
void DistanceRowPlain(uint8_t* pixel, const uint8_t* end, const Palette& palette, const int32_t* squares,
                      int32_t rangeSquare) {
    for (; pixel != end; pixel += kBytesPerPixel) {
        const int red = pixel[kRed], green = pixel[kGreen], blue = pixel[kBlue];
        int32_t nearest = squares[255];
        for (int k = 0; k < palette.count && nearest != 0; ++k) {
            const int32_t d = squares[std::abs(palette.blue[k] - blue)] + squares[std::abs(palette.green[k] - green)] +
                              squares[std::abs(palette.red[k] - red)];
            nearest = std::min(nearest, d);
        }
        if (nearest == 0) continue;
        const int grey = Grey(red, green, blue);
        if (rangeSquare <= nearest) {
            pixel[kBlue] = pixel[kGreen] = pixel[kRed] = static_cast<uint8_t>(grey);
            continue;
        }
        const int32_t own = rangeSquare - nearest;
        const int32_t greyShare = (nearest * grey) / rangeSquare;
        pixel[kBlue] = static_cast<uint8_t>((own * blue) / rangeSquare + greyShare);
        pixel[kGreen] = static_cast<uint8_t>((own * green) / rangeSquare + greyShare);
        pixel[kRed] = static_cast<uint8_t>((own * red) / rangeSquare + greyShare);
    }
}

// Four pixels blended by their squared distances m (0 < m < S in the lanes
// that are used), in single precision. Every product (at most 65024 * 255 <
// 2^24) is exact, and so is the conversion of S; a quotient below 256 that is
// not whole lies at least 1 / S >= 1 / 65025 from the whole numbers, more
// than the float division's error (under any rounding mode at most one unit
// in the last place, 2^-16 below 256), so truncating it gives the integer
// division's result.
inline __m128i BlendWords(__m128i pixels, __m128i greyWords, __m128i nearest, __m128i rangeSquare) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128 divisor = _mm_cvtepi32_ps(rangeSquare);
    const __m128 own = _mm_cvtepi32_ps(_mm_sub_epi32(rangeSquare, nearest));
    const auto share = [&](__m128 weight, __m128i value) {
        return _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(weight, _mm_cvtepi32_ps(value)), divisor));
    };
    const __m128i greyShare = share(_mm_cvtepi32_ps(nearest), _mm_and_si128(greyWords, byte));
    const __m128i blue = _mm_add_epi32(share(own, _mm_and_si128(pixels, byte)), greyShare);
    const __m128i green = _mm_add_epi32(share(own, _mm_and_si128(_mm_srli_epi32(pixels, 8), byte)), greyShare);
    const __m128i red = _mm_add_epi32(share(own, _mm_and_si128(_mm_srli_epi32(pixels, 16), byte)), greyShare);
    const __m128i fourth = _mm_and_si128(pixels, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    return _mm_or_si128(_mm_or_si128(blue, _mm_slli_epi32(green, 8)), _mm_or_si128(_mm_slli_epi32(red, 16), fourth));
}

// The constants of the distance test for four pixels.
struct DistanceTest {
    int count;
    __m128i colours[8];   // pixel words, 0 in the fourth byte
    __m128i limit;        // S in every lane
};

// Four pixels, of which some lie in a colour's box, and their grey words:
// the nearest squared distance m of each pixel (at most 3 * 65025, so
// signed compares hold) sorts them into kept (m = 0), grey (m >= S) and
// blended. Starting m at 65025 as the plain loop does changes no outcome:
// any m at or above it is at or above S too.
inline __m128i DistanceWords(__m128i pixels, __m128i greyWords, const DistanceTest& test) {
    const __m128i colour = _mm_and_si128(pixels, _mm_set1_epi32(0x00FFFFFF));
    __m128i nearest = SquaredDistances(colour, test.colours[0]);
    for (int k = 1; k < test.count; ++k) {
        const __m128i d = SquaredDistances(colour, test.colours[k]);
        const __m128i closer = _mm_cmplt_epi32(d, nearest);
        nearest = Select(closer, d, nearest);
    }
    const __m128i keep = _mm_cmpeq_epi32(nearest, _mm_setzero_si128());
    const __m128i blend = _mm_andnot_si128(keep, _mm_cmplt_epi32(nearest, test.limit));
    const __m128i result = Select(keep, pixels, greyWords);
    if (_mm_movemask_epi8(blend) == 0) return result;
    return Select(blend, BlendWords(pixels, greyWords, nearest, test.limit), result);
}

// Eight pixels at a time. A pixel with m < S differs from its nearest colour
// by less than range in every channel (each square is at most m), so four
// pixels none of which lies within range of any colour in all three channels
// (the box test, as in BoxRow) turn grey whole. The last few take the plain
// test.
template <int kColours>
void DistanceRow(uint8_t* pixel, const uint8_t* end, const Palette& palette, const Boxes& boxes,
                 const int32_t* squares, int32_t rangeSquare) {
    DistanceTest test;
    test.count = palette.count;
    test.limit = _mm_set1_epi32(rangeSquare);
    for (int k = 0; k < palette.count; ++k) test.colours[k] = _mm_set1_epi32(static_cast<int>(palette.words[k]));
    for (; end - pixel >= 8 * kBytesPerPixel; pixel += 8 * kBytesPerPixel) {
        __m128i* at = reinterpret_cast<__m128i*>(pixel);
        const __m128i first = _mm_loadu_si128(at), second = _mm_loadu_si128(at + 1);
        Pair result = GreyPair(first, second);
        const int firstInBox = _mm_movemask_epi8(InBox<kColours>(first, boxes));
        const int secondInBox = _mm_movemask_epi8(InBox<kColours>(second, boxes));
        if (firstInBox != 0) result.first = DistanceWords(first, result.first, test);
        if (secondInBox != 0) result.second = DistanceWords(second, result.second, test);
        _mm_storeu_si128(at, result.first);
        _mm_storeu_si128(at + 1, result.second);
    }
    DistanceRowPlain(pixel, end, palette, squares, rangeSquare);
}

// The row functions for 1 to 8 colours.
template <int... kCounts>
struct RowTables {
    static constexpr decltype(&BoxRow<1>) box[] = {BoxRow<kCounts>...};
    static constexpr decltype(&DistanceRow<1>) distance[] = {DistanceRow<kCounts>...};
};
using Rows = RowTables<1, 2, 3, 4, 5, 6, 7, 8>;

}  // namespace

FILTER_API void MonochromeBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 const uint32_t* colorTable, const int32_t* enable, int32_t range, int32_t ramp) {
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, kMonochromeCaption);
    if (!window) ReportProgressFailure("MONOCHRM", "MonochromeBitmap", 407);

    // Only a flag of exactly 1 switches preserving on; then every colour
    // whose flag is not 0 takes part.
    bool preserving = false;
    Palette palette;
    for (int k = 0; k < 8; ++k) {
        if (enable[k] == 1) preserving = true;
        if (enable[k] == 0) continue;
        palette.red[palette.count] = static_cast<int>(colorTable[k] & 0xFF);
        palette.green[palette.count] = static_cast<int>((colorTable[k] >> 8) & 0xFF);
        palette.blue[palette.count] = static_cast<int>((colorTable[k] >> 16) & 0xFF);
        palette.words[palette.count] = static_cast<uint32_t>(palette.blue[palette.count] |
                                                             palette.green[palette.count] << 8 |
                                                             palette.red[palette.count] << 16);
        ++palette.count;
    }
    Mode mode = Mode::kGrey;
    if (preserving && ramp == 0) mode = Mode::kBox;
    if (preserving && ramp == 1) mode = Mode::kDistance;

    // A stored range may lie outside the scroll bar's 0 to 255; held to it,
    // its square stays inside the table.
    range = std::clamp(range, kMonochromeLeastRange, kMonochromeMostRange);
    const int32_t* squares = SquaresTable();
    const int32_t rangeSquare = squares[range];
    const Boxes boxes = MakeBoxes(palette, range);

    // Preserving means some flag was 1, so at least one colour takes part.
    const SelectedArea area = SelectedStorageArea(image, left, top, right, bottom);
    WalkSelectedRows(image, area, kEveryThirdPercent, window, &record, [&](uint8_t* pixel, int32_t columns) {
        const uint8_t* end = pixel + static_cast<size_t>(columns) * kBytesPerPixel;
        switch (mode) {
            case Mode::kGrey: GreyRow(pixel, end); break;
            case Mode::kBox: Rows::box[palette.count - 1](pixel, end, palette, boxes, range); break;
            case Mode::kDistance:
                Rows::distance[palette.count - 1](pixel, end, palette, boxes, squares, rangeSquare);
                break;
        }
    });
    ProgressClose(window, &record);
}
