// Picture files for the hosts: PNG, JPEG, TIFF, GIF, WebP, BMP and ICO read
// into the host's image block, and the block written as BMP, PNG, JPEG, TIFF or
// WebP, the format following the file's extension.
//
// PNG, JPEG, TIFF, GIF and WebP go through the formats' reference libraries
// (picture_codecs.h), BMP through the hosts' own codec (bmp.h), ICO through
// these two by a small reader of the hosts' own. A file that
// starts like one of these formats is read or refused by that format's own
// codec, never by anything else. On Windows itself, and never under Wine,
// the platform's Imaging Component is the last resort for a file of no
// format these recognise (a codec the user has installed). Before any pixel
// is decoded, the file's header is read here (portable code, tested and
// fuzzed natively) for the format, the size, which the limits of
// image_block.h bound, and a JPEG's EXIF orientation.
//
// The block handed out is always 32-bit blue, green, red, fourth byte,
// bottom-up: the fourth byte is the picture's own alpha where it has one
// (straight, not premultiplied), 255 where it has none, and a 32-bit BMP's
// stored fourth byte; its metadata says whether the file had alpha. A JPEG
// taken turned, and a TIFF whose Orientation tag says so, come out upright.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/bmp.h"
#include "host/common/image_block.h"

enum class PictureFormat { kUnknown, kBmp, kPng, kJpeg, kTiff, kGif, kWebp, kIco };

// A type of file for the hosts' file dialogs: "PNG picture", "*.png", "png".
struct PictureType {
    PictureFormat format;
    const char* name;             // e.g. "JPEG picture"
    const char* patterns;         // e.g. "*.jpg;*.jpeg", for a dialog's filter
    const char* extension;        // the one a new file gets, without the dot: "jpg"
};

// The types that can be written, in the order a Save As dialog offers them.
const PictureType* WritablePictureTypes(size_t* count);

// Every extension that is read, for an Open dialog's "Pictures" entry:
// "*.bmp;*.dib;*.png;*.jpg;...".
const char* ReadablePicturePatterns();

// The format's short name ("PNG", "JPEG", ...); "unknown" for kUnknown.
const char* PictureFormatName(PictureFormat format);

bool CanWritePictureFormat(PictureFormat format);

// The format a file of this name is written in, from its extension (any
// case): .bmp, .png, .jpg/.jpeg, .tif/.tiff, .webp. kUnknown for anything else,
// which the writers refuse.
PictureFormat WritableFormatForPath(const char* path);

// The extensions the writers take, for a message: ".png, .jpg, .jpeg, .bmp, .tif, .tiff or .webp".
const char* WritableExtensionsText();

// The JPEG quality of a picture that did not come from a JPEG.
constexpr int kDefaultJpegQuality = 92;

struct PictureWriteOptions {
    // 1 to 100, for JPEG and WebP (WebP at 100 is lossless); 0: the quality
    // of the JPEG the picture came from, else kDefaultJpegQuality.
    int jpegQuality = 0;
    // How many threads a PNG's rows may be compressed on; 0: one a core.
    // Processes side by side that share the cores take their share.
    int pngThreads = 0;
    // What the file the picture came from said (null: a picture with alpha,
    // no EXIF block). PNG and TIFF are written without alpha when it had
    // none; a JPEG keeps its EXIF block, turned upright, and the chroma
    // sampling of the JPEG it came from.
    const PictureMetadata* metadata = nullptr;
};

// What the header of a picture file says, read without decoding any pixel.
struct PictureHeader {
    PictureFormat format = PictureFormat::kUnknown;
    int64_t width = 0;
    int64_t height = 0;
    int orientation = 1;          // EXIF orientation of a JPEG or WebP, 1 to 8; 1 = as stored
    bool ownBmpCodec = false;     // a BMP that bmp.h decodes (32-bit, 8-bit channels)
};

// Reads the header of a picture file's bytes. False, with the reason in a
// user's words ("not a picture file", "truncated ...", "too large ...",
// "a BMP holding a JPEG stream is not supported", ...), when the file is not
// one that is read, is cut short before its pixels end, or claims a size
// beyond the limits. Portable.
bool ReadPictureHeader(const uint8_t* data, size_t size, PictureHeader* header, std::string* error);

// A file read piece by piece: `read` copies `bytes` bytes from `offset`,
// false when they are not all there or cannot be read.
struct PictureSource {
    uint64_t size;
    void* context;
    bool (*read)(void* context, uint64_t offset, void* to, size_t bytes);
};

// Whether the picture in a file of any length is beyond the limits, judged
// by reading only what its size needs: a TIFF's directory at the offset its
// header gives, a JPEG's segments walked by their lengths up to its frame
// header, the first bytes of the others. True, with the "too large: ..."
// reason, only when the file is a picture claiming a size beyond the
// limits; false for anything else, which the whole file's reading judges.
bool PictureBeyondLimits(const PictureSource& source, std::string* error);

// Where the picture an ICO file is read from lies in the file: of its icons
// the largest, then the one of most bits a pixel, then the first. False,
// with the reason, when the file's directory is broken or cut short.
struct IcoPicture {
    size_t offset = 0, bytes = 0;
};
bool ChooseIcoPicture(const uint8_t* data, size_t size, IcoPicture* picture, std::string* error);

// Turns a block decoded as stored into the picture as it is meant to be seen
// (EXIF orientation 2 to 8: mirrors and quarter turns). Portable.
bool OrientImageBlock(int orientation, ImageBlock* block, std::string* error);

// Decodes a picture file's bytes into `block`. `format` (may be null) gets
// the file's format. False, with the reason in a user's words, for a file
// that cannot be read; `block` is then empty.
bool DecodePicture(const uint8_t* data, size_t size, ImageBlock* block, PictureFormat* format, std::string* error);

// Encodes the image in `format` (one that CanWritePictureFormat accepts).
bool EncodePicture(const ImageBuffer* image, PictureFormat format, const PictureWriteOptions& options,
                   std::vector<uint8_t>* file, std::string* error);

// The room a host keeps for one picture file after another (the folder
// form): the bytes of the file read and of the file written keep their
// memory from one picture to the next, so that a picture no larger than the
// last takes no fresh memory (whose first touch of each page costs more
// under Wine than the work done in it).
struct PictureFileMemory {
    std::string read;
    std::vector<uint8_t> written;
};

// Reads the file at `path` (at most 1 GB). False with the reason; for a file
// that is missing or unreadable the reason says so. `memory`: the room
// to read it into, kept for the next.
bool ReadPictureFile(const char* path, ImageBlock* block, PictureFormat* format, std::string* error,
                     PictureFileMemory* memory = nullptr);

// Writes the image to `path` in the format its extension names, atomically:
// on any failure `path` is left as it was. False with the reason.
// `memory`: the room to encode it in, kept for the next.
bool WritePictureFile(const char* path, const ImageBuffer* image, const PictureWriteOptions& options,
                      std::string* error, PictureFileMemory* memory = nullptr);
