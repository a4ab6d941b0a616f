// The picture decoders on small files that each show one way a file used to
// come out wrong or be refused for a wrong reason, and WebP read and written:
// every file is made here, with the formats' own libraries where they write
// it and byte by byte where they do not.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/common/picture_codecs.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture of smooth ramps, with an alpha of its own when `alpha` is set.
ImageBlock Ramps(int32_t width, int32_t height, bool alpha) {
    ImageBlock block;
    std::string error;
    EXPECT_TRUE(MakeImageBlock(width, height, &block, &error)) << error;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = ImagePixel(block.image(), x, StorageRow(block.image(), y));
            pixel[kRed] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            pixel[kGreen] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            pixel[kBlue] = static_cast<uint8_t>((x + y) * 127 / (width + height));
            pixel[kFourth] = alpha ? static_cast<uint8_t>(255 - (x * 200 / (width > 1 ? width - 1 : 1))) : 255;
        }
    return block;
}

// Picture pixel (x, y), y counted from the top, as blue, green, red, fourth byte.
const uint8_t* At(const ImageBlock& block, int32_t x, int32_t y) {
    return ImagePixel(block.image(), x, StorageRow(block.image(), y));
}

// The largest difference of any byte between two pictures of one size; 256 when the sizes differ.
int Difference(const ImageBlock& a, const ImageBlock& b, int channels = 4) {
    if (a.image()->width != b.image()->width || a.image()->height != b.image()->height) return 256;
    int most = 0;
    for (int32_t y = 0; y < a.image()->height; ++y)
        for (int32_t x = 0; x < a.image()->width; ++x)
            for (int c = 0; c < channels; ++c) most = std::max(most, std::abs(At(a, x, y)[c] - At(b, x, y)[c]));
    return most;
}

struct Outcome {
    bool read;
    std::string error;
    PictureHeader header;
    ImageBlock block;
};

// The file as the hosts read it: its header, then its format's decoder.
Outcome Decode(const Bytes& file) {
    Outcome outcome;
    outcome.read = ReadPictureHeader(file.data(), file.size(), &outcome.header, &outcome.error) &&
                   DecodeKnownPicture(file.data(), file.size(), outcome.header, &outcome.block, &outcome.error);
    return outcome;
}

// A TIFF written by libtiff to a temporary file: `fields` sets the tags,
// then each row is `rowBytes` made by `row`.
Bytes WriteTiff(const std::function<void(TIFF*)>& fields, uint32_t height, size_t rowBytes,
                const std::function<void(uint32_t, uint8_t*)>& row) {
    // A name of this process's own: the tests run side by side.
    static int made = 0;
    const std::string path = testing::TempDir() + "picture_decode_test-" + std::to_string(getpid()) + "-" +
                             std::to_string(++made) + ".tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    if (!tiff) return {};
    fields(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<uint8_t> line(rowBytes);
    for (uint32_t y = 0; y < height; ++y) {
        row(y, line.data());
        EXPECT_GE(TIFFWriteScanline(tiff, line.data(), y, 0), 0);
    }
    TIFFClose(tiff);
    Bytes bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
    }
    std::remove(path.c_str());
    return bytes;
}

void Fields(TIFF* tiff, uint32_t width, uint16_t bits, uint16_t samples, uint16_t photometric, uint16_t compression) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
}

void ExtraSample(TIFF* tiff, uint16_t kind) { TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind); }

// A page of black and white stripes in Group 4 fax coding, with a run of
// its coded bytes overwritten.
Bytes DamagedFax() {
    Bytes file = WriteTiff([](TIFF* tiff) { Fields(tiff, 256, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4); }, 200,
                           32, [](uint32_t y, uint8_t* row) {
                               for (int i = 0; i < 32; ++i) row[i] = static_cast<uint8_t>((y / 3 + i) % 5 == 0 ? 0xF0 : 0x0F);
                           });
    // The strip follows the 8-byte header; its middle is overwritten.
    EXPECT_GE(file.size(), size_t{8 + 64});
    for (size_t i = 8 + 40; i < 8 + 64 && i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 37 + 11);
    return file;
}

// 8-bit CMYK with an unassociated alpha sample: cyan across, alpha down.
Bytes CmykWithAlpha() {
    return WriteTiff(
        [](TIFF* tiff) {
            Fields(tiff, 8, 8, 5, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE);
            ExtraSample(tiff, EXTRASAMPLE_UNASSALPHA);
        },
        8, 40, [](uint32_t y, uint8_t* row) {
            for (int x = 0; x < 8; ++x) {
                uint8_t* p = row + x * 5;
                p[0] = static_cast<uint8_t>(x * 32), p[1] = 0, p[2] = 0, p[3] = 0, p[4] = static_cast<uint8_t>(y * 32 + 10);
            }
        });
}

// 16-bit RGB under associated alpha of 300 (of 65535): red is half of it.
Bytes FaintAssociatedAlpha16() {
    return WriteTiff(
        [](TIFF* tiff) {
            Fields(tiff, 2, 16, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE);
            ExtraSample(tiff, EXTRASAMPLE_ASSOCALPHA);
        },
        2, 16, [](uint32_t, uint8_t* row) {
            const uint16_t pixel[4] = {150, 0, 300, 300};
            std::memcpy(row, pixel, 8);
            std::memcpy(row + 8, pixel, 8);
        });
}

Bytes Tiff16(uint16_t photometric, uint16_t samples, uint16_t format) {
    return WriteTiff(
        [&](TIFF* tiff) {
            Fields(tiff, 4, 16, samples, photometric, COMPRESSION_NONE);
            TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, format);
            if (photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
        },
        3, size_t{8} * samples, [samples](uint32_t y, uint8_t* row) { std::memset(row, static_cast<int>(y * 40), size_t{8} * samples); });
}

Bytes TiffWithWebp() {
    return WriteTiff([](TIFF* tiff) { Fields(tiff, 16, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_WEBP); }, 16, 48,
                     [](uint32_t y, uint8_t* row) {
                         for (int i = 0; i < 48; ++i) row[i] = static_cast<uint8_t>(i * 5 + y * 9);
                     });
}

// A little-endian TIFF directory made by hand for a kind libtiff does not
// write: one grey strip, its samples `bits` wide, in `compression`.
Bytes HandMadeTiff(uint16_t bits, uint16_t compression) {
    auto le16 = [](Bytes* b, uint32_t v) { b->push_back(static_cast<uint8_t>(v)), b->push_back(static_cast<uint8_t>(v >> 8)); };
    auto le32 = [&](Bytes* b, uint32_t v) { le16(b, v & 0xFFFF), le16(b, v >> 16); };
    Bytes file = {'I', 'I', 42, 0};
    le32(&file, 8 + 64);
    file.resize(8 + 64, 0x55);   // the strip
    const uint32_t entries[][3] = {{256, 3, 8}, {257, 3, 8}, {258, 3, bits}, {259, 3, compression}, {262, 3, 1},
                                   {273, 4, 8}, {277, 3, 1}, {278, 3, 8}, {279, 4, 64}};
    le16(&file, sizeof entries / sizeof entries[0]);
    for (const auto& entry : entries) {
        le16(&file, entry[0]), le16(&file, entry[1]), le32(&file, 1);
        if (entry[1] == 3) le16(&file, entry[2]), le16(&file, 0);
        else le32(&file, entry[2]);
    }
    le32(&file, 0);
    return file;
}

// The JPEG of `image` as libjpeg-turbo writes it, CMYK and progressive when asked.
Bytes WriteJpeg(int32_t width, int32_t height, bool cmyk, bool progressive) {
    jpeg_compress_struct jpeg;
    jpeg_error_mgr errors;
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&jpeg, &out, &size);
    jpeg.image_width = static_cast<JDIMENSION>(width);
    jpeg.image_height = static_cast<JDIMENSION>(height);
    jpeg.input_components = cmyk ? 4 : 3;
    jpeg.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    if (progressive) jpeg_simple_progression(&jpeg);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * jpeg.input_components);
    while (jpeg.next_scanline < jpeg.image_height) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>((i * 7 + jpeg.next_scanline * 13) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    Bytes file(out, out + size);
    jpeg_destroy_compress(&jpeg);
    std::free(out);
    return file;
}

// Where each scan's coded data starts and ends (the next marker), with its
// successive-approximation byte (Ah in the high half).
struct Scan { size_t start, end; uint8_t approximation; };
std::vector<Scan> Scans(const Bytes& file) {
    std::vector<Scan> scans;
    for (size_t at = 2; at + 4 <= file.size();) {
        const uint8_t marker = file[at + 1];
        const size_t length = size_t{file[at + 2]} << 8 | file[at + 3];
        if (marker != 0xDA) {
            if (marker == 0xD9) break;
            at += 2 + length;
            continue;
        }
        Scan scan = {at + 2 + length, 0, file[at + 1 + length]};
        size_t end = scan.start;
        while (end + 1 < file.size() && !(file[end] == 0xFF && file[end + 1] != 0 && (file[end + 1] < 0xD0 || file[end + 1] > 0xD7)))
            ++end;
        scan.end = end;
        scans.push_back(scan);
        at = end;
    }
    return scans;
}

// A progressive CMYK JPEG whose last refinement scan stops short of its
// data, the next marker and the end marker following.
Bytes ProgressiveCmykWithAShortRefinementScan() {
    Bytes file = WriteJpeg(32, 32, true, true);
    const std::vector<Scan> scans = Scans(file);
    for (size_t i = scans.size(); i-- > 0;)
        if ((scans[i].approximation >> 4) != 0 && scans[i].end - scans[i].start > 8) {
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(scans[i].start + 2),
                       file.begin() + static_cast<std::ptrdiff_t>(scans[i].end));
            return file;
        }
    ADD_FAILURE() << "the progressive JPEG has no refinement scan to cut";
    return file;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A 2 x 2 GIF whose coded data ends (clear, one pixel, end of data) after its
// first pixel, followed by its trailer.
Bytes GifWhoseDataEndsEarly() {
    return Text(std::string("GIF89a\x02\0\x02\0\x80\0\0\0\0\0\xFF\xFF\xFF,\0\0\0\0\x02\0\x02\0\0\x02\x02\x44\x01\0;", 35));
}

// A JPEG with bytes that are no marker after its start marker.
Bytes JpegWithJunkAfterItsStart() {
    Bytes file = WriteJpeg(16, 8, false, false);
    const uint8_t junk[] = {0x00, 0x17, 0x42, 0x00, 0x99};
    file.insert(file.begin() + 2, junk, junk + sizeof junk);
    return file;
}

// A stray 0xFF 0x00 before a comment that holds another frame header's bytes.
Bytes JpegWithAStuffedZeroBeforeItsFrame() {
    Bytes file = WriteJpeg(2, 6, false, false);
    const uint8_t inserted[] = {0xFF, 0x00, 0x00, 0x06, 0xFF, 0xFE, 0x00, 15, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01,
                                0x00, 0x01, 0x01, 0x01, 0x11, 0x00};
    file.insert(file.begin() + 2, inserted, inserted + sizeof inserted);
    return file;
}

}  // namespace

// Files that used to give a wrong picture with success: each is now read as
// it is, or refused as damaged.
TEST(PictureDecode, FilesThatCameOutWrongAreReadAsTheyAreOrRefusedAsDamaged) {
    struct Case {
        const char* what;
        Bytes file;
        const char* refusal;   // null: read, then `check`
        std::function<void(const Outcome&)> check;
    };
    const Case cases[] = {
        {"JPEG with bytes that are no marker after its start", JpegWithJunkAfterItsStart(), nullptr,
         [](const Outcome& o) {
             EXPECT_EQ(o.header.format, PictureFormat::kJpeg);
             EXPECT_EQ(o.block.image()->width, 16);
         }},
        {"JPEG with a stuffed zero before its frame header", JpegWithAStuffedZeroBeforeItsFrame(), nullptr,
         [](const Outcome& o) {
             EXPECT_EQ(o.header.width, 2);
             EXPECT_EQ(o.header.height, 6);
             EXPECT_EQ(o.block.image()->width, 2);
             EXPECT_EQ(o.block.image()->height, 6);
         }},
        {"fax TIFF whose coded data is broken midway", DamagedFax(), "damaged: ", nullptr},
        {"CMYK TIFF with unassociated alpha", CmykWithAlpha(), nullptr,
         [](const Outcome& o) {
             EXPECT_TRUE(o.block.metadata.alpha);
             for (int y = 0; y < 8; ++y) EXPECT_EQ(At(o.block, 3, y)[kFourth], y * 32 + 10) << y;
             EXPECT_EQ(At(o.block, 0, 0)[kRed], 255);
             EXPECT_EQ(At(o.block, 7, 0)[kRed], 255 - 7 * 32);
         }},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Decode(c.file);
        if (c.refusal) {
            EXPECT_FALSE(outcome.read) << c.what;
            EXPECT_EQ(outcome.error.rfind(c.refusal, 0), 0u) << c.what << ": " << outcome.error;
        } else {
            ASSERT_TRUE(outcome.read) << c.what << ": " << outcome.error;
            c.check(outcome);
        }
    }
}

// Files refused for a reason that was not so: read now, or refused for what
// they really are.
TEST(PictureDecode, FilesAreReadOrRefusedForTheirTrueReason) {
    struct Case {
        const char* what;
        Bytes file;
        const char* refusal;   // null: read
    };
    const Case cases[] = {
        {"progressive CMYK JPEG with a refinement scan cut short", ProgressiveCmykWithAShortRefinementScan(), nullptr},
        {"GIF whose coded data ends before its last pixel, then its trailer", GifWhoseDataEndsEarly(),
         "damaged: the GIF frame's picture data ends before its last pixel"},
        {"JPEG start marker and then nothing of a JPEG", Text(std::string("\xFF\xD8 this is no picture", 22)), "truncated"},
        {"TIFF with 12-bit JPEG data", HandMadeTiff(12, COMPRESSION_JPEG), "not supported: TIFF with 12-bit JPEG data"},
        {"16-bit CMYK TIFF", Tiff16(PHOTOMETRIC_SEPARATED, 4, SAMPLEFORMAT_UINT), "not supported: 16-bit CMYK TIFF"},
        {"signed 16-bit grey TIFF", Tiff16(PHOTOMETRIC_MINISBLACK, 1, SAMPLEFORMAT_INT),
         "not supported: TIFF with signed 16-bit samples"},
        {"16-bit TIFF with faint associated alpha", FaintAssociatedAlpha16(), nullptr},
        {"TIFF compressed with WebP", TiffWithWebp(), nullptr},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Decode(c.file);
        if (c.refusal) {
            EXPECT_FALSE(outcome.read) << c.what;
            EXPECT_NE(outcome.error.find(c.refusal), std::string::npos) << c.what << ": " << outcome.error;
        } else {
            EXPECT_TRUE(outcome.read) << c.what << ": " << outcome.error;
        }
    }
    // The faint colour keeps its value: red 150 under alpha 300 is half of full red.
    const Outcome faint = Decode(FaintAssociatedAlpha16());
    ASSERT_TRUE(faint.read) << faint.error;
    EXPECT_NEAR(At(faint.block, 0, 0)[kRed], 128, 1);
    EXPECT_EQ(At(faint.block, 0, 0)[kBlue], 255);
    EXPECT_EQ(At(faint.block, 0, 0)[kFourth], 1);
    // What the short refinement scan leaves out is only precision.
    const Outcome cut = Decode(ProgressiveCmykWithAShortRefinementScan());
    const Outcome whole = Decode(WriteJpeg(32, 32, true, true));
    ASSERT_TRUE(cut.read && whole.read);
    EXPECT_LE(Difference(cut.block, whole.block), 40);
}

namespace {

Bytes EncodeWebpOf(const ImageBlock& block, bool alpha, int quality) {
    Bytes file;
    std::string error;
    EXPECT_TRUE(EncodeWebp(block.image(), alpha, quality, &file, &error)) << error;
    return file;
}

void PutLittle(Bytes* file, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutChunk(Bytes* file, const char* fourcc, const Bytes& payload) {
    file->insert(file->end(), fourcc, fourcc + 4);
    PutLittle(file, static_cast<uint32_t>(payload.size()), 4);
    file->insert(file->end(), payload.begin(), payload.end());
    if (payload.size() % 2) file->push_back(0);
}

Bytes Riff(const Bytes& chunks) {
    Bytes file = {'R', 'I', 'F', 'F'};
    PutLittle(&file, static_cast<uint32_t>(chunks.size() + 4), 4);
    file.insert(file.end(), {'W', 'E', 'B', 'P'});
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

// The frame chunk (VP8L) of a simple lossless file, whole.
Bytes FrameChunk(const Bytes& simple) { return Bytes(simple.begin() + 12, simple.end()); }

Bytes ExtendedHeader(uint8_t flags, uint32_t width, uint32_t height) {
    Bytes payload = {flags, 0, 0, 0};
    PutLittle(&payload, width - 1, 3);
    PutLittle(&payload, height - 1, 3);
    return payload;
}

// An animation on an 8 x 8 canvas: its first frame 4 x 4 at (2, 2), a second covering it all.
Bytes Animation(const ImageBlock& first, const ImageBlock& second) {
    Bytes chunks;
    PutChunk(&chunks, "VP8X", ExtendedHeader(0x02 | 0x10, 8, 8));
    PutChunk(&chunks, "ANIM", Bytes(6, 0));
    const ImageBlock* frames[] = {&first, &second};
    for (const ImageBlock* frame : frames) {
        const bool small = frame == &first;
        Bytes payload;
        PutLittle(&payload, small ? 1 : 0, 3);   // x / 2
        PutLittle(&payload, small ? 1 : 0, 3);   // y / 2
        PutLittle(&payload, static_cast<uint32_t>(frame->image()->width - 1), 3);
        PutLittle(&payload, static_cast<uint32_t>(frame->image()->height - 1), 3);
        PutLittle(&payload, 100, 3);
        payload.push_back(0x02);   // no blending
        const Bytes chunk = FrameChunk(EncodeWebpOf(*frame, true, 100));
        payload.insert(payload.end(), chunk.begin(), chunk.end());
        PutChunk(&chunks, "ANMF", payload);
    }
    return Riff(chunks);
}

// A lossless 4 x 2 picture with an EXIF chunk of orientation 6.
Bytes WithOrientationSix(const ImageBlock& picture) {
    Bytes chunks;
    PutChunk(&chunks, "VP8X", ExtendedHeader(0x08, 4, 2));
    const Bytes frame = FrameChunk(EncodeWebpOf(picture, false, 100));
    chunks.insert(chunks.end(), frame.begin(), frame.end());
    Bytes exif = {'I', 'I', 42, 0};
    PutLittle(&exif, 8, 4);
    PutLittle(&exif, 1, 2);
    PutLittle(&exif, 274, 2), PutLittle(&exif, 3, 2), PutLittle(&exif, 1, 4), PutLittle(&exif, 6, 2), PutLittle(&exif, 0, 2);
    PutLittle(&exif, 0, 4);
    PutChunk(&chunks, "EXIF", exif);
    return Riff(chunks);
}

}  // namespace

// WebP written lossy at several qualities and lossless at 100, with alpha
// and without, reads back as written within what each quality keeps.
TEST(PictureWebp, RoundTripsAtEachQualityWithAndWithoutAlpha) {
    struct Case { int quality; bool alpha; int colourWithin; int alphaWithin; };
    const Case cases[] = {{30, false, 60, 0}, {75, false, 40, 0}, {92, true, 24, 0}, {50, true, 48, 0},
                          {100, false, 0, 0}, {100, true, 0, 0}};
    for (const Case& c : cases) {
        const ImageBlock picture = Ramps(67, 45, c.alpha);
        const Outcome outcome = Decode(EncodeWebpOf(picture, c.alpha, c.quality));
        ASSERT_TRUE(outcome.read) << c.quality << ": " << outcome.error;
        EXPECT_EQ(outcome.header.format, PictureFormat::kWebp);
        EXPECT_EQ(outcome.block.metadata.alpha, c.alpha) << c.quality;
        // Lossy colours under a part-transparent alpha are compared where it is opaque enough to see.
        EXPECT_LE(Difference(outcome.block, picture, 3), c.colourWithin) << c.quality << (c.alpha ? " with alpha" : "");
        int alphaMost = 0;
        for (int32_t y = 0; y < 45; ++y)
            for (int32_t x = 0; x < 67; ++x)
                alphaMost = std::max(alphaMost, std::abs(At(outcome.block, x, y)[kFourth] - At(picture, x, y)[kFourth]));
        EXPECT_LE(alphaMost, c.alphaWithin) << c.quality;
    }
}

TEST(PictureWebp, ReadsTheFirstFrameOnItsCanvasAndTurnsByItsExifOrientation) {
    const ImageBlock first = Ramps(4, 4, false), second = Ramps(8, 8, true);
    const Outcome animated = Decode(Animation(first, second));
    ASSERT_TRUE(animated.read) << animated.error;
    ASSERT_EQ(animated.block.image()->width, 8);
    ASSERT_EQ(animated.block.image()->height, 8);
    EXPECT_TRUE(animated.block.metadata.alpha);
    EXPECT_EQ(At(animated.block, 0, 0)[kFourth], 0);   // the canvas the first frame leaves bare
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(std::memcmp(At(animated.block, x + 2, y + 2), At(first, x, y), 4), 0) << x << ", " << y;

    const ImageBlock stored = Ramps(4, 2, false);
    const Outcome turned = Decode(WithOrientationSix(stored));
    ASSERT_TRUE(turned.read) << turned.error;
    EXPECT_EQ(turned.header.orientation, 6);
    ASSERT_EQ(turned.block.image()->width, 2);
    ASSERT_EQ(turned.block.image()->height, 4);
    // Turned clockwise: the stored bottom-left pixel is the upright top-left.
    EXPECT_EQ(std::memcmp(At(turned.block, 0, 0), At(stored, 0, 1), 4), 0);
    ASSERT_GE(turned.block.metadata.exif.size(), 6u);
    EXPECT_EQ(std::memcmp(turned.block.metadata.exif.data(), "Exif\0\0", 6), 0);
}

TEST(PictureWebp, BrokenFilesAreRefusedWithTheReason) {
    const Bytes good = EncodeWebpOf(Ramps(40, 30, true), true, 80);
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes scrambled = good;
    // The lossy frame's start code, after its chunk's header and frame tag, overwritten.
    const uint8_t vp8[] = {'V', 'P', '8', ' '};
    const auto frame = std::search(scrambled.begin(), scrambled.end(), vp8, vp8 + 4);
    ASSERT_NE(frame, scrambled.end());
    frame[8 + 3] = 0x00;
    struct Case { const char* what; Bytes file; const char* words; };
    const Case cases[] = {
        {"cut in half", cut, "truncated"},
        {"its frame's start code overwritten", scrambled, "damaged"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Decode(c.file);
        EXPECT_FALSE(outcome.read) << c.what;
        EXPECT_NE(outcome.error.find(c.words), std::string::npos) << c.what << ": " << outcome.error;
        EXPECT_TRUE(outcome.block.bytes.empty()) << c.what;
    }
}

namespace {

// A BMP icon: its header (twice its height), colours bottom-up in `bits`
// (24 or 32: blue, green, red from the picture, the fourth byte `fourth`),
// then the mask, whose set bits are the left half of each row.
Bytes BmpIcon(const ImageBlock& picture, int bits, uint8_t fourth) {
    const int32_t width = picture.image()->width, height = picture.image()->height;
    Bytes icon;
    PutLittle(&icon, 40, 4), PutLittle(&icon, static_cast<uint32_t>(width), 4), PutLittle(&icon, static_cast<uint32_t>(height * 2), 4);
    PutLittle(&icon, 1, 2), PutLittle(&icon, static_cast<uint32_t>(bits), 2);
    icon.resize(40, 0);
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4, maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
    for (int32_t row = 0; row < height; ++row) {   // bottom-up
        Bytes line(stride, 0);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* pixel = At(picture, x, height - 1 - row);
            std::memcpy(&line[static_cast<size_t>(x) * (bits / 8)], pixel, 3);
            if (bits == 32) line[static_cast<size_t>(x) * 4 + 3] = fourth;
        }
        icon.insert(icon.end(), line.begin(), line.end());
    }
    for (int32_t row = 0; row < height; ++row) {
        Bytes line(maskStride, 0);
        for (int32_t x = 0; x < width / 2; ++x) line[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        icon.insert(icon.end(), line.begin(), line.end());
    }
    return icon;
}

Bytes PngOf(const ImageBlock& picture) {
    Bytes file;
    std::string error;
    EXPECT_TRUE(EncodePng(picture.image(), true, 1, &file, &error)) << error;
    return file;
}

// An ICO file of the icons (directory width, height, bits, data).
struct Icon { int width, height, bits; Bytes data; };
Bytes Ico(const std::vector<Icon>& icons) {
    Bytes file = {0, 0, 1, 0};
    PutLittle(&file, static_cast<uint32_t>(icons.size()), 2);
    size_t offset = 6 + icons.size() * 16;
    for (const Icon& icon : icons) {
        file.push_back(static_cast<uint8_t>(icon.width)), file.push_back(static_cast<uint8_t>(icon.height));
        file.push_back(0), file.push_back(0);
        PutLittle(&file, 1, 2), PutLittle(&file, static_cast<uint32_t>(icon.bits), 2);
        PutLittle(&file, static_cast<uint32_t>(icon.data.size()), 4), PutLittle(&file, static_cast<uint32_t>(offset), 4);
        offset += icon.data.size();
    }
    for (const Icon& icon : icons) file.insert(file.end(), icon.data.begin(), icon.data.end());
    return file;
}

}  // namespace

// An ICO gives its largest icon (then the one of most bits), PNG or BMP,
// with its alpha: a 32-bit icon's own, else its mask's.
TEST(PictureIco, ReadsItsLargestIconWithItsAlpha) {
    const ImageBlock small = Ramps(16, 16, false), large = Ramps(48, 40, false), png = Ramps(64, 64, true);
    struct Case {
        const char* what;
        Bytes file;
        const ImageBlock* picture;
        int alphaLeft, alphaRight;   // the alpha of the rows' left and right halves; -1: the picture's own
    };
    const Case cases[] = {
        {"the largest a 32-bit BMP of alpha 77", Ico({{16, 16, 8, BmpIcon(small, 24, 0)}, {48, 40, 32, BmpIcon(large, 32, 77)}}),
         &large, 77, 77},
        {"the largest a 24-bit BMP: the mask's alpha", Ico({{48, 40, 24, BmpIcon(large, 24, 0)}, {16, 16, 32, BmpIcon(small, 32, 9)}}),
         &large, 0, 255},
        {"a 32-bit BMP whose fourth bytes are all 0: the mask's alpha", Ico({{48, 40, 32, BmpIcon(large, 32, 0)}}), &large, 0, 255},
        {"the largest a PNG", Ico({{48, 40, 32, BmpIcon(large, 32, 77)}, {64, 64, 32, PngOf(png)}}), &png, -1, -1},
        {"of two the same size, the one of more bits", Ico({{48, 40, 24, BmpIcon(small, 24, 0)}, {48, 40, 32, BmpIcon(large, 32, 5)}}),
         &large, 5, 5},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Decode(c.file);
        ASSERT_TRUE(outcome.read) << c.what << ": " << outcome.error;
        EXPECT_EQ(outcome.header.format, PictureFormat::kIco);
        EXPECT_TRUE(outcome.block.metadata.alpha) << c.what;
        EXPECT_EQ(Difference(outcome.block, *c.picture, c.alphaLeft < 0 ? 4 : 3), 0) << c.what;
        if (c.alphaLeft >= 0) {
            const int32_t width = c.picture->image()->width;
            EXPECT_EQ(At(outcome.block, 0, 0)[kFourth], c.alphaLeft) << c.what;
            EXPECT_EQ(At(outcome.block, width - 1, c.picture->image()->height - 1)[kFourth], c.alphaRight) << c.what;
        }
    }
    // Cut short, or of no icon: refused with the reason.
    const Bytes whole = Ico({{48, 40, 32, BmpIcon(large, 32, 77)}});
    struct Broken { const char* what; Bytes file; const char* words; };
    const Broken broken[] = {
        {"cut in its icon", Bytes(whole.begin(), whole.end() - 10), "truncated"},
        {"cut in its directory", Bytes(whole.begin(), whole.begin() + 12), "truncated"},
        {"no icon", Bytes{0, 0, 1, 0, 0, 0}, "holds no icon"},
    };
    for (const Broken& b : broken) {
        const Outcome outcome = Decode(b.file);
        EXPECT_FALSE(outcome.read) << b.what;
        EXPECT_NE(outcome.error.find(b.words), std::string::npos) << b.what << ": " << outcome.error;
    }
}
