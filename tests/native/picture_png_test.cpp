// The PNG writer's bands: whatever the count, the rows compressed side by
// side make one valid zlib stream that libpng reads back to the picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/picture_codecs.h"
#include "tests/native/hostapp_pictures.h"

namespace {

// A photo-like picture: smooth ramps with a little grain, so that deflate
// finds matches across the bands' borders.
ImageBlock SmoothPicture(int32_t width, int32_t height) {
    ImageBlock block = RandomPicture(width, height, 11);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = PixelAt(block, x, y);
            const int grain = pixel[kBlue] & 3;
            pixel[kRed] = static_cast<uint8_t>(x * 255 / width + grain);
            pixel[kGreen] = static_cast<uint8_t>(y * 255 / height + grain);
            pixel[kBlue] = static_cast<uint8_t>((x + y) / 4 + grain);
            pixel[kFourth] = static_cast<uint8_t>(255 - x % 7);
        }
    return block;
}

// Every pixel as written: blue, green and red, and the fourth byte where
// the file holds alpha (255 where it does not).
void ExpectSamePixels(const ImageBlock& written, const ImageBlock& read, bool alpha) {
    ASSERT_EQ(read.image()->width, written.image()->width);
    ASSERT_EQ(read.image()->height, written.image()->height);
    EXPECT_EQ(read.metadata.alpha, alpha);
    size_t wrong = 0;
    for (size_t i = kImageHeaderBytes; i < written.bytes.size(); ++i) {
        const bool fourth = (i - kImageHeaderBytes) % kBytesPerPixel == kFourth;
        const uint8_t want = fourth && !alpha ? 255 : written.bytes[i];
        wrong += read.bytes[i] != want;
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace

TEST(PngBands, AnyBandCountReadsBackToThePicture) {
    struct Case {
        int32_t width, height;
        bool alpha;
        int bands;
    };
    // One band, a few, one a row, more than the rows; pictures whose rows are
    // shorter than the 32 KB a band is primed with, and longer.
    const Case cases[] = {{97, 61, false, 1},  {97, 61, true, 2},     {97, 61, false, 7},   {97, 61, true, 61},
                          {97, 61, false, 500}, {1, 1, true, 4},      {1, 40, false, 3},    {9000, 5, false, 5},
                          {9000, 5, true, 2},  {300, 200, false, 16}, {300, 200, true, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.alpha ? " RGBA" : " RGB") +
                     ", " + std::to_string(c.bands) + " bands");
        const ImageBlock picture = RandomPicture(c.width, c.height, uint32_t(c.width * 31 + c.bands));
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(EncodePngInBands(picture.image(), c.alpha, c.bands, &file, &error)) << error;
        ImageBlock read;
        ASSERT_TRUE(DecodePng(file.data(), file.size(), &read, &error)) << error;
        ExpectSamePixels(picture, read, c.alpha);
    }
}

TEST(PngBands, CostLessThanOnePercentOfTheFileOneStreamMakes) {
    const ImageBlock picture = SmoothPicture(1200, 800);
    std::vector<uint8_t> one, banded;
    std::string error;
    ASSERT_TRUE(EncodePngInBands(picture.image(), false, 1, &one, &error)) << error;
    ASSERT_TRUE(EncodePngInBands(picture.image(), false, 15, &banded, &error)) << error;
    EXPECT_LT(banded.size(), one.size() + one.size() / 100) << one.size() << " bytes in one band";
    ImageBlock read;
    ASSERT_TRUE(DecodePng(banded.data(), banded.size(), &read, &error)) << error;
    ExpectSamePixels(picture, read, false);
}

TEST(PngBands, TheFileIsTheSameWhateverTheThreads) {
    const ImageBlock picture = SmoothPicture(400, 300);
    std::vector<uint8_t> reference;
    std::string error;
    ASSERT_TRUE(EncodePngBands(picture.image(), true, 6, 0, &reference, &error)) << error;
    for (int threads : {1, 2, 5, 6, 40}) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(EncodePngBands(picture.image(), true, 6, threads, &file, &error)) << error;
        EXPECT_TRUE(file == reference) << threads << " threads";
    }
}
