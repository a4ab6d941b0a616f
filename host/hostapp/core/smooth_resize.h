// Resizing with a bicubic (Catmull-Rom) filter from a well-kept library.
// Portable; tested natively.
#pragma once

#include "frame/image.h"

// Fills `resized` (its size already set, its pixels allocated) from
// `source`. False when the library found no memory for its work.
bool ResizeBicubic(const ImageBuffer* source, ImageBuffer* resized);
