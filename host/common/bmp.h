// The hosts' own BMP codec, for what the platform's Imaging Component does
// not give (picture.h routes files here): reads 32-bit BMPs, bottom-up or
// top-down, with any channel masks of one byte each, keeping the fourth byte
// as stored (the component makes it 255, or refuses masks in another order);
// writes 32-bit bottom-up BMPs that keep the fourth byte. Portable, so it is
// tested and fuzzed natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/image.h"

// The largest picture the hosts take: 32768 pixels a side and 100 million
// pixels in all (a 400 MB image block).
constexpr int32_t kMaxBmpSide = 32768;
constexpr int64_t kMaxBmpPixels = 100000000;

// An image block laid out as ImageBuffer: 52-byte header, then the pixels.
struct ImageBlock {
    std::vector<uint8_t> bytes;
    ImageBuffer* image() { return reinterpret_cast<ImageBuffer*>(bytes.data()); }
    const ImageBuffer* image() const { return reinterpret_cast<const ImageBuffer*>(bytes.data()); }
};

// Makes a block of width x height pixels, all bytes 0. False (with a message)
// for sizes outside the limits or when memory is short.
bool MakeImageBlock(int32_t width, int32_t height, ImageBlock* block, std::string* error);

// Decodes a 32-bit BMP file's bytes (uncompressed, or bit fields of one byte
// per channel); the byte no mask names is the fourth byte.
bool DecodeBmp(const uint8_t* data, size_t size, ImageBlock* block, std::string* error);

// Encodes the image as a 32-bit bottom-up BMP.
bool EncodeBmp(const ImageBuffer* image, std::vector<uint8_t>* file, std::string* error);
