// A picture into the bytes of a file of one format, and into a file
// written atomically: the part of picture.h that is the same on every
// system, for the Windows hosts and the native command alike.
#include "host/common/bmp.h"
#include "host/common/picture.h"
#include "host/common/picture_codecs.h"

#if defined(_WIN32)
#include "host/common/files.h"
#else
#include "host/common/files_posix.h"
#endif

bool EncodePicture(const ImageBuffer* image, PictureFormat format, const PictureWriteOptions& options,
                   std::vector<uint8_t>* file, std::string* error) {
    if (image->width <= 0 || image->height <= 0 || !WithinPictureLimits(image->width, image->height))
        return Fail(error, "the picture has an unusable size");
    const bool alpha = !options.metadata || options.metadata->alpha;
    switch (format) {
    case PictureFormat::kBmp: return EncodeBmp(image, file, error);
    case PictureFormat::kPng: return EncodePng(image, alpha, options.pngThreads, file, error);
    case PictureFormat::kJpeg:
        return EncodeJpeg(image, options.jpegQuality, options.metadata, file, error);
    case PictureFormat::kTiff: return EncodeTiff(image, alpha, file, error);
    case PictureFormat::kWebp:
        return EncodeWebp(image, alpha, options.jpegQuality > 0 ? options.jpegQuality : kDefaultJpegQuality, file, error);
    default: return Fail(error, "pictures cannot be written in this format");
    }
}

bool WritePictureFile(const char* path, const ImageBuffer* image, const PictureWriteOptions& options,
                      std::string* error, PictureFileMemory* memory) {
    const PictureFormat format = WritableFormatForPath(path);
    if (!CanWritePictureFormat(format))
        return Fail(error, std::string("the file name must end in ") + WritableExtensionsText());
    std::vector<uint8_t> own;
    std::vector<uint8_t>& file = memory ? memory->written : own;
    if (!EncodePicture(image, format, options, &file, error)) return false;
    std::string reason;
    if (!WriteFileAtomically(path, file.data(), file.size(), &reason)) return Fail(error, reason);
    return true;
}
