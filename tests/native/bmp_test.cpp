#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "host/common/bmp.h"

namespace {

void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A minimal BMP with a version-3 header; rows padded to 4 bytes.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, int bits, uint32_t compression = 0) {
    const uint32_t stride = (static_cast<uint32_t>(width < 0 ? 0 : width) * bits + 31) / 32 * 4;
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    std::vector<uint8_t> file(54 + stride * rows, 0);
    file[0] = 'B', file[1] = 'M';
    Put32(file, 2, static_cast<uint32_t>(file.size()));
    Put32(file, 10, 54);
    Put32(file, 14, 40);
    Put32(file, 18, static_cast<uint32_t>(width));
    Put32(file, 22, static_cast<uint32_t>(height));
    file[26] = 1;
    file[28] = static_cast<uint8_t>(bits);
    Put32(file, 30, compression);
    for (size_t i = 54; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7);
    return file;
}

}  // namespace

TEST(Bmp, ReadsChannelMasksInAnyByteOrderAndKeepsTheLeftOverByteAsTheFourth) {
    // Masks red, green, blue at bytes 3, 1, 0 of each pixel: byte 2 is the fourth.
    std::vector<uint8_t> file = MakeBmp(3, 2, 32, 3);
    file.insert(file.begin() + 54, 12, 0);
    Put32(file, 10, 66);
    Put32(file, 2, static_cast<uint32_t>(file.size()));
    Put32(file, 54, 0xFF000000u), Put32(file, 58, 0x0000FF00u), Put32(file, 62, 0x000000FFu);
    ImageBlock block;
    std::string error;
    ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &block, &error)) << error;
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* pixel = ImagePixel(block.image(), x, row);
            const uint8_t* stored = file.data() + 66 + row * 12 + x * 4;
            EXPECT_EQ(pixel[kBlue], stored[0]);
            EXPECT_EQ(pixel[kGreen], stored[1]);
            EXPECT_EQ(pixel[kRed], stored[3]);
            EXPECT_EQ(pixel[kFourth], stored[2]);
        }
}

TEST(Bmp, ReadsTopDownIntoBottomUpStorage) {
    std::vector<uint8_t> file = MakeBmp(2, -3, 32);
    ImageBlock block;
    std::string error;
    ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &block, &error)) << error;
    for (int fileRow = 0; fileRow < 3; ++fileRow)
        EXPECT_EQ(std::memcmp(ImageRow(block.image(), 2 - fileRow), file.data() + 54 + fileRow * 8, 8), 0);
}

TEST(Bmp, WritesThirtyTwoBitsThatReadBackTheSame) {
    std::vector<uint8_t> file = MakeBmp(5, 4, 32);
    ImageBlock block, again;
    std::vector<uint8_t> written;
    std::string error;
    ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &block, &error));
    ASSERT_TRUE(EncodeBmp(block.image(), &written, &error));
    ASSERT_EQ(written.size(), file.size());   // no padding at 32 bits; the fourth byte is kept
    EXPECT_TRUE(std::equal(file.begin() + 54, file.end(), written.begin() + 54));
    ASSERT_TRUE(DecodeBmp(written.data(), written.size(), &again, &error));
    EXPECT_EQ(again.bytes, block.bytes);
}

TEST(Bmp, RefusesWhatItCannotReadWithAMessage) {
    struct Case { const char* what; std::vector<uint8_t> file; };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"text", std::vector<uint8_t>(100, 'x')});
    auto truncated = MakeBmp(4, 4, 24);
    truncated.resize(truncated.size() - 1);
    cases.push_back({"truncated pixels", truncated});
    auto header = MakeBmp(4, 4, 24);
    header.resize(40);
    cases.push_back({"truncated header", header});
    cases.push_back({"8-bit", MakeBmp(4, 4, 8)});
    cases.push_back({"RLE", MakeBmp(4, 4, 24, 1)});
    cases.push_back({"zero width", MakeBmp(0, 4, 24)});
    cases.push_back({"negative width", MakeBmp(-4, 4, 24)});
    cases.push_back({"zero height", MakeBmp(4, 0, 24)});
    auto huge = MakeBmp(1, 1, 32);
    Put32(huge, 18, 100000), Put32(huge, 22, 100000);
    cases.push_back({"absurd size", huge});
    auto overflow = MakeBmp(1, 1, 32);
    Put32(overflow, 18, 0x40000000), Put32(overflow, 22, 0x80000000u);
    cases.push_back({"height INT32_MIN", overflow});
    auto offset = MakeBmp(2, 2, 32);
    Put32(offset, 10, 0xFFFFFFF0u);
    cases.push_back({"pixel offset past the end", offset});
    auto infoSize = MakeBmp(2, 2, 32);
    Put32(infoSize, 14, 0xFFFFFFFFu);
    cases.push_back({"header size past the end", infoSize});
    auto masks = MakeBmp(2, 2, 32, 3);
    cases.push_back({"odd bit fields", masks});
    for (const Case& c : cases) {
        ImageBlock block;
        std::string error;
        EXPECT_FALSE(DecodeBmp(c.file.data(), c.file.size(), &block, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // A 24-bit BMP, which the Imaging Component once read, is the codec's own now.
    ImageBlock block;
    std::string error;
    const auto file = MakeBmp(4, 4, 24);
    ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &block, &error)) << error;
    EXPECT_EQ(block.image()->width, 4);
    EXPECT_FALSE(block.metadata.alpha);
}

TEST(Bmp, AcceptsStandardBitFields) {
    std::vector<uint8_t> file = MakeBmp(2, 2, 32, 3);
    file.insert(file.begin() + 54, 12, 0);
    Put32(file, 10, 66);
    Put32(file, 54, 0x00FF0000), Put32(file, 58, 0x0000FF00), Put32(file, 62, 0x000000FF);
    ImageBlock block;
    std::string error;
    EXPECT_TRUE(DecodeBmp(file.data(), file.size(), &block, &error)) << error;
}
