// The picture files' header reader on any bytes: it reads nothing outside
// them, and what it accepts is within the size limits. Then the orientation
// turns on a small picture made from the input: each turn and its inverse
// give back the picture.
#include <cstring>

#include "host/common/picture.h"
#include "tests/fuzz/fuzz_input.h"

namespace {
constexpr size_t kMaxHeaderInput = 65536;

// The orientation that undoes each one: the quarter turns undo each other,
// the mirrors, the half turn and the transpositions themselves.
int Inverse(int orientation) { return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxHeaderInput) return 0;
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<uint8_t> file(data, data + size);
    PictureHeader header;
    std::string error;
    if (ReadPictureHeader(file.data(), file.size(), &header, &error)) {
        FUZZ_CHECK(header.format != PictureFormat::kUnknown, "an accepted file of no format");
        FUZZ_CHECK(header.width > 0 && header.height > 0 && header.width <= kMaxPictureSide && header.height <= kMaxPictureSide &&
                       header.width * header.height <= kMaxPicturePixels,
                   "accepted %lld x %lld", static_cast<long long>(header.width), static_cast<long long>(header.height));
        FUZZ_CHECK(header.orientation >= 1 && header.orientation <= 8, "orientation %d", header.orientation);
        FUZZ_CHECK(!header.ownBmpCodec || header.format == PictureFormat::kBmp, "own codec for another format");
    } else {
        FUZZ_CHECK(!error.empty(), "a refused file without a message");
    }

    FuzzInput input{data, size};
    const int32_t width = 1 + input.Byte() % 9, height = 1 + input.Byte() % 9;
    const int orientation = 1 + input.Byte() % 8;
    ImageBlock block;
    FUZZ_CHECK(MakeImageBlock(width, height, &block, &error), "%s", error.c_str());
    for (size_t i = kImageHeaderBytes; i < block.bytes.size(); ++i) block.bytes[i] = input.Byte();
    const ImageBlock original = block;
    FUZZ_CHECK(OrientImageBlock(orientation, &block, &error), "%s", error.c_str());
    const bool turned = orientation >= 5;
    FUZZ_CHECK(block.image()->width == (turned ? height : width) && block.image()->height == (turned ? width : height),
               "orientation %d gave %d x %d", orientation, block.image()->width, block.image()->height);
    FUZZ_CHECK(OrientImageBlock(Inverse(orientation), &block, &error), "%s", error.c_str());
    FUZZ_CHECK(block.bytes == original.bytes, "orientation %d and its inverse changed the picture", orientation);
    return 0;
}
