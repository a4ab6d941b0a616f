#include "host/hostapp/core/recent_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::vector<std::string> ParseRecent(const std::string& text) {
    std::vector<std::pair<long, std::string>> numbered;
    bool inRecent = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(text.substr(at, end - at));
        at = end + 1;
        if (!line.empty() && line[0] == '[') {
            inRecent = SameFile(line, "[Recent]");
            continue;
        }
        const size_t equals = line.find('=');
        if (!inRecent || equals == std::string::npos || line.compare(0, 4, "File") != 0) continue;
        char* stop = nullptr;
        const std::string number = Trimmed(line.substr(4, equals - 4));
        const long index = std::strtol(number.c_str(), &stop, 10);
        const std::string path = Trimmed(line.substr(equals + 1));
        if (number.empty() || *stop != '\0' || index < 1 || path.empty()) continue;
        numbered.emplace_back(index, path);
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> recent;
    for (const auto& entry : numbered)
        if (recent.size() < kMostRecent &&
            std::none_of(recent.begin(), recent.end(), [&](const std::string& p) { return SameFile(p, entry.second); }))
            recent.push_back(entry.second);
    return recent;
}

std::string FormatRecent(const std::vector<std::string>& recent) {
    std::string text = "[Recent]\r\n";
    for (size_t i = 0; i < recent.size() && i < kMostRecent; ++i)
        text += "File" + std::to_string(i + 1) + "=" + recent[i] + "\r\n";
    return text;
}

std::string BesideRecent(const std::string& text) {
    std::string kept;
    bool inRecent = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        const std::string trimmed = Trimmed(line.back() == '\n' ? line.substr(0, line.size() - 1) : line);
        at = end;
        if (!trimmed.empty() && trimmed[0] == '[') inRecent = SameFile(trimmed, "[Recent]");
        if (inRecent) continue;
        kept += line;
        if (kept.back() != '\n') kept += "\r\n";
    }
    return kept;
}

std::vector<std::string> WithRecent(std::vector<std::string> recent, const std::string& path) {
    recent = WithoutRecent(std::move(recent), path);
    recent.insert(recent.begin(), path);
    if (recent.size() > kMostRecent) recent.resize(kMostRecent);
    return recent;
}

std::vector<std::string> WithoutRecent(std::vector<std::string> recent, const std::string& path) {
    recent.erase(std::remove_if(recent.begin(), recent.end(), [&](const std::string& p) { return SameFile(p, path); }),
                 recent.end());
    return recent;
}
