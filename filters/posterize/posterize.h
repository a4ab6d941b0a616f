#pragma once

#include "frame/image.h"

// The title of PosterizeBitmap's progress window.
constexpr char kPosterizeCaption[] = "Posterize";

// Reduces every byte of the selected pixels (picture coordinates, inclusive),
// the fourth byte included, to `colors` levels through one 256-entry table.
// A count below 1 is taken as 1 (every byte becomes 0), a count above 256 as
// 256 (every value is its own level).
FILTER_API void PosterizeBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                int32_t colors);
