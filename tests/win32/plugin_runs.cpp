#include "tests/win32/plugin_runs.h"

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
