#include "filters/soften/soften.h"

#include <algorithm>

#include "frame/services.h"

namespace {

// One pixel, in place: the left neighbour and the row below may already be
// softened, which is part of the filter's result.
inline void SoftenPixel(const uint8_t* below, uint8_t* centre, const uint8_t* above) {
    for (int channel = 0; channel < 3; ++channel) {
        int sum = below[channel - 4] + below[channel] + below[channel + 4] +
                  centre[channel - 4] + 12 * centre[channel] + centre[channel + 4] +
                  above[channel - 4] + above[channel] + above[channel + 4];
        centre[channel] = static_cast<uint8_t>(sum / 20);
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
        for (int32_t x = left + 1; x < right; ++x, centre += kBytesPerPixel)
            SoftenPixel(centre - stride, centre, centre + stride);
    }
    ProgressClose(window, &record);
}
