#pragma once

#include "frame/image.h"

// The title of SoftenBitmap's progress window.
constexpr char kSoftenCaption[] = "Soften";

// Softens the inside of the selection (picture coordinates, inclusive) in
// place with the 3 x 3 kernel 1 1 1 / 1 12 1 / 1 1 1, divided by 20.
FILTER_API void SoftenBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Keeps the filter to its SSE2 steps even where wider ones are available, so
// that tests can check both.
void SoftenUseBaselineOnly(bool on);
