// The walk that most filters share: the selection's storage rows from the
// bottom of the picture upwards, a progress step before every row whose
// percentage of the whole picture's height is a multiple of 3, then the
// row's selected pixels. Only rows and columns that exist are visited, so a
// selection reaching outside the picture touches only the pixels inside it;
// the bounds are the host's and may be anything, so they are cut in 64 bits.
#pragma once

#include <algorithm>

#include "frame/image.h"
#include "frame/services.h"

// The selection (picture coordinates, inclusive) cut to the picture, as
// storage rows firstRow..lastRow and `columns` pixels from firstColumn.
struct SelectedArea {
    int32_t firstRow = 0;
    int32_t lastRow = -1;
    int32_t firstColumn = 0;
    int32_t columns = 0;
};

inline SelectedArea SelectedStorageArea(const ImageBuffer* image, int32_t left, int32_t top, int32_t right,
                                        int32_t bottom) {
    SelectedArea area;
    const int64_t width = std::max<int32_t>(image->width, 0), height = std::max<int32_t>(image->height, 0);
    const int64_t firstRow = std::max<int64_t>(0, height - 1 - bottom);
    const int64_t lastRow = std::min<int64_t>(height - 1, height - 1 - int64_t{top});
    const int64_t firstColumn = std::max<int64_t>(0, left);
    const int64_t lastColumn = std::min<int64_t>(width - 1, right);
    if (firstRow <= lastRow) {
        area.firstRow = static_cast<int32_t>(firstRow);
        area.lastRow = static_cast<int32_t>(lastRow);
    }
    if (firstColumn <= lastColumn) {
        area.firstColumn = static_cast<int32_t>(firstColumn);
        area.columns = static_cast<int32_t>(lastColumn - firstColumn + 1);
    }
    return area;
}

// Calls row(pixels, columns) for every selected storage row, bottom first,
// after its progress step; rows without selected columns still step.
template <typename RowFunction>
void WalkSelectedRows(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      ProgressWindow window, ProgressRecord* record, RowFunction row) {
    const SelectedArea area = SelectedStorageArea(image, left, top, right, bottom);
    const int64_t height = image->height;
    for (int32_t storageRow = area.firstRow; storageRow <= area.lastRow; ++storageRow) {
        // Against the whole picture: the top row gives 100, which is never sent.
        const int percent = static_cast<int>(100 * (storageRow + int64_t{1}) / height);
        if (percent % 3 == 0) ProgressStep(window, record, percent);
        if (area.columns > 0) row(ImagePixel(image, area.firstColumn, storageRow), area.columns);
    }
}
