#pragma once

#include "frame/image.h"

// The title of MonochromeBitmap's progress window.
constexpr char kMonochromeCaption[] = "MonoChrome";

// The tolerances MonochromeBitmap takes: a `range` outside them counts as the
// nearer end. The dialog's RANGE bar spans them.
constexpr int32_t kMonochromeLeastRange = 0, kMonochromeMostRange = 255;

// Turns the selection (picture coordinates, inclusive) into grey in place,
// keeping the pixels near the colours of `colorTable` (0x00BBGGRR) whose
// `enable` flag is set. With `ramp` 0 a pixel within `range` of a colour in
// every channel is kept; with `ramp` 1 a pixel within squared distance
// range * range is blended between its colour and its grey. The fourth byte
// of every pixel is left alone.
FILTER_API void MonochromeBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 const uint32_t* colorTable, const int32_t* enable, int32_t range, int32_t ramp);
