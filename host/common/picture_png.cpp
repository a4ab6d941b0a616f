// PNG on libpng: every colour type and depth read into the 32-bit block,
// and the block written as 8-bit RGB or RGBA. A large picture's rows are
// compressed in bands on every core, with zlib's own deflate.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "host/common/picture_codecs.h"

namespace {

// zlib's level and the row filter for writing, chosen by measurement on a
// 24-megapixel photo-like picture (bench/picture_bench.cpp): level 3 with
// the Sub filter writes in a quarter of level 6's time for a file 2 % larger;
// levels 1 and 2 are faster still but make files 15 to 20 % larger.
constexpr int kPngLevel = 3;
constexpr int kPngFilters = PNG_FILTER_SUB;

struct PngSide {
    const uint8_t* data = nullptr;   // reading
    size_t size = 0;
    size_t at = 0;
    std::vector<uint8_t>* file = nullptr;   // writing
    bool ranOut = false;
    bool outOfMemory = false;
    char message[160] = "";
};

void PngError(png_structp png, png_const_charp message) {
    PngSide* side = static_cast<PngSide*>(png_get_error_ptr(png));
    std::snprintf(side->message, sizeof side->message, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep to, size_t count) {
    PngSide* side = static_cast<PngSide*>(png_get_io_ptr(png));
    if (count > side->size - side->at) {
        side->ranOut = true;
        png_error(png, "the file ends early");
    }
    std::memcpy(to, side->data + side->at, count);
    side->at += count;
}

void PngWrite(png_structp png, png_bytep from, size_t count) {
    PngSide* side = static_cast<PngSide*>(png_get_io_ptr(png));
    if (!AppendBytes(side->file, from, count)) {
        side->outOfMemory = true;
        png_error(png, "not enough memory");
    }
}

void PngFlush(png_structp) {}

// The decode itself, apart so that nothing with a destructor lives in the
// frame that libpng's errors jump back to.
bool ReadPng(png_structp png, png_infop info, PngSide* side, ImageBlock* block, std::string* error) {
    if (setjmp(png_jmpbuf(png))) {
        block->bytes.clear();
        // The file ran out, or its picture data did (the chunks are whole but
        // hold fewer rows than the header says).
        if (side->ranOut || std::strstr(side->message, "Not enough image data"))
            return Fail(error, "truncated: the PNG file ends before its picture does");
        if (side->outOfMemory) return Fail(error, "not enough memory for the picture");
        return Fail(error, std::string("damaged: the PNG file's picture data is broken (") + side->message + ")");
    }
    png_set_read_fn(png, side, PngRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (width > INT32_MAX || height > INT32_MAX || png_get_rowbytes(png, info) != size_t{width} * kBytesPerPixel)
        return Fail(error, "damaged: the PNG header is broken");
    if (!MakeImageBlock(static_cast<int32_t>(width), static_cast<int32_t>(height), block, error)) return false;
    block->metadata.alpha = alpha;
    ImageBuffer* image = block->image();
    // Each row is decoded straight into its storage row; an interlaced
    // picture's passes fill the same rows in turn.
    for (int pass = 0; pass < passes; ++pass)
        for (int32_t y = 0; y < image->height; ++y) png_read_row(png, ImageRow(image, StorageRow(image, y)), nullptr);
    png_read_end(png, nullptr);
    return true;
}

// Why a write that libpng's error ended failed.
bool WriteFailure(const PngSide* side, std::string* error) {
    if (side->outOfMemory) return Fail(error, "not enough memory to write the picture");
    return Fail(error, std::string("the PNG encoder failed (") + side->message + ")");
}

// The file's header: 8-bit RGB or RGBA of the picture's size.
void StartPngFile(png_structp png, png_infop info, PngSide* side, const ImageBuffer* image, bool alpha) {
    png_set_write_fn(png, side, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
}

bool WritePng(png_structp png, png_infop info, PngSide* side, const ImageBuffer* image, bool alpha, int level,
              int filters, std::string* error) {
    if (setjmp(png_jmpbuf(png))) return WriteFailure(side, error);
    StartPngFile(png, info, side, image, alpha);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);   // the fourth byte is left out
    for (int32_t y = 0; y < image->height; ++y) png_write_row(png, ImageRow(image, StorageRow(image, y)));
    png_write_end(png, nullptr);
    return true;
}

// The rows of a picture compressed in bands, each band on a thread of its
// own (pigz's way of making one zlib stream on several cores): each band is
// a raw deflate stream primed with the 32 KB of filtered rows before it, so
// that it finds the matches one stream would, and all but the last end on a
// byte boundary with a sync flush (an empty stored block), so that the bands
// laid end to end are one deflate stream. A zlib header before it and the
// Adler-32 of all the rows, combined from the bands' own, after it make the
// zlib stream the IDAT chunks hold.
constexpr size_t kDeflateWindow = 32768;
// A band below this much filtered data gains less than its thread costs.
constexpr size_t kMinBandBytes = size_t(1) << 20;
// Enough for the cores of today's machines to share.
constexpr size_t kMaxBands = 32;

struct PngBand {
    int32_t firstRow = 0, endRow = 0;   // picture rows, top down
    bool last = false;
    std::vector<uint8_t> compressed;
    uLong adler = 0;                    // of the band's own filtered rows
    size_t size = 0;                    // their byte count
    const char* failure = nullptr;
};

size_t FilteredRowBytes(const ImageBuffer* image, bool alpha) {
    return 1 + size_t(image->width) * (alpha ? 4 : 3);
}

// One picture row as the file stores it under the Sub filter: the filter's
// byte, then each of R, G, B (and A) less the same sample of the pixel to
// its left.
void FilterRowSub(const ImageBuffer* image, int32_t row, bool alpha, uint8_t* out) {
    const uint8_t* pixel = ImageRow(image, StorageRow(image, row));
    *out++ = PNG_FILTER_VALUE_SUB;
    uint8_t red = 0, green = 0, blue = 0, fourth = 0;
    for (int32_t x = 0; x < image->width; ++x, pixel += kBytesPerPixel) {
        *out++ = static_cast<uint8_t>(pixel[kRed] - red);
        *out++ = static_cast<uint8_t>(pixel[kGreen] - green);
        *out++ = static_cast<uint8_t>(pixel[kBlue] - blue);
        if (alpha) *out++ = static_cast<uint8_t>(pixel[kFourth] - fourth);
        red = pixel[kRed], green = pixel[kGreen], blue = pixel[kBlue], fourth = pixel[kFourth];
    }
}

void CompressBand(const ImageBuffer* image, bool alpha, int level, PngBand* band) {
    const size_t rowBytes = FilteredRowBytes(image, alpha);
    // The rows before the band whose last 32 KB prime its dictionary.
    const int32_t primeRows =
        std::min<int32_t>(band->firstRow, static_cast<int32_t>(kDeflateWindow / rowBytes + 1));
    const int32_t from = band->firstRow - primeRows;
    std::vector<uint8_t> rows;
    try {
        rows.resize(size_t(band->endRow - from) * rowBytes);
    } catch (const std::exception&) {
        band->failure = "not enough memory to write the picture";
        return;
    }
    for (int32_t row = from; row < band->endRow; ++row)
        FilterRowSub(image, row, alpha, rows.data() + size_t(row - from) * rowBytes);
    const uint8_t* own = rows.data() + size_t(primeRows) * rowBytes;
    band->size = rows.size() - size_t(primeRows) * rowBytes;
    band->adler = adler32(adler32(0, nullptr, 0), own, static_cast<uInt>(band->size));

    z_stream stream = {};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band->failure = "zlib could not start a deflate stream";
        return;
    }
    const size_t primer = std::min(kDeflateWindow, size_t(primeRows) * rowBytes);
    if (primer) deflateSetDictionary(&stream, own - primer, static_cast<uInt>(primer));
    // Room for the whole band in one call: zlib's bound for the data, and
    // the sync flush's empty stored block.
    try {
        band->compressed.resize(deflateBound(&stream, static_cast<uLong>(band->size)) + 16);
    } catch (const std::exception&) {
        deflateEnd(&stream);
        band->failure = "not enough memory to write the picture";
        return;
    }
    stream.next_in = const_cast<Bytef*>(own);
    stream.avail_in = static_cast<uInt>(band->size);
    stream.next_out = band->compressed.data();
    stream.avail_out = static_cast<uInt>(band->compressed.size());
    const int result = deflate(&stream, band->last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool whole = band->last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0 &&
                                                               stream.avail_out > 0;
    band->compressed.resize(stream.total_out);
    deflateEnd(&stream);
    if (!whole) band->failure = "zlib could not compress the rows";
}

// zlib's own two header bytes for a 32 KB window at this level.
void ZlibHeader(int level, uint8_t header[2]) {
    if (level < 0) level = 6;   // Z_DEFAULT_COMPRESSION
    const unsigned flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned value = (0x78u << 8) | (flags << 6);
    value += 31 - value % 31;
    header[0] = static_cast<uint8_t>(value >> 8), header[1] = static_cast<uint8_t>(value);
}

// The bands compressed side by side on up to `threads` threads (0: one a
// core), the calling thread among them, each taking the next band left;
// with fewer threads to be had, fewer work. The bands, and so the file, are
// the same whatever the number.
const char* CompressBands(const ImageBuffer* image, bool alpha, int level, int threads,
                          std::vector<PngBand>* bands) {
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<size_t> next{0};
    auto work = [image, alpha, level, bands, &next] {
        for (size_t i; (i = next++) < bands->size();) CompressBand(image, alpha, level, &(*bands)[i]);
    };
    std::vector<std::thread> helpers;
    try {
        for (size_t k = 1; k < std::min(size_t(threads), bands->size()); ++k) helpers.emplace_back(work);
    } catch (const std::exception&) {
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    for (const PngBand& band : *bands)
        if (band.failure) return band.failure;
    return nullptr;
}

bool WritePngBands(png_structp png, png_infop info, PngSide* side, const ImageBuffer* image, bool alpha, int level,
                   std::vector<PngBand>* bands, std::string* error) {
    if (setjmp(png_jmpbuf(png))) return WriteFailure(side, error);
    StartPngFile(png, info, side, image, alpha);
    png_write_info(png, info);
    uint8_t header[2];
    ZlibHeader(level, header);
    uLong adler = adler32(0, nullptr, 0);
    static const png_byte kIdat[5] = "IDAT", kIend[5] = "IEND";
    // One IDAT chunk a band, the zlib header in the first and the
    // checksum in the last.
    for (size_t i = 0; i < bands->size(); ++i) {
        const PngBand& band = (*bands)[i];
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.size));
        const size_t size = band.compressed.size() + (i == 0 ? 2 : 0) + (band.last ? 4 : 0);
        if (size > PNG_UINT_31_MAX) png_error(png, "a band is too large for a chunk");
        png_write_chunk_start(png, kIdat, static_cast<png_uint_32>(size));
        if (i == 0) png_write_chunk_data(png, header, 2);
        png_write_chunk_data(png, band.compressed.data(), band.compressed.size());
        if (band.last) {
            const uint8_t checksum[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                         static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
            png_write_chunk_data(png, checksum, 4);
        }
        png_write_chunk_end(png);
    }
    png_write_chunk(png, kIend, nullptr, 0);
    return true;
}

// How many bands a picture's rows are compressed in: from its size alone, so
// that the file is the same on any machine and in any host (the folder
// form's processes take a share of the cores each): each band at least
// kMinBandBytes, at most kMaxBands of them, at most one a row.
int PngBandCount(const ImageBuffer* image, bool alpha) {
    const size_t bytes = FilteredRowBytes(image, alpha) * size_t(image->height);
    return static_cast<int>(std::max<size_t>(1, std::min({kMaxBands, bytes / kMinBandBytes, size_t(image->height)})));
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, ImageBlock* block, std::string* error) {
    block->bytes.clear();
    PngSide side;
    side.data = data;
    side.size = size;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &side, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool read = png && info ? ReadPng(png, info, &side, block, error)
                            : Fail(error, "not enough memory for the picture");
    png_destroy_read_struct(&png, &info, nullptr);
    return read;
}

bool EncodePng(const ImageBuffer* image, bool alpha, int threads, std::vector<uint8_t>* file, std::string* error) {
    const int bands = PngBandCount(image, alpha);
    if (bands > 1) return EncodePngBands(image, alpha, bands, threads, file, error);
    return EncodePngWith(image, alpha, kPngLevel, kPngFilters, file, error);
}

bool EncodePngInBands(const ImageBuffer* image, bool alpha, int count, std::vector<uint8_t>* file,
                      std::string* error) {
    return EncodePngBands(image, alpha, count, 0, file, error);
}

bool EncodePngBands(const ImageBuffer* image, bool alpha, int count, int threads, std::vector<uint8_t>* file,
                    std::string* error) {
    file->clear();
    // Bands of whole rows, as even as the rows allow, none empty.
    const int32_t height = image->height;
    count = std::max(1, std::min<int>(count, height));
    std::vector<PngBand> bands;
    try {
        bands.resize(size_t(count));
    } catch (const std::exception&) {
        return Fail(error, "not enough memory to write the picture");
    }
    for (int i = 0; i < count; ++i) {
        bands[size_t(i)].firstRow = static_cast<int32_t>(int64_t(height) * i / count);
        bands[size_t(i)].endRow = static_cast<int32_t>(int64_t(height) * (i + 1) / count);
    }
    bands.back().last = true;
    if (const char* failure = CompressBands(image, alpha, kPngLevel, threads, &bands)) return Fail(error, failure);
    PngSide side;
    side.file = file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &side, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = png && info ? WritePngBands(png, info, &side, image, alpha, kPngLevel, &bands, error)
                               : Fail(error, "not enough memory to write the picture");
    png_destroy_write_struct(&png, &info);
    if (!written) file->clear();
    return written;
}

bool EncodePngWith(const ImageBuffer* image, bool alpha, int level, int filters, std::vector<uint8_t>* file,
                   std::string* error) {
    file->clear();
    PngSide side;
    side.file = file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &side, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = png && info ? WritePng(png, info, &side, image, alpha, level, filters, error)
                               : Fail(error, "not enough memory to write the picture");
    png_destroy_write_struct(&png, &info);
    if (!written) file->clear();
    return written;
}
