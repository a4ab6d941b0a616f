// TIFF on libtiff: every layout its RGBA reader takes (any byte order, 1 to
// 16 bits, planar or not, strips or tiles, grey, palette, RGB, CMYK, CIELab,
// YCbCr, JPEG-compressed, associated or unassociated alpha) read into the
// 32-bit block and turned as its Orientation tag says; written as 8-bit RGB
// or RGBA with Deflate.
#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/common/picture_codecs.h"

namespace {

// zlib's level for writing: fast, as for PNG.
constexpr int kTiffDeflateLevel = 2;

// The file in memory that libtiff reads or writes through its client calls.
struct TiffFile {
    const uint8_t* data = nullptr;            // reading
    std::vector<uint8_t>* written = nullptr;  // writing
    uint64_t size = 0;
    uint64_t at = 0;
    bool ranOut = false;
    bool writeFailed = false;
};

// libtiff reports through process-wide handlers; the hosts read and write
// one picture at a time on one thread, so the last message, and how many
// errors there were, are kept here. A codec may report an error in its data
// and still return success, with the rest of its strip left blank.
char g_tiffMessage[256];
int g_tiffErrors = 0;

void TiffError(const char*, const char* format, va_list arguments) {
    std::vsnprintf(g_tiffMessage, sizeof g_tiffMessage, format, arguments);
    ++g_tiffErrors;
}

void TiffWarning(const char*, const char*, va_list) {}

tmsize_t TiffRead(thandle_t handle, void* to, tmsize_t count) {
    TiffFile* file = static_cast<TiffFile*>(handle);
    if (count < 0) return -1;
    uint64_t left = file->at < file->size ? file->size - file->at : 0;
    uint64_t taken = static_cast<uint64_t>(count) < left ? static_cast<uint64_t>(count) : left;
    if (taken < static_cast<uint64_t>(count)) file->ranOut = true;
    if (taken) std::memcpy(to, (file->data ? file->data : file->written->data()) + file->at, static_cast<size_t>(taken));
    file->at += taken;
    return static_cast<tmsize_t>(taken);
}

tmsize_t TiffWrite(thandle_t handle, void* from, tmsize_t count) {
    TiffFile* file = static_cast<TiffFile*>(handle);
    if (!file->written || count < 0) return -1;
    std::vector<uint8_t>& bytes = *file->written;
    const uint64_t end = file->at + static_cast<uint64_t>(count);
    if (end > SIZE_MAX) {
        file->writeFailed = true;
        return -1;
    }
    if (end > bytes.size()) {
        const size_t before = bytes.size();
        if (file->at > before && !AppendBytes(&bytes, nullptr, static_cast<size_t>(file->at - before))) {
            file->writeFailed = true;
            return -1;
        }
        const size_t overlap = static_cast<size_t>(bytes.size() - file->at);
        if (overlap) std::memcpy(bytes.data() + file->at, from, overlap);
        if (!AppendBytes(&bytes, static_cast<uint8_t*>(from) + overlap, static_cast<size_t>(count) - overlap)) {
            file->writeFailed = true;
            return -1;
        }
    } else if (count) {
        std::memcpy(bytes.data() + file->at, from, static_cast<size_t>(count));
    }
    file->at = end;
    file->size = bytes.size();
    return count;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    TiffFile* file = static_cast<TiffFile*>(handle);
    uint64_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->size : 0;
    file->at = base + offset;
    return file->at;
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffFile*>(handle)->size; }

int TiffMap(thandle_t handle, void** base, toff_t* size) {
    TiffFile* file = static_cast<TiffFile*>(handle);
    if (!file->data) return 0;
    *base = const_cast<uint8_t*>(file->data);   // read only: the file is opened for reading
    *size = file->size;
    return 1;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

// The most libtiff may take in one block: a whole picture of the largest size
// at 16 bits in four samples. A damaged directory can claim a strip of many
// gigabytes in a file of a few hundred bytes; beyond this it is refused as
// damaged instead of being allocated.
constexpr int64_t kTiffMostInOneBlock = kMaxPicturePixels * 8;
static_assert(kTiffMostInOneBlock <= INT32_MAX, "libtiff's sizes are 32-bit on the 32-bit hosts");

TIFF* OpenTiff(TiffFile* file, const char* mode) {
    TIFFSetErrorHandler(TiffError);
    TIFFSetWarningHandler(TiffWarning);
    g_tiffMessage[0] = '\0';
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kTiffMostInOneBlock));
    TIFF* tiff = TIFFClientOpenExt("picture", mode, file, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                   TiffUnmap, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

// sRGB's own curve from linear light, 0 to 1, to a byte.
uint8_t SrgbByte(double linear) {
    linear = linear < 0 ? 0 : linear > 1 ? 1 : linear;
    const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<uint8_t>(encoded * 255 + 0.5);
}

// CIELab to sRGB, in place of the reader's own conversion, which uses a
// plain power curve for the display and so makes dark colours too light.
// The file's white becomes sRGB's white (scaled in XYZ).
uint32_t SrgbFromLab(double L, double a, double b) {
    auto linear = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
    const double fy = (L + 16) / 116;
    const double X = 0.95047 * linear(fy + a / 500), Y = linear(fy), Z = 1.08883 * linear(fy - b / 200);
    const uint32_t red = SrgbByte(3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z);
    const uint32_t green = SrgbByte(-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z);
    const uint32_t blue = SrgbByte(0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z);
    return red | green << 8 | blue << 16 | 0xFFu << 24;
}

// L from 0 to the largest value for 100; a and b signed, 1 unit per `step`.
template <class Sample, class Signed>
void PutCielab(uint32_t* to, uint32_t width, uint32_t height, int32_t fromSkew, int32_t toSkew, const Sample* from,
               double lightScale, double step) {
    for (; height > 0; --height) {
        for (uint32_t x = width; x > 0; --x, from += 3)
            *to++ = SrgbFromLab(from[0] * lightScale, static_cast<Signed>(from[1]) / step,
                                static_cast<Signed>(from[2]) / step);
        to += toSkew;
        from += fromSkew * 3;
    }
}

void PutCielab8(TIFFRGBAImage*, uint32_t* to, uint32_t, uint32_t, uint32_t width, uint32_t height, int32_t fromSkew,
                int32_t toSkew, unsigned char* from) {
    PutCielab<uint8_t, int8_t>(to, width, height, fromSkew, toSkew, from, 100.0 / 255, 1);
}

void PutCielab16(TIFFRGBAImage*, uint32_t* to, uint32_t, uint32_t, uint32_t width, uint32_t height, int32_t fromSkew,
                 int32_t toSkew, unsigned char* from) {
    PutCielab<uint16_t, int16_t>(to, width, height, fromSkew, toSkew, reinterpret_cast<const uint16_t*>(from),
                                 100.0 / 65535, 256);
}

// CMYK with an alpha sample after the four inks, 8 bits each: the reader's
// own conversion (each ink taken off white, times what black leaves) with the
// alpha kept as stored.
void PutCmykAlpha8(TIFFRGBAImage* reader, uint32_t* to, uint32_t, uint32_t, uint32_t width, uint32_t height,
                   int32_t fromSkew, int32_t toSkew, unsigned char* from) {
    const int samples = reader->samplesperpixel;
    for (; height > 0; --height) {
        for (uint32_t x = width; x > 0; --x, from += samples) {
            const uint32_t k = 255u - from[3];
            const uint32_t red = k * (255u - from[0]) / 255, green = k * (255u - from[1]) / 255,
                           blue = k * (255u - from[2]) / 255;
            *to++ = red | green << 8 | blue << 16 | static_cast<uint32_t>(from[4]) << 24;
        }
        to += toSkew;
        from += fromSkew * samples;
    }
}

// 16-bit RGB with associated alpha: each colour is divided by its alpha at
// 16 bits, before both are reduced to 8, so faint colours under a faint
// alpha keep their value.
void PutStraightened16(TIFFRGBAImage* reader, uint32_t* to, uint32_t, uint32_t, uint32_t width, uint32_t height,
                       int32_t fromSkew, int32_t toSkew, unsigned char* fromBytes) {
    const int samples = reader->samplesperpixel;
    const uint16_t* from = reinterpret_cast<const uint16_t*>(fromBytes);
    auto byte = [](uint64_t value) { return static_cast<uint32_t>((value * 255 + 32767) / 65535); };
    for (; height > 0; --height) {
        for (uint32_t x = width; x > 0; --x, from += samples) {
            const uint64_t alpha = from[3];
            uint32_t pixel = byte(alpha) << 24;
            for (int c = 0; c < 3; ++c) {
                const uint64_t straight = alpha == 0 ? 0 : std::min<uint64_t>(65535, (from[c] * 65535ull + alpha / 2) / alpha);
                pixel |= byte(straight) << (8 * c);
            }
            *to++ = pixel;
        }
        to += toSkew;
        from += fromSkew * samples;
    }
}

uint8_t Unpremultiply(uint8_t value, uint8_t alpha) {
    if (alpha == 0) return 0;
    const unsigned straight = (value * 255u + alpha / 2) / alpha;
    return static_cast<uint8_t>(straight > 255 ? 255 : straight);
}

bool ReadTiff(TIFF* tiff, TiffFile* file, ImageBlock* block, std::string* error) {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    if (!WithinPictureLimits(width, height))
        return Fail(error, width && height ? "too large: " + std::to_string(width) + " x " + std::to_string(height) +
                                                 " pixels, more than " + PictureLimitsText()
                                           : std::string("damaged: the TIFF file gives the picture no pixels"));
    if (format == SAMPLEFORMAT_IEEEFP) return Fail(error, "not supported: TIFF with floating-point samples");
    if (bits > 16) return Fail(error, "not supported: TIFF with " + std::to_string(bits) + "-bit samples");
    if (format == SAMPLEFORMAT_INT)
        return Fail(error, "not supported: TIFF with signed " + std::to_string(bits) + "-bit samples");
    uint16_t compression = COMPRESSION_NONE, photometric = 0, samples = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    // Kinds the libraries as built do not read, named as what they are.
    if ((compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) && bits != 8)
        return Fail(error, "not supported: TIFF with " + std::to_string(bits) + "-bit JPEG data");
    if (photometric == PHOTOMETRIC_SEPARATED && bits == 16)
        return Fail(error, "not supported: 16-bit CMYK TIFF");

    // The reader premultiplies unassociated alpha and keeps associated alpha
    // as stored; calling every alpha associated keeps the stored values, and
    // associated alpha is undone below. The orientation is applied here,
    // with every other turn, so the reader gets the stored rows.
    uint16_t extraCount = 0;
    uint16_t* extras = nullptr;
    bool premultiplied = false;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extras) && extraCount > 0) {
        premultiplied = extras[0] == EXTRASAMPLE_ASSOCALPHA;
        if (extras[0] == EXTRASAMPLE_UNASSALPHA) {
            std::vector<uint16_t> associated(extras, extras + extraCount);
            associated[0] = EXTRASAMPLE_ASSOCALPHA;
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, extraCount, associated.data());
        }
    }
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);

    char message[1024] = "";
    if (!TIFFRGBAImageOK(tiff, message)) {
        if (file->ranOut) return Fail(error, "truncated: the TIFF file ends before its picture does");
        return Fail(error, std::string("not supported: TIFF of this kind (") + message + ")");
    }
    TIFFRGBAImage reader;
    if (!TIFFRGBAImageBegin(&reader, tiff, 1, message))
        return Fail(error, std::string("not supported: TIFF of this kind (") + message + ")");
    const bool alpha = reader.alpha != 0;
    if (photometric == PHOTOMETRIC_CIELAB && samples == 3 && planar == PLANARCONFIG_CONTIG && reader.cielab &&
        (bits == 8 || bits == 16))
        reader.put.contig = bits == 8 ? PutCielab8 : PutCielab16;
    // The reader's CMYK ignores an alpha sample; its 16-bit associated alpha
    // is reduced to 8 bits before it can be undone.
    const bool cmykAlpha = photometric == PHOTOMETRIC_SEPARATED && alpha && samples >= 5;
    if (cmykAlpha && (planar != PLANARCONFIG_CONTIG || bits != 8)) {
        TIFFRGBAImageEnd(&reader);
        return Fail(error, "not supported: CMYK TIFF with alpha in separate planes");
    }
    if (cmykAlpha) reader.put.contig = PutCmykAlpha8;
    if (premultiplied && photometric == PHOTOMETRIC_RGB && bits == 16 && samples >= 4 && planar == PLANARCONFIG_CONTIG) {
        reader.put.contig = PutStraightened16;
        premultiplied = false;
    }
    reader.req_orientation = ORIENTATION_BOTLEFT;   // storage rows, bottom-up
    bool read = MakeImageBlock(static_cast<int32_t>(width), static_cast<int32_t>(height), block, error);
    if (read) {
        uint32_t* raster = reinterpret_cast<uint32_t*>(ImagePixels(block->image()));
        g_tiffErrors = 0;
        read = TIFFRGBAImageGet(&reader, raster, width, height) != 0 && g_tiffErrors == 0;
        if (!read) {
            block->bytes.clear();
            Fail(error, file->ranOut ? std::string("truncated: the TIFF file ends before its picture does")
                                     : std::string("damaged: the TIFF file's picture data cannot be decoded (") +
                                           g_tiffMessage + ")");
        }
    }
    TIFFRGBAImageEnd(&reader);
    if (!read) return false;
    block->metadata.alpha = alpha;
    // The reader gives red, green, blue, alpha in memory.
    uint8_t* pixel = ImagePixels(block->image());
    for (size_t i = 0, n = size_t{width} * height; i < n; ++i, pixel += 4) {
        const uint8_t red = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = red;
        if (premultiplied && pixel[3] != 255)
            for (int c = 0; c < 3; ++c) pixel[c] = Unpremultiply(pixel[c], pixel[3]);
    }
    return OrientImageBlock(orientation, block, error);
}

bool WriteTiff(TIFF* tiff, const ImageBuffer* image, bool alpha, std::string* error) {
    const uint16_t samples = alpha ? 4 : 3;
    const uint32_t width = static_cast<uint32_t>(image->width), height = static_cast<uint32_t>(image->height);
    // Strips of about 256 kB each.
    uint32_t rowsPerStrip = static_cast<uint32_t>(262144 / (size_t{width} * samples));
    if (rowsPerStrip < 1) rowsPerStrip = 1;
    bool set = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) &&
               TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples) &&
               TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
               TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
               TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
               TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
               TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, kTiffDeflateLevel) &&
               TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
               TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (set && alpha) {
        const uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
        set = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &unassociated);
    }
    if (!set) return Fail(error, std::string("the TIFF encoder failed (") + g_tiffMessage + ")");
    std::vector<uint8_t> row;
    if (!AppendBytes(&row, nullptr, size_t{width} * samples)) return Fail(error, "not enough memory to write the picture");
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = ImageRow(image, StorageRow(image, static_cast<int32_t>(y)));
        uint8_t* to = row.data();
        for (uint32_t x = 0; x < width; ++x, from += 4, to += samples) {
            to[0] = from[kRed];
            to[1] = from[kGreen];
            to[2] = from[kBlue];
            if (alpha) to[3] = from[kFourth];
        }
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0)
            return Fail(error, std::string("the TIFF encoder failed (") + g_tiffMessage + ")");
    }
    if (!TIFFWriteDirectory(tiff)) return Fail(error, std::string("the TIFF encoder failed (") + g_tiffMessage + ")");
    return true;
}

}  // namespace

bool DecodeTiff(const uint8_t* data, size_t size, ImageBlock* block, std::string* error) {
    block->bytes.clear();
    TiffFile file;
    file.data = data;
    file.size = size;
    TIFF* tiff = OpenTiff(&file, "r");
    if (!tiff) {
        if (file.ranOut) return Fail(error, "truncated: the TIFF file ends before its picture does");
        return Fail(error, std::string("damaged: the TIFF file's directory is broken (") + g_tiffMessage + ")");
    }
    const bool read = ReadTiff(tiff, &file, block, error);
    TIFFClose(tiff);
    return read;
}

bool EncodeTiff(const ImageBuffer* image, bool alpha, std::vector<uint8_t>* file, std::string* error) {
    file->clear();
    TiffFile out;
    out.written = file;
    TIFF* tiff = OpenTiff(&out, "w");
    if (!tiff) return Fail(error, std::string("the TIFF encoder failed (") + g_tiffMessage + ")");
    bool written = WriteTiff(tiff, image, alpha, error);
    TIFFClose(tiff);
    if (written && out.writeFailed) written = Fail(error, "not enough memory to write the picture");
    if (!written) file->clear();
    return written;
}
