// PNG on libpng: every colour type and depth read into the 32-bit block,
// and the block written as 8-bit RGB or RGBA.
#include <png.h>

#include <cstdio>
#include <cstring>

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

bool WritePng(png_structp png, png_infop info, PngSide* side, const ImageBuffer* image, bool alpha, int level,
              int filters, std::string* error) {
    if (setjmp(png_jmpbuf(png))) {
        if (side->outOfMemory) return Fail(error, "not enough memory to write the picture");
        return Fail(error, std::string("the PNG encoder failed (") + side->message + ")");
    }
    png_set_write_fn(png, side, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);   // the fourth byte is left out
    for (int32_t y = 0; y < image->height; ++y) png_write_row(png, ImageRow(image, StorageRow(image, y)));
    png_write_end(png, nullptr);
    return true;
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

bool EncodePng(const ImageBuffer* image, bool alpha, std::vector<uint8_t>* file, std::string* error) {
    return EncodePngWith(image, alpha, kPngLevel, kPngFilters, file, error);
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
