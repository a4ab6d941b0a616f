#include "filters/pixelize/pixelize.h"

#include <algorithm>
#include <cstring>

#include "frame/services.h"

namespace {

// Along one row the sums are kept in 32 bits for speed, for at most this many
// pixels at a time; the block's sums are 64-bit, since a block can be as large
// as the picture (a stored grain reaches 65535, and 65535 x 65535 pixels of
// 255 are far past 32 bits).
constexpr int32_t kRowRun = 1 << 24;
static_assert(uint64_t{kRowRun} * 255 <= UINT32_MAX, "a run's sum fits 32 bits");

// The block of `columns` x `rows` pixels whose bottom-left pixel is at
// column x of storage row `row`: all of it is read before any of it is written.
void PixelizeBlock(ImageBuffer* image, int32_t x, int32_t row, int32_t columns, int32_t rows) {
    uint64_t sums[4] = {0, 0, 0, 0};
    for (int32_t r = row; r < row + rows; ++r) {
        const uint8_t* pixel = ImagePixel(image, x, r);
        for (int32_t done = 0; done < columns;) {
            const int32_t run = std::min(columns - done, kRowRun);
            uint32_t blue = 0, green = 0, red = 0, fourth = 0;
            for (const uint8_t* end = pixel + static_cast<size_t>(run) * kBytesPerPixel; pixel != end;
                 pixel += kBytesPerPixel) {
                blue += pixel[kBlue];
                green += pixel[kGreen];
                red += pixel[kRed];
                fourth += pixel[kFourth];
            }
            sums[kBlue] += blue;
            sums[kGreen] += green;
            sums[kRed] += red;
            sums[kFourth] += fourth;
            done += run;
        }
    }

    const uint64_t count = uint64_t(uint32_t(columns)) * uint32_t(rows);
    uint8_t average[4];
    for (int c = 0; c < 4; ++c) average[c] = static_cast<uint8_t>(sums[c] / count);
    for (int32_t r = row; r < row + rows; ++r) {
        uint8_t* pixel = ImagePixel(image, x, r);
        for (uint8_t* end = pixel + static_cast<size_t>(columns) * kBytesPerPixel; pixel != end;
             pixel += kBytesPerPixel)
            std::memcpy(pixel, average, 4);
    }
}

}  // namespace

FILTER_API void PixelizeBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t grain) {
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, "Pixelize");

    // Grain 1 leaves every pixel as it is; anything lower would divide by
    // zero or walk backwards.
    const int32_t g = std::max<int32_t>(grain, 1);
    const int32_t width = std::max<int32_t>(image->width, 0);
    const int32_t height = std::max<int32_t>(image->height, 0);
    const int32_t wholeColumns = width / g;   // nbx
    const int32_t wholeRows = height / g;     // nby

    // Block rows from the bottom of the picture up. by * g never passes the
    // height, bx * g never the width; the counters are 64-bit only so that
    // stepping past the last block cannot overflow.
    for (int64_t by = 0; by <= wholeRows; ++by) {
        const int32_t row = static_cast<int32_t>(by * g);
        const int32_t rows = by < wholeRows ? g : height % g;
        if (rows == 0) break;   // no lower block row along the top edge
        const int64_t topY = int64_t{height} - row - rows;
        const int64_t bottomY = int64_t{height} - 1 - row;
        if (topY > bottom) continue;   // still below the selection
        if (bottomY < top) break;      // above it: so is every later one

        // A picture lower than one block (nby = 0) has only this bottom block
        // row, which reports 0 as the bottom block row always does.
        const int percent = wholeRows > 0 ? static_cast<int>(100 * by / wholeRows) : 0;
        if (percent % 3 == 0) ProgressStep(window, &record, percent);

        // Every block column before left / g ends left of the selection, so
        // the walk may start there.
        for (int64_t bx = left > 0 ? left / g : 0; bx <= wholeColumns; ++bx) {
            const int32_t x = static_cast<int32_t>(bx * g);
            const int32_t columns = bx < wholeColumns ? g : width % g;
            if (columns == 0) break;                  // no narrower block column along the right edge
            if (x + columns - 1 < left) continue;     // wholly left of the selection
            if (x > right) break;                     // wholly right: so is the rest of the row
            PixelizeBlock(image, x, row, columns, rows);
        }
    }
    ProgressClose(window, &record);
}
