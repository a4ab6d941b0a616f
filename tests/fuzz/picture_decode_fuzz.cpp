// The picture decoders on any bytes: libpng, libjpeg-turbo, libtiff and
// giflib behind the hosts' own code, after the header reader has let the
// file through. A file is read or refused with a reason; what is read has
// the size its header gave (turned for an orientation of 5 to 8) and a
// block of exactly that many pixels.
#include <cstring>

#include "host/common/picture_codecs.h"
#include "tests/fuzz/fuzz_input.h"

namespace {
constexpr size_t kMaxDecodeInput = 65536;
// Larger pictures only cost time: what a decoder does with a size is the
// same, and a run-length BMP of a few hundred bytes can fill millions of
// pixels, some ten milliseconds a run (the BMP targets take the large ones).
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxDecodeInput) return 0;
    std::vector<uint8_t> file(data, data + size);   // exactly the input, so a read past it is caught
    PictureHeader header;
    std::string error;
    if (!ReadPictureHeader(file.data(), file.size(), &header, &error)) return 0;
    if (header.width * header.height > kMaxFuzzPixels) return 0;
    ImageBlock block;
    if (!DecodeKnownPicture(file.data(), file.size(), header, &block, &error)) {
        FUZZ_CHECK(!error.empty(), "a refused %s file without a message", PictureFormatName(header.format));
        FUZZ_CHECK(block.bytes.empty(), "a refused file left pixels");
        return 0;
    }
    const ImageBuffer* image = block.image();
    FUZZ_CHECK(block.bytes.size() == kImageHeaderBytes + size_t{4} * image->width * image->height,
               "a block of %zu bytes for %d x %d", block.bytes.size(), image->width, image->height);
    FUZZ_CHECK(WithinPictureLimits(image->width, image->height), "%d x %d", image->width, image->height);
    // A TIFF's own Orientation tag may turn it too; a GIF's frame may widen its screen.
    if (header.format != PictureFormat::kTiff && header.format != PictureFormat::kGif) {
        const bool turned = header.orientation >= 5;
        FUZZ_CHECK(image->width == (turned ? header.height : header.width) &&
                       image->height == (turned ? header.width : header.height),
                   "%s header %lld x %lld, picture %d x %d", PictureFormatName(header.format),
                   static_cast<long long>(header.width), static_cast<long long>(header.height), image->width,
                   image->height);
    }
    return 0;
}
