// What the filters share to walk a selection: the selection cut to the
// picture, the progress cadence, and the walk over the selected storage rows
// from the bottom of the picture upwards, a progress step at the filter's
// cadence before every row, then the row's selected pixels. Only rows and
// columns that exist are visited, so a selection reaching outside the
// picture touches only the pixels inside it; the bounds are the host's and
// may be anything, so they are cut in 64 bits.
#pragma once

#include <algorithm>
#include <cstdint>

#include "frame/image.h"
#include "frame/services.h"

// The selection cut to the picture: storage rows firstRow..lastRow (0 is the
// bottom row of the picture) and columns firstColumn..lastColumn, inclusive.
// A range is empty when its last bound lies below its first. A bound beyond
// the picture is held one place past its edge (firstRow to 0..height,
// lastRow to -1..height - 1, the columns alike), so the bounds still say
// which rows and columns of the picture they reach when the range is empty
// or reversed, as a filter that paints whole blocks needs.
struct SelectedArea {
    int32_t firstRow;
    int32_t lastRow;
    int32_t firstColumn;
    int32_t lastColumn;
};

inline int32_t SelectedRows(const SelectedArea& area) {
    return area.lastRow >= area.firstRow ? area.lastRow - area.firstRow + 1 : 0;
}

inline int32_t SelectedColumns(const SelectedArea& area) {
    return area.lastColumn >= area.firstColumn ? area.lastColumn - area.firstColumn + 1 : 0;
}

// The selection left..right, top..bottom (picture coordinates, inclusive)
// cut to the picture. The bounds are 64-bit so that a filter can pass a
// selection moved by a pixel without overflow; a header with a negative
// width or height counts as an empty picture.
inline SelectedArea SelectedStorageArea(const ImageBuffer* image, int64_t left, int64_t top, int64_t right,
                                        int64_t bottom) {
    const int64_t width = std::max<int32_t>(image->width, 0), height = std::max<int32_t>(image->height, 0);
    SelectedArea area;
    area.firstRow = static_cast<int32_t>(std::clamp<int64_t>(height - 1 - bottom, 0, height));
    area.lastRow = static_cast<int32_t>(std::clamp<int64_t>(height - 1 - top, -1, height - 1));
    area.firstColumn = static_cast<int32_t>(std::clamp<int64_t>(left, 0, width));
    area.lastColumn = static_cast<int32_t>(std::clamp<int64_t>(right, -1, width - 1));
    return area;
}

// How often a filter reports its progress: at every percentage that is a
// multiple of `every`. 100 is not a multiple of 3, so a walk at every third
// percent never shows 100 %; Soften's walk at every fourth never reaches the
// picture's top row, which gives 100.
struct ProgressCadence {
    int every;
};

constexpr ProgressCadence kEveryThirdPercent{3};
constexpr ProgressCadence kEveryFourthPercent{4};

// 100 * done / whole, truncated; `whole` is not 0.
inline int ProgressPercent(int64_t done, int64_t whole) { return static_cast<int>(100 * done / whole); }

// A progress step for `percent` when the cadence has one there. Every call
// that lands on the cadence sends, also when the percentage is the same as
// at the call before.
inline void ProgressStepAt(ProgressWindow window, ProgressRecord* record, ProgressCadence cadence, int percent) {
    if (percent % cadence.every == 0) ProgressStep(window, record, percent);
}

// Calls row(pixels, columns) for every storage row of `area`, bottom first,
// after its progress step: the row's percentage is measured against the
// whole picture's height, so the top row gives 100. Rows without selected
// columns still step.
template <typename RowFunction>
void WalkSelectedRows(ImageBuffer* image, const SelectedArea& area, ProgressCadence cadence, ProgressWindow window,
                      ProgressRecord* record, RowFunction row) {
    const int32_t columns = SelectedColumns(area);
    const int64_t height = image->height;
    for (int32_t storageRow = area.firstRow; storageRow <= area.lastRow; ++storageRow) {
        ProgressStepAt(window, record, cadence, ProgressPercent(storageRow + int64_t{1}, height));
        if (columns > 0) row(ImagePixel(image, area.firstColumn, storageRow), columns);
    }
}
