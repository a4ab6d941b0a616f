// What the native command has of picture files beyond picture.h: the file
// mapped once for both of its ways of reading, and a JPEG rewritten as a
// JPEG in strips of rows, decoded, worked on and encoded side by side.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/common/files_posix.h"
#include "host/common/picture.h"

// Maps the picture file at `path` (at most 1 GB); false with the reason
// ReadPictureFile gives for a file that is missing or cannot be read.
bool MapPictureFile(const char* path, MappedFile* file, std::string* error);

// How a JPEG is rewritten in strips.
struct JpegStrips {
    int quality = 0;          // as PictureWriteOptions::jpegQuality
    int32_t stripRows = 0;    // rows a strip; 0: a choice of its own
    // Called on each strip as it is decoded, on the decoding thread: its
    // rows top-down, `stride` bytes apart, the first being the picture's row
    // `top`. False stops the rewriting.
    bool (*work)(void* context, uint8_t* pixels, int32_t width, int32_t rows, int32_t top, int64_t stride) = nullptr;
    void* context = nullptr;
    // Once set, the rewriting stops at the next strip and writes nothing.
    const std::atomic<bool>* stop = nullptr;
};

enum class StripsOutcome {
    kWritten,       // `path` holds the new JPEG
    kInputFailed,   // the JPEG cannot be read: `error` says why, as DecodePicture does
    kStopped,       // `stop` was set
    kNotWritten,    // the output or the work failed: the whole-picture way says how
};

// The JPEG in `data` (whose header ReadPictureHeader found good, orientation
// 1) decoded a strip at a time on this thread, each strip handed to `work`,
// then encoded on a thread of its own as EncodeJpeg would and appended to a
// temporary file beside `path` as its bytes come; renamed over `path` once
// all is read and written. A few strips are in memory at a time. On any
// outcome but kWritten `path` is as it was and no temporary file is left.
StripsOutcome RewriteJpegInStrips(const uint8_t* data, size_t size, const char* path, const JpegStrips& strips,
                                  int32_t* width, int32_t* height, std::string* error);
