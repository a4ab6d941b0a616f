#include "filters/contrast/contrast.h"

#include <algorithm>

#include "frame/services.h"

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

}  // namespace

FILTER_API void ContrastBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t stretch, int32_t shift) {
    ProgressRecord record;
    ProgressWindow window = ProgressOpen(&record, "Contrast");

    uint8_t table[256];
    BuildContrastTable(table, stretch, shift);

    const int32_t width = std::max<int32_t>(image->width, 0);
    const int32_t height = std::max<int32_t>(image->height, 0);
    // Storage rows from the bottom of the selection up to its top, and its
    // columns, cut to the picture; in 64 bits because the bounds are the
    // host's and may be anything.
    const int64_t firstRow = std::max<int64_t>(0, int64_t{height} - 1 - bottom);
    const int64_t lastRow = std::min<int64_t>(int64_t{height} - 1, int64_t{height} - 1 - top);
    const int64_t firstColumn = std::max<int64_t>(0, left);
    const int64_t columns = std::min<int64_t>(int64_t{width} - 1, right) - firstColumn + 1;

    for (int64_t row = firstRow; row <= lastRow; ++row) {
        // Measured against the whole picture, so the top row gives 100 and
        // is never reported.
        const int percent = static_cast<int>(100 * (row + 1) / height);
        if (percent % 3 == 0) ProgressStep(window, &record, percent);

        if (columns <= 0) continue;
        uint8_t* pixel = ImagePixel(image, static_cast<int32_t>(firstColumn), static_cast<int32_t>(row));
        uint8_t* const end = pixel + columns * kBytesPerPixel;
        for (; pixel != end; pixel += kBytesPerPixel) {
            pixel[kBlue] = table[pixel[kBlue]];
            pixel[kGreen] = table[pixel[kGreen]];
            pixel[kRed] = table[pixel[kRed]];
        }
    }
    ProgressClose(window, &record);
}
