// Device-independent bitmaps as the clipboard carries them: a bitmap
// header (of any of Windows's sizes), its masks or palette, then the pixels,
// with no file header. Read through the hosts' own BMP codec; written as
// 32-bit bottom-up bitmaps, plain or with an alpha mask. Portable, so it is
// tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/image_block.h"

// The picture a clipboard DIB holds: false, with a message, when it is not
// one the BMP codec reads (or `size` is shorter than its header says).
bool DecodeDib(const uint8_t* data, size_t size, ImageBlock* block, std::string* error);

// The image as a DIB: with `alphaMask`, a 124-byte header whose masks name
// the fourth byte alpha (CF_DIBV5); without, a 40-byte header, the fourth
// byte kept but not called alpha (CF_DIB). False when memory is short.
constexpr uint32_t kDibAlphaHeaderBytes = 124;   // the header written with the alpha mask, the pixels after it
bool EncodeDib(const ImageBuffer* image, bool alphaMask, std::vector<uint8_t>* dib, std::string* error);
