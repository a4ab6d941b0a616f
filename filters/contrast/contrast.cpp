#include "filters/contrast/contrast.h"

#include <algorithm>

#include "frame/row_walk.h"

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

    WalkSelectedRows(image, left, top, right, bottom, window, &record, [&](uint8_t* pixel, int32_t columns) {
        for (uint8_t* const end = pixel + columns * kBytesPerPixel; pixel != end; pixel += kBytesPerPixel) {
            pixel[kBlue] = table[pixel[kBlue]];
            pixel[kGreen] = table[pixel[kGreen]];
            pixel[kRed] = table[pixel[kRed]];
        }
    });
    ProgressClose(window, &record);
}
