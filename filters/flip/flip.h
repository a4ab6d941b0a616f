#pragma once

#include "frame/image.h"

// Mirrors the whole image in place, top to bottom when `topBottom` is non-zero
// and left to right when `leftRight` is, then turns it clockwise by `degrees`:
// 0, 90, 180 or 270, any other value turns nothing. A quarter turn swaps width
// and height in the header and needs one scratch copy of the image block;
// without it the turn is skipped and the mirrorings stay.
FILTER_API void FlipBitmap(ImageBuffer* image, int32_t topBottom, int32_t leftRight, int32_t degrees);
