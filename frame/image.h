// The records the host and its libraries exchange with a plug-in, pinned to
// their byte layout. No <windows.h> here: the pixel kernels include this file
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

inline uint8_t* ImagePixels(ImageBuffer* image) {
    return reinterpret_cast<uint8_t*>(image) + kImageHeaderBytes;
}

// Start of storage row `row` (0 = bottom of the picture).
inline uint8_t* ImageRow(ImageBuffer* image, int32_t row) {
    return ImagePixels(image) + static_cast<size_t>(row) * static_cast<size_t>(image->width) * kBytesPerPixel;
}

inline uint8_t* ImagePixel(ImageBuffer* image, int32_t column, int32_t row) {
    return ImageRow(image, row) + static_cast<size_t>(column) * kBytesPerPixel;
}

// Picture rows count from the top, storage rows from the bottom.
inline int32_t StorageRow(const ImageBuffer* image, int32_t pictureRow) {
    return image->height - 1 - pictureRow;
}

enum PixelByte { kBlue = 0, kGreen = 1, kRed = 2, kFourth = 3 };

// The description of a progress window, as hostctls reads it.
struct ProgressRecord {
    void* owner;          // window handle, possibly null
    char caption[30];
    char status[30];
    uint32_t background;  // COLORREF 0x00BBGGRR
    uint32_t bar;         // COLORREF
    int32_t percent;
};

struct ChipRecord {
    int32_t state;        // 1 on, 0 off
    uint32_t colour;      // COLORREF
};

struct SpinRecord {
    int32_t value;
    int32_t low;
    int32_t high;
    int32_t step;
};

// The host's job record; a plug-in reads the selection and the image only.
struct ImageJob {
    uint8_t hostHead[268];
    int32_t left;
    int32_t top;
    int32_t right;     // inclusive
    int32_t bottom;    // inclusive
    ImageBuffer* image;
};

static_assert(offsetof(ProgressRecord, caption) == sizeof(void*), "ProgressRecord.caption");
static_assert(sizeof(ChipRecord) == 8, "ChipRecord");
static_assert(sizeof(SpinRecord) == 16, "SpinRecord");
static_assert(offsetof(ImageJob, left) == 268 && offsetof(ImageJob, top) == 272 &&
              offsetof(ImageJob, right) == 276 && offsetof(ImageJob, bottom) == 280,
              "ImageJob selection");

#if UINTPTR_MAX == 0xFFFFFFFFu
// The layout the host and hostctls rely on, on the 32-bit target.
static_assert(offsetof(ProgressRecord, status) == 34, "ProgressRecord.status");
static_assert(offsetof(ProgressRecord, background) == 64, "ProgressRecord.background");
static_assert(offsetof(ProgressRecord, bar) == 68, "ProgressRecord.bar");
static_assert(offsetof(ProgressRecord, percent) == 72, "ProgressRecord.percent");
static_assert(sizeof(ProgressRecord) == 76, "ProgressRecord size");
static_assert(offsetof(ImageJob, image) == 284, "ImageJob.image");
#endif

// Messages between plug-ins and the host's controls (WM_USER = 1024).
enum : unsigned {
    SCM_SETSPIN = 1034,
    SCN_VALUECHANGED = 1035,
    CCM_SETCHIP = 1044,
    CCN_COLORCHANGED = 1045,
    CCN_STATECHANGED = 1046,
    TDM_SETPROGRESS = 1065,
    TDM_CLOSE = 1066,
};

// Filter functions are exported undecorated with the C calling convention.
#if defined(_WIN32)
#define FILTER_API extern "C" __cdecl
#else
#define FILTER_API extern "C"
#endif
