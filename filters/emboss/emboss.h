#pragma once

#include "frame/image.h"

// The title of EmbossBitmap's progress window.
constexpr char kEmbossCaption[] = "Emboss";
// The title of EmbossStoneBitmap's progress window.
constexpr char kEmbossStoneCaption[] = "Emboss - Stone Effect";

// The densest stone texture EmbossStoneBitmap draws: a larger `stone` counts
// as this. The dialog's STONE bar ends here.
constexpr int32_t kEmbossDensestStone = 10;

// Shades the selection (picture coordinates, inclusive) as a relief: every
// pixel against the mean of its neighbours within `depth` pixels on the side
// opposite `angle` (degrees, counter-clockwise from rightwards). With
// `useColor` non-zero the selection takes `color` (0x00BBGGRR) shaded by the
// difference, otherwise each pixel keeps its own colour, shaded four times as
// much. `stone` is not used. Works in place; the fourth byte is kept.
FILTER_API void EmbossBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                             int32_t depth, int32_t stone, int32_t angle, int32_t useColor, uint32_t color);

// Scatters stones, clouds of single grey dots around random centres, over the
// selection taken as half-open: columns left to right - 1 and picture rows
// top + 1 to bottom. `stone` sets how many stones and dots; the other
// settings are not used. Only blue, green and red are written.
FILTER_API void EmbossStoneBitmap(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t depth, int32_t stone, int32_t angle, int32_t useColor, uint32_t color);

// EmbossBitmap with its buffer of column sums cut to `bufferColumns` entries
// (at most the built-in size), so the tests can reach the paths for wide
// selections on small images.
void EmbossBitmapWithBuffer(ImageBuffer* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            int32_t depth, int32_t angle, int32_t useColor, uint32_t color, int32_t bufferColumns);

// Keeps the relief to its SSE2 steps even where wider ones are available, so
// that tests can check both.
void EmbossUseBaselineOnly(bool on);
