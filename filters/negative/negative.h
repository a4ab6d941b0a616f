#pragma once

#include "frame/image.h"

// The title of NegativeBitmap's progress window.
constexpr char kNegativeCaption[] = "Negative";

// The largest distance NegativeBitmap takes: a larger `distance` counts as
// this. The dialog's Distance box takes 0 to this.
constexpr int32_t kNegativeMostDistance = 100;

// Inverts blue, green and red of the selection (picture coordinates,
// inclusive) in place. With no colour switched on in `colors` every pixel is
// inverted; otherwise only pixels within `distance` percent of a switched-on
// colour of `colorTable` (eight colours 0x00BBGGRR), blended by their
// distance when `ramp` is not 0. The fourth byte keeps its value.
FILTER_API void NegativeBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t colors, const uint32_t* colorTable, int32_t ramp, int32_t distance);
