#include "filters/flip/flip.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>

#include "frame/services.h"

namespace {

// Every move takes a whole pixel, the fourth byte included. The pixels are
// moved through memcpy so that no alignment or aliasing is assumed of the
// host's block; each call compiles to one 32-bit load or store.
inline uint32_t LoadPixel(const uint8_t* at) {
    uint32_t pixel;
    std::memcpy(&pixel, at, sizeof pixel);
    return pixel;
}

inline void StorePixel(uint8_t* at, uint32_t pixel) { std::memcpy(at, &pixel, sizeof pixel); }

// Swaps storage row 0 with row height - 1, row 1 with row height - 2, ...,
// a stack buffer at a time, so the rows move at the speed of memcpy.
void MirrorTopBottom(uint8_t* pixels, size_t stride, int32_t height) {
    uint8_t buffer[4096];
    uint8_t* lower = pixels;
    uint8_t* upper = pixels + static_cast<size_t>(height - 1) * stride;
    for (; lower < upper; lower += stride, upper -= stride) {
        for (size_t done = 0; done < stride; done += sizeof buffer) {
            const size_t bytes = std::min(sizeof buffer, stride - done);
            std::memcpy(buffer, lower + done, bytes);
            std::memcpy(lower + done, upper + done, bytes);
            std::memcpy(upper + done, buffer, bytes);
        }
    }
}

inline __m128i Load4(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline void Store4(uint8_t* at, __m128i pixels) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pixels); }

// Reverses the order of `count` pixels in place: pixel 0 with count - 1,
// 1 with count - 2, ...; an odd middle pixel stays. Four pixels from each
// end at a time while the two groups do not overlap.
void ReversePixels(uint8_t* first, size_t count) {
    if (count < 2) return;
    uint8_t* left = first;
    uint8_t* right = first + (count - 1) * kBytesPerPixel;
    for (; right - left >= 7 * kBytesPerPixel; left += 4 * kBytesPerPixel, right -= 4 * kBytesPerPixel) {
        const __m128i low = Load4(left);
        const __m128i high = Load4(right - 3 * kBytesPerPixel);
        Store4(left, _mm_shuffle_epi32(high, _MM_SHUFFLE(0, 1, 2, 3)));
        Store4(right - 3 * kBytesPerPixel, _mm_shuffle_epi32(low, _MM_SHUFFLE(0, 1, 2, 3)));
    }
    for (; left < right; left += kBytesPerPixel, right -= kBytesPerPixel) {
        const uint32_t pixel = LoadPixel(left);
        StorePixel(left, LoadPixel(right));
        StorePixel(right, pixel);
    }
}

void MirrorLeftRight(uint8_t* pixels, size_t width, int32_t height) {
    for (int32_t row = 0; row < height; ++row) ReversePixels(pixels + row * width * kBytesPerPixel, width);
}

// The turn runs in tiles of kTile x kTile pixels: the tile's pieces of old
// rows and of new rows (2 x 16 KiB) stay in cache while it is turned, so a
// pixel costs no cache line of its own. Inside a tile, blocks of 4 x 4
// pixels are turned in SSE2 registers; the pixels along the edges of the
// picture that fill no whole block are moved one at a time.
enum : int32_t { kTile = 64 };

// A quarter turn from `from` (width x height, the old layout) into `to`
// (height x width). New storage row n, column j comes from the old pixel
// at row j, column width - 1 - n (clockwise) or row height - 1 - j,
// column n (counter-clockwise), so each new row is an old column.
// Offsets are unsigned: a block may pass 2 GiB on the 32-bit target.
struct Turn {
    const uint8_t* from;
    uint8_t* to;
    int32_t width, height;
    bool clockwise;
};

inline size_t OldOffset(const Turn& t, int32_t n, int32_t j) {
    const size_t row = static_cast<size_t>(t.clockwise ? j : t.height - 1 - j);
    const size_t column = static_cast<size_t>(t.clockwise ? t.width - 1 - n : n);
    return (row * static_cast<size_t>(t.width) + column) * kBytesPerPixel;
}

inline uint8_t* NewPixel(const Turn& t, int32_t n, int32_t j) {
    return t.to + (static_cast<size_t>(n) * static_cast<size_t>(t.height) + static_cast<size_t>(j)) * kBytesPerPixel;
}

// New rows n0 .. n1 - 1, columns j0 .. j1 - 1, a pixel at a time.
void TurnPixels(const Turn& t, int32_t n0, int32_t n1, int32_t j0, int32_t j1) {
    for (int32_t n = n0; n < n1; ++n)
        for (int32_t j = j0; j < j1; ++j) StorePixel(NewPixel(t, n, j), LoadPixel(t.from + OldOffset(t, n, j)));
}

// New rows n .. n + 3, columns j .. j + 3: four old rows of four pixels,
// transposed.
inline void TurnBlock(const Turn& t, int32_t n, int32_t j) {
    const size_t oldStride = static_cast<size_t>(t.width) * kBytesPerPixel;
    // The old rows in the order of the new columns, each read from the old
    // column that is lowest in memory.
    const uint8_t* first = t.from + (t.clockwise ? OldOffset(t, n + 3, j) : OldOffset(t, n, j));
    const uint8_t* second = t.clockwise ? first + oldStride : first - oldStride;
    const uint8_t* third = t.clockwise ? second + oldStride : second - oldStride;
    const uint8_t* fourth = t.clockwise ? third + oldStride : third - oldStride;
    const __m128i r0 = Load4(first), r1 = Load4(second), r2 = Load4(third), r3 = Load4(fourth);
    const __m128i a = _mm_unpacklo_epi32(r0, r1), b = _mm_unpacklo_epi32(r2, r3);
    const __m128i c = _mm_unpackhi_epi32(r0, r1), d = _mm_unpackhi_epi32(r2, r3);
    // columnK holds the old column of offset K within the four, down the rows.
    const __m128i column0 = _mm_unpacklo_epi64(a, b), column1 = _mm_unpackhi_epi64(a, b);
    const __m128i column2 = _mm_unpacklo_epi64(c, d), column3 = _mm_unpackhi_epi64(c, d);
    if (t.clockwise) {   // new row n + m is old column offset 3 - m
        Store4(NewPixel(t, n, j), column3);
        Store4(NewPixel(t, n + 1, j), column2);
        Store4(NewPixel(t, n + 2, j), column1);
        Store4(NewPixel(t, n + 3, j), column0);
    } else {             // new row n + m is old column offset m
        Store4(NewPixel(t, n, j), column0);
        Store4(NewPixel(t, n + 1, j), column1);
        Store4(NewPixel(t, n + 2, j), column2);
        Store4(NewPixel(t, n + 3, j), column3);
    }
}

void TurnQuarter(const uint8_t* from, uint8_t* to, int32_t width, int32_t height, bool clockwise) {
    const Turn t{from, to, width, height, clockwise};
    for (int32_t n0 = 0; n0 < width; n0 += kTile) {
        const int32_t n1 = n0 + std::min<int32_t>(kTile, width - n0);
        const int32_t blockRowsEnd = n0 + (n1 - n0) / 4 * 4;
        for (int32_t j0 = 0; j0 < height; j0 += kTile) {
            const int32_t j1 = j0 + std::min<int32_t>(kTile, height - j0);
            const int32_t blockColumnsEnd = j0 + (j1 - j0) / 4 * 4;
            for (int32_t n = n0; n < blockRowsEnd; n += 4) {
                for (int32_t j = j0; j < blockColumnsEnd; j += 4) TurnBlock(t, n, j);
                TurnPixels(t, n, n + 4, blockColumnsEnd, j1);
            }
            TurnPixels(t, blockRowsEnd, n1, j0, j1);
        }
    }
}

}  // namespace

FILTER_API void FlipBitmap(ImageBuffer* image, int32_t topBottom, int32_t leftRight, int32_t degrees) {
    const int32_t width = image->width;
    const int32_t height = image->height;
    // An empty image has nothing to move. A header whose block (52 bytes and
    // width x height x 4) would not fit in 32 bits describes no block that the
    // target can hold, and the size of its copy could not be asked for: it is
    // left alone, mirrorings included, so nothing past a real block is touched.
    if (width <= 0 || height <= 0) return;
    const uint64_t pixelCount = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
    if (pixelCount > (UINT32_MAX - kImageHeaderBytes) / kBytesPerPixel) return;
    const uint32_t blockBytes = kImageHeaderBytes + static_cast<uint32_t>(pixelCount) * kBytesPerPixel;

    // 180 degrees is both mirrorings once more; as the mirrorings commute,
    // it toggles the two flags, and both together reverse the whole pixel
    // run in a single pass.
    bool mirrorRows = topBottom != 0;
    bool mirrorColumns = leftRight != 0;
    if (degrees == 180) mirrorRows = !mirrorRows, mirrorColumns = !mirrorColumns;

    uint8_t* pixels = ImagePixels(image);
    const size_t columns = static_cast<size_t>(width);
    if (mirrorRows && mirrorColumns)
        ReversePixels(pixels, columns * static_cast<size_t>(height));
    else if (mirrorRows)
        MirrorTopBottom(pixels, columns * kBytesPerPixel, height);
    else if (mirrorColumns)
        MirrorLeftRight(pixels, columns, height);

    if (degrees != 90 && degrees != 270) return;
    // A refused block skips the turn silently; the mirrorings stay.
    uint8_t* scratch = static_cast<uint8_t*>(ScratchAlloc(blockBytes));
    if (!scratch) return;
    std::memcpy(scratch, image, blockBytes);
    image->width = height;
    image->height = width;
    TurnQuarter(scratch + kImageHeaderBytes, pixels, width, height, degrees == 90);
    ScratchFree(scratch);
}
