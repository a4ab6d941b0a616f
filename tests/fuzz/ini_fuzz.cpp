// The settings store's text on any bytes: an update makes the key read back
// as written while every other entry of the text reads as before. What each
// entry reads is worked out by a plain reading of the whole text (the first
// [SECTION] of a name counts, the first KEY= in it, both without regard to
// case); the store's own lookup must agree with it on the written key and a
// sample of the others, found or missing.
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/hostprefs/ini_text.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Larger than a store holding every plug-in's settings. Each lookup walks the
// text, so larger inputs only make runs slower.
constexpr size_t kMaxIniInput = 2048;
// The store's own lookups on the entries of a text, besides the written one.
constexpr size_t kSampledLookups = 4;

// The plug-ins' sections and keys, and a few spelt in other cases, which
// match the same entries.
const char* const kSections[] = {"EMBOSS", "MONOCHROME", "NEGATIVE", "CONTRAST", "PIXELIZE",
                                 "POSTERIZE", "FLIP", "negative", "Flip"};
const char* const kKeys[] = {"DEPTH", "STONE", "ANGLE", "USECOLOR", "RANGE", "RAMP", "RCOLOR0", "GCOLOR7",
                             "COLORS", "DISTANCE", "STRETCH", "SHIFT", "GRAIN", "TOPBOTTOM", "LEFTRIGHT",
                             "FLIPDEG", "rcolor3", "Grain"};

struct Reading {
    bool found;
    int32_t value;
    bool operator==(const Reading& other) const { return found == other.found && (!found || value == other.value); }
};

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text, size_t begin, size_t end) {
    while (begin < end && Blank(text[begin])) ++begin;
    while (end > begin && Blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string Upper(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// Every entry of a text, by section and key in capitals: what a lookup of
// them reads.
using Entries = std::map<std::pair<std::string, std::string>, Reading>;

Entries ReadEntries(const std::string& text) {
    Entries entries;
    std::map<std::string, bool> sections;   // seen, and whether the one being read counts
    const std::string* section = nullptr;
    std::string current;
    // A UTF-8 byte order mark before the first line (as Windows editors
    // write one) is not part of it.
    for (size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; at < text.size();) {
        size_t end = text.find('\n', at);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        if (end > at && text[end - 1] == '\r') --end;
        const std::string line = Trimmed(text, at, end);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = Upper(Trimmed(line, 1, line.size() - 1));
            // A later section of a name already seen is never read.
            section = sections.emplace(current, true).second ? &current : nullptr;
        } else if (const size_t equals = line.find('='); section != nullptr && equals != std::string::npos) {
            const std::string key = Upper(Trimmed(line, 0, equals));
            Reading r{false, 0};
            r.found = ParseInt32(line.data() + equals + 1, line.data() + line.size(), &r.value);
            if (!key.empty()) entries.emplace(std::make_pair(*section, key), r);
        }
        at = next;
    }
    return entries;
}

Reading Expected(const Entries& entries, const std::string& section, const std::string& key) {
    const auto found = entries.find({Upper(section), Upper(key)});
    return found == entries.end() ? Reading{false, 0} : found->second;
}

// The store's lookup agrees with the plain reading.
void CheckLookup(const std::string& text, const Entries& entries, const std::string& section, const std::string& key,
                 const char* which) {
    if (section.find('\0') != std::string::npos || key.find('\0') != std::string::npos) return;
    Reading got{false, 0};
    got.found = IniLookup(text, section.c_str(), key.c_str(), &got.value);
    const Reading expected = Expected(entries, section, key);
    FUZZ_CHECK(got == expected, "%s: [%s] %s reads %s%d, expected %s%d", which, section.c_str(), key.c_str(),
               got.found ? "" : "missing ", got.value, expected.found ? "" : "missing ", expected.value);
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

    const Entries before = ReadEntries(text);
    CheckLookup(text, before, section, key, "before the update");
    const std::string updated = IniUpdate(text, section, key, value);
    const Entries after = ReadEntries(updated);
    const Reading written = Expected(after, section, key);
    FUZZ_CHECK(written.found && written.value == value, "[%s] %s reads %s %d after writing %d", section, key,
               written.found ? "" : "nothing,", written.value, value);
    CheckLookup(updated, after, section, key, "after the update");

    // Nothing else changed: the same entries, reading the same, but for the
    // one written (which may be new).
    const std::pair<std::string, std::string> writtenName{Upper(section), Upper(key)};
    for (const auto& [name, reading] : before)
        if (name != writtenName) {
            const auto now = after.find(name);
            FUZZ_CHECK(now != after.end() && now->second == reading, "[%s] %s changed by writing [%s] %s",
                       name.first.c_str(), name.second.c_str(), section, key);
        }
    for (const auto& entry : after)
        FUZZ_CHECK(entry.first == writtenName || before.count(entry.first) != 0, "[%s] %s appeared by writing [%s] %s",
                   entry.first.first.c_str(), entry.first.second.c_str(), section, key);

    // The store's lookup on a sample of the entries, spread over the text,
    // and on the written key in another plug-in's section, which may be missing.
    const size_t every = after.size() / kSampledLookups + 1;
    size_t index = static_cast<uint32_t>(value) % every;
    for (auto entry = after.begin(); entry != after.end(); ++entry, ++index)
        if (index % every == 0) CheckLookup(updated, after, entry->first.first, entry->first.second, "an entry");
    CheckLookup(updated, after, kSections[static_cast<uint32_t>(value) % std::size(kSections)], key, "another section");
    return 0;
}
