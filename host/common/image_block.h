// The image block the hosts hand to a plug-in, the largest picture they take,
// and what a picture file said about the picture beyond its pixels.
// Portable: the formats, the hosts and their native tests share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/image.h"

// The largest picture the hosts take: 32768 pixels a side and 100 million
// pixels in all (a 400 MB image block).
constexpr int32_t kMaxPictureSide = 32768;
constexpr int64_t kMaxPicturePixels = 100000000;

// The limits in words, for messages: "32768 pixels a side or 100 million pixels".
std::string PictureLimitsText();

// True for a size of at least one pixel within the limits.
bool WithinPictureLimits(int64_t width, int64_t height);

// What a picture file said that the pixels do not: whether its fourth byte
// is alpha (a picture without alpha is written without it, where the format
// has a choice), and a JPEG's EXIF block (the APP1 payload, "Exif\0\0"
// first), written again into a JPEG made from it.
struct PictureMetadata {
    bool alpha = true;
    std::vector<uint8_t> exif;
    // Of a picture read from a JPEG: the quality its tables were made at (1
    // to 100) and, for YCbCr, its luma's sampling factors, horizontal and
    // vertical (2, 2 for 4:2:0; 1, 1 for 4:4:4). 0 otherwise.
    int jpegQuality = 0;
    int jpegSampling[2] = {0, 0};
};

// An image block laid out as ImageBuffer: 52-byte header, then the pixels.
struct ImageBlock {
    std::vector<uint8_t> bytes;
    PictureMetadata metadata;
    ImageBuffer* image() { return reinterpret_cast<ImageBuffer*>(bytes.data()); }
    const ImageBuffer* image() const { return reinterpret_cast<const ImageBuffer*>(bytes.data()); }
};

// Makes a block of width x height pixels, all bytes 0. False (with a message)
// for sizes outside the limits or when memory is short.
bool MakeImageBlock(int32_t width, int32_t height, ImageBlock* block, std::string* error);

// Whether a picture writer may hold a file of `bytes` in memory. Always, but
// for tests: PICTURE_WRITE_MEMORY=BYTES refuses more, as if memory had run out.
bool WriteMemoryAllowed(size_t bytes);

// Puts `message` into `error` and returns false, for the one-line failures
// of the formats' readers and writers.
inline bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}
