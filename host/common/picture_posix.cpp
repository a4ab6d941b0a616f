// picture.h's files on Linux, for the native command: the formats' own
// codecs only (the Windows hosts fall back on the system's Imaging
// Component for the few BMP kinds the own codec leaves to it), the file
// read through a mapping.
#include <string>

#include "host/common/files_posix.h"
#include "host/common/picture.h"
#include "host/common/picture_codecs.h"

bool DecodePicture(const uint8_t* data, size_t size, ImageBlock* block, PictureFormat* format, std::string* error) {
    block->bytes.clear();
    PictureHeader header;
    const bool known = ReadPictureHeader(data, size, &header, error);
    if (format) *format = header.format;
    // A file of a format the hosts read is read or refused by its own codec;
    // any other is not a picture file here.
    return known && DecodeKnownPicture(data, size, header, block, error);
}

// The mapping needs no room of its own: `memory` is not used.
bool ReadPictureFile(const char* path, ImageBlock* block, PictureFormat* format, std::string* error,
                     PictureFileMemory*) {
    block->bytes.clear();
    if (format) *format = PictureFormat::kUnknown;
    MappedFile file;
    std::string reason;
    switch (MapWholeFile(path, size_t{1} << 30, &file, &reason)) {
    case MapResult::kOk: break;
    case MapResult::kMissing: return Fail(error, "there is no such file");
    case MapResult::kUnreadable: return Fail(error, "the file cannot be read: " + reason);
    case MapResult::kTooLarge:
        return Fail(error, "the file is larger than 1 GB or there is not enough memory to read it");
    }
    return DecodePicture(file.data, file.size, block, format, error);
}
