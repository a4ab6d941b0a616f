// The hosts' picture reader and writer on the system's Imaging Component,
// in this process and through plughost: saving and reading back in every
// writable format, a JPEG taken turned, BMP kinds made by hand, and broken
// or randomly corrupted files of every format.
#include <gtest/gtest.h>

#include <objbase.h>
#include <wincodec.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include <zlib.h>

#include "host/common/picture.h"
#include "tests/win32/plugin_runs.h"

namespace {

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Smooth ramps in every channel (what JPEG keeps well) and an alpha of its own.
TestImage SmoothPicture(int32_t width, int32_t height) {
    TestImage picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = picture.at(x, y);
            pixel[kBlue] = static_cast<uint8_t>(x * 255 / (width - 1));
            pixel[kGreen] = static_cast<uint8_t>(y * 255 / (height - 1));
            pixel[kRed] = static_cast<uint8_t>((x + y) * 255 / (width + height - 2));
            pixel[kFourth] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
        }
    return picture;
}

std::vector<uint8_t> Encode(TestImage& picture, PictureFormat format) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(EncodePicture(picture.image(), format, PictureWriteOptions(), &file, &error)) << error;
    return file;
}

// The largest difference of blue, green and red between two pictures of one size.
int LargestColourDifference(const ImageBuffer* a, const ImageBuffer* b) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a) + kImageHeaderBytes;
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b) + kImageHeaderBytes;
    int largest = 0;
    for (size_t i = 0; i < static_cast<size_t>(a->width) * a->height * 4; ++i)
        if (i % 4 != kFourth) largest = std::max(largest, std::abs(p[i] - q[i]));
    return largest;
}

}  // namespace

TEST(PictureFiles, EveryWritableFormatReadsBackAsWritten) {
    TestImage picture = SmoothPicture(37, 23);
    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    ASSERT_EQ(count, 5u);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(types[i].name);
        ASSERT_TRUE(CanWritePictureFormat(types[i].format));
        std::vector<uint8_t> file = Encode(picture, types[i].format);
        ImageBlock back;
        PictureFormat format = PictureFormat::kUnknown;
        std::string error;
        ASSERT_TRUE(DecodePicture(file.data(), file.size(), &back, &format, &error)) << error;
        EXPECT_EQ(format, types[i].format);
        ASSERT_EQ(back.image()->width, 37);
        ASSERT_EQ(back.image()->height, 23);
        if (types[i].format == PictureFormat::kWebp) {
            // Lossy at the default quality (colours of this small picture
            // within 40, the transparent ones' too), its alpha kept.
            EXPECT_LE(LargestColourDifference(back.image(), picture.image()), 40);
            EXPECT_TRUE(back.metadata.alpha);
        } else if (types[i].format == PictureFormat::kJpeg) {
            // No alpha in JPEG; its colours within 12 of 255 on these ramps.
            EXPECT_LE(LargestColourDifference(back.image(), picture.image()), 12);
            for (size_t at = size_t{kImageHeaderBytes} + kFourth; at < back.bytes.size(); at += 4)
                ASSERT_EQ(back.bytes[at], 255) << at;
        } else {
            EXPECT_TRUE(back.bytes == picture.bytes) << "every byte kept, the fourth as alpha";
        }
    }
}

TEST(PictureFiles, WritingFollowsTheExtensionAndRefusesAnUnknownOne) {
    ScratchFolder folder;
    TestImage picture = SmoothPicture(9, 5);
    struct Case { const char* name; PictureFormat format; };
    const Case cases[] = {{"a.bmp", PictureFormat::kBmp},   {"b.PNG", PictureFormat::kPng},
                          {"c.jpg", PictureFormat::kJpeg},  {"d.Jpeg", PictureFormat::kJpeg},
                          {"e.tif", PictureFormat::kTiff},  {"f.tiff", PictureFormat::kTiff},
                          {"g.gif", PictureFormat::kUnknown}, {"h.png.txt", PictureFormat::kUnknown},
                          {"noextension", PictureFormat::kUnknown}, {"dir.png\\file", PictureFormat::kUnknown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        EXPECT_EQ(WritableFormatForPath(path.c_str()), c.format);
        std::string error;
        const bool written = WritePictureFile(path.c_str(), picture.image(), PictureWriteOptions(), &error);
        ASSERT_EQ(written, c.format != PictureFormat::kUnknown) << error;
        if (!written) {
            EXPECT_NE(error.find(".png, .jpg, .jpeg, .bmp, .tif, .tiff or .webp"), std::string::npos) << error;
            EXPECT_FALSE(FileExists(path));
            continue;
        }
        ImageBlock back;
        PictureFormat format;
        ASSERT_TRUE(ReadPictureFile(path.c_str(), &back, &format, &error)) << error;
        EXPECT_EQ(format, c.format);
    }
}

// A JPEG of four coloured quarters carrying EXIF orientation 1 to 8: each
// comes out upright, the stored top-left and top-right quarters where the
// orientation puts them.
TEST(PictureFiles, AJpegTakenTurnedComesOutUpright) {
    const int width = 32, height = 16;
    TestImage picture(width, height);
    const uint8_t colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};   // TL TR BL BR
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* colour = colours[(y >= height / 2) * 2 + (x >= width / 2)];
            std::memcpy(picture.at(x, y), colour, 3);
        }
    const std::vector<uint8_t> plain = Encode(picture, PictureFormat::kJpeg);
    enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };
    struct Case { int orientation; bool turned; Corner topLeftGoes, topRightGoes; };
    const Case cases[] = {
        {1, false, kTopLeft, kTopRight},   {2, false, kTopRight, kTopLeft},     {3, false, kBottomRight, kBottomLeft},
        {4, false, kBottomLeft, kBottomRight}, {5, true, kTopLeft, kBottomLeft}, {6, true, kTopRight, kBottomRight},
        {7, true, kBottomRight, kTopRight}, {8, true, kBottomLeft, kTopLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // APP1 "Exif": a little-endian TIFF block with one entry, 274 (orientation).
        std::string exif("\xFF\xE1\x00\x22" "Exif\0\0" "II*\0\x08\0\0\0" "\x01\0" "\x12\x01\x03\0\x01\0\0\0", 28);
        exif += static_cast<char>(c.orientation);
        exif += std::string("\0\0\0" "\0\0\0\0", 7);
        std::string file = Text(plain);
        file.insert(2, exif);
        ImageBlock upright;
        std::string error;
        ASSERT_TRUE(DecodePicture(Bytes(file), file.size(), &upright, nullptr, &error)) << error;
        ImageBuffer* image = upright.image();
        ASSERT_EQ(image->width, c.turned ? height : width);
        ASSERT_EQ(image->height, c.turned ? width : height);
        auto cornerPixel = [&](Corner corner) {
            const int x = corner == kTopLeft || corner == kBottomLeft ? 2 : image->width - 3;
            const int y = corner == kTopLeft || corner == kTopRight ? 2 : image->height - 3;
            return ImagePixel(image, x, StorageRow(image, y));
        };
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(cornerPixel(c.topLeftGoes)[channel], colours[0][channel], 40) << channel;
            EXPECT_NEAR(cornerPixel(c.topRightGoes)[channel], colours[1][channel], 40) << channel;
        }
    }
}

namespace {

void Put16(std::string* bytes, size_t at, uint32_t value) {
    (*bytes)[at] = static_cast<char>(value), (*bytes)[at + 1] = static_cast<char>(value >> 8);
}
void Put32(std::string* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// A BMP with a Windows header of `infoBytes`, the given fields and `tail`
// (masks or palette, then pixels) after the header; the pixels start
// `pixelsAfter` bytes into the tail.
std::string MakeBmp(uint32_t infoBytes, int32_t width, int32_t height, int bits, uint32_t compression,
                    const std::string& tail, uint32_t pixelsAfter, uint32_t colours = 0) {
    std::string file(14 + infoBytes, '\0');
    file[0] = 'B', file[1] = 'M';
    Put32(&file, 10, 14 + infoBytes + pixelsAfter);
    Put32(&file, 14, infoBytes);
    Put32(&file, 18, static_cast<uint32_t>(width));
    Put32(&file, 22, static_cast<uint32_t>(height));
    Put16(&file, 26, 1);
    Put16(&file, 28, static_cast<uint32_t>(bits));
    Put32(&file, 30, compression);
    Put32(&file, 46, colours);
    file += tail;
    Put32(&file, 2, static_cast<uint32_t>(file.size()));
    return file;
}

// The masks inside a version-4 or -5 header.
std::string WithMasks(std::string file, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    Put32(&file, 54, red), Put32(&file, 58, green), Put32(&file, 62, blue), Put32(&file, 66, alpha);
    return file;
}

// Picture row y, left to right, as 0xRRGGBBAA words (AA the fourth byte).
std::vector<uint32_t> PictureRow(ImageBlock& block, int y) {
    ImageBuffer* image = block.image();
    std::vector<uint32_t> row;
    for (int x = 0; x < image->width; ++x) {
        const uint8_t* p = ImagePixel(image, x, StorageRow(image, y));
        row.push_back(uint32_t{p[kRed]} << 24 | uint32_t{p[kGreen]} << 16 | uint32_t{p[kBlue]} << 8 | p[kFourth]);
    }
    return row;
}

}  // namespace

// Kinds of BMP that ImageMagick does not write, made byte by byte, each read
// to exactly the pixels it holds (the table of generated kinds is
// picture_formats_test.sh). Palette: 0 red, 1 green, 2 blue, 3 grey.
TEST(PictureFiles, HandMadeBmpKindsReadToTheirPixels) {
    const std::string palette("\x00\x00\xFF\x00" "\x00\xFF\x00\x00" "\xFF\x00\x00\x00" "\x80\x80\x80\x00", 16);
    const uint32_t red = 0xFF0000FF, green = 0x00FF00FF, blue = 0x0000FFFF, grey = 0x808080FF;
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::vector<uint32_t>> rows;   // picture rows, top first
    };
    const Case cases[] = {
        {"24-bit top-down",
         MakeBmp(40, 2, -2, 24, 0, std::string("\x01\x02\x03\x04\x05\x06\0\0" "\x07\x08\x09\x0A\x0B\x0C\0\0", 16), 0),
         {{0x030201FF, 0x060504FF}, {0x090807FF, 0x0C0B0AFF}}},
        {"8-bit palette top-down", MakeBmp(40, 3, -1, 8, 0, palette + std::string("\x02\x00\x01\x00", 4), 16, 4),
         {{blue, red, green}}},
        {"8-bit palette, OS/2 version 2 header", MakeBmp(64, 3, 1, 8, 0, palette + std::string("\x02\x00\x01\x00", 4), 16, 4),
         {{blue, red, green}}},
        // 4 pixels as they are, a run of 2 of colour 3, end of line, end.
        // (Wine 8's decoder garbles pixels given as they are after a run.)
        {"4-bit run-length",
         MakeBmp(40, 6, 1, 4, 2, palette + std::string("\x00\x04\x30\x12" "\x02\x33" "\x00\x00" "\x00\x01", 10), 16, 4),
         {{grey, red, green, blue, grey, grey}}},
        {"8-bit run-length", MakeBmp(40, 4, 2, 8, 1, palette + std::string("\x04\x03" "\x00\x00" "\x02\x02\x02\x01" "\x00\x01", 10), 16, 4),
         {{blue, blue, green, green}, {grey, grey, grey, grey}}},
        {"32-bit, masks red, green, blue in bytes 3, 1, 0: byte 2 is the fourth",
         MakeBmp(40, 1, 1, 32, 3, std::string("\0\0\0\xFF" "\0\xFF\0\0" "\xFF\0\0\0" "\x11\x22\x33\x44", 16), 12),
         {{0x44221133}}},
        // Red 0x3FF, green 0x200, blue 0, alpha 2 of 3.
        {"32-bit 10-10-10-2 in a version-5 header",
         WithMasks(MakeBmp(124, 1, 1, 32, 3, std::string("\x00\x00\xF8\xBF", 4), 0), 0x3FF00000u, 0x000FFC00u,
                   0x000003FFu, 0xC0000000u),
         {{0xFF8000AA}}},
        // Alpha 8, red 4, green 2, blue 1 of 15.
        {"16-bit 4-4-4-4 in a version-4 header",
         WithMasks(MakeBmp(108, 1, 1, 16, 3, std::string("\x21\x84\0\0", 4), 0), 0x0F00u, 0x00F0u, 0x000Fu, 0xF000u),
         {{0x44221188}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBlock block;
        std::string error;
        ASSERT_TRUE(DecodePicture(Bytes(c.file), c.file.size(), &block, nullptr, &error)) << error;
        ASSERT_EQ(block.image()->height, static_cast<int32_t>(c.rows.size()));
        for (size_t y = 0; y < c.rows.size(); ++y) EXPECT_EQ(PictureRow(block, static_cast<int>(y)), c.rows[y]) << y;
    }
}

// Whether the picture's file had alpha is kept beside the pixels, and a
// picture without it is written to PNG and TIFF as RGB: a 32-bit BMP whose
// header declares no alpha keeps its fourth byte for the plug-ins but does
// not become a transparent PNG; a JPEG never becomes an RGBA PNG.
TEST(PictureFiles, ThePictureRemembersWhetherItsFileHadAlphaAndWritesNoneWithout) {
    TestImage picture = SmoothPicture(13, 7);
    std::vector<uint8_t> rgbaPng = Encode(picture, PictureFormat::kPng), jpeg = Encode(picture, PictureFormat::kJpeg),
                         rgbaTiff = Encode(picture, PictureFormat::kTiff);
    std::string pixels;   // 2 x 1, fourth bytes 0 and 0x40
    pixels += std::string("\x10\x20\x30\x00" "\x40\x50\x60\x40", 8);
    const std::string bmpV3 = MakeBmp(40, 2, 1, 32, 0, pixels, 0);
    const std::string bmpAlphaMask =
        WithMasks(MakeBmp(108, 2, 1, 32, 3, pixels, 0), 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    struct Case {
        const char* what;
        std::string file;
        bool alpha;
    };
    const Case cases[] = {
        {"RGBA PNG", Text(rgbaPng), true},
        {"JPEG", Text(jpeg), false},
        {"RGBA TIFF", Text(rgbaTiff), true},
        {"32-bit BMP, version 3 header", bmpV3, false},
        {"32-bit BMP with an alpha mask", bmpAlphaMask, true},
        {"24-bit BMP", MakeBmp(40, 1, 1, 24, 0, std::string("\x01\x02\x03\x00", 4), 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBlock block;
        std::string error;
        ASSERT_TRUE(DecodePicture(Bytes(c.file), c.file.size(), &block, nullptr, &error)) << error;
        EXPECT_EQ(block.metadata.alpha, c.alpha);
        PictureWriteOptions options;
        options.metadata = &block.metadata;
        for (PictureFormat format : {PictureFormat::kPng, PictureFormat::kTiff}) {
            std::vector<uint8_t> written;
            ASSERT_TRUE(EncodePicture(block.image(), format, options, &written, &error)) << error;
            ImageBlock back;
            ASSERT_TRUE(DecodePicture(written.data(), written.size(), &back, nullptr, &error)) << error;
            EXPECT_EQ(back.metadata.alpha, c.alpha) << PictureFormatName(format);
            for (size_t at = kImageHeaderBytes; at < back.bytes.size(); ++at) {
                const bool fourth = (at - kImageHeaderBytes) % 4 == kFourth;
                const uint8_t expected = fourth && !c.alpha ? 255 : block.bytes[at];
                ASSERT_EQ(back.bytes[at], expected) << PictureFormatName(format) << " byte " << at;
            }
        }
    }
    // The plug-ins still get a version-3 BMP's fourth byte as stored.
    ImageBlock block;
    std::string error;
    ASSERT_TRUE(DecodePicture(Bytes(bmpV3), bmpV3.size(), &block, nullptr, &error)) << error;
    EXPECT_EQ(PictureRow(block, 0), (std::vector<uint32_t>{0x30201000, 0x60504040}));
}

namespace {

// A GIF of the picture through the Imaging Component's own encoder, its
// colours cut to a fixed palette.
std::string MakeGif(TestImage& picture) {
    const UINT width = static_cast<UINT>(picture.width()), height = static_cast<UINT>(picture.height());
    std::vector<uint8_t> topDown;
    for (int y = 0; y < picture.height(); ++y) topDown.insert(topDown.end(), picture.at(0, y), picture.at(0, y) + width * 4);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICBitmap* bitmap = nullptr;
    IWICPalette* palette = nullptr;
    IWICFormatConverter* converter = nullptr;
    IStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    WICPixelFormatGUID indexed = GUID_WICPixelFormat8bppIndexed;
    std::string file;
    HGLOBAL memory = nullptr;
    STATSTG status = {};
    const bool made =
        SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppBGRA, width * 4,
                                                  static_cast<UINT>(topDown.size()), topDown.data(), &bitmap)) &&
        SUCCEEDED(factory->CreatePalette(&palette)) &&
        SUCCEEDED(palette->InitializePredefined(WICBitmapPaletteTypeFixedHalftone256, FALSE)) &&
        SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(bitmap, GUID_WICPixelFormat8bppIndexed, WICBitmapDitherTypeNone, palette, 0,
                                        WICBitmapPaletteTypeFixedHalftone256)) &&
        SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatGif, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize(width, height)) && SUCCEEDED(frame->SetPixelFormat(&indexed)) &&
        SUCCEEDED(frame->SetPalette(palette)) && SUCCEEDED(frame->WriteSource(converter, nullptr)) &&
        SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit()) &&
        SUCCEEDED(GetHGlobalFromStream(stream, &memory)) && SUCCEEDED(stream->Stat(&status, STATFLAG_NONAME));
    if (made) {
        const char* bytes = static_cast<const char*>(GlobalLock(memory));
        file.assign(bytes, static_cast<size_t>(status.cbSize.QuadPart));
        GlobalUnlock(memory);
    }
    for (IUnknown* object : std::initializer_list<IUnknown*>{frame, encoder, stream, converter, palette, bitmap, factory})
        if (object) object->Release();
    CoUninitialize();
    EXPECT_TRUE(made) << "the Imaging Component's GIF encoder";
    return file;
}

uint32_t Big32(const std::string& s, size_t at) {
    return uint32_t{static_cast<uint8_t>(s[at])} << 24 | uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 | static_cast<uint8_t>(s[at + 3]);
}
void PutBig16(std::string* s, size_t at, uint32_t value) {
    (*s)[at] = static_cast<char>(value >> 8), (*s)[at + 1] = static_cast<char>(value);
}
void PutBig32(std::string* s, size_t at, uint32_t value) {
    PutBig16(s, at, value >> 16), PutBig16(s, at + 2, value);
}

// The value of TIFF tag `tag` in the first directory of a little-endian TIFF, set to `value` (a long).
std::string WithTiffValue(std::string tiff, uint16_t tag, uint32_t value) {
    auto read16 = [&](size_t at) { return static_cast<uint8_t>(tiff[at]) | static_cast<uint8_t>(tiff[at + 1]) << 8; };
    const size_t directory = static_cast<uint8_t>(tiff[4]) | static_cast<uint8_t>(tiff[5]) << 8 |
                             static_cast<uint8_t>(tiff[6]) << 16 | static_cast<uint8_t>(tiff[7]) << 24;
    for (int i = 0; i < read16(directory); ++i) {
        const size_t entry = directory + 2 + i * 12;
        if (read16(entry) != tag) continue;
        Put16(&tiff, entry + 2, 4);   // a long
        Put32(&tiff, entry + 4, 1);
        Put32(&tiff, entry + 8, value);
    }
    return tiff;
}

struct BadFile {
    std::string what;
    std::string bytes;
    const char* words;   // in the reason given
};

std::vector<BadFile> BadFiles() {
    TestImage picture = SmoothPicture(40, 30);
    const std::string png = Text(Encode(picture, PictureFormat::kPng)), jpeg = Text(Encode(picture, PictureFormat::kJpeg)),
                      tiff = Text(Encode(picture, PictureFormat::kTiff)), gif = MakeGif(picture);
    std::string pngHuge = png, pngMany = png, pngDamaged = png;
    PutBig32(&pngHuge, 16, 40000);
    PutBig32(&pngMany, 16, 20000), PutBig32(&pngMany, 20, 20000);
    const size_t idat = pngDamaged.find("IDAT");
    for (size_t at = idat + 6; at < idat + 4 + Big32(pngDamaged, idat - 4) && at < idat + 40; ++at) pngDamaged[at] ^= 0x5A;
    std::string jpegHuge = jpeg;
    const size_t frame = jpegHuge.find("\xFF\xC0");
    PutBig16(&jpegHuge, frame + 5, 60000), PutBig16(&jpegHuge, frame + 7, 60000);
    std::string jpegTall = jpeg;
    PutBig16(&jpegTall, frame + 5, 10000), PutBig16(&jpegTall, frame + 7, 10000);
    // The picture data cut to a third, in a whole chunk with its checksum.
    std::string pngShortData = png.substr(0, idat - 4);
    {
        const std::string data = png.substr(idat + 4, Big32(png, idat - 4) / 3);
        std::string chunk = std::string(4, '\0') + "IDAT" + data + std::string(4, '\0');
        PutBig32(&chunk, 0, static_cast<uint32_t>(data.size()));
        PutBig32(&chunk, chunk.size() - 4,
                 static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), chunk.size() - 8)));
        pngShortData += chunk + png.substr(png.size() - 12);
    }
    std::string jpegNoFrame = jpeg;
    jpegNoFrame[frame + 1] = '\xEE';   // the frame header becomes an application segment
    std::string gifHuge = gif;
    gifHuge[6] = gifHuge[7] = gifHuge[8] = gifHuge[9] = '\xFF';
    std::string bmp = MakeBmp(40, 2, 2, 24, 0, std::string(16, '\x7F'), 0);
    std::string bmpJpeg = bmp, bmpPng = bmp;
    Put32(&bmpJpeg, 30, 4);
    Put32(&bmpPng, 30, 5);
    return {
        {"empty", "", "not a picture file"},
        {"text", "This is a letter, not a picture.", "not a picture file"},
        {"PNG cut in half", png.substr(0, png.size() / 2), "truncated"},
        {"PNG without its end", png.substr(0, png.size() - 12), "truncated"},
        {"PNG with damaged picture data", pngDamaged, "damaged"},
        {"PNG claiming 40000 pixels a side", pngHuge, "too large"},
        {"PNG claiming 20000 x 20000", pngMany, "too large"},
        {"JPEG cut in half", jpeg.substr(0, jpeg.size() / 2), "truncated"},
        {"JPEG cut in its header", jpeg.substr(0, 30), "truncated"},
        {"JPEG claiming 60000 x 60000", jpegHuge, "too large"},
        {"JPEG claiming 10000 x 10000 over its few coded bytes", jpegTall, "damaged: the JPEG file's coded data ends before"},
        {"PNG whose picture data ends early", pngShortData, "truncated"},
        {"JPEG without a frame header", jpegNoFrame, "damaged"},
        {"TIFF cut in half", tiff.substr(0, tiff.size() / 2), "truncated"},
        {"TIFF claiming 40000 pixels a side", WithTiffValue(tiff, 256, 40000), "too large"},
        {"GIF cut in half", gif.substr(0, gif.size() / 2), "truncated"},
        {"GIF claiming 65535 x 65535", gifHuge, "too large"},
        {"BMP holding a JPEG stream", bmpJpeg, "a BMP holding a JPEG stream is not supported"},
        {"BMP holding a PNG stream", bmpPng, "a BMP holding a PNG stream is not supported"},
    };
}

}  // namespace

TEST(PictureFiles, BrokenFilesAreRefusedWithTheReason) {
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.what);
        ImageBlock block;
        std::string error;
        EXPECT_FALSE(DecodePicture(Bytes(bad.bytes), bad.bytes.size(), &block, nullptr, &error));
        EXPECT_NE(error.find(bad.words), std::string::npos) << error;
        EXPECT_TRUE(block.bytes.empty());
    }
}

// Through plughost: exit 2, one line naming the file and the reason, nothing
// written, an earlier file of OUT's name kept; an OUT of no writable kind is
// refused before IN is read.
TEST(PictureFiles, PlughostRefusesBrokenFilesWithOneLineAndWritesNothing) {
    ScratchFolder folder;
    const std::string input = folder.File("in.pic"), output = folder.File("out.png"), kept = folder.File("kept.jpg");
    WriteFileBytes(kept, "an earlier result");
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.what);
        WriteFileBytes(input, bad.bytes);
        for (const std::string& out : {output, kept}) {
            ProcessResult result = RunPlughost("run " + Quoted(InBinaryFolder("negative.dll")) + " " + Quoted(input) +
                                               " " + Quoted(out) + " --dialog none");
            EXPECT_EQ(result.exitCode, 2u) << result.output;
            EXPECT_EQ(result.output, "plughost: " + input + ": " + result.output.substr(12 + input.size()));
            EXPECT_NE(result.output.find(bad.words), std::string::npos) << result.output;
            EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
        }
        EXPECT_FALSE(FileExists(output));
        EXPECT_EQ(ReadFileText(kept), "an earlier result");
    }
    TestImage picture = SmoothPicture(4, 4);
    WriteFileBytes(input, Text(Encode(picture, PictureFormat::kPng)));
    for (const char* name : {"out.gif", "out.png.bak", "out"}) {
        ProcessResult result = RunPlughost("run " + Quoted(InBinaryFolder("negative.dll")) + " " + Quoted(input) +
                                           " " + Quoted(folder.File(name)) + " --dialog none");
        EXPECT_EQ(result.exitCode, 1u) << result.output;
        EXPECT_NE(result.output.find("OUT must end in .png, .jpg, .jpeg, .bmp, .tif, .tiff or .webp"), std::string::npos)
            << result.output;
        EXPECT_FALSE(FileExists(folder.File(name)));
    }
}

// A few hundred files of every format, each damaged at random (bytes
// changed, cut short, bytes put in or taken out): each is read or refused
// with a reason, and neither crashes nor takes long.
TEST(PictureFiles, RandomlyDamagedFilesNeitherCrashNorHang) {
    TestImage picture = SmoothPicture(29, 19);
    TestImage noisy(23, 17);
    noisy.FillRandom(5);
    const std::string palette("\x00\x00\xFF\x00" "\x00\xFF\x00\x00" "\xFF\x00\x00\x00" "\x80\x80\x80\x00", 16);
    const std::vector<std::string> originals = {
        Text(Encode(picture, PictureFormat::kPng)),
        Text(Encode(noisy, PictureFormat::kPng)),
        Text(Encode(picture, PictureFormat::kJpeg)),
        Text(Encode(picture, PictureFormat::kTiff)),
        MakeGif(picture),
        Text(Encode(noisy, PictureFormat::kBmp)),
        MakeBmp(40, 6, 2, 4, 0, palette + std::string("\x01\x23\x30\0\x12\x30\x01\0", 8), 16, 4),
        MakeBmp(40, 4, 2, 8, 1, palette + std::string("\x04\x03\x00\x00\x02\x02\x02\x01\x00\x01", 10), 16, 4),
        WithMasks(MakeBmp(108, 1, 1, 16, 3, std::string("\x21\x84\0\0", 4), 0), 0x0F00u, 0x00F0u, 0x000Fu, 0xF000u),
    };
    std::mt19937 random(20240614);
    int read = 0, refused = 0;
    DWORD slowest = 0;
    for (int round = 0; round < 360; ++round) {
        const std::string& original = originals[round % originals.size()];
        std::string file = original;
        switch (random() % 4) {
        case 0:   // a few bytes changed, mostly in the headers
            for (int n = 1 + random() % 8; n > 0; --n) {
                const size_t at = random() % 2 ? random() % std::min<size_t>(file.size(), 96) : random() % file.size();
                file[at] = static_cast<char>(random());
            }
            break;
        case 1: file.resize(random() % file.size()); break;
        case 2: file.insert(random() % file.size(), std::string(1 + random() % 16, static_cast<char>(random()))); break;
        default: {
            const size_t at = random() % file.size();
            file.erase(at, 1 + random() % 16);
        }
        }
        SCOPED_TRACE("round " + std::to_string(round));
        ImageBlock block;
        std::string error;
        const DWORD start = GetTickCount();
        const bool ok = DecodePicture(Bytes(file), file.size(), &block, nullptr, &error);
        slowest = std::max(slowest, GetTickCount() - start);
        if (ok) {
            ++read;
            const ImageBuffer* image = block.image();
            ASSERT_GT(image->width, 0);
            ASSERT_GT(image->height, 0);
            ASSERT_EQ(block.bytes.size(), kImageHeaderBytes + size_t{4} * image->width * image->height);
        } else {
            ++refused;
            ASSERT_FALSE(error.empty());
            ASSERT_TRUE(block.bytes.empty());
        }
    }
    EXPECT_LT(slowest, 5000u) << "ms for one file";
    std::printf("%d damaged files read, %d refused; the slowest took %lu ms\n", read, refused,
                static_cast<unsigned long>(slowest));
}
