#include "host/hostapp/core/file_types.h"

bool FormatHoldsPicture(PictureFormat format, const ImageBuffer* image) {
    if (!CanWritePictureFormat(format)) return false;
    if (format != PictureFormat::kJpeg) return true;
    const uint8_t* pixels = ImagePixels(image);
    const size_t count = size_t(image->width) * size_t(image->height);
    for (size_t i = 0; i < count; ++i)
        if (pixels[i * kBytesPerPixel + 3] != 255) return false;
    return true;
}

size_t SaveTypeFor(PictureFormat format) {
    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    size_t png = 0;
    for (size_t i = 0; i < count; ++i) {
        if (types[i].format == format) return i;
        if (types[i].format == PictureFormat::kPng) png = i;
    }
    return png;
}

std::string PathForSaveType(const std::string& typed, size_t typeIndex) {
    if (WritableFormatForPath(typed.c_str()) != PictureFormat::kUnknown) return typed;
    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    if (typeIndex >= count) typeIndex = 0;
    std::string path = typed;
    if (!path.empty() && path.back() == '.') path.pop_back();
    return path + "." + types[typeIndex].extension;
}

std::string ProposedSavePath(const std::string& path, size_t typeIndex) {
    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    if (typeIndex >= count) typeIndex = 0;
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem.empty() ? stem : stem + "." + types[typeIndex].extension;
}
