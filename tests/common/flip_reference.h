// The plain, obviously correct version of Flip that the fast kernel must
// equal: the mirrorings pixel by pixel, 180 degrees as both mirrorings once more, and a
// quarter turn that takes every old pixel (r, c) from a full copy of the
// image to its new place.
#pragma once

#include <cstring>

#include "tests/common/test_image.h"

inline void SwapPixels(uint8_t* a, uint8_t* b) {
    uint8_t kept[4];
    std::memcpy(kept, a, 4);
    std::memcpy(a, b, 4);
    std::memcpy(b, kept, 4);
}

inline void MirrorTopBottomReference(ImageBuffer* image) {
    for (int lower = 0, upper = image->height - 1; lower < upper; ++lower, --upper)
        for (int c = 0; c < image->width; ++c) SwapPixels(ImagePixel(image, c, lower), ImagePixel(image, c, upper));
}

inline void MirrorLeftRightReference(ImageBuffer* image) {
    for (int r = 0; r < image->height; ++r)
        for (int left = 0, right = image->width - 1; left < right; ++left, --right)
            SwapPixels(ImagePixel(image, left, r), ImagePixel(image, right, r));
}

inline void FlipReference(TestImage& picture, int topBottom, int leftRight, int degrees) {
    ImageBuffer* image = picture.image();
    if (topBottom) MirrorTopBottomReference(image);
    if (leftRight) MirrorLeftRightReference(image);
    if (degrees == 180) {
        MirrorTopBottomReference(image);
        MirrorLeftRightReference(image);
    } else if (degrees == 90 || degrees == 270) {
        TestImage old = picture;
        const int width = image->width, height = image->height;
        image->width = height;
        image->height = width;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                uint8_t* to = degrees == 90 ? ImagePixel(image, r, width - 1 - c) : ImagePixel(image, height - 1 - r, c);
                std::memcpy(to, ImagePixel(old.image(), c, r), 4);
            }
    }
}
