// The hosts' own BMP codec (picture.h routes BMP files here): reads 1, 2,
// 4 and 8-bit palettes (run-length coded in 4 and 8 bits too), 16-bit
// 5-5-5, 24-bit and 32-bit BMPs and bit fields of any layout, bottom-up or
// top-down, with Windows's headers and OS/2's; keeps a 32-bit BMP's fourth
// byte as stored, as alpha only where a mask says so; writes 32-bit
// bottom-up BMPs that keep the fourth byte. Portable, so it is tested and
// fuzzed natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/image_block.h"

// Decodes a BMP file's bytes; in 32 bits the byte no mask names is the
// fourth byte.
bool DecodeBmp(const uint8_t* data, size_t size, ImageBlock* block, std::string* error);

// Encodes the image as a 32-bit bottom-up BMP.
bool EncodeBmp(const ImageBuffer* image, std::vector<uint8_t>* file, std::string* error);
