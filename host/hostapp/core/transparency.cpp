#include "host/hostapp/core/transparency.h"

bool HasTransparency(const ImageBlock& block) {
    if (!block.metadata.alpha || block.bytes.size() < kImageHeaderBytes) return false;
    const ImageBuffer* image = block.image();
    const uint8_t* pixels = ImagePixels(image);
    const size_t count = size_t(image->width) * size_t(image->height);
    for (size_t i = 0; i < count; ++i)
        if (pixels[i * kBytesPerPixel + 3] != 255) return true;
    return false;
}

void FlattenOnto(ImageBuffer* image, uint8_t blue, uint8_t green, uint8_t red) {
    uint8_t* pixels = ImagePixels(image);
    const uint8_t background[3] = {blue, green, red};
    const size_t count = size_t(image->width) * size_t(image->height);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* pixel = pixels + i * kBytesPerPixel;
        for (int c = 0; c < 3; ++c) pixel[c] = OverBackground(pixel[c], pixel[3], background[c]);
        pixel[3] = 255;
    }
}
