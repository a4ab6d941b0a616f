// The host's job record and image block, pinned to their byte layout, with
// the pixel addressing the kernels share and the way filter functions are
// exported. The records of the progress window and the controls are in
// frame/controls.h. No <windows.h> here: the pixel kernels include this file
// and also build natively.
#pragma once

#include <cstddef>
#include <cstdint>

// The host's image block. Only width, height and the pixels are ours to use.
struct ImageBuffer {
    uint8_t hostHead[4];
    int32_t width;
    int32_t height;
    uint8_t hostTail[40];
    // width * height pixels follow at byte 52: blue, green, red, fourth byte;
    // stride width * 4; storage row 0 is the bottom row of the picture.
};

static_assert(offsetof(ImageBuffer, width) == 4, "ImageBuffer.width");
static_assert(offsetof(ImageBuffer, height) == 8, "ImageBuffer.height");
static_assert(sizeof(ImageBuffer) == 52, "pixels start at byte 52");

enum : int { kImageHeaderBytes = 52, kBytesPerPixel = 4 };

// Each accessor comes in two: pixels to change through an image block, and
// pixels only to read through a const one.
inline const uint8_t* ImagePixels(const ImageBuffer* image) {
    return reinterpret_cast<const uint8_t*>(image) + kImageHeaderBytes;
}
inline uint8_t* ImagePixels(ImageBuffer* image) {
    return reinterpret_cast<uint8_t*>(image) + kImageHeaderBytes;
}

// Bytes from one storage row to the next.
inline size_t ImageStride(const ImageBuffer* image) {
    return static_cast<size_t>(image->width) * kBytesPerPixel;
}

// Start of storage row `row` (0 = bottom of the picture).
inline const uint8_t* ImageRow(const ImageBuffer* image, int32_t row) {
    return ImagePixels(image) + static_cast<size_t>(row) * ImageStride(image);
}
inline uint8_t* ImageRow(ImageBuffer* image, int32_t row) {
    return ImagePixels(image) + static_cast<size_t>(row) * ImageStride(image);
}

inline const uint8_t* ImagePixel(const ImageBuffer* image, int32_t column, int32_t row) {
    return ImageRow(image, row) + static_cast<size_t>(column) * kBytesPerPixel;
}
inline uint8_t* ImagePixel(ImageBuffer* image, int32_t column, int32_t row) {
    return ImageRow(image, row) + static_cast<size_t>(column) * kBytesPerPixel;
}

// Picture rows count from the top, storage rows from the bottom.
inline int32_t StorageRow(const ImageBuffer* image, int32_t pictureRow) {
    return image->height - 1 - pictureRow;
}

enum PixelByte { kBlue = 0, kGreen = 1, kRed = 2, kFourth = 3 };

// The host's job record; a plug-in reads the selection and the image only.
struct ImageJob {
    uint8_t hostHead[268];
    int32_t left;
    int32_t top;
    int32_t right;     // inclusive
    int32_t bottom;    // inclusive
    ImageBuffer* image;
};

static_assert(offsetof(ImageJob, left) == 268 && offsetof(ImageJob, top) == 272 &&
              offsetof(ImageJob, right) == 276 && offsetof(ImageJob, bottom) == 280,
              "ImageJob selection");

#if UINTPTR_MAX == 0xFFFFFFFFu
// The host's layout in full on the 32-bit target, where a pointer takes 4 bytes.
static_assert(offsetof(ImageJob, image) == 284, "ImageJob.image");
#endif

// Filter functions are exported undecorated with the C calling convention.
#if defined(_WIN32)
#define FILTER_API extern "C" __cdecl
#else
#define FILTER_API extern "C"
#endif
