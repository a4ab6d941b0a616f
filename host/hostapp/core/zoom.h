// The view's zoom: a scale as an exact fraction, the steps Zoom In and Zoom
// Out take, the mapping between view and picture pixels, and drawing a part
// of the zoomed picture (box-filtered when reduced, so that a reduced photo
// looks like the photo and not like every n-th pixel of it). Portable;
// tested natively.
#pragma once

#include <cstdint>
#include <string>

#include "frame/image.h"

// Zoomed pixels per picture pixel: numerator / denominator.
struct Zoom {
    int64_t numerator = 1, denominator = 1;
};

constexpr Zoom kActualSize = {1, 1};
Zoom SmallestZoom();   // 1/16
Zoom LargestZoom();    // 16

bool SameZoom(Zoom a, Zoom b);
// The next step above or below the zoom (which may lie between steps); the
// zoom itself at the end of the steps.
Zoom ZoomStepIn(Zoom zoom);
Zoom ZoomStepOut(Zoom zoom);
// The largest zoom that shows the whole picture in the view, within the steps' range.
Zoom FitZoom(int64_t pictureWidth, int64_t pictureHeight, int64_t viewWidth, int64_t viewHeight);

// "25%", "6.25%", "1600%", "33.3%".
std::string ZoomText(Zoom zoom);

// The picture's extent zoomed (a reduced picture's last view pixel may
// cover fewer picture pixels than the others).
int64_t ZoomedLength(int64_t pictureLength, Zoom zoom);

// The picture column (or row) under a zoomed column; and the first zoomed
// column that shows a picture column.
int64_t PictureAt(int64_t zoomed, Zoom zoom);
int64_t ZoomedAt(int64_t picture, Zoom zoom);

// Draws zoomed columns x0..x0+width-1 and rows y0..y0+height-1 (all inside
// the zoomed extent) into `out`, top row first, 4 bytes a pixel (blue,
// green, red, 0), `stride` bytes a row. Each view pixel is the rounded
// average of the picture pixels it covers.
void DrawZoomed(const ImageBuffer* image, Zoom zoom, int64_t x0, int64_t y0, int width, int height, uint8_t* out,
                int64_t stride);
