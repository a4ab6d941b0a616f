// The portable half of picture.h: the file types, and each format's header
// read for its size (and a JPEG's orientation) before any pixel is decoded,
// with the checks that tell a truncated file from a damaged one.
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

bool IsStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool ReadJpegHeader(const uint8_t* data, size_t size, PictureHeader* header, std::string* error) {
    bool haveFrame = false;
    size_t at = 2;
    for (;;) {
        while (at < size && data[at] == 0xFF && at + 1 < size && data[at + 1] == 0xFF) ++at;   // fill bytes
        // Bytes that are not a marker where one should start are passed
        // over to the next 0xFF, as the decoder does (with a warning).
        while (at < size && data[at] != 0xFF) ++at;
        while (at + 1 < size && data[at + 1] == 0xFF) ++at;
        if (at + 4 > size) return Fail(error, kTruncated);
        const uint8_t marker = data[at + 1];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {   // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xD9) return Fail(error, "damaged: the JPEG file ends before its picture");
        const size_t length = Big16(data + at + 2);
        if (length < 2) return Fail(error, "damaged: the JPEG file's structure is broken");
        if (length > size - at - 2) return Fail(error, kTruncated);
        const uint8_t* segment = data + at + 4;
        const size_t segmentBytes = length - 2;
        if (IsStartOfFrame(marker) && !haveFrame) {
            if (segmentBytes < 6) return Fail(error, "damaged: the JPEG frame header is broken");
            header->height = Big16(segment + 1);
            header->width = Big16(segment + 3);
            haveFrame = true;
            // The size is judged here, before the rest of the file is walked.
            if (header->width > 0 && header->height > 0 && !SizeWithinLimits(header->width, header->height, error))
                return false;
        } else if (marker == 0xE1 && header->orientation == 1 && segmentBytes > 6 &&
                   std::memcmp(segment, "Exif\0\0", 6) == 0) {
            header->orientation = ExifOrientation(segment + 6, segmentBytes - 6);
        } else if (marker == 0xDA) {
            if (!haveFrame) return Fail(error, "damaged: the JPEG file has no frame header");
            if (!SizeWithinLimits(header->width, header->height, error)) return false;
            // The coded data cannot hold the end marker (a 0xFF there is
            // followed by 0, or by a restart marker): the picture is whole
            // only if its end marker follows.
            for (size_t end = size; end-- > at + 4 + segmentBytes;)
                if (data[end] == 0xD9 && data[end - 1] == 0xFF) return true;
            return Fail(error, kTruncated);
        }
        at += 2 + length;
    }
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
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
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
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        header->format = PictureFormat::kBmp;
        return ReadBmpHeader(data, size, header, error);
    }
    return Fail(error, kNotAPicture);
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
