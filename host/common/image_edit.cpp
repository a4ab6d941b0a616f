#include "host/common/image_edit.h"

#include <cstring>

bool CropImageBlock(const ImageBlock& source, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    ImageBlock* cropped, std::string* error) {
    const ImageBuffer* image = source.image();
    if (left < 0 || top < 0 || left > right || top > bottom || right >= image->width || bottom >= image->height) {
        *error = "the rectangle is not inside the picture";
        return false;
    }
    const int32_t width = right - left + 1, height = bottom - top + 1;
    ImageBlock result;
    if (!MakeImageBlock(width, height, &result, error)) return false;
    const uint8_t* pixels = source.bytes.data() + kImageHeaderBytes;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from =
            pixels + (static_cast<size_t>(StorageRow(image, top + y)) * image->width + left) * kBytesPerPixel;
        std::memcpy(ImageRow(result.image(), height - 1 - y), from, static_cast<size_t>(width) * kBytesPerPixel);
    }
    result.metadata = source.metadata;
    *cropped = std::move(result);
    return true;
}

bool HeaderFitsBlock(const ImageBlock& block) {
    const ImageBuffer* image = block.image();
    const uint64_t pixels = (block.bytes.size() - kImageHeaderBytes) / kBytesPerPixel;
    return image->width > 0 && image->height > 0 && uint64_t(image->width) * uint64_t(image->height) == pixels;
}
