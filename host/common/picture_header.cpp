// The portable half of picture.h: the file types, and each format's header
// read for its size (and a JPEG's orientation) before any pixel is decoded,
// with the checks that tell a truncated file from a damaged one.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/common/picture.h"
#include "host/common/picture_codecs.h"

namespace {

// The kinds of file that are written, in the order a Save As dialog offers
// them, each with the names it is written under: the extensions a path may
// end in, the usage texts and the Open dialog's patterns are all made from
// here.
const PictureType kWritableTypes[] = {
    {PictureFormat::kPng, "PNG picture", "*.png", "png"},
    {PictureFormat::kJpeg, "JPEG picture", "*.jpg;*.jpeg", "jpg"},
    {PictureFormat::kBmp, "BMP picture", "*.bmp", "bmp"},
    {PictureFormat::kTiff, "TIFF picture", "*.tif;*.tiff", "tif"},
    {PictureFormat::kWebp, "WebP picture", "*.webp", "webp"},
};

// The further names pictures are read under, after those of their format
// among the written ones; a format that is only read comes last.
struct ReadPatterns {
    PictureFormat format;
    const char* patterns;
};
const ReadPatterns kAlsoRead[] = {
    {PictureFormat::kJpeg, "*.jpe;*.jfif"},
    {PictureFormat::kBmp, "*.dib"},
    {PictureFormat::kGif, "*.gif"},
    {PictureFormat::kIco, "*.ico"},
};

// The extensions of patterns such as "*.jpg;*.jpeg", without "*.".
std::vector<std::string> ExtensionsOf(const char* patterns) {
    std::vector<std::string> extensions;
    std::string rest = patterns;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string pattern = rest.substr(0, end);
        if (pattern.rfind("*.", 0) == 0) extensions.push_back(pattern.substr(2));
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
    }
    return extensions;
}

const char kNotAPicture[] = "not a picture file";
const char kTruncated[] = "truncated: the file ends before its picture does";

uint32_t Big16(const uint8_t* at) { return static_cast<uint32_t>(at[0] << 8 | at[1]); }
uint32_t Big32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}
uint32_t Little16(const uint8_t* at) { return static_cast<uint32_t>(at[0] | at[1] << 8); }
uint32_t Little32(const uint8_t* at) {
    return at[0] | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// The file's bytes: whole in memory, or read from a source piece by piece,
// with the last piece read kept, so that a walk byte by byte stays cheap.
class FileBytes {
public:
    FileBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit FileBytes(const PictureSource& source) : source_(&source), size_(source.size) {}
    uint64_t size() const { return size_; }
    const uint8_t* whole() const { return data_; }
    // Copies `count` bytes at `at`; false when they run past the end.
    bool Get(uint64_t at, void* to, size_t count) {
        if (at > size_ || count > size_ - at) return false;
        if (data_) {
            std::memcpy(to, data_ + at, count);
            return true;
        }
        if (count > sizeof piece_) return source_->read(source_->context, at, to, count);
        if (at < pieceAt_ || at + count > pieceAt_ + pieceBytes_) {
            const size_t bytes = static_cast<size_t>(std::min<uint64_t>(sizeof piece_, size_ - at));
            if (!source_->read(source_->context, at, piece_, bytes)) {
                pieceBytes_ = 0;
                return false;
            }
            pieceAt_ = at;
            pieceBytes_ = bytes;
        }
        std::memcpy(to, piece_ + (at - pieceAt_), count);
        return true;
    }
    // The byte at `at`; -1 past the end.
    int At(uint64_t at) {
        uint8_t byte;
        return Get(at, &byte, 1) ? byte : -1;
    }

private:
    const uint8_t* data_ = nullptr;
    const PictureSource* source_ = nullptr;
    uint64_t size_;
    uint8_t piece_[4096];
    uint64_t pieceAt_ = 0;
    size_t pieceBytes_ = 0;
};

bool SizeWithinLimits(int64_t width, int64_t height, std::string* error) {
    if (width <= 0 || height <= 0) return Fail(error, "damaged: the file gives the picture no pixels");
    if (!WithinPictureLimits(width, height))
        return Fail(error, "too large: " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels, more than " + PictureLimitsText());
    return true;
}

// ---- TIFF structure, for TIFF files and a JPEG's EXIF block ----------------

struct Tiff {
    const uint8_t* data;
    size_t size;
    bool bigEndian;
    uint32_t At16(size_t at) const { return bigEndian ? Big16(data + at) : Little16(data + at); }
    uint32_t At32(size_t at) const { return bigEndian ? Big32(data + at) : Little32(data + at); }
};

bool OpenTiff(const uint8_t* data, size_t size, Tiff* tiff) {
    if (size < 8) return false;
    if (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) *tiff = {data, size, false};
    else if (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42) *tiff = {data, size, true};
    else return false;
    return true;
}

// One entry of the first directory.
struct TiffEntry {
    uint32_t type = 0, count = 0;
    size_t valuesAt = 0;     // where the values start in the file
    bool present = false;
};

size_t TiffTypeBytes(uint32_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // bytes, text
    case 3: case 8: return 2;                   // shorts
    case 4: case 9: case 11: return 4;          // longs, float
    case 5: case 10: case 12: return 8;         // rationals, double
    default: return 0;
    }
}

// The entry `tag` of the first directory; false when the directory does not
// lie inside the data. An entry whose values run past the end is absent.
bool FindTiffEntry(const Tiff& tiff, uint32_t tag, TiffEntry* entry, bool* directoryInside) {
    *entry = {};
    const size_t directory = tiff.At32(4);
    *directoryInside = directory >= 8 && directory <= tiff.size - 2;
    if (!*directoryInside) return false;
    const size_t count = tiff.At16(directory);
    if (count > (tiff.size - directory - 2) / 12) {
        *directoryInside = false;
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t at = directory + 2 + i * 12;
        if (tiff.At16(at) != tag) continue;
        entry->type = tiff.At16(at + 2);
        entry->count = tiff.At32(at + 4);
        const uint64_t bytes = uint64_t{TiffTypeBytes(entry->type)} * entry->count;
        entry->valuesAt = bytes <= 4 ? at + 8 : tiff.At32(at + 8);
        entry->present = bytes > 0 && entry->valuesAt <= tiff.size && bytes <= tiff.size - entry->valuesAt;
        return entry->present;
    }
    return false;
}

// Value `index` of a short or long entry.
uint32_t TiffValue(const Tiff& tiff, const TiffEntry& entry, uint32_t index) {
    if (entry.type == 3) return tiff.At16(entry.valuesAt + size_t{index} * 2);
    if (entry.type == 4) return tiff.At32(entry.valuesAt + size_t{index} * 4);
    return 0;
}

bool IsTiffNumber(const TiffEntry& entry) { return entry.present && (entry.type == 3 || entry.type == 4); }

// Where the orientation entry's value sits in an EXIF block's TIFF data; 0
// when it has none.
size_t ExifOrientationAt(const uint8_t* data, size_t size) {
    Tiff tiff;
    TiffEntry entry;
    bool inside;
    if (!OpenTiff(data, size, &tiff) || !FindTiffEntry(tiff, 274, &entry, &inside) || entry.type != 3 ||
        entry.count < 1)
        return 0;
    return entry.valuesAt;
}

int ExifOrientation(const uint8_t* data, size_t size) {
    const size_t at = ExifOrientationAt(data, size);
    Tiff tiff;
    if (!at || !OpenTiff(data, size, &tiff)) return 1;
    const uint32_t value = tiff.At16(at);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

bool ReadTiffHeader(const uint8_t* data, size_t size, PictureHeader* header, std::string* error) {
    if (size < 8) return Fail(error, kTruncated);
    Tiff tiff;
    if (!OpenTiff(data, size, &tiff)) return Fail(error, "a BigTIFF file is not supported");
    TiffEntry width, height;
    bool inside = true;
    FindTiffEntry(tiff, 256, &width, &inside);
    if (!inside) {
        // A directory that starts or ends past the end of the file was cut off.
        const uint64_t directory = tiff.At32(4);
        const bool cut = directory >= 8 && (directory + 2 > size || directory + 2 + 12 * tiff.At16(directory) > size);
        return Fail(error, cut ? kTruncated : "damaged: the TIFF directory is broken");
    }
    FindTiffEntry(tiff, 257, &height, &inside);
    if (!IsTiffNumber(width) || !IsTiffNumber(height) || width.count < 1 || height.count < 1)
        return Fail(error, "damaged: the TIFF file gives no picture size");
    header->width = TiffValue(tiff, width, 0);
    header->height = TiffValue(tiff, height, 0);
    if (!SizeWithinLimits(header->width, header->height, error)) return false;
    // Every strip (or tile) of the picture must lie inside the file.
    static const uint32_t kPieceTags[2][2] = {{273, 279}, {324, 325}};   // strips, tiles: offsets, sizes
    for (const auto& tags : kPieceTags) {
        TiffEntry offsets, counts;
        FindTiffEntry(tiff, tags[0], &offsets, &inside);
        FindTiffEntry(tiff, tags[1], &counts, &inside);
        if (!offsets.present && !counts.present) continue;
        if (!IsTiffNumber(offsets) || !IsTiffNumber(counts) || offsets.count != counts.count)
            return Fail(error, offsets.valuesAt > size || counts.valuesAt > size
                                   ? kTruncated
                                   : "damaged: the TIFF file's strips are broken");
        for (uint32_t i = 0; i < offsets.count; ++i) {
            const uint64_t start = TiffValue(tiff, offsets, i), bytes = TiffValue(tiff, counts, i);
            if (start + bytes > size) return Fail(error, kTruncated);
        }
        return true;
    }
    return Fail(error, "damaged: the TIFF file has no picture data");
}

// The size in a TIFF's first directory, read at the offset its header gives
// (anywhere in a file of any length). False when the file gives none.
bool TiffSizeFromDirectory(FileBytes& file, int64_t* width, int64_t* height) {
    uint8_t head[8];
    Tiff tiff;
    if (!file.Get(0, head, 8) || !OpenTiff(head, 8, &tiff)) return false;
    const bool bigEndian = tiff.bigEndian;
    auto u16 = [bigEndian](const uint8_t* at) { return bigEndian ? Big16(at) : Little16(at); };
    auto u32 = [bigEndian](const uint8_t* at) { return bigEndian ? Big32(at) : Little32(at); };
    const uint64_t directory = u32(head + 4);
    uint8_t countBytes[2];
    if (directory < 8 || !file.Get(directory, countBytes, 2)) return false;
    *width = *height = 0;
    for (uint32_t i = 0, count = u16(countBytes); i < count; ++i) {
        uint8_t entry[12];
        if (!file.Get(directory + 2 + uint64_t{i} * 12, entry, 12)) return false;
        const uint32_t tag = u16(entry), type = u16(entry + 2), values = u32(entry + 4);
        if ((tag != 256 && tag != 257) || (type != 3 && type != 4) || values < 1) continue;
        uint8_t value[4];
        if (uint64_t{values} * TiffTypeBytes(type) <= 4) std::memcpy(value, entry + 8, 4);
        else if (!file.Get(u32(entry + 8), value, 4)) return false;
        (tag == 256 ? *width : *height) = type == 3 ? u16(value) : u32(value);
    }
    return *width > 0 && *height > 0;
}

// ---- the other formats -----------------------------------------------------

bool ReadPngHeader(const uint8_t* data, size_t size, PictureHeader* header, std::string* error) {
    if (size < 33) return Fail(error, kTruncated);
    if (Big32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return Fail(error, "damaged: the PNG file does not start with its header");
    header->width = Big32(data + 16);
    header->height = Big32(data + 20);
    if (header->width > INT32_MAX || header->height > INT32_MAX)
        return Fail(error, "damaged: the PNG header gives an impossible size");
    if (!SizeWithinLimits(header->width, header->height, error)) return false;
    // The chunks, up to the closing one, must all be there.
    for (size_t at = 8; at + 12 <= size;) {
        const uint64_t length = Big32(data + at);
        if (length > size - at - 12) return Fail(error, kTruncated);
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += 12 + static_cast<size_t>(length);
    }
    return Fail(error, kTruncated);
}

// The frame headers the decoder reads; the other frame kinds (lossless,
// hierarchical, 0xC8) it refuses.
bool IsReadFrame(int marker) {
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}
bool IsRefusedFrame(int marker) {
    return (marker >= 0xC3 && marker <= 0xCF && !IsReadFrame(marker) && marker != 0xC4 && marker != 0xCC);
}

// The markers whose segment the decoder passes over by its length, taking a
// length below 2 as none: APPn, COM, DNL.
bool IsSkippedSegment(int marker) { return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == 0xDC; }

// Walks a JPEG's markers from just after its start marker as the decoder
// does: bytes that are not a marker where one should start are passed over
// to the next 0xFF, fill bytes (0xFF 0xFF...) are one, and a stuffed 0xFF
// 0x00 there is no marker at all. Stops at the first frame header (when
// `toFrame`) or at the first scan, with `*at` at that marker's segment.
// False with the reason when the file ends first or its structure is one
// the decoder refuses.
bool WalkJpegMarkers(FileBytes& file, bool toFrame, PictureHeader* header, uint64_t* scanAt, std::string* error) {
    bool haveFrame = false;
    uint64_t at = 2;
    for (;;) {
        int marker;
        for (;;) {
            int byte = file.At(at);
            while (byte >= 0 && byte != 0xFF) byte = file.At(++at);
            while (byte == 0xFF) byte = file.At(++at);
            if (byte < 0) return Fail(error, kTruncated);
            ++at;
            if (byte != 0) {
                marker = byte;
                break;
            }
        }
        // `at` is just past the marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;   // markers without a length
        if (marker == 0xD9) return Fail(error, "damaged: the JPEG file ends before its picture");
        if (marker == 0xD8) return Fail(error, "damaged: the JPEG file has a second start marker");
        if (IsRefusedFrame(marker))
            return Fail(error, "not supported: a lossless or hierarchical JPEG (frame marker " + std::to_string(marker) + ")");
        const bool known = IsReadFrame(marker) || marker == 0xDA || marker == 0xC4 || marker == 0xCC ||
                           marker == 0xDB || marker == 0xDD || IsSkippedSegment(marker);
        if (!known) return Fail(error, "damaged: the JPEG file holds an unknown marker (" + std::to_string(marker) + ")");
        uint8_t lengthBytes[2];
        if (!file.Get(at, lengthBytes, 2)) return Fail(error, kTruncated);
        const uint64_t length = Big16(lengthBytes);
        if (length < 2) {
            if (!IsSkippedSegment(marker)) return Fail(error, "damaged: the JPEG file's structure is broken");
            at += 2;
            continue;
        }
        if (length > file.size() - at) return Fail(error, kTruncated);
        const uint64_t segment = at + 2;
        if (IsReadFrame(marker)) {
            if (haveFrame) return Fail(error, "damaged: the JPEG file has a second frame header");
            uint8_t frame[6];
            if (length < 8 || !file.Get(segment, frame, 6)) return Fail(error, "damaged: the JPEG frame header is broken");
            header->height = Big16(frame + 1);
            header->width = Big16(frame + 3);
            haveFrame = true;
            // The size is judged here, before the rest of the file is walked.
            if (!SizeWithinLimits(header->width, header->height, error)) return false;
            if (toFrame) return true;
        } else if (marker == 0xE1 && header->orientation == 1 && length > 8) {
            uint8_t exif[6];
            if (file.Get(segment, exif, 6) && std::memcmp(exif, "Exif\0\0", 6) == 0 && file.whole())
                header->orientation = ExifOrientation(file.whole() + segment + 6, static_cast<size_t>(length - 8));
        } else if (marker == 0xDA) {
            if (!haveFrame) return Fail(error, "damaged: the JPEG file has no frame header");
            *scanAt = segment + (length - 2);
            return true;
        }
        at += length;
    }
}

bool ReadJpegHeader(const uint8_t* data, size_t size, PictureHeader* header, std::string* error) {
    FileBytes file(data, size);
    uint64_t scan = 0;
    if (!WalkJpegMarkers(file, false, header, &scan, error)) return false;
    // The coded data cannot hold the end marker (a 0xFF there is followed by
    // 0, or by a restart marker): the picture is whole only if its end
    // marker follows.
    for (size_t end = size; end-- > scan;)
        if (data[end] == 0xD9 && data[end - 1] == 0xFF) return true;
    return Fail(error, kTruncated);
}

bool ReadGifHeader(const uint8_t* data, size_t size, PictureHeader* header, std::string* error) {
    if (size < 13) return Fail(error, kTruncated);
    header->width = Little16(data + 6);
    header->height = Little16(data + 8);
    // The logical screen alone may be beyond the limits.
    if (header->width > 0 && header->height > 0 && !SizeWithinLimits(header->width, header->height, error))
        return false;
    size_t at = 13;
    if (data[10] & 0x80) at += 3u << ((data[10] & 7) + 1);   // the global colour table
    // Skips a run of data sub-blocks starting at `at`; false when it runs past the end.
    auto skipSubBlocks = [&](size_t* position) {
        for (;;) {
            if (*position >= size) return false;
            const size_t length = data[*position];
            *position += 1 + length;
            if (length == 0) return true;
        }
    };
    for (;;) {
        if (at >= size) return Fail(error, kTruncated);
        const uint8_t block = data[at];
        if (block == 0x21) {   // an extension: label, then sub-blocks
            at += 2;
            if (!skipSubBlocks(&at)) return Fail(error, kTruncated);
        } else if (block == 0x2C) {   // the first frame
            if (at + 10 > size) return Fail(error, kTruncated);
            // The frame sits on the screen at its offset; a frame reaching
            // past the screen's edge widens the picture.
            const int64_t frameWidth = Little16(data + at + 1) + Little16(data + at + 5),
                          frameHeight = Little16(data + at + 3) + Little16(data + at + 7);
            const uint8_t flags = data[at + 9];
            at += 10;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            ++at;   // the code size
            if (!skipSubBlocks(&at)) return Fail(error, kTruncated);
            if (frameWidth > header->width) header->width = frameWidth;
            if (frameHeight > header->height) header->height = frameHeight;
            return SizeWithinLimits(header->width, header->height, error);
        } else if (block == 0x3B) {
            return Fail(error, "damaged: the GIF file holds no picture");
        } else {
            return Fail(error, "damaged: the GIF file's structure is broken");
        }
    }
}

// A WebP file: a RIFF container of chunks. The picture's size is the
// canvas of an extended file (VP8X), else its one frame's; an EXIF chunk may
// give the orientation.
bool ReadWebpHeader(const uint8_t* data, size_t size, PictureHeader* header, std::string* error) {
    if (size < 20) return Fail(error, kTruncated);
    const uint64_t end = uint64_t{Little32(data + 4)} + 8;
    if (end > size) return Fail(error, kTruncated);
    if (end < 20) return Fail(error, "damaged: the WebP file's structure is broken");
    bool sized = false, picture = false;
    for (uint64_t at = 12; at < end;) {
        if (end - at < 8) return Fail(error, "damaged: the WebP file's structure is broken");
        const uint8_t* chunk = data + at;
        const uint64_t bytes = Little32(chunk + 4);
        if (bytes > end - at - 8) return Fail(error, kTruncated);
        const uint8_t* payload = chunk + 8;
        if (std::memcmp(chunk, "VP8X", 4) == 0 && !sized) {
            if (bytes < 10) return Fail(error, "damaged: the WebP header is broken");
            header->width = int64_t{Little32(payload + 4) & 0xFFFFFF} + 1;
            header->height = int64_t{Little32(payload + 7) & 0xFFFFFF} + 1;
            sized = true;
            if (!SizeWithinLimits(header->width, header->height, error)) return false;
        } else if (std::memcmp(chunk, "VP8 ", 4) == 0 || std::memcmp(chunk, "VP8L", 4) == 0) {
            if (!sized) {
                const bool lossless = chunk[3] == 'L';
                if (lossless ? bytes < 5 || payload[0] != 0x2F
                             : bytes < 10 || payload[3] != 0x9D || payload[4] != 0x01 || payload[5] != 0x2A)
                    return Fail(error, "damaged: the WebP frame header is broken");
                if (lossless) {
                    const uint32_t bits = Little32(payload + 1);
                    header->width = int64_t{bits & 0x3FFF} + 1;
                    header->height = int64_t{bits >> 14 & 0x3FFF} + 1;
                } else {
                    header->width = Little16(payload + 6) & 0x3FFF;
                    header->height = Little16(payload + 8) & 0x3FFF;
                }
                sized = true;
                if (!SizeWithinLimits(header->width, header->height, error)) return false;
            }
            picture = true;
        } else if (std::memcmp(chunk, "ANMF", 4) == 0) {
            picture = true;
        } else if (std::memcmp(chunk, "EXIF", 4) == 0 && header->orientation == 1) {
            // Some writers put the JPEG segment's "Exif\0\0" before the TIFF data.
            const size_t skip = bytes > 6 && std::memcmp(payload, "Exif\0\0", 6) == 0 ? 6 : 0;
            header->orientation = ExifOrientation(payload + skip, static_cast<size_t>(bytes) - skip);
        }
        at += 8 + bytes + (bytes & 1);
    }
    if (!sized || !picture) return Fail(error, "damaged: the WebP file holds no picture");
    return true;
}

// An ICO file: a directory of icons, each a PNG file or a BMP's pixels
// without their file header (twice the height: the colours, then a 1-bit
// mask). The picture read is the chosen icon's, at the size its own header
// gives.
bool ReadIcoHeader(const uint8_t* data, size_t size, PictureHeader* header, std::string* error) {
    IcoPicture icon;
    if (!ChooseIcoPicture(data, size, &icon, error)) return false;
    const uint8_t* at = data + icon.offset;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (icon.bytes >= 8 && std::memcmp(at, kPng, 8) == 0) {
        PictureHeader png;
        if (!ReadPngHeader(at, icon.bytes, &png, error)) return false;
        header->width = png.width;
        header->height = png.height;
        return true;
    }
    if (icon.bytes < 40) return Fail(error, kTruncated);
    const uint32_t infoBytes = Little32(at), bits = Little16(at + 14), compression = Little32(at + 16);
    const int64_t width = static_cast<int32_t>(Little32(at + 4)), doubled = static_cast<int32_t>(Little32(at + 8));
    if (infoBytes < 40 || infoBytes > icon.bytes) return Fail(error, "damaged: the ICO icon's header is broken");
    if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return Fail(error, "not supported: an ICO icon of " + std::to_string(bits) + " bits, compression " +
                               std::to_string(compression));
    header->width = width;
    header->height = doubled / 2;
    if (!SizeWithinLimits(header->width, header->height, error)) return false;
    const uint64_t colours = bits <= 8 ? (Little32(at + 32) ? Little32(at + 32) : 1u << bits) : 0;
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4, maskStride = (width + 31) / 32 * 4;
    if (colours > 256) return Fail(error, "damaged: the ICO icon's header is broken");
    if (infoBytes + colours * 4 + (stride + maskStride) * static_cast<uint64_t>(header->height) > icon.bytes)
        return Fail(error, kTruncated);
    return true;
}

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                   kBiAlphaBitfields = 6;

bool ReadBmpHeader(const uint8_t* data, size_t size, PictureHeader* header, std::string* error) {
    if (size < 26) return Fail(error, kTruncated);
    const uint32_t pixelOffset = Little32(data + 10);
    const uint32_t infoBytes = Little32(data + 14);
    const uint8_t* info = data + 14;
    uint32_t bits, compression = kBiRgb;
    int64_t rawHeight;
    if (infoBytes == 12) {   // OS/2 version 1: 16-bit sizes
        header->width = Little16(info + 4);
        rawHeight = Little16(info + 6);
        bits = Little16(info + 10);
    } else if (infoBytes == 40 || infoBytes == 52 || infoBytes == 56 || infoBytes == 64 || infoBytes == 108 ||
               infoBytes == 124) {   // Windows's versions 3 to 5 and their variants, OS/2 version 2
        if (size < 14 + 16) return Fail(error, kTruncated);
        header->width = static_cast<int32_t>(Little32(info + 4));
        rawHeight = static_cast<int32_t>(Little32(info + 8));
        bits = Little16(info + 14);
        if (infoBytes >= 20) {
            if (size < 14 + 20) return Fail(error, kTruncated);
            compression = Little32(info + 16);
        }
    } else if (infoBytes >= 16 && infoBytes < 64) {
        // OS/2 version 2 headers may stop early; the Imaging Component reads only whole ones.
        return Fail(error, "a BMP with a header of " + std::to_string(infoBytes) + " bytes is not supported");
    } else {
        return Fail(error, "damaged: the BMP header is of no known kind");
    }
    // OS/2 version 2 headers number their compressions beyond run-length
    // coding differently from Windows's.
    const bool windowsHeader = infoBytes == 40 || infoBytes == 52 || infoBytes == 56 || infoBytes == 108 ||
                               infoBytes == 124;
    if (compression == kBiJpeg && windowsHeader) return Fail(error, "a BMP holding a JPEG stream is not supported");
    if (compression == kBiPng && windowsHeader) return Fail(error, "a BMP holding a PNG stream is not supported");
    header->height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (!SizeWithinLimits(header->width, header->height, error)) return false;
    if (size < 14 + uint64_t{infoBytes}) return Fail(error, kTruncated);
    if (pixelOffset > size) return Fail(error, kTruncated);
    // Each compression goes with its own pixel sizes, as the system reads them.
    const bool bitsFit = compression == kBiRgb        ? bits == 1 || bits == 2 || bits == 4 || bits == 8 ||
                                                            bits == 16 || bits == 24 || bits == 32
                         : compression == kBiRle8     ? bits == 8
                         : compression == kBiRle4     ? bits == 4
                         : compression == kBiBitfields || compression == kBiAlphaBitfields ? bits == 16 || bits == 32
                                                      : !windowsHeader;
    if (!bitsFit) return Fail(error, "damaged: the BMP header gives an impossible pixel size");
    if (compression == kBiRgb || compression == kBiBitfields || compression == kBiAlphaBitfields) {
        const uint64_t stride = (static_cast<uint64_t>(header->width) * bits + 31) / 32 * 4;
        if (stride * static_cast<uint64_t>(header->height) > size - pixelOffset) return Fail(error, kTruncated);
    }
    // The hosts' own codec reads every kind but OS/2 version 2's own
    // compressions (Huffman, 24-bit run lengths), which the Imaging Component
    // is left to try.
    header->ownBmpCodec = windowsHeader || infoBytes == 12 || compression == kBiRgb || compression == kBiRle8 ||
                          compression == kBiRle4;
    return true;
}

}  // namespace

const PictureType* WritablePictureTypes(size_t* count) {
    *count = sizeof kWritableTypes / sizeof kWritableTypes[0];
    return kWritableTypes;
}

const char* ReadablePicturePatterns() {
    static const std::string patterns = [] {
        std::string made;
        auto add = [&](const char* more) { made += (made.empty() ? "" : ";") + std::string(more); };
        for (const PictureType& type : kWritableTypes) {
            add(type.patterns);
            for (const ReadPatterns& also : kAlsoRead)
                if (also.format == type.format) add(also.patterns);
        }
        for (const ReadPatterns& also : kAlsoRead)
            if (!CanWritePictureFormat(also.format)) add(also.patterns);
        return made;
    }();
    return patterns.c_str();
}

const char* PictureFormatName(PictureFormat format) {
    switch (format) {
    case PictureFormat::kBmp: return "BMP";
    case PictureFormat::kPng: return "PNG";
    case PictureFormat::kJpeg: return "JPEG";
    case PictureFormat::kTiff: return "TIFF";
    case PictureFormat::kGif: return "GIF";
    case PictureFormat::kWebp: return "WebP";
    case PictureFormat::kIco: return "ICO";
    case PictureFormat::kUnknown: break;
    }
    return "unknown";
}

bool CanWritePictureFormat(PictureFormat format) {
    for (const PictureType& type : kWritableTypes)
        if (type.format == format) return true;
    return false;
}

PictureFormat WritableFormatForPath(const char* path) {
    const char* name = path;
    for (const char* at = path; *at; ++at)
        if (*at == '/' || *at == '\\' || *at == ':') name = at + 1;
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot == name) return PictureFormat::kUnknown;
    for (const PictureType& type : kWritableTypes) {
        for (const std::string& extension : ExtensionsOf(type.patterns)) {
            const char* a = dot + 1;
            const char* b = extension.c_str();
            while (*a && *b && (*a | 0x20) == *b) ++a, ++b;
            if (*a == '\0' && *b == '\0') return type.format;
        }
    }
    return PictureFormat::kUnknown;
}

const char* WritableExtensionsText() {
    static const std::string text = [] {
        std::vector<std::string> extensions;
        for (const PictureType& type : kWritableTypes)
            for (const std::string& extension : ExtensionsOf(type.patterns)) extensions.push_back(extension);
        std::string made;
        for (size_t i = 0; i < extensions.size(); ++i)
            made += (i == 0 ? "." : i + 1 == extensions.size() ? " or ." : ", .") + extensions[i];
        return made;
    }();
    return text.c_str();
}

bool ReadPictureHeader(const uint8_t* data, size_t size, PictureHeader* header, std::string* error) {
    *header = {};
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
        header->format = PictureFormat::kPng;
        return ReadPngHeader(data, size, header, error);
    }
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        header->format = PictureFormat::kJpeg;
        return ReadJpegHeader(data, size, header, error);
    }
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
        header->format = PictureFormat::kGif;
        return ReadGifHeader(data, size, header, error);
    }
    if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)))) {
        header->format = PictureFormat::kTiff;
        return ReadTiffHeader(data, size, header, error);
    }
    // A RIFF file too short to say what it holds is taken for a WebP cut short.
    if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0 && (size < 12 || std::memcmp(data + 8, "WEBP", 4) == 0)) {
        header->format = PictureFormat::kWebp;
        return ReadWebpHeader(data, size, header, error);
    }
    if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0) {
        header->format = PictureFormat::kIco;
        return ReadIcoHeader(data, size, header, error);
    }
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        header->format = PictureFormat::kBmp;
        return ReadBmpHeader(data, size, header, error);
    }
    return Fail(error, kNotAPicture);
}

bool ChooseIcoPicture(const uint8_t* data, size_t size, IcoPicture* picture, std::string* error) {
    if (size < 6) return Fail(error, kTruncated);
    const size_t count = Little16(data + 4);
    if (count == 0) return Fail(error, "damaged: the ICO file holds no icon");
    if (size < 6 + count * 16) return Fail(error, kTruncated);
    uint64_t bestArea = 0;
    uint32_t bestBits = 0;
    bool found = false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + 6 + i * 16;
        const uint64_t width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
        const uint32_t bits = Little16(entry + 6), bytes = Little32(entry + 8), offset = Little32(entry + 12);
        if (offset > size || bytes > size - offset) return Fail(error, kTruncated);
        if (bytes == 0) continue;
        if (!found || width * height > bestArea || (width * height == bestArea && bits > bestBits)) {
            found = true;
            bestArea = width * height;
            bestBits = bits;
            picture->offset = offset;
            picture->bytes = bytes;
        }
    }
    return found || Fail(error, "damaged: the ICO file's icons hold no data");
}

bool PictureBeyondLimits(const PictureSource& source, std::string* error) {
    FileBytes file(source);
    uint8_t start[4];
    if (!file.Get(0, start, 4)) return false;
    std::string said;
    if (start[0] == 0xFF && start[1] == 0xD8) {
        PictureHeader header;
        uint64_t scan;
        if (WalkJpegMarkers(file, true, &header, &scan, &said) || said.rfind("too large", 0) != 0) return false;
    } else if ((start[0] == 'I' && start[1] == 'I') || (start[0] == 'M' && start[1] == 'M')) {
        int64_t width, height;
        if (!TiffSizeFromDirectory(file, &width, &height) || SizeWithinLimits(width, height, &said)) return false;
    } else {
        // The other formats give their size in their first bytes.
        uint8_t first[16384];
        const size_t bytes = static_cast<size_t>(std::min<uint64_t>(file.size(), sizeof first));
        PictureHeader header;
        if (!file.Get(0, first, bytes) || ReadPictureHeader(first, bytes, &header, &said) ||
            said.rfind("too large", 0) != 0)
            return false;
    }
    *error = said;
    return true;
}

std::vector<uint8_t> ExifUpright(const std::vector<uint8_t>& exif) {
    std::vector<uint8_t> upright = exif;
    if (upright.size() <= 6) return upright;
    const size_t at = ExifOrientationAt(upright.data() + 6, upright.size() - 6);
    if (at) {
        const bool bigEndian = upright[6] == 'M';
        upright[6 + at] = bigEndian ? 0 : 1;
        upright[6 + at + 1] = bigEndian ? 1 : 0;
    }
    return upright;
}

bool OrientImageBlock(int orientation, ImageBlock* block, std::string* error) {
    if (orientation <= 1 || orientation > 8) return true;
    const ImageBuffer* source = block->image();
    const int32_t width = source->width, height = source->height;
    const bool turned = orientation >= 5;   // 5 to 8 swap width and height
    ImageBlock oriented;
    if (!MakeImageBlock(turned ? height : width, turned ? width : height, &oriented, error)) return false;
    ImageBuffer* target = oriented.image();
    const uint32_t* from = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(source) +
                                                             kImageHeaderBytes);
    // For each pixel (x, y) of the upright picture (row 0 at the top), the
    // pixel of the stored one it shows.
    for (int32_t y = 0; y < target->height; ++y) {
        uint32_t* to = reinterpret_cast<uint32_t*>(ImageRow(target, StorageRow(target, y)));
        for (int32_t x = 0; x < target->width; ++x) {
            int32_t sx, sy;
            switch (orientation) {
            case 2: sx = width - 1 - x, sy = y; break;                 // mirrored left to right
            case 3: sx = width - 1 - x, sy = height - 1 - y; break;    // half turn
            case 4: sx = x, sy = height - 1 - y; break;                // mirrored top to bottom
            case 5: sx = y, sy = x; break;                             // transposed
            case 6: sx = y, sy = height - 1 - x; break;                // shown turned clockwise
            case 7: sx = width - 1 - y, sy = height - 1 - x; break;    // transversed
            default: sx = width - 1 - y, sy = x; break;                // 8: shown turned anticlockwise
            }
            to[x] = from[static_cast<size_t>(height - 1 - sy) * width + sx];
        }
    }
    oriented.metadata = std::move(block->metadata);
    *block = std::move(oriented);
    return true;
}
