#include "filters/flip/flip.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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

// Reverses the order of `count` pixels in place: pixel 0 with count - 1,
// 1 with count - 2, ...; an odd middle pixel stays.
void ReversePixels(uint8_t* first, size_t count) {
    if (count < 2) return;
    uint8_t* left = first;
    uint8_t* right = first + (count - 1) * kBytesPerPixel;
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
// rows and of new rows (2 x 16 KiB) stay in cache while its columns are
// walked, so a pixel costs no cache line of its own. The tiles go down a band
// of kTile new rows at a time; each new row is then written front to back.
enum : int32_t { kTile = 64 };

// A quarter turn from `from` (width x height, the old layout) into `to`
// (height x width). New storage row n, column j comes from the old pixel
// at row j, column width - 1 - n (clockwise) or row height - 1 - j,
// column n (counter-clockwise), so each new row is an old column.
// Offsets are unsigned: a block may pass 2 GiB on the 32-bit target, and the
// counter-clockwise walk steps backwards by wrapping, always within the block.
void TurnQuarter(const uint8_t* from, uint8_t* to, int32_t width, int32_t height, bool clockwise) {
    const size_t oldStride = static_cast<size_t>(width) * kBytesPerPixel;
    const size_t step = clockwise ? oldStride : 0 - oldStride;   // old bytes per new column
    for (int32_t n0 = 0; n0 < width; n0 += kTile) {
        const int32_t bandEnd = n0 + std::min<int32_t>(kTile, width - n0);
        for (int32_t j0 = 0; j0 < height; j0 += kTile) {
            const int32_t columns = std::min<int32_t>(kTile, height - j0);
            const size_t oldRow = static_cast<size_t>(clockwise ? j0 : height - 1 - j0);
            for (int32_t n = n0; n < bandEnd; ++n) {
                uint8_t* target = to + (static_cast<size_t>(n) * static_cast<size_t>(height) + j0) * kBytesPerPixel;
                const size_t oldColumn = static_cast<size_t>(clockwise ? width - 1 - n : n);
                size_t source = oldRow * oldStride + oldColumn * kBytesPerPixel;
                for (int32_t j = 0; j < columns; ++j, source += step)
                    StorePixel(target + static_cast<size_t>(j) * kBytesPerPixel, LoadPixel(from + source));
            }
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
