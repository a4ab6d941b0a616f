// Small images for the tests, addressed in picture coordinates.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "frame/image.h"

// Keeps the header and the pixels in one byte vector, so a plain copy is an independent picture
// that a filter can read from while it changes the first. The size lives only in the header, so
// width(), height() and at() follow a filter that swaps the sides in place.
struct TestImage {
    std::vector<uint8_t> bytes;

    // A negative side counts as 0 for the allocation, but the header keeps it as given.
    TestImage(int32_t width, int32_t height)
        : bytes(kImageHeaderBytes + static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0) * 4, 0) {
        image()->width = width;
        image()->height = height;
    }

    ImageBuffer* image() { return reinterpret_cast<ImageBuffer*>(bytes.data()); }
    int32_t width() const { return reinterpret_cast<const ImageBuffer*>(bytes.data())->width; }
    int32_t height() const { return reinterpret_cast<const ImageBuffer*>(bytes.data())->height; }

    // The pixel at column x of picture row y (0 = top).
    uint8_t* at(int32_t x, int32_t y) { return ImagePixel(image(), x, height() - 1 - y); }

    void Fill(uint8_t blue, uint8_t green, uint8_t red, uint8_t fourth) {
        for (size_t i = kImageHeaderBytes; i + 3 < bytes.size(); i += 4) {
            bytes[i] = blue, bytes[i + 1] = green, bytes[i + 2] = red, bytes[i + 3] = fourth;
        }
    }

    // The same seed and size give the same bytes; the header stays intact.
    void FillRandom(uint32_t seed) {
        std::mt19937 random(seed);
        for (size_t i = kImageHeaderBytes; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(random());
    }

    // Leaves the sides uncompared: 2 x 3 and 3 x 2 both hold 24 pixel bytes and can match.
    bool SamePixels(const TestImage& other) const {
        return bytes.size() == other.bytes.size() &&
               std::memcmp(bytes.data() + kImageHeaderBytes, other.bytes.data() + kImageHeaderBytes,
                           bytes.size() - kImageHeaderBytes) == 0;
    }
};
