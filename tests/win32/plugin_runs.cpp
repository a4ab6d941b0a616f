#include "tests/win32/plugin_runs.h"

#include <algorithm>
#include <random>
#include <vector>

void WriteBmp(const std::string& path, TestImage& picture) {
    std::vector<uint8_t> file;
    std::string error;
    EncodeBmp(picture.image(), &file, &error);
    WriteFileBytes(path, std::string(file.begin(), file.end()));
}

bool ReadBmp(const std::string& path, ImageBlock* block) {
    std::string content = ReadFileText(path);
    std::string error;
    return DecodeBmp(reinterpret_cast<const uint8_t*>(content.data()), content.size(), block, &error);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

ProcessResult RunPlughost(const std::string& arguments) {
    return RunProcess(Quoted(InBinaryFolder("plughost.exe")) + " " + arguments);
}

TestImage NearColoursPicture(const uint32_t* colours, int count, uint32_t seed) {
    TestImage picture(24, 12);
    picture.FillRandom(seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> offset(-64, 64);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); x += 2) {
            const uint32_t colour = colours[(x / 2 + y) % count];
            auto jitter = [&](int channel) { return std::clamp(channel + offset(random) / ((y % 4) + 1), 0, 255); };
            uint8_t* pixel = picture.at(x, y);
            pixel[kRed] = static_cast<uint8_t>(jitter(colour & 255));
            pixel[kGreen] = static_cast<uint8_t>(jitter((colour >> 8) & 255));
            pixel[kBlue] = static_cast<uint8_t>(jitter((colour >> 16) & 255));
        }
    return picture;
}
