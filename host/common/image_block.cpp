#include "host/common/image_block.h"

#include <cstdlib>
#include <new>

std::string PictureLimitsText() {
    std::string pixels = kMaxPicturePixels % 1000000 == 0 ? std::to_string(kMaxPicturePixels / 1000000) + " million"
                                                           : std::to_string(kMaxPicturePixels);
    return std::to_string(kMaxPictureSide) + " pixels a side or " + pixels + " pixels";
}

bool WithinPictureLimits(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

bool MakeImageBlock(int32_t width, int32_t height, ImageBlock* block, std::string* error) {
    if (width <= 0 || height <= 0) return Fail(error, "the picture has no pixels");
    if (!WithinPictureLimits(width, height))
        return Fail(error, "too large: the picture is larger than " + PictureLimitsText());
    block->metadata = {};
    try {
        block->bytes.assign(kImageHeaderBytes + static_cast<size_t>(width) * height * kBytesPerPixel, 0);
    } catch (const std::bad_alloc&) {
        block->bytes.clear();
        return Fail(error, "not enough memory for the picture");
    }
    block->image()->width = width;
    block->image()->height = height;
    return true;
}

bool WriteMemoryAllowed(size_t bytes) {
    static const char* const limit = std::getenv("PICTURE_WRITE_MEMORY");
    return !limit || bytes <= std::strtoull(limit, nullptr, 10);
}
