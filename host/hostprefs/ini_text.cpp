#include "host/hostprefs/ini_text.h"

#include <cstring>

namespace {

struct Line {
    size_t begin;   // first character
    size_t end;     // one past the last character, line break excluded
    size_t next;    // start of the next line
};

Line LineAt(const std::string& text, size_t begin) {
    size_t end = text.find('\n', begin);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    if (end > begin && text[end - 1] == '\r') --end;
    return {begin, end, next};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void Trim(const std::string& text, size_t* begin, size_t* end) {
    while (*begin < *end && IsBlank(text[*begin])) ++*begin;
    while (*end > *begin && IsBlank(text[*end - 1])) --*end;
}

bool EqualsNoCase(const std::string& text, size_t begin, size_t end, const char* word) {
    size_t length = std::strlen(word);
    if (end - begin != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char a = text[begin + i], b = word[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

// For a "[NAME]" line, sets the name's bounds.
bool SectionName(const std::string& text, const Line& line, size_t* begin, size_t* end) {
    size_t b = line.begin, e = line.end;
    Trim(text, &b, &e);
    if (e - b < 2 || text[b] != '[' || text[e - 1] != ']') return false;
    *begin = b + 1;
    *end = e - 1;
    Trim(text, begin, end);
    return true;
}

// For a "KEY=VALUE" line, sets the key's bounds and where the value starts.
bool KeyName(const std::string& text, const Line& line, size_t* begin, size_t* end, size_t* value) {
    // Only within the line: a search on to the text's end would make every
    // walk over a text of lines without "=" take time in its size squared.
    const void* found = std::memchr(text.data() + line.begin, '=', line.end - line.begin);
    if (found == nullptr) return false;
    const size_t equals = static_cast<const char*>(found) - text.data();
    *begin = line.begin;
    *end = equals;
    Trim(text, begin, end);
    *value = equals + 1;
    return *end > *begin;
}

// Where the lines of [section] are: the header line's start, the first line
// after the header, and the end of the section's last non-blank line.
struct SectionSpan {
    bool found;
    size_t body;
    size_t lastContentEnd;   // start of the line after the section's last non-blank line
};

// A store saved by an editor may start with the UTF-8 byte order mark; it
// belongs to no line, so the first line is read after it.
size_t FirstLine(const std::string& text) { return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

SectionSpan FindSection(const std::string& text, const char* section) {
    SectionSpan span{false, 0, 0};
    for (size_t at = FirstLine(text); at < text.size();) {
        Line line = LineAt(text, at);
        size_t b, e;
        if (SectionName(text, line, &b, &e)) {
            if (span.found) break;   // the next section starts
            if (EqualsNoCase(text, b, e, section)) {
                span = {true, line.next, line.next};
            }
        } else if (span.found) {
            size_t cb = line.begin, ce = line.end;
            Trim(text, &cb, &ce);
            if (ce > cb) span.lastContentEnd = line.next;
        }
        at = line.next;
    }
    return span;
}

// Ends the text's last line before more is appended. A last line that ends
// in a bare carriage return only lacks its line feed: another "\r\n" would
// leave the "\r" inside that line and spoil its value or header.
void EndLastLine(std::string* text) {
    if (text->empty() || text->back() == '\n') return;
    *text += text->back() == '\r' ? "\n" : "\r\n";
}

}  // namespace

bool ParseInt32(const char* begin, const char* end, int32_t* value) {
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
    bool negative = false;
    if (begin < end && (*begin == '-' || *begin == '+')) negative = *begin++ == '-';
    if (begin == end) return false;
    int64_t magnitude = 0;
    for (; begin < end; ++begin) {
        if (*begin < '0' || *begin > '9') return false;
        magnitude = magnitude * 10 + (*begin - '0');
        if (magnitude > int64_t{2147483648}) return false;
    }
    int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX) return false;
    *value = static_cast<int32_t>(result);
    return true;
}

bool IniLookup(const std::string& text, const char* section, const char* key, int32_t* value) {
    SectionSpan span = FindSection(text, section);
    if (!span.found) return false;
    for (size_t at = span.body; at < text.size();) {
        Line line = LineAt(text, at);
        size_t b, e, v;
        if (SectionName(text, line, &b, &e)) return false;
        if (KeyName(text, line, &b, &e, &v) && EqualsNoCase(text, b, e, key))
            return ParseInt32(text.data() + v, text.data() + line.end, value);
        at = line.next;
    }
    return false;
}

std::string IniUpdate(const std::string& text, const char* section, const char* key, int32_t value) {
    const std::string entry = std::string(key) + "=" + std::to_string(value);
    SectionSpan span = FindSection(text, section);
    if (!span.found) {
        std::string result = text;
        EndLastLine(&result);
        if (!result.empty()) result += "\r\n";
        return result + "[" + section + "]\r\n" + entry + "\r\n";
    }
    for (size_t at = span.body; at < text.size();) {
        Line line = LineAt(text, at);
        size_t b, e, v;
        if (SectionName(text, line, &b, &e)) break;
        if (KeyName(text, line, &b, &e, &v) && EqualsNoCase(text, b, e, key))
            return text.substr(0, line.begin) + entry + text.substr(line.end);
        at = line.next;
    }
    // Add the key after the section's last non-blank line.
    size_t insert = span.lastContentEnd;
    std::string before = text.substr(0, insert);
    EndLastLine(&before);
    return before + entry + "\r\n" + text.substr(insert);
}
