// The hosts' BMP reader on any bytes, and its writer on whatever it reads:
// a decoded picture has a sane size and block, and encoding then decoding it
// gives the same pixels, fourth bytes included.
#include <cstring>

#include "host/common/bmp.h"
#include "tests/fuzz/fuzz_input.h"

namespace {
constexpr size_t kMaxBmpInput = 16384;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxBmpInput) return 0;
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<uint8_t> file(data, data + size);
    ImageBlock block;
    std::string error;
    if (!DecodeBmp(file.data(), file.size(), &block, &error)) {
        FUZZ_CHECK(!error.empty(), "a refused file without a message");
        return 0;
    }
    const ImageBuffer* image = block.image();
    const int32_t width = image->width, height = image->height;
    FUZZ_CHECK(width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide, "%dx%d", width, height);
    const size_t pixelBytes = static_cast<size_t>(width) * height * kBytesPerPixel;
    FUZZ_CHECK(block.bytes.size() == kImageHeaderBytes + pixelBytes, "block of %zu bytes for %dx%d",
               block.bytes.size(), width, height);
    // Every pixel of an uncoded file comes from it: a picture cannot hold
    // more than 32 bytes for every byte the file has (a 1-bit palette).
    // Run lengths may cover the whole picture in a few bytes.
    const uint32_t infoBytes = size >= 18 ? file[14] | file[15] << 8 | file[16] << 16 | uint32_t{file[17]} << 24 : 0;
    const bool runLengths = infoBytes >= 40 && size >= 34 && (file[30] == 1 || file[30] == 2) && file[31] == 0 &&
                            file[32] == 0 && file[33] == 0;
    FUZZ_CHECK(runLengths || pixelBytes <= size * 32 + 4, "%zu pixel bytes from a file of %zu", pixelBytes, size);

    std::vector<uint8_t> encoded;
    FUZZ_CHECK(EncodeBmp(image, &encoded, &error), "encoding a decoded picture failed: %s", error.c_str());
    FUZZ_CHECK(encoded.size() == 54 + pixelBytes, "encoded %zu bytes", encoded.size());
    ImageBlock again;
    FUZZ_CHECK(DecodeBmp(encoded.data(), encoded.size(), &again, &error), "re-reading failed: %s", error.c_str());
    FUZZ_CHECK(again.image()->width == width && again.image()->height == height, "size changed");
    FUZZ_CHECK(std::memcmp(ImagePixels(again.image()), ImagePixels(block.image()), pixelBytes) == 0,
               "pixels changed in a write and read");
    return 0;
}
