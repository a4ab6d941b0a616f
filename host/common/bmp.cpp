#include "host/common/bmp.h"

#include <cstring>
#include <new>

namespace {

uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t Read32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}
void Write16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void Write32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;

// The byte (0 to 3) that a colour mask of exactly one whole byte selects; -1
// for any other mask.
int MaskByte(uint32_t mask) {
    for (int byte = 0; byte < 4; ++byte)
        if (mask == 0xFFu << (8 * byte)) return byte;
    return -1;
}

// A colour channel of other bit fields: where it sits and how wide it is.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int width = 0;
};

// False for a mask whose bits are not one run. An empty mask is a channel
// that is not there.
bool MakeChannel(uint32_t mask, Channel* channel) {
    *channel = {};
    if (mask == 0) return true;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const uint32_t run = mask >> shift;
    if (run & (run + 1)) return false;
    int width = 0;
    while (width < 32 && (run >> width)) ++width;   // a mask of all 32 bits is 32 wide
    *channel = {mask, shift, width};
    return true;
}

// The channel's value as 8 bits: a narrower value repeated down the byte
// (5 bits abcde give abcdeabc), as the system's own conversions do, so 0
// stays 0 and the largest value is 255; a wider one keeps its top 8 bits.
uint8_t ChannelByte(const Channel& channel, uint32_t pixel) {
    const uint32_t value = (pixel & channel.mask) >> channel.shift;
    if (channel.width >= 8) return static_cast<uint8_t>(value >> (channel.width - 8));
    uint32_t byte = 0;
    for (int at = 8 - channel.width; at > -channel.width; at -= channel.width)
        byte |= at >= 0 ? value << at : value >> -at;
    return static_cast<uint8_t>(byte);
}

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, ImageBlock* block, std::string* error) {
    if (size < kFileHeaderBytes + kInfoHeaderBytes || data[0] != 'B' || data[1] != 'M')
        return Fail(error, "not a BMP file");
    const uint32_t pixelOffset = Read32(data + 10);
    const uint8_t* info = data + kFileHeaderBytes;
    const uint32_t infoBytes = Read32(info);
    if (infoBytes < kInfoHeaderBytes || infoBytes > size - kFileHeaderBytes)
        return Fail(error, "unsupported BMP header (only Windows BMP version 3 and later)");
    const int32_t width = static_cast<int32_t>(Read32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(Read32(info + 8));
    const uint16_t planes = Read16(info + 12);
    const uint16_t bits = Read16(info + 14);
    const uint32_t compression = Read32(info + 16);
    if (planes != 1) return Fail(error, "corrupt BMP header (planes)");
    const bool bitFields = compression == kBiBitfields || compression == kBiAlphaBitfields;
    if (!(bits == 32 && compression == kBiRgb) && !((bits == 16 || bits == 32) && bitFields))
        return Fail(error, "unsupported BMP: only 32-bit pictures and bit fields are read here");
    // Blue, green and red as bytes 0, 1, 2 of a pixel: the byte left over
    // is the fourth byte, kept as stored.
    int blueAt = 0, greenAt = 1, redAt = 2;
    Channel channels[4] = {};   // blue, green, red, alpha of other bit fields
    bool byteChannels = !bitFields;
    bool alphaMask = false;   // the file says its fourth byte is alpha
    if (bitFields) {
        // Masks follow a version-3 header, or sit inside a later one; the
        // alpha mask is there with four masks or a header of 56 bytes or more.
        const uint32_t masksAt = kFileHeaderBytes + kInfoHeaderBytes;
        const bool hasAlpha = compression == kBiAlphaBitfields || infoBytes >= 56;
        if (size < masksAt + (hasAlpha ? 16 : 12)) return Fail(error, "truncated BMP (colour masks)");
        const uint32_t red = Read32(data + masksAt), green = Read32(data + masksAt + 4),
                       blue = Read32(data + masksAt + 8), alpha = hasAlpha ? Read32(data + masksAt + 12) : 0;
        redAt = MaskByte(red), greenAt = MaskByte(green), blueAt = MaskByte(blue);
        alphaMask = alpha != 0;
        byteChannels = bits == 32 && redAt >= 0 && greenAt >= 0 && blueAt >= 0 && redAt != greenAt &&
                       redAt != blueAt && greenAt != blueAt;
        if (!byteChannels) {
            const uint32_t masks[4] = {blue, green, red, alpha};
            const uint32_t within = bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
            uint32_t seen = 0;
            for (int c = 0; c < 4; ++c) {
                if (!MakeChannel(masks[c], &channels[c]) || (masks[c] & ~within) || (masks[c] & seen) ||
                    (c < 3 && masks[c] == 0))
                    return Fail(error, "unsupported BMP: colour masks that overlap or leave a colour out");
                seen |= masks[c];
            }
        }
    }
    const int fourthAt = 6 - blueAt - greenAt - redAt;
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return Fail(error, "BMP with no pixels or a bad size");
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (!WithinPictureLimits(width, height))
        return Fail(error, "too large: the picture is larger than " + PictureLimitsText());

    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    if (pixelOffset < kFileHeaderBytes + infoBytes || pixelOffset > size ||
        stride * static_cast<uint64_t>(height) > size - pixelOffset)
        return Fail(error, "truncated BMP: the pixel data is shorter than the header says");

    if (!MakeImageBlock(width, height, block, error)) return false;
    // A fourth byte no mask calls alpha stays as stored for the plug-ins,
    // but is not written out as alpha.
    block->metadata.alpha = alphaMask;
    ImageBuffer* image = block->image();
    const bool storedOrder = byteChannels && blueAt == kBlue && greenAt == kGreen && redAt == kRed;
    for (int32_t fileRow = 0; fileRow < height; ++fileRow) {
        const uint8_t* from = data + pixelOffset + stride * static_cast<uint64_t>(fileRow);
        uint8_t* to = ImageRow(image, topDown ? height - 1 - fileRow : fileRow);
        if (storedOrder) {
            std::memcpy(to, from, static_cast<size_t>(width) * 4);
        } else if (byteChannels) {
            for (int32_t x = 0; x < width; ++x, from += 4, to += 4) {
                to[kBlue] = from[blueAt];
                to[kGreen] = from[greenAt];
                to[kRed] = from[redAt];
                to[kFourth] = from[fourthAt];
            }
        } else {
            for (int32_t x = 0; x < width; ++x, from += bits / 8, to += 4) {
                const uint32_t pixel = bits == 16 ? Read16(from) : Read32(from);
                to[kBlue] = ChannelByte(channels[0], pixel);
                to[kGreen] = ChannelByte(channels[1], pixel);
                to[kRed] = ChannelByte(channels[2], pixel);
                to[kFourth] = channels[3].mask ? ChannelByte(channels[3], pixel) : 255;
            }
        }
    }
    return true;
}

bool EncodeBmp(const ImageBuffer* image, std::vector<uint8_t>* file, std::string* error) {
    const int32_t width = image->width, height = image->height;
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPicturePixels)
        return Fail(error, "the picture has an unusable size");
    const uint32_t pixelBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    const uint32_t offset = kFileHeaderBytes + kInfoHeaderBytes;
    if (!WriteMemoryAllowed(offset + static_cast<size_t>(pixelBytes)))
        return Fail(error, "not enough memory to write the picture");
    try {
        file->assign(offset + static_cast<size_t>(pixelBytes), 0);
    } catch (const std::bad_alloc&) {
        file->clear();
        return Fail(error, "not enough memory to write the picture");
    }
    uint8_t* at = file->data();
    at[0] = 'B';
    at[1] = 'M';
    Write32(at + 2, offset + pixelBytes);
    Write32(at + 10, offset);
    uint8_t* info = at + kFileHeaderBytes;
    Write32(info, kInfoHeaderBytes);
    Write32(info + 4, static_cast<uint32_t>(width));
    Write32(info + 8, static_cast<uint32_t>(height));
    Write16(info + 12, 1);
    Write16(info + 14, 32);
    Write32(info + 16, kBiRgb);
    Write32(info + 20, pixelBytes);
    Write32(info + 24, 2835);   // 72 dpi
    Write32(info + 28, 2835);
    std::memcpy(at + offset, reinterpret_cast<const uint8_t*>(image) + kImageHeaderBytes, pixelBytes);
    return true;
}
