// The picture files' headers, read before any pixel is decoded: format,
// size, a JPEG's orientation, and truncation told apart from the rest; the
// writable types by extension; the orientation turns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/common/picture.h"

namespace {

std::string Big16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Big32(uint32_t v) { return Big16(v >> 16) + Big16(v); }
std::string Little16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Little32(uint32_t v) { return Little16(v) + Little16(v >> 16); }

std::string Png(uint32_t width, uint32_t height) {
    std::string file("\x89PNG\r\n\x1A\n", 8);
    file += Big32(13) + "IHDR" + Big32(width) + Big32(height) + std::string("\x08\x06\0\0\0", 5) + Big32(0);
    file += Big32(3) + "IDAT" + "abc" + Big32(0);
    file += Big32(0) + "IEND" + Big32(0);
    return file;
}

std::string Jpeg(uint32_t width, uint32_t height, const std::string& app1 = "") {
    std::string file("\xFF\xD8", 2);
    if (!app1.empty()) file += std::string("\xFF\xE1", 2) + Big16(static_cast<uint32_t>(app1.size() + 2)) + app1;
    file += std::string("\xFF\xC0", 2) + Big16(11) + "\x08" + Big16(height) + Big16(width) + std::string("\x01\x01\x11\x00", 4);
    file += std::string("\xFF\xDA", 2) + Big16(8) + std::string("\x01\x01\x00\x00\x3F\x00", 6);
    file += std::string("\x12\x34\xFF\x00\x56", 5) + std::string("\xFF\xD9", 2);
    return file;
}

// An EXIF block holding orientation `value` in the byte order of `bigEndian`.
std::string Exif(uint32_t value, bool bigEndian) {
    auto u16 = [&](uint32_t v) { return bigEndian ? Big16(v) : Little16(v); };
    auto u32 = [&](uint32_t v) { return bigEndian ? Big32(v) : Little32(v); };
    std::string tiff = bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    tiff += u32(8) + u16(1) + u16(274) + u16(3) + u32(1) + u16(value) + u16(0) + u32(0);
    return std::string("Exif\0\0", 6) + tiff;
}

std::string Gif(uint32_t width, uint32_t height) {
    std::string file = "GIF89a" + Little16(width) + Little16(height) + std::string("\x80\0\0", 3) + std::string(6, '\x11');
    file += "," + Little16(0) + Little16(0) + Little16(width) + Little16(height) + std::string("\0\x02\x02\x44\x01\0", 6);
    return file + ";";
}

// A little-endian TIFF: one strip of `stripBytes` bytes, then the directory.
std::string Tiff(uint32_t width, uint32_t height, uint32_t stripBytes) {
    std::string file = std::string("II*\0", 4) + Little32(8 + stripBytes) + std::string(stripBytes, '\x42');
    auto entry = [](uint32_t tag, uint32_t value) { return Little16(tag) + Little16(4) + Little32(1) + Little32(value); };
    file += Little16(4) + entry(256, width) + entry(257, height) + entry(273, 8) + entry(279, stripBytes) + Little32(0);
    return file;
}

std::string Bmp(int32_t width, int32_t height, int bits, uint32_t compression = 0) {
    const uint32_t stride = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    std::string file = "BM" + Little32(54 + stride * rows) + Little32(0) + Little32(54);
    file += Little32(40) + Little32(static_cast<uint32_t>(width)) + Little32(static_cast<uint32_t>(height)) + Little16(1) +
            Little16(static_cast<uint32_t>(bits)) + Little32(compression) + std::string(20, '\0');
    return file + std::string(stride * rows, '\x33');
}

// A WebP file of the given chunks (fourcc, payload), each padded to an even length.
std::string Webp(const std::vector<std::pair<std::string, std::string>>& chunks) {
    std::string body = "WEBP";
    for (const auto& chunk : chunks) {
        body += chunk.first + Little32(static_cast<uint32_t>(chunk.second.size())) + chunk.second;
        if (chunk.second.size() % 2) body += '\0';
    }
    return "RIFF" + Little32(static_cast<uint32_t>(body.size())) + body;
}
std::string Little24(uint32_t v) { return Little16(v) + std::string(1, static_cast<char>(v >> 16)); }
// The payload of a lossless frame's chunk: its signature and size, then data.
std::string LosslessFrame(uint32_t width, uint32_t height) {
    return "\x2F" + Little32((width - 1) | (height - 1) << 14) + "data";
}
std::string LossyFrame(uint32_t width, uint32_t height) {
    return std::string("\x10\x02\x00\x9D\x01\x2A", 6) + Little16(width) + Little16(height) + "data";
}
std::string ExtendedHeader(uint32_t width, uint32_t height, uint8_t flags) {
    return std::string(1, static_cast<char>(flags)) + std::string(3, '\0') + Little24(width - 1) + Little24(height - 1);
}

// A JPEG whose frame header follows a stray 0xFF 0x00 and a comment that
// holds bytes of another frame header, which a reader taking the 0xFF 0x00
// for a marker with a length would land on.
std::string JpegWithStuffedZeroBeforeItsFrame(uint32_t width, uint32_t height) {
    const std::string decoy = std::string("\xFF\xC0", 2) + Big16(11) + "\x08" + Big16(1) + Big16(1) + std::string("\x01\x01\x11\x00", 4);
    const std::string real = Jpeg(width, height);
    return std::string("\xFF\xD8\xFF\x00\x00\x06", 6) + "\xFF\xFE" + Big16(static_cast<uint32_t>(decoy.size() + 2)) + decoy +
           real.substr(2);
}

bool Read(const std::string& file, PictureHeader* header, std::string* error) {
    return ReadPictureHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size(), header, error);
}

}  // namespace

TEST(PictureHeader, GivesEachFormatAndItsSize) {
    struct Case { const char* what; std::string file; PictureFormat format; int64_t width, height; bool ownBmp; };
    const Case cases[] = {
        {"PNG", Png(300, 200), PictureFormat::kPng, 300, 200, false},
        {"JPEG", Jpeg(640, 480), PictureFormat::kJpeg, 640, 480, false},
        {"GIF", Gif(12, 34), PictureFormat::kGif, 12, 34, false},
        {"TIFF", Tiff(5, 6, 90), PictureFormat::kTiff, 5, 6, false},
        {"BMP 24-bit", Bmp(7, 3, 24), PictureFormat::kBmp, 7, 3, true},
        {"BMP 32-bit top-down", Bmp(7, -3, 32), PictureFormat::kBmp, 7, 3, true},
        {"BMP 8-bit", Bmp(9, 2, 8), PictureFormat::kBmp, 9, 2, true},
        {"PNG at the limits", Png(32768, 3051), PictureFormat::kPng, 32768, 3051, false},
        {"JPEG with bytes that are no marker after its start", std::string("\xFF\xD8\x00\x17", 4) + Jpeg(8, 9).substr(2),
         PictureFormat::kJpeg, 8, 9, false},
        {"JPEG with a stuffed zero before its frame header", JpegWithStuffedZeroBeforeItsFrame(2, 6), PictureFormat::kJpeg,
         2, 6, false},
        {"WebP lossy", Webp({{"VP8 ", LossyFrame(33, 44)}}), PictureFormat::kWebp, 33, 44, false},
        {"WebP lossless", Webp({{"VP8L", LosslessFrame(16384, 2)}}), PictureFormat::kWebp, 16384, 2, false},
        {"WebP extended, canvas", Webp({{"VP8X", ExtendedHeader(70, 80, 0x10)}, {"ALPH", "ab"}, {"VP8 ", LossyFrame(70, 80)}}),
         PictureFormat::kWebp, 70, 80, false},
        {"WebP animated", Webp({{"VP8X", ExtendedHeader(300, 20, 0x02)}, {"ANIM", std::string(6, '\0')}, {"ANMF", std::string(20, '\0')}}),
         PictureFormat::kWebp, 300, 20, false},
    };
    for (const Case& c : cases) {
        PictureHeader header;
        std::string error;
        ASSERT_TRUE(Read(c.file, &header, &error)) << c.what << ": " << error;
        EXPECT_EQ(header.format, c.format) << c.what;
        EXPECT_EQ(header.width, c.width) << c.what;
        EXPECT_EQ(header.height, c.height) << c.what;
        EXPECT_EQ(header.ownBmpCodec, c.ownBmp) << c.what;
        EXPECT_EQ(header.orientation, 1) << c.what;
    }
}

TEST(PictureHeader, EveryFileCutShortIsTruncated) {
    // Each file, and how many bytes at its end the picture does not need: a
    // GIF's closing byte, a TIFF's link to a next directory.
    struct Case { std::string file; size_t spare; };
    const Case cases[] = {{Png(3, 2), 0}, {Jpeg(3, 2), 0}, {Gif(3, 2), 1}, {Tiff(3, 2, 18), 4},
                          {Bmp(3, 2, 24), 0}, {Bmp(3, 2, 32), 0}, {Webp({{"VP8L", LosslessFrame(3, 2)}}), 0}};
    for (const Case& c : cases)
        for (size_t keep = 8; keep + c.spare < c.file.size(); ++keep) {   // the signatures are whole from 8 bytes
            PictureHeader header;
            std::string error;
            EXPECT_FALSE(Read(c.file.substr(0, keep), &header, &error)) << keep << " of " << c.file.size();
            EXPECT_NE(error.find("truncated"), std::string::npos) << keep << ": " << error;
        }
}

TEST(PictureHeader, RefusesSizesBeyondTheLimitsAndFilesOfNoKnownKind) {
    struct Case { const char* what; std::string file; const char* words; };
    const Case cases[] = {
        {"PNG 32769 wide", Png(32769, 1), "too large"},
        {"PNG 10001 x 10000", Png(10001, 10000), "too large"},
        {"PNG 4 billion wide", Png(0xFFFFFFFFu, 1), "impossible size"},
        {"PNG with no pixels", Png(0, 5), "no pixels"},
        {"JPEG 60000 x 60000", Jpeg(60000, 60000), "too large"},
        {"JPEG with no pixels", Jpeg(0, 10), "no pixels"},
        {"GIF 40000 x 1", Gif(40000, 1), "too large"},
        {"TIFF 50000 x 50000", Tiff(50000, 50000, 10), "too large"},
        {"BMP 100000 x 2", Bmp(100000, 2, 1), "too large"},
        {"BMP holding a JPEG stream", Bmp(2, 2, 24, 4), "a BMP holding a JPEG stream is not supported"},
        {"BMP holding a PNG stream", Bmp(2, 2, 24, 5), "a BMP holding a PNG stream is not supported"},
        {"BMP run-length coded at 24 bits", Bmp(2, 2, 24, 1), "impossible pixel size"},
        {"BigTIFF", std::string("II+\0\x08\0\0\0", 8), "BigTIFF"},
        {"JPEG with two frame headers", Jpeg(4, 4).substr(0, 2) + Jpeg(5, 5).substr(2, 13) + Jpeg(4, 4).substr(2),
         "second frame header"},
        {"JPEG lossless", std::string("\xFF\xD8\xFF\xC3", 4) + Jpeg(4, 4).substr(4), "not supported: a lossless"},
        {"JPEG with a reserved marker", std::string("\xFF\xD8\xFF\xF1\x00\x02", 6) + Jpeg(4, 4).substr(2), "unknown marker"},
        {"WebP 20000 x 20000", Webp({{"VP8X", ExtendedHeader(20000, 20000, 0)}, {"VP8 ", LossyFrame(1, 1)}}), "too large"},
        {"WebP of no frame", Webp({{"VP8X", ExtendedHeader(2, 2, 0)}}), "holds no picture"},
        {"WebP lossless of a wrong signature", Webp({{"VP8L", "\x2E" + LosslessFrame(2, 2).substr(1)}}), "frame header is broken"},
        {"text", "Dear picture reader,", "not a picture file"},
        {"empty", "", "not a picture file"},
    };
    for (const Case& c : cases) {
        PictureHeader header;
        std::string error;
        EXPECT_FALSE(Read(c.file, &header, &error)) << c.what;
        EXPECT_NE(error.find(c.words), std::string::npos) << c.what << ": " << error;
    }
}

// A file of any length made up as it is read, counting what is read: a
// picture beyond the limits is told from its header's pieces alone.
struct MadeUpFile {
    uint64_t size;
    std::string (*bytesAt)(uint64_t offset, size_t count);
    uint64_t read = 0;
};

bool ReadMadeUp(void* context, uint64_t offset, void* to, size_t count) {
    MadeUpFile* file = static_cast<MadeUpFile*>(context);
    if (offset > file->size || count > file->size - offset) return false;
    const std::string bytes = file->bytesAt(offset, count);
    std::memcpy(to, bytes.data(), count);
    file->read += count;
    return true;
}

// 700 MB: a TIFF header, zeros, and at the end a directory of 40000 x 40000.
constexpr uint64_t kHugeTiffBytes = uint64_t{700} << 20;
std::string HugeTiffAt(uint64_t offset, size_t count) {
    static const uint64_t directory = kHugeTiffBytes - 64;
    auto entry = [](uint32_t tag, uint32_t value) { return Little16(tag) + Little16(4) + Little32(1) + Little32(value); };
    static const std::string head = std::string("II*\0", 4) + Little32(static_cast<uint32_t>(directory));
    static const std::string tail = Little16(3) + entry(256, 40000) + entry(257, 40000) + entry(259, 1) + Little32(0);
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        const uint64_t at = offset + i;
        if (at < head.size()) bytes[i] = head[static_cast<size_t>(at)];
        else if (at >= directory && at - directory < tail.size()) bytes[i] = tail[static_cast<size_t>(at - directory)];
    }
    return bytes;
}

// A JPEG whose frame header (50000 x 50000) follows 308 MB of APP1 segments.
constexpr uint64_t kAppSegments = (uint64_t{308} << 20) / 65537;
constexpr uint64_t kHugeJpegBytes = 2 + kAppSegments * 65537 + 64;
std::string HugeJpegAt(uint64_t offset, size_t count) {
    static const std::string frame = std::string("\xFF\xC0", 2) + Big16(11) + "\x08" + Big16(50000) + Big16(50000) +
                                     std::string("\x01\x01\x11\x00", 4);
    const uint64_t framesAt = 2 + kAppSegments * 65537;
    std::string bytes(count, 'x');
    for (size_t i = 0; i < count; ++i) {
        const uint64_t at = offset + i;
        if (at < 2) bytes[i] = at == 0 ? '\xFF' : '\xD8';
        else if (at >= framesAt) bytes[i] = at - framesAt < frame.size() ? frame[static_cast<size_t>(at - framesAt)] : '\0';
        else {
            const uint64_t within = (at - 2) % 65537;
            bytes[i] = within == 0 ? '\xFF' : within == 1 ? '\xE1' : within == 2 ? '\xFF' : within == 3 ? '\xFF' : 'x';
        }
    }
    return bytes;
}

std::string SmallPngAt(uint64_t offset, size_t count) {
    static const std::string png = Png(30000, 30000);
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        if (offset + i < png.size()) bytes[i] = png[static_cast<size_t>(offset + i)];
    return bytes;
}

TEST(PictureHeader, APictureBeyondTheLimitsIsToldFromTheFewPiecesItsSizeNeeds) {
    struct Case { const char* what; MadeUpFile file; const char* size; uint64_t mostRead; };
    Case cases[] = {
        {"700 MB TIFF, its directory at the end", {kHugeTiffBytes, HugeTiffAt}, "40000 x 40000", 64 << 10},
        {"JPEG whose frame header follows 308 MB of APP segments", {kHugeJpegBytes, HugeJpegAt}, "50000 x 50000", 24 << 20},
        {"a PNG of 30000 x 30000 in 1 GB", {uint64_t{1} << 30, SmallPngAt}, "30000 x 30000", 64 << 10},
    };
    for (Case& c : cases) {
        const PictureSource source = {c.file.size, &c.file, ReadMadeUp};
        std::string error;
        EXPECT_TRUE(PictureBeyondLimits(source, &error)) << c.what;
        EXPECT_NE(error.find(std::string("too large: ") + c.size), std::string::npos) << c.what << ": " << error;
        EXPECT_LE(c.file.read, c.mostRead) << c.what;
    }
    // Within the limits, or no picture: left to the whole file's reading.
    const std::string small = Tiff(5, 6, 90), text = "Dear picture reader,";
    for (const std::string* bytes : {&small, &text}) {
        static const std::string* current;
        current = bytes;
        MadeUpFile file = {bytes->size(), [](uint64_t offset, size_t count) { return current->substr(static_cast<size_t>(offset), count); }};
        const PictureSource source = {file.size, &file, ReadMadeUp};
        std::string error;
        EXPECT_FALSE(PictureBeyondLimits(source, &error)) << *bytes;
    }
}

TEST(PictureHeader, ReadsTheOrientationOfAJpegInEitherByteOrder) {
    for (bool bigEndian : {false, true}) {
        for (uint32_t value = 0; value <= 9; ++value) {
            PictureHeader header;
            std::string error;
            ASSERT_TRUE(Read(Jpeg(4, 3, Exif(value, bigEndian)), &header, &error)) << error;
            EXPECT_EQ(header.orientation, value >= 1 && value <= 8 ? static_cast<int>(value) : 1) << value;
        }
    }
    // A directory that points outside its block is no orientation.
    std::string broken = Exif(6, false);
    broken[10] = '\x70';
    PictureHeader header;
    std::string error;
    ASSERT_TRUE(Read(Jpeg(4, 3, broken), &header, &error)) << error;
    EXPECT_EQ(header.orientation, 1);
}

TEST(PictureTypes, TheExtensionNamesTheWrittenFormat) {
    struct Case { const char* path; PictureFormat format; };
    const Case cases[] = {
        {"a.bmp", PictureFormat::kBmp},       {"C:\\x\\B.PNG", PictureFormat::kPng},
        {"photo.jpg", PictureFormat::kJpeg},   {"photo.JPEG", PictureFormat::kJpeg},
        {"scan.tif", PictureFormat::kTiff},    {"scan.Tiff", PictureFormat::kTiff},
        {"phone.webp", PictureFormat::kWebp},  {"phone.WEBP", PictureFormat::kWebp},
        {"a.gif", PictureFormat::kUnknown},    {"a.jpe", PictureFormat::kUnknown},
        {"a.png.txt", PictureFormat::kUnknown}, {"png", PictureFormat::kUnknown},
        {".png", PictureFormat::kUnknown},     {"dir.png/file", PictureFormat::kUnknown},
        {"a.", PictureFormat::kUnknown},       {"a.pngg", PictureFormat::kUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(WritableFormatForPath(c.path), c.format) << c.path;
    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    for (size_t i = 0; i < count; ++i) {
        // A new file named with the type's own extension is written in that type.
        EXPECT_EQ(WritableFormatForPath((std::string("new.") + types[i].extension).c_str()), types[i].format);
        EXPECT_TRUE(CanWritePictureFormat(types[i].format));
        EXPECT_NE(std::strstr(types[i].patterns, types[i].extension), nullptr);
        EXPECT_NE(std::strstr(ReadablePicturePatterns(), types[i].patterns), nullptr) << types[i].patterns;
    }
    EXPECT_FALSE(CanWritePictureFormat(PictureFormat::kGif));
    EXPECT_FALSE(CanWritePictureFormat(PictureFormat::kUnknown));
}

// Both texts are made from the one table of written types: every name a
// picture is read under, each written format's own first, and the
// extensions a written file may have, in the Save As order.
TEST(PictureTypes, TheOpenPatternsAndTheWrittenExtensionsNameEveryKindOnce) {
    EXPECT_STREQ(ReadablePicturePatterns(), "*.png;*.jpg;*.jpeg;*.jpe;*.jfif;*.bmp;*.dib;*.tif;*.tiff;*.webp;*.gif;*.ico");
    EXPECT_STREQ(WritableExtensionsText(), ".png, .jpg, .jpeg, .bmp, .tif, .tiff or .webp");
}

namespace {

// A 3 x 2 picture whose pixels are numbered 0..5 in reading order.
ImageBlock Numbered() {
    ImageBlock block;
    std::string error;
    EXPECT_TRUE(MakeImageBlock(3, 2, &block, &error));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) ImagePixel(block.image(), x, StorageRow(block.image(), y))[0] = static_cast<uint8_t>(y * 3 + x);
    return block;
}

std::vector<int> ReadingOrder(ImageBlock& block) {
    std::vector<int> order;
    for (int y = 0; y < block.image()->height; ++y)
        for (int x = 0; x < block.image()->width; ++x)
            order.push_back(ImagePixel(block.image(), x, StorageRow(block.image(), y))[0]);
    return order;
}

}  // namespace

TEST(PictureOrientation, EachTurnPutsThePixelsWhereTheUprightPictureHasThem) {
    // Stored:  0 1 2      orientation 6 means "turn clockwise to view": 3 0
    //          3 4 5                                                    4 1
    //                                                                   5 2
    struct Case { int orientation; int width; std::vector<int> order; };
    const Case cases[] = {
        {1, 3, {0, 1, 2, 3, 4, 5}}, {2, 3, {2, 1, 0, 5, 4, 3}}, {3, 3, {5, 4, 3, 2, 1, 0}},
        {4, 3, {3, 4, 5, 0, 1, 2}}, {5, 2, {0, 3, 1, 4, 2, 5}}, {6, 2, {3, 0, 4, 1, 5, 2}},
        {7, 2, {5, 2, 4, 1, 3, 0}}, {8, 2, {2, 5, 1, 4, 0, 3}},
    };
    for (const Case& c : cases) {
        ImageBlock block = Numbered();
        std::string error;
        ASSERT_TRUE(OrientImageBlock(c.orientation, &block, &error)) << error;
        EXPECT_EQ(block.image()->width, c.width) << c.orientation;
        EXPECT_EQ(ReadingOrder(block), c.order) << c.orientation;
    }
}
