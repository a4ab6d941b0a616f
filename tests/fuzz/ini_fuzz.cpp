// The settings store's text on any bytes: lookups never fail badly, and an
// update makes the key read back as written while every other key found in
// the text or used by the plug-ins reads as before.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "host/hostprefs/ini_text.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr size_t kMaxIniInput = 4096;
constexpr size_t kMaxNames = 8;   // names taken from the text, besides the plug-ins' own

// The plug-ins' sections and keys, and a few spelt in other cases, which
// match the same entries.
const char* const kSections[] = {"EMBOSS", "MONOCHROME", "NEGATIVE", "CONTRAST", "PIXELIZE",
                                 "POSTERIZE", "FLIP", "negative", "Flip"};
const char* const kKeys[] = {"DEPTH", "STONE", "ANGLE", "USECOLOR", "RANGE", "RAMP", "RCOLOR0", "GCOLOR7",
                             "COLORS", "DISTANCE", "STRETCH", "SHIFT", "GRAIN", "TOPBOTTOM", "LEFTRIGHT",
                             "FLIPDEG", "rcolor3", "Grain"};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trimmed(const std::string& text, size_t begin, size_t end) {
    while (begin < end && Blank(text[begin])) ++begin;
    while (end > begin && Blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

void AddName(std::vector<std::string>& names, const std::string& name) {
    if (names.size() < kMaxNames && !name.empty() && name.find('\0') == std::string::npos) names.push_back(name);
}

// Names in the text: section headers and the words before an "=".
void NamesInText(const std::string& text, std::vector<std::string>& sections, std::vector<std::string>& keys) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(text, at, end);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            AddName(sections, Trimmed(line, 1, line.size() - 1));
        else if (size_t equals = line.find('='); equals != std::string::npos)
            AddName(keys, Trimmed(line, 0, equals));
        at = end + 1;
    }
}

struct Reading {
    bool found;
    int32_t value;
    bool operator==(const Reading& other) const { return found == other.found && (!found || value == other.value); }
};

Reading Read(const std::string& text, const std::string& section, const std::string& key) {
    Reading r{false, 0};
    r.found = IniLookup(text, section.c_str(), key.c_str(), &r.value);
    return r;
}

bool SameName(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxIniInput) return 0;
    const size_t head = size < 6 ? size : 6;
    FuzzInput in{data, head};
    const char* section = kSections[in.Byte() % (sizeof kSections / sizeof kSections[0])];
    const char* key = kKeys[in.Byte() % (sizeof kKeys / sizeof kKeys[0])];
    const int32_t value = in.I32();
    const std::string text(reinterpret_cast<const char*>(data) + head, reinterpret_cast<const char*>(data) + size);

    std::vector<std::string> sections, keys;
    NamesInText(text, sections, keys);
    sections.insert(sections.end(), std::begin(kSections), std::end(kSections));
    keys.insert(keys.end(), std::begin(kKeys), std::end(kKeys));

    std::vector<Reading> before;
    for (const std::string& s : sections)
        for (const std::string& k : keys) before.push_back(Read(text, s, k));

    const std::string updated = IniUpdate(text, section, key, value);
    const Reading written = Read(updated, section, key);
    FUZZ_CHECK(written.found && written.value == value, "[%s] %s reads %s %d after writing %d", section, key,
               written.found ? "" : "nothing,", written.value, value);

    size_t i = 0;
    for (const std::string& s : sections)
        for (const std::string& k : keys) {
            const Reading now = Read(updated, s, k);
            const bool same = SameName(s, section) && SameName(k, key);
            if (!same)
                FUZZ_CHECK(now == before[i], "[%s] %s changed from %s%d to %s%d by writing [%s] %s", s.c_str(),
                           k.c_str(), before[i].found ? "" : "missing ", before[i].value, now.found ? "" : "missing ",
                           now.value, section, key);
            ++i;
        }
    return 0;
}
