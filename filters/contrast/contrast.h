#pragma once

#include "frame/image.h"

// The title of ContrastBitmap's progress window.
constexpr char kContrastCaption[] = "Contrast";

// Multiplies blue, green and red of the selected pixels (picture coordinates,
// inclusive) by stretch percent and adds shift percent of 255, through one
// 256-entry table; the fourth byte is left alone.
FILTER_API void ContrastBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t stretch, int32_t shift);
