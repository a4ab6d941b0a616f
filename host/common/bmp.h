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

#include "host/common/image_block.h"

// Decodes a 32-bit BMP file's bytes (uncompressed, or bit fields of one byte
// per channel); the byte no mask names is the fourth byte.
bool DecodeBmp(const uint8_t* data, size_t size, ImageBlock* block, std::string* error);

// Encodes the image as a 32-bit bottom-up BMP.
bool EncodeBmp(const ImageBuffer* image, std::vector<uint8_t>* file, std::string* error);
