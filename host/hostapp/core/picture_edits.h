// The Image menu's edits of a whole picture: quarter and half turns, mirror
// images and a change of size. Each makes a new image block and leaves the
// source as it was, so that the caller can keep the old one for Undo.
// Portable; tested natively.
#pragma once

#include <cstdint>
#include <string>

#include "host/common/image_block.h"

enum class Turn {
    kLeft,             // 90 degrees counter-clockwise
    kRight,            // 90 degrees clockwise
    kHalf,             // 180 degrees
    kFlipHorizontal,   // left and right change places
    kFlipVertical,     // top and bottom change places
};

// The picture turned or mirrored. False, with a message, when memory is short.
bool TurnPicture(const ImageBlock& source, Turn turn, ImageBlock* turned, std::string* error);

// Where a rectangle of the source (picture coordinates, bounds inclusive)
// lies in the turned picture.
void TurnRectangle(int32_t width, int32_t height, Turn turn, int32_t* left, int32_t* top, int32_t* right,
                   int32_t* bottom);

// How a resize makes its new pixels.
enum class ResizeFilter {
    kBox,       // each the average of the part of the source it covers: best for reductions
    kBicubic,   // a smooth curve through the source pixels (Catmull-Rom): best for enlargements
};

// The filter the Resize dialog starts with for a new size: bicubic when the
// picture grows on both sides and on one of them at least, else the box.
ResizeFilter DefaultResizeFilter(int32_t width, int32_t height, int32_t newWidth, int32_t newHeight);

// The picture at a new size. With the box filter each new pixel is the
// average of the part of the source it covers (a box filter over the exact area: a reduced photo keeps
// its detail and does not alias, an enlarged one is smooth at the pixels'
// edges). Colours are weighted by the fourth byte, so that fully
// transparent pixels lend none of their hidden colour; where every pixel
// covered has a fourth byte of 0 the plain average is taken. The bicubic
// filter weights the colours by the fourth byte too. False, with a message,
// for a size outside the limits or when memory is short.
bool ResizePicture(const ImageBlock& source, int32_t width, int32_t height, ResizeFilter filter, ImageBlock* resized,
                   std::string* error);

// The other side for a new width or height that keeps the picture's
// proportions, rounded to the nearest pixel and at least 1.
int32_t ProportionalSide(int32_t newSide, int32_t oldSide, int32_t oldOtherSide);
