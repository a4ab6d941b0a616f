// JPEG to JPEG in strips: whatever the strip's height, the file written is
// the one the whole-picture codecs make of the same work on the same rows;
// a JPEG found damaged on the way leaves the old file and nothing else.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/common/picture_codecs.h"
#include "host/common/picture_posix.h"
#include "tests/native/hostapp_pictures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The work of the tests: the rows `top` to `bottom` of the picture (row 0 at
// the top) inverted from column 2 on, which shows a strip handed over with
// the wrong first row, a short last strip or rows from the wrong slot.
struct Band {
    int32_t top, bottom;
};

void InvertRow(uint8_t* row, int32_t width) {
    for (int32_t x = 2; x < width; ++x)
        for (int c = 0; c < 3; ++c) row[x * 4 + c] = static_cast<uint8_t>(255 - row[x * 4 + c]);
}

bool InvertStrip(void* context, uint8_t* pixels, int32_t width, int32_t rows, int32_t top, int64_t stride) {
    const Band& band = *static_cast<const Band*>(context);
    for (int32_t r = 0; r < rows; ++r)
        if (top + r >= band.top && top + r <= band.bottom) InvertRow(pixels + r * stride, width);
    return true;
}

// The same work on the whole picture, written by EncodeJpeg.
Bytes WholeWay(const Bytes& jpeg, const Band& band, int quality) {
    ImageBlock block;
    std::string error;
    EXPECT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), &block, &error)) << error;
    ImageBuffer* image = block.image();
    for (int32_t y = band.top; y <= band.bottom && y < image->height; ++y)
        InvertRow(ImageRow(image, StorageRow(image, y)), image->width);
    Bytes file;
    EXPECT_TRUE(EncodeJpeg(image, quality, &block.metadata, &file, &error)) << error;
    return file;
}

// A JPEG of pseudo-random pixels at the sampling asked for (luma factors),
// with an EXIF block that is carried over.
Bytes SourceJpeg(int32_t width, int32_t height, int h, int v) {
    ImageBlock block = RandomPicture(width, height, static_cast<uint32_t>(width * 31 + height));
    PictureMetadata source;
    source.jpegSampling[0] = h, source.jpegSampling[1] = v;
    const char exif[] = "Exif\0\0II*\0\x08\0\0\0\0\0\0\0";
    source.exif.assign(exif, exif + sizeof exif - 1);
    Bytes file;
    std::string error;
    EXPECT_TRUE(EncodeJpeg(block.image(), 85, &source, &file, &error)) << error;
    return file;
}

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/jpeg-strips-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~Folder() {
        std::system(("rm -rf '" + path + "'").c_str());
    }
    // Whatever is in the folder besides `keep`.
    std::string Others(const std::string& keep) const {
        std::string left;
        FILE* listing = popen(("ls -A '" + path + "'").c_str(), "r");
        char line[256];
        while (listing && std::fgets(line, sizeof line, listing))
            if (std::string(line) != keep + "\n") left += line;
        if (listing) pclose(listing);
        return left;
    }
};

TEST(JpegStrips, EveryStripHeightGivesTheWholeWaysFile) {
    struct Case {
        int32_t width, height;
        int h, v;          // the source's sampling
        Band band;         // the rows worked on
        int quality;       // 0: the source's
    };
    const Case cases[] = {
        {37, 1, 2, 2, {0, 0}, 0},        // one row
        {29, 19, 1, 1, {3, 11}, 0},      // 4:4:4, odd height
        {33, 45, 2, 2, {16, 31}, 0},     // 4:2:0, odd height, the band on group edges
        {40, 61, 2, 2, {0, 60}, 60},     // 4:2:0, all of it, another quality
        {31, 50, 2, 1, {7, 40}, 0},      // 4:2:2
        {26, 35, 1, 2, {1, 33}, 95},     // 4:4:0
    };
    const int32_t stripHeights[] = {1, 3, 4, 15, 16, 17, 0, 1000};
    Folder folder;
    const std::string out = folder.path + "/out.jpg";
    for (const Case& c : cases) {
        const Bytes source = SourceJpeg(c.width, c.height, c.h, c.v);
        const Bytes expected = WholeWay(source, c.band, c.quality);
        for (int32_t rows : stripHeights) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in strips of " +
                         std::to_string(rows));
            Band band = c.band;
            JpegStrips strips;
            strips.quality = c.quality;
            strips.stripRows = rows;
            strips.work = InvertStrip;
            strips.context = &band;
            int32_t width = 0, height = 0;
            std::string error;
            ASSERT_EQ(RewriteJpegInStrips(source.data(), source.size(), out.c_str(), strips, &width, &height, &error),
                      StripsOutcome::kWritten)
                << error;
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            EXPECT_TRUE(FileBytes(out) == expected) << "not the whole way's file";
            EXPECT_EQ(folder.Others("out.jpg"), "");
        }
    }
}

TEST(JpegStrips, ADamagedJpegGivesTheWholeWaysReasonAndLeavesTheOldFile) {
    const Bytes good = SourceJpeg(48, 160, 2, 2);
    size_t scan = 0;   // where the coded data starts
    for (size_t i = 2; i + 1 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xDA) scan = i + 4 + (size_t{good[i + 2]} << 8 | good[i + 3]);
    ASSERT_GT(scan, 0u);
    const size_t middle = scan + (good.size() - scan) / 2;
    Bytes endsEarly = good;   // an end marker halfway through the coded data
    endsEarly[middle] = 0xFF, endsEarly[middle + 1] = 0xD9;
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(middle));   // the rest missing
    cut.push_back(0xFF), cut.push_back(0xD9);
    Bytes brokenMarker = good;   // a marker the decoder does not know, halfway
    brokenMarker[middle] = 0xFF, brokenMarker[middle + 1] = 0x7E;
    Folder folder;
    const std::string out = folder.path + "/out.jpg";
    for (const Bytes* damaged : {&endsEarly, &cut, &brokenMarker}) {
        ImageBlock block;
        std::string wholeReason;
        ASSERT_FALSE(DecodeJpeg(damaged->data(), damaged->size(), &block, &wholeReason));
        {
            std::ofstream old(out, std::ios::binary);
            old << "the old file";
        }
        for (int32_t rows : {1, 16, 0}) {
            Band band{0, 200};
            JpegStrips strips;
            strips.stripRows = rows;
            strips.work = InvertStrip;
            strips.context = &band;
            int32_t width = 0, height = 0;
            std::string error;
            EXPECT_EQ(RewriteJpegInStrips(damaged->data(), damaged->size(), out.c_str(), strips, &width, &height,
                                          &error),
                      StripsOutcome::kInputFailed);
            EXPECT_EQ(error, wholeReason);
            const Bytes left = FileBytes(out);
            EXPECT_EQ(std::string(left.begin(), left.end()), "the old file");
            EXPECT_EQ(folder.Others("out.jpg"), "");
        }
    }
}

}  // namespace
