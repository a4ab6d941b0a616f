// The picture files' headers, read before any pixel is decoded: format,
// size, a JPEG's orientation, and truncation told apart from the rest; the
// writable types by extension; the orientation turns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
                          {Bmp(3, 2, 24), 0}, {Bmp(3, 2, 32), 0}};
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
    EXPECT_STREQ(ReadablePicturePatterns(), "*.png;*.jpg;*.jpeg;*.jpe;*.jfif;*.bmp;*.dib;*.tif;*.tiff;*.gif");
    EXPECT_STREQ(WritableExtensionsText(), ".png, .jpg, .jpeg, .bmp, .tif or .tiff");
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
