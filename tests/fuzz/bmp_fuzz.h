// The hosts' BMP reader on any bytes, and its writer on whatever it reads:
// a decoded picture has a sane size and block, and encoding then decoding it
// gives the same pixels, fourth bytes included. Two targets share it: one on
// the files that declare small pictures, run often, and one on the large
// ones, whose runs take up to a thousand times as long.
#pragma once

#include <cstdlib>
#include <cstring>

#include "host/common/bmp.h"
#include "tests/fuzz/fuzz_input.h"

constexpr size_t kMaxBmpInput = 16384;
// Where the large pictures start.
constexpr int64_t kSmallBmpPixels = int64_t{1} << 15;

// The pixels a file's header declares (width times height as read, either
// sign), or 0 for a file too short to say.
inline int64_t DeclaredBmpPixels(const uint8_t* file, size_t size) {
    auto at = [&](size_t offset, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | file[offset + i];
        return value;
    };
    if (size < 26) return 0;
    if (at(14, 4) == 12) return int64_t{at(18, 2)} * at(20, 2);
    return std::llabs(int64_t{static_cast<int32_t>(at(18, 4))}) * std::llabs(int64_t{static_cast<int32_t>(at(22, 4))});
}

// One file, if it declares more than `fewest` pixels and at most `most`.
inline int RunBmpCase(const uint8_t* data, size_t size, int64_t fewest, int64_t most) {
    if (size > kMaxBmpInput) return 0;
    const int64_t declared = DeclaredBmpPixels(data, size);
    if (declared <= fewest || declared > most) return 0;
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
    FUZZ_CHECK(int64_t{width} * height == declared, "%dx%d from a header declaring %lld pixels", width, height,
               static_cast<long long>(declared));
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
