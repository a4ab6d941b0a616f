// The picture formats on their reference libraries (libpng, libjpeg-turbo,
// libtiff, giflib, libwebp, zlib), portable so that they are tested and fuzzed
// natively as well as linked into the hosts. picture.h is the hosts' way in.
//
// Each decoder gets the whole file, whose header ReadPictureHeader has
// already found good (so its size is within the limits), and fills a new
// block: 32-bit blue, green, red, fourth byte, bottom-up, straight alpha,
// 255 where the picture has none, with the block's metadata saying which.
// The reasons of failure are the user's words: "truncated: ...",
// "damaged: ...", "not supported: <the kind>", "not enough memory ...".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/picture.h"

bool DecodePng(const uint8_t* data, size_t size, ImageBlock* block, std::string* error);
bool DecodeJpeg(const uint8_t* data, size_t size, ImageBlock* block, std::string* error);
bool DecodeTiff(const uint8_t* data, size_t size, ImageBlock* block, std::string* error);
bool DecodeGif(const uint8_t* data, size_t size, ImageBlock* block, std::string* error);
bool DecodeWebp(const uint8_t* data, size_t size, ImageBlock* block, std::string* error);
// The icon ReadPictureHeader measured (`header`), through the PNG or BMP codec.
bool DecodeIco(const uint8_t* data, size_t size, const PictureHeader& header, ImageBlock* block, std::string* error);

// Encoders: the picture (with alpha or without, as `alpha` says) into `file`.
// Any failure of the library, of memory or of a write is reported.
// The rows in bands, on up to `threads` threads (0: one a core), where the
// picture is large enough to gain from them; the file does not depend on
// the threads.
bool EncodePng(const ImageBuffer* image, bool alpha, int threads, std::vector<uint8_t>* file, std::string* error);
// The same at a zlib level (0 to 9) and with row filters (libpng's
// PNG_FILTER_* bits) of the caller's choice, for the benchmark that chose them.
bool EncodePngWith(const ImageBuffer* image, bool alpha, int level, int filters, std::vector<uint8_t>* file,
                   std::string* error);
// The same in `count` bands of rows compressed side by side (at most one a
// row), for the tests and the benchmark; EncodePng picks the count itself
// from the picture's size, one band a megabyte of rows up to 32.
bool EncodePngInBands(const ImageBuffer* image, bool alpha, int count, std::vector<uint8_t>* file,
                      std::string* error);
// The same on up to `threads` threads (0: one a core); the file is the same
// whatever the number.
bool EncodePngBands(const ImageBuffer* image, bool alpha, int count, int threads, std::vector<uint8_t>* file,
                    std::string* error);
// JPEG at `quality` (1 to 100; 0: the source's estimated quality, else
// kDefaultJpegQuality), with the EXIF block and the chroma sampling of the
// JPEG the picture came from (`source`, may be null).
bool EncodeJpeg(const ImageBuffer* image, int quality, const PictureMetadata* source, std::vector<uint8_t>* file,
                std::string* error);
// A JPEG row by row, top-down, for a host that works on a picture in strips
// while it is decoded and encoded; DecodeJpeg and EncodeJpeg are these on a
// whole block. The rows are 4 bytes a pixel: blue, green, red and 255 read
// (CMYK converted), blue, green, red and an unused byte written. Every call
// gives the reason of a failure, after which only the End call is left.
struct JpegReading;
// Reads the header and starts decoding: the size, and what a JPEG made from
// the picture keeps (`metadata`: quality, chroma sampling, EXIF block).
// Null on failure.
JpegReading* StartJpegReading(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                              PictureMetadata* metadata, std::string* error);
// The next `count` rows. A file that ends early or whose coded data is
// broken fails here, where its hole is met.
bool ReadJpegRows(JpegReading* reading, uint8_t* const* rows, int32_t count, std::string* error);
// After the last row: the rest of the file up to its end marker.
bool FinishJpegReading(JpegReading* reading, std::string* error);
void EndJpegReading(JpegReading* reading);   // null is nothing to end

// Where a JPEG's bytes go as they are made: false stops the writing.
struct JpegSink {
    void* context;
    bool (*write)(void* context, const uint8_t* bytes, size_t size);
};
struct JpegWriting;
// Starts a JPEG of width x height at `quality` as EncodeJpeg takes it, its
// header and EXIF block going to the sink. Null on failure.
JpegWriting* StartJpegWriting(int32_t width, int32_t height, int quality, const PictureMetadata* source,
                              const JpegSink& sink, std::string* error);
bool WriteJpegRows(JpegWriting* writing, const uint8_t* const* rows, int32_t count, std::string* error);
// After the last row: the last bytes to the sink.
bool FinishJpegWriting(JpegWriting* writing, std::string* error);
void EndJpegWriting(JpegWriting* writing);   // null is nothing to end

bool EncodeTiff(const ImageBuffer* image, bool alpha, std::vector<uint8_t>* file, std::string* error);
// Lossy at `quality` (1 to 99), lossless at 100.
bool EncodeWebp(const ImageBuffer* image, bool alpha, int quality, std::vector<uint8_t>* file, std::string* error);

// Decodes a file whose header has been read (`header`) with the format's own
// codec; the block is oriented as the header says.
bool DecodeKnownPicture(const uint8_t* data, size_t size, const PictureHeader& header, ImageBlock* block,
                        std::string* error);

// The EXIF block with its orientation set to 1 (as stored), for a picture
// that has been turned upright. A block without one is returned as it is.
std::vector<uint8_t> ExifUpright(const std::vector<uint8_t>& exif);

// Appends bytes to a file being made; false when memory runs out.
bool AppendBytes(std::vector<uint8_t>* file, const void* data, size_t size);
