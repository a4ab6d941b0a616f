#include "host/common/dib.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/common/bmp.h"

namespace {

constexpr size_t kFileHeaderBytes = 14;

uint32_t Read32(const uint8_t* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (uint32_t(at[3]) << 24); }
uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put16(uint8_t* at, uint16_t value) { at[0] = static_cast<uint8_t>(value), at[1] = static_cast<uint8_t>(value >> 8); }

constexpr uint32_t kBitFields = 3, kAlphaBitFields = 6;

}  // namespace

bool DecodeDib(const uint8_t* data, size_t size, ImageBlock* block, std::string* error) {
    if (size < 16) return Fail(error, "not a bitmap: too short for its header");
    const uint32_t headerBytes = Read32(data);
    if (headerBytes != 12 && (headerBytes < 16 || headerBytes > size))
        return Fail(error, "not a bitmap: its header's size is " + std::to_string(headerBytes));
    // Where the pixels start: after the header, the masks that a 40-byte
    // header with bit fields has after it (three, or four with alpha), and
    // the palette. Counted in 64 bits: a palette count from the data times
    // four must not wrap where size_t is 32 bits.
    uint64_t pixels = headerBytes;
    if (headerBytes == 12) {
        const uint16_t bits = Read16(data + 10);
        pixels += bits <= 8 ? (uint64_t{1} << bits) * 3 : 0;
    } else {
        const uint16_t bits = headerBytes >= 16 ? Read16(data + 14) : 0;
        const uint32_t compression = headerBytes >= 20 ? Read32(data + 16) : 0;
        const uint32_t used = headerBytes >= 36 ? Read32(data + 32) : 0;
        if (headerBytes == 40 && compression == kBitFields) pixels += 12;
        if (headerBytes == 40 && compression == kAlphaBitFields) pixels += 16;
        if (used > 256 && bits <= 8) return Fail(error, "not a bitmap: a palette of " + std::to_string(used) + " colours");
        pixels += uint64_t{used ? used : bits <= 8 ? 1u << bits : 0} * 4;
    }
    if (pixels > size || pixels > UINT32_MAX - kFileHeaderBytes)
        return Fail(error, "not a bitmap: shorter than its header says");
    // The BMP codec reads files: a file header in front makes one.
    std::vector<uint8_t> file;
    try {
        file.resize(kFileHeaderBytes + size);
    } catch (const std::bad_alloc&) {
        return Fail(error, "not enough memory for the picture");
    }
    file[0] = 'B', file[1] = 'M';
    Put32(&file[2], static_cast<uint32_t>(std::min<size_t>(file.size(), UINT32_MAX)));
    Put32(&file[10], static_cast<uint32_t>(kFileHeaderBytes + pixels));
    std::memcpy(&file[kFileHeaderBytes], data, size);
    return DecodeBmp(file.data(), file.size(), block, error);
}

bool EncodeDib(const ImageBuffer* image, bool alphaMask, std::vector<uint8_t>* dib, std::string* error) {
    const uint32_t headerBytes = alphaMask ? kDibAlphaHeaderBytes : 40;
    const size_t pixelBytes = size_t(image->width) * image->height * kBytesPerPixel;
    try {
        dib->assign(headerBytes + pixelBytes, 0);
    } catch (const std::bad_alloc&) {
        return Fail(error, "not enough memory for the picture");
    }
    uint8_t* header = dib->data();
    Put32(header, headerBytes);
    Put32(header + 4, static_cast<uint32_t>(image->width));
    Put32(header + 8, static_cast<uint32_t>(image->height));   // positive: bottom-up, as the block stores it
    Put16(header + 12, 1);
    Put16(header + 14, 32);
    Put32(header + 16, alphaMask ? kBitFields : 0);
    Put32(header + 20, static_cast<uint32_t>(pixelBytes));
    Put32(header + 24, 2835), Put32(header + 28, 2835);   // 72 dots an inch
    if (alphaMask) {
        Put32(header + 40, 0x00FF0000), Put32(header + 44, 0x0000FF00);   // red, green
        Put32(header + 48, 0x000000FF), Put32(header + 52, 0xFF000000);   // blue, alpha
        Put32(header + 56, 0x73524742);                                   // its colours are sRGB ('sRGB')
        Put32(header + 108, 4);                                           // rendered for pictures
    }
    std::memcpy(header + headerBytes, ImagePixels(image), pixelBytes);
    return true;
}
