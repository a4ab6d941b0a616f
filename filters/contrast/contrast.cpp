#include "filters/contrast/contrast.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <emmintrin.h>

#include "frame/row_walk.h"

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

namespace {

// Entry i = i * stretch / 100 + shift * 255 / 100, both divisions truncating
// toward zero, cut to 0..255. Worked in 64 bits so that any stretch or shift
// the store may hand back stays exact; the dialog's range gives the same
// entries as 32-bit arithmetic would.
void BuildContrastTable(uint8_t table[256], int32_t stretch, int32_t shift) {
    const int64_t offset = int64_t{shift} * 255 / 100;
    for (int i = 0; i < 256; ++i) {
        const int64_t value = int64_t{i} * stretch / 100 + offset;
        table[i] = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
    }
}

// The table as SSE2 arithmetic on sixteen bytes at a time, for stretches
// below 256 either way (the dialog's 50 to 200 among them):
// q = v * |stretch| / 100, truncated, is taken as a multiply-high of v * 256
// by a factor near |stretch| * 2^(8 + s) / 100, shifted right by s; then
// offset + q (offset - q for a negative stretch), cut to 0..255 by the
// saturating pack. The factor is rounded up, which stays exact for most
// stretches (v * |stretch| / 100 is never closer than 1/100 below an
// integer); whether it does is checked on all 256 entries, and only a
// vector that gives the whole table is used.
struct StretchVector {
    bool usable = false;
    bool negative = false;
    int shift = 0;
    __m128i factor, offset;
};

inline __m128i StretchHalf(__m128i values256, const StretchVector& v) {
    const __m128i quotient = _mm_srl_epi16(_mm_mulhi_epu16(values256, v.factor), _mm_cvtsi32_si128(v.shift));
    return v.negative ? _mm_sub_epi16(v.offset, quotient) : _mm_add_epi16(v.offset, quotient);
}

inline __m128i StretchBytes(__m128i bytes, const StretchVector& v) {
    const __m128i zero = _mm_setzero_si128();
    // Unpacked above a zero byte, each value arrives as v * 256.
    return _mm_packus_epi16(StretchHalf(_mm_unpacklo_epi8(zero, bytes), v),
                            StretchHalf(_mm_unpackhi_epi8(zero, bytes), v));
}

StretchVector MakeStretchVector(const uint8_t table[256], int32_t stretch, int32_t shift) {
    StretchVector v;
    const int64_t size = stretch < 0 ? -int64_t{stretch} : stretch;
    if (size > 255) return v;
    // The largest s whose rounded-up factor still fits 16 bits.
    int s = 0;
    while (s < 15 && (size << (8 + s + 1)) / 100 + 1 < 65536) ++s;
    const int64_t factor = ((size << (8 + s)) + 99) / 100;
    if (factor > 65535) return v;
    // Past +-1000 the offset decides every entry alone (q is at most 650).
    const int64_t offset = std::clamp<int64_t>(int64_t{shift} * 255 / 100, -1000, 1000);
    v.negative = stretch < 0;
    v.shift = s;
    v.factor = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(factor)));
    v.offset = _mm_set1_epi16(static_cast<int16_t>(offset));
    alignas(16) uint8_t values[256];
    for (int i = 0; i < 256; ++i) values[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 256; i += 16) {
        const __m128i got = StretchBytes(_mm_load_si128(reinterpret_cast<const __m128i*>(values + i)), v);
        _mm_store_si128(reinterpret_cast<__m128i*>(values + i), got);
    }
    v.usable = std::memcmp(values, table, 256) == 0;
    return v;
}

}  // namespace

FILTER_API void ContrastBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t stretch, int32_t shift) {
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, kContrastCaption);

    uint8_t table[256];
    BuildContrastTable(table, stretch, shift);

    const StretchVector vector = MakeStretchVector(table, stretch, shift);
    const __m128i fourthBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));

    const SelectedArea area = SelectedStorageArea(image, left, top, right, bottom);
    WalkSelectedRows(image, area, kEveryThirdPercent, window, &record, [&](uint8_t* pixel, int32_t columns) {
        if (vector.usable) {
            for (; columns >= 4; columns -= 4, pixel += 4 * kBytesPerPixel) {
                __m128i* const at = reinterpret_cast<__m128i*>(pixel);
                const __m128i pixels = _mm_loadu_si128(at);
                _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(pixels, fourthBytes),
                                                  _mm_andnot_si128(fourthBytes, StretchBytes(pixels, vector))));
            }
        }
        // A pixel is read and written as one little-endian word, blue in its
        // low byte: fewer memory operations than byte by byte.
        for (uint8_t* const end = pixel + columns * kBytesPerPixel; pixel != end; pixel += kBytesPerPixel) {
            uint32_t word;
            std::memcpy(&word, pixel, sizeof word);
            word = (word & 0xFF000000u) | uint32_t{table[word >> 16 & 0xFF]} << 16 |
                   uint32_t{table[word >> 8 & 0xFF]} << 8 | table[word & 0xFF];
            std::memcpy(pixel, &word, sizeof word);
        }
    });
    ProgressClose(window, &record);
}
