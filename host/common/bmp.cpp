#include "host/common/bmp.h"

#include <cstring>
#include <new>

namespace {

uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
// Little-endian, byte by byte, so `at` needs no alignment. Each byte is widened to unsigned first:
// a top byte of 0x80 or more shifted by 24 would not fit a signed int.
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
    // For example, 0x00FF0000 gives 2, while 0x0000F800 gives -1 and has to be handled as a
    // Channel.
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
    // A single run of ones plus 1 shares no bit with the run: 0x07E0 shifted by 5 is 63, and 63 &
    // 64 is 0. A gap leaves a common bit, as in 5 & 6 = 4. A full 32-bit run wraps to 0 and
    // passes.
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
    // The width must be at least 1, or `at` would never move; DecodeBmp refuses empty colour masks
    // and tests the alpha mask before calling. With 5 bits holding 22, `at` is 3 and then -2: 22
    // << 3 = 176, 22 >> 2 = 5, together 181.
    for (int at = 8 - channel.width; at > -channel.width; at -= channel.width)
        byte |= at >= 0 ? value << at : value >> -at;
    return static_cast<uint8_t>(byte);
}

constexpr uint32_t kBiRle8 = 1, kBiRle4 = 2;
const char kTruncatedBmp[] = "truncated: the BMP file ends before its picture does";

// Run-length coded indices (8 or 4 bits) into `indices`, row 0 at the
// bottom; pixels the codes skip keep index 0. False when the codes run past
// the data before their end.
bool DecodeRunLengths(const uint8_t* codes, size_t size, bool fourBits, int32_t width, int32_t height,
                      std::vector<uint8_t>* indices) {
    int64_t x = 0, y = 0;
    size_t at = 0;
    auto put = [&](uint8_t index) {
        if (x < width && y < height) (*indices)[static_cast<size_t>(y) * width + static_cast<size_t>(x)] = index;
        ++x;
    };
    while (y < height) {
        if (at + 2 > size) return false;
        const uint8_t count = codes[at], value = codes[at + 1];
        at += 2;
        if (count > 0) {   // a run of `count` pixels; in 4 bits the two nibbles take turns
            for (int i = 0; i < count; ++i) put(fourBits ? (i & 1 ? value & 15 : value >> 4) : value);
        } else if (value == 0) {   // end of the row
            x = 0, ++y;
        } else if (value == 1) {   // end of the picture
            return true;
        } else if (value == 2) {   // move right and up
            if (at + 2 > size) return false;
            x += codes[at], y += codes[at + 1];
            at += 2;
        } else {   // `value` pixels as they are, padded to a whole 16-bit word
            const size_t bytes = fourBits ? (value + 1u) / 2 : value;
            if (at + bytes > size) return false;
            for (int i = 0; i < value; ++i) put(fourBits ? (i & 1 ? codes[at + i / 2] & 15 : codes[at + i / 2] >> 4) : codes[at + i]);
            at += (bytes + 1) & ~size_t{1};
        }
    }
    return true;
}

// The kinds besides 32 bits and bit fields: 1, 2, 4 and 8-bit palettes (run-
// length coded in 4 and 8 bits too), 16-bit 5-5-5 and 24-bit, with Windows
// headers and OS/2's (version 1's 12 bytes with three-byte palette entries,
// version 2's 64). Their fourth byte is 255 and not alpha.
bool DecodeOtherBmp(const uint8_t* data, size_t size, uint32_t infoBytes, ImageBlock* block, std::string* error) {
    const uint8_t* info = data + kFileHeaderBytes;
    const bool os2 = infoBytes == 12;
    const uint32_t pixelOffset = Read32(data + 10);
    const int32_t width = os2 ? Read16(info + 4) : static_cast<int32_t>(Read32(info + 4));
    const int32_t rawHeight = os2 ? Read16(info + 6) : static_cast<int32_t>(Read32(info + 8));
    const uint16_t bits = os2 ? Read16(info + 10) : Read16(info + 14);
    const uint32_t compression = os2 ? kBiRgb : Read32(info + 16);
    const uint32_t used = !os2 && infoBytes >= 36 ? Read32(info + 32) : 0;
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return Fail(error, "damaged: the BMP gives no pixels");
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (!WithinPictureLimits(width, height))
        return Fail(error, "too large: the picture is larger than " + PictureLimitsText());
    const bool runLengths = compression == kBiRle8 || compression == kBiRle4;
    if (runLengths && topDown) return Fail(error, "damaged: a run-length coded BMP cannot be top-down");
    if (pixelOffset > size) return Fail(error, kTruncatedBmp);

    // The palette, blue, green, red each; indices past its end are black.
    uint8_t palette[256][4] = {};
    if (bits <= 8) {
        const size_t entryBytes = os2 ? 3 : 4, at = kFileHeaderBytes + infoBytes;
        size_t colours = size_t{1} << bits;
        if (used > 0 && used < colours) colours = used;
        if (at + colours * entryBytes > size) return Fail(error, kTruncatedBmp);
        for (size_t i = 0; i < colours; ++i) std::memcpy(palette[i], data + at + i * entryBytes, 3);
    }
    for (auto& entry : palette) entry[3] = 255;

    if (!MakeImageBlock(width, height, block, error)) return false;
    block->metadata.alpha = false;
    ImageBuffer* image = block->image();
    if (runLengths) {
        std::vector<uint8_t> indices;
        try {
            indices.assign(static_cast<size_t>(width) * height, 0);
        } catch (const std::bad_alloc&) {
            block->bytes.clear();
            return Fail(error, "not enough memory for the picture");
        }
        if (!DecodeRunLengths(data + pixelOffset, size - pixelOffset, compression == kBiRle4, width, height, &indices)) {
            block->bytes.clear();
            return Fail(error, kTruncatedBmp);
        }
        uint8_t* to = ImagePixels(image);
        for (uint8_t index : indices) std::memcpy(to, palette[index], 4), to += 4;
        return true;
    }
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    if (stride * static_cast<uint64_t>(height) > size - pixelOffset) {
        block->bytes.clear();
        return Fail(error, kTruncatedBmp);
    }
    Channel channels[3];
    MakeChannel(0x001F, &channels[0]), MakeChannel(0x03E0, &channels[1]), MakeChannel(0x7C00, &channels[2]);
    for (int32_t fileRow = 0; fileRow < height; ++fileRow) {
        const uint8_t* from = data + pixelOffset + stride * static_cast<uint64_t>(fileRow);
        uint8_t* to = ImageRow(image, topDown ? height - 1 - fileRow : fileRow);
        for (int32_t x = 0; x < width; ++x, to += 4) {
            if (bits <= 8) {
                const uint32_t bit = static_cast<uint32_t>(x) * bits;
                const uint8_t index = static_cast<uint8_t>((from[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
                std::memcpy(to, palette[index], 4);
            } else if (bits == 16) {
                const uint32_t pixel = Read16(from + x * 2);
                for (int c = 0; c < 3; ++c) to[c] = ChannelByte(channels[c], pixel);
                to[kFourth] = 255;
            } else {
                std::memcpy(to, from + x * 3, 3);
                to[kFourth] = 255;
            }
        }
    }
    return true;
}

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, ImageBlock* block, std::string* error) {
    if (size < kFileHeaderBytes + 12 || data[0] != 'B' || data[1] != 'M') return Fail(error, "not a BMP file");
    {
        // Every kind but 32 bits and bit fields goes its own way.
        const uint32_t infoBytes = Read32(data + kFileHeaderBytes);
        if (infoBytes == 12 || (infoBytes >= kInfoHeaderBytes && infoBytes <= size - kFileHeaderBytes)) {
            const uint8_t* info = data + kFileHeaderBytes;
            const uint16_t bits = infoBytes == 12 ? Read16(info + 10) : Read16(info + 14);
            const uint32_t compression = infoBytes == 12 ? kBiRgb : Read32(info + 16);
            const bool palette = (bits == 1 || bits == 2 || bits == 4 || bits == 8) && compression == kBiRgb;
            const bool runLengths = (bits == 8 && compression == kBiRle8) || (bits == 4 && compression == kBiRle4);
            const bool plain = (bits == 16 || bits == 24) && compression == kBiRgb;
            if (palette || runLengths || plain) return DecodeOtherBmp(data, size, infoBytes, block, error);
        }
    }
    if (size < kFileHeaderBytes + kInfoHeaderBytes) return Fail(error, "not a BMP file");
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
