// Pictures with alpha in hostapp: drawn over a checkerboard so that what is
// transparent shows as such, and flattened onto a colour for a format that
// keeps no alpha. Portable; tested natively.
#pragma once

#include <cstdint>

#include "host/common/image_block.h"
#include "host/hostapp/core/zoom.h"

// The checkerboard: squares of kCheckSize view pixels, white and light grey,
// the light one where (column / size + row / size) is odd, counted in zoomed
// pixels from the picture's top-left corner so that it moves with the picture.
constexpr int kCheckSize = 8;
constexpr uint8_t kCheckLight = 255, kCheckDark = 204;

// True when the picture's fourth byte is alpha and some pixel is not
// opaque: what a format without alpha would lose.
bool HasTransparency(const ImageBlock& block);

// As DrawZoomed, with each view pixel composed over the checkerboard: the
// colours weighted by their alpha (a reduced view averages them so, and
// averages the alpha), the checkerboard showing through the rest.
void DrawZoomedOnChecks(const ImageBuffer* image, Zoom zoom, int64_t x0, int64_t y0, int width, int height,
                        uint8_t* out, int64_t stride);

// One colour channel composed over a background: (c * a + b * (255 - a)) / 255, rounded.
inline uint8_t OverBackground(uint8_t colour, uint8_t alpha, uint8_t background) {
    return static_cast<uint8_t>((colour * alpha + background * (255 - alpha) + 127) / 255);
}

// Every pixel of the image composed over the colour (blue, green, red) and
// made opaque, in place.
void FlattenOnto(ImageBuffer* image, uint8_t blue, uint8_t green, uint8_t red);
