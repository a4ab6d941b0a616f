// ICO: the largest icon, read by the codecs the hosts already have. A PNG
// icon is a whole PNG file; a BMP icon is a BMP's pixels without their file
// header, twice as tall as the icon (its colours, then a 1-bit mask where
// set bits are transparent), given its file header here and read by the BMP
// codec. Its alpha: a 32-bit icon's fourth byte where any pixel has one,
// else the mask.
#include <cstring>

#include "host/common/picture_codecs.h"

namespace {

uint32_t Little32(const uint8_t* at) {
    return at[0] | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

void PutLittle32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool DecodeBmpIcon(const uint8_t* icon, const PictureHeader& header, ImageBlock* block, std::string* error) {
    // The header reader has checked that the header, palette, colours and
    // mask all lie inside the icon's data.
    const uint32_t infoBytes = Little32(icon), bits = icon[14] | icon[15] << 8;
    const uint32_t width = static_cast<uint32_t>(header.width), height = static_cast<uint32_t>(header.height);
    const uint32_t colours = bits <= 8 ? (Little32(icon + 32) ? Little32(icon + 32) : 1u << bits) : 0;
    const size_t stride = (size_t{width} * bits + 31) / 32 * 4, maskStride = (size_t{width} + 31) / 32 * 4;
    const size_t pixelsAt = infoBytes + size_t{colours} * 4;
    const size_t colourBytes = stride * height;
    // A BMP file of the colours: its file header, the icon's own header with
    // the icon's height, the palette and the colour rows.
    std::vector<uint8_t> bmp;
    if (!AppendBytes(&bmp, nullptr, 14) || !AppendBytes(&bmp, icon, pixelsAt + colourBytes))
        return Fail(error, "not enough memory for the picture");
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLittle32(&bmp[2], static_cast<uint32_t>(bmp.size()));
    PutLittle32(&bmp[10], static_cast<uint32_t>(14 + pixelsAt));
    PutLittle32(&bmp[14 + 8], height);
    if (!DecodeBmp(bmp.data(), bmp.size(), block, error)) return false;
    ImageBuffer* image = block->image();
    if (image->width != static_cast<int32_t>(width) || image->height != static_cast<int32_t>(height)) {
        block->bytes.clear();
        return Fail(error, "damaged: the ICO icon's header is broken");
    }
    bool ownAlpha = false;
    if (bits == 32) {
        const uint8_t* pixel = ImagePixels(image);
        for (size_t i = 0, n = size_t{width} * height; i < n && !ownAlpha; ++i, pixel += kBytesPerPixel)
            ownAlpha = pixel[kFourth] != 0;
    }
    if (!ownAlpha) {
        // The mask's rows, bottom-up as the colours' are.
        const uint8_t* mask = icon + pixelsAt + colourBytes;
        for (uint32_t row = 0; row < height; ++row) {
            const uint8_t* bitsOfRow = mask + maskStride * row;
            uint8_t* pixel = ImageRow(image, static_cast<int32_t>(row));
            for (uint32_t x = 0; x < width; ++x, pixel += kBytesPerPixel)
                pixel[kFourth] = (bitsOfRow[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
    }
    block->metadata.alpha = true;
    return true;
}

}  // namespace

bool DecodeIco(const uint8_t* data, size_t size, const PictureHeader& header, ImageBlock* block, std::string* error) {
    block->bytes.clear();
    IcoPicture icon;
    if (!ChooseIcoPicture(data, size, &icon, error)) return false;
    const uint8_t* at = data + icon.offset;
    if (icon.bytes >= 8 && std::memcmp(at, "\x89PNG\r\n\x1A\n", 8) == 0) return DecodePng(at, icon.bytes, block, error);
    return DecodeBmpIcon(at, header, block, error);
}
