#pragma once

#include "frame/image.h"

// The title of PixelizeBitmap's progress window.
constexpr char kPixelizeCaption[] = "Pixelize";

// Paints every block of a grid of grain x grain blocks, anchored at the
// picture's bottom-left corner, that shares a row and a column with the
// selection (picture coordinates, inclusive) in the truncated average of its
// own pixels, all four bytes. A grain below 1 is taken as 1.
FILTER_API void PixelizeBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t grain);
