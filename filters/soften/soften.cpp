#include "filters/soften/soften.h"

#include <algorithm>

#include <emmintrin.h>

#include "frame/services.h"

namespace {

// A row is softened a run of pixels at a time: first, four pixels at a time
// in SSE2, everything of each pixel's sum that does not depend on its left
// neighbour (the row below, already softened, the row above, the pixel
// itself and its right neighbour, not yet softened); then, from left to
// right, the left neighbour, which is the pixel just written, and the
// division. Sums are at most 20 * 255 and fit 16 bits.
constexpr int32_t kRun = 512;

inline __m128i Widen(const uint8_t* at) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), _mm_setzero_si128());
}

// Two pixels' partial sums, four channels each, from the pixel at `centre`.
inline __m128i PartialSums(const uint8_t* below, const uint8_t* centre, const uint8_t* above) {
    const __m128i rows = _mm_add_epi16(
        _mm_add_epi16(_mm_add_epi16(Widen(below - 4), Widen(below)), _mm_add_epi16(Widen(below + 4), Widen(above - 4))),
        _mm_add_epi16(Widen(above), Widen(above + 4)));
    return _mm_add_epi16(rows, _mm_add_epi16(_mm_mullo_epi16(Widen(centre), _mm_set1_epi16(12)), Widen(centre + 4)));
}

// Pixels first .. first + count - 1 of a row; the pixel before `first` is
// the left neighbour, already final.
void SoftenRun(const uint8_t* below, uint8_t* centre, const uint8_t* above, int32_t count) {
    alignas(16) uint16_t sums[kRun * 4];
    int32_t i = 0;
    // Four pixels at a time, the column sums of the rows below and above
    // are formed once per pixel and shared by the three pixels that use them.
    if (count >= 4) {
        __m128i before = _mm_add_epi16(Widen(below - 4), Widen(above - 4));   // columns -1 and 0
        for (; i + 4 <= count; i += 4) {
            const int at = 4 * i;
            const __m128i middle = _mm_add_epi16(Widen(below + at + 4), Widen(above + at + 4));    // i + 1, i + 2
            const __m128i after = _mm_add_epi16(Widen(below + at + 12), Widen(above + at + 12));   // i + 3, i + 4
            const __m128i first = _mm_castpd_si128(
                _mm_shuffle_pd(_mm_castsi128_pd(before), _mm_castsi128_pd(middle), 1));            // i, i + 1
            const __m128i second = _mm_castpd_si128(
                _mm_shuffle_pd(_mm_castsi128_pd(middle), _mm_castsi128_pd(after), 1));             // i + 2, i + 3
            const __m128i zero = _mm_setzero_si128();
            const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + at));
            const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + at + 4));
            const __m128i twelve = _mm_set1_epi16(12);
            const __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(own, zero), twelve),
                                              _mm_unpacklo_epi8(right, zero));
            const __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(own, zero), twelve),
                                               _mm_unpackhi_epi8(right, zero));
            _mm_store_si128(reinterpret_cast<__m128i*>(sums + at),
                            _mm_add_epi16(_mm_add_epi16(before, first), _mm_add_epi16(middle, low)));
            _mm_store_si128(reinterpret_cast<__m128i*>(sums + at + 8),
                            _mm_add_epi16(_mm_add_epi16(middle, second), _mm_add_epi16(after, high)));
            before = after;
        }
    }
    for (; i + 2 <= count; i += 2)
        _mm_store_si128(reinterpret_cast<__m128i*>(sums + 4 * i),
                        PartialSums(below + 4 * i, centre + 4 * i, above + 4 * i));
    for (; i < count; ++i)
        for (int channel = 0; channel < 3; ++channel) {
            const int at = 4 * i + channel;
            sums[at] = static_cast<uint16_t>(below[at - 4] + below[at] + below[at + 4] + 12 * centre[at] +
                                             centre[at + 4] + above[at - 4] + above[at] + above[at + 4]);
        }
    // The left neighbour's chain: three channels side by side. For sums up
    // to 5100, (x * 3277) >> 16 is x / 20, one short multiply on the chain.
    uint32_t blue = centre[kBlue - 4], green = centre[kGreen - 4], red = centre[kRed - 4];
    for (i = 0; i < count; ++i) {
        blue = ((sums[4 * i + kBlue] + blue) * 3277) >> 16;
        green = ((sums[4 * i + kGreen] + green) * 3277) >> 16;
        red = ((sums[4 * i + kRed] + red) * 3277) >> 16;
        centre[4 * i + kBlue] = static_cast<uint8_t>(blue);
        centre[4 * i + kGreen] = static_cast<uint8_t>(green);
        centre[4 * i + kRed] = static_cast<uint8_t>(red);
    }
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

    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, "Soften");

    const int32_t firstRow = height - bottom;   // storage rows of the band
    const int32_t lastRow = height - top - 2;
    const size_t stride = static_cast<size_t>(width) * kBytesPerPixel;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        const int percent = static_cast<int>((int64_t{100} * (row + 1)) / height);
        if (percent % 4 == 0) ProgressStep(window, &record, percent);

        uint8_t* centre = ImagePixel(image, left + 1, row);
        for (int32_t x = left + 1; x < right; x += kRun, centre += kRun * kBytesPerPixel)
            SoftenRun(centre - stride, centre, centre + stride, std::min<int32_t>(kRun, right - x));
    }
    ProgressClose(window, &record);
}
