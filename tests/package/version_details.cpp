// version_details [--expect VERSION] FILE...
//
// Prints, for each file, what Windows shows under Properties > Details, read
// the way Windows reads it: GetFileVersionInfoW, the language and code page
// from \VarFileInfo\Translation, then each string of that translation with
// VerQueryValueW. With --expect, also checks that the resource is complete
// and names VERSION (numbers and strings alike), the file's own name and the
// file's kind (a DLL or a program). Exit 0 when every file passes, 1 when
// one does not, 2 on wrong usage. The text is UTF-8.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void PrintUtf8(const std::wstring& text) {
    // The length is passed explicitly, so no terminator is counted or written. The first call only
    // measures; empty text measures 0 and prints nothing.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

std::wstring Widened(const char* text) {
    // With length -1 the measured size includes the terminator, hence the string of size - 1; the
    // second call's zero lands on the string's own terminator. A failed conversion gives an empty
    // string.
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
    return wide;
}

// MAJOR.MINOR.PATCH[-PRERELEASE] as the four 16-bit numbers of the fixed
// part (the fourth is 0); false when the text is not such a version.
bool VersionNumbers(const std::wstring& version, WORD numbers[4]) {
    // "1.4.2-beta" gives 1, 4, 2, 0, and the text after the hyphen is not examined. "1.4" fails at
    // the second number, where a dot must follow. On false, the array may be partly filled.
    const wchar_t* at = version.c_str();
    for (int i = 0; i < 3; ++i) {
        wchar_t* end = nullptr;
        unsigned long value = std::wcstoul(at, &end, 10);
        // No digits leave end at the start; a value such as 70000 would be cut by the cast to
        // WORD.
        if (end == at || value > 0xFFFF) return false;
        numbers[i] = static_cast<WORD>(value);
        at = end;
        const wchar_t expected = i < 2 ? L'.' : L'\0';
        if (*at != expected && !(i == 2 && *at == L'-')) return false;
        if (i < 2) ++at;
    }
    numbers[3] = 0;
    return true;
}

std::wstring NumbersText(DWORD high, DWORD low) {
    wchar_t text[64];
    // Each DWORD holds two numbers, the more significant in its high word: 0x00010004 and
    // 0x00020000 print as 1.4.2.0.
    wsprintfW(text, L"%u.%u.%u.%u", HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low));
    return text;
}

std::wstring BaseName(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* tail) {
    // The size is compared first, because for a text shorter than the tail the subtraction would
    // wrap around.
    size_t length = lstrlenW(tail);
    return text.size() >= length && lstrcmpiW(text.c_str() + text.size() - length, tail) == 0;
}

// Prints each problem as it is found, so it stands below the detail lines already written for its
// file, and keeps the count that Describe returns.
struct Problems {
    int count = 0;
    void Add(const std::wstring& what) {
        PrintUtf8(L"  PROBLEM: " + what + L"\n");
        ++count;
    }
};

// The strings Details shows, in the order it shows them; "Comments" and the
// like are left out, as this project writes none.
struct Field {
    // The key is the string's name inside the resource and is also used for lookup after reading;
    // the label is only printed.
    const wchar_t* key;
    const wchar_t* label;
};
constexpr Field kFields[] = {
    {L"FileDescription", L"File description"}, {L"FileVersion", L"File version (text)"},
    {L"ProductName", L"Product name"},         {L"ProductVersion", L"Product version"},
    {L"LegalCopyright", L"Copyright"},         {L"CompanyName", L"Company"},
    {L"OriginalFilename", L"Original filename"}, {L"InternalName", L"Internal name"},
};

// Prints one file's details and returns how many problems --expect found.
int Describe(const std::wstring& path, const std::wstring* expected) {
    Problems problems;
    PrintUtf8(path + L"\n");
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> block(size);
    // A file without a resource counts as a problem even without --expect, as do a missing fixed
    // part and a missing translation table. Each ends the description, since the later steps read
    // from what is absent.
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        wchar_t why[64];
        wsprintfW(why, L"no version resource (error %lu)", GetLastError());
        problems.Add(why);
        return problems.count;
    }

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointers VerQueryValueW returns lead into block, so block must outlive every use of
    // fixed, translations and text.
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed ||
        fixed->dwSignature != VS_FFI_SIGNATURE) {
        problems.Add(L"no fixed version part");
        return problems.count;
    }
    PrintUtf8(L"  File version: " + NumbersText(fixed->dwFileVersionMS, fixed->dwFileVersionLS) + L"\n");
    PrintUtf8(L"  Product version (numbers): " + NumbersText(fixed->dwProductVersionMS, fixed->dwProductVersionLS) +
              L"\n");
    // A flag counts only where the mask marks its bit as valid; the check against the expected
    // version below applies the same mask.
    PrintUtf8(std::wstring(L"  Type: ") +
              (fixed->dwFileType == VFT_DLL ? L"DLL" : fixed->dwFileType == VFT_APP ? L"program" : L"other") +
              ((fixed->dwFileFlags & fixed->dwFileFlagsMask & VS_FF_PRERELEASE) ? L", pre-release\n" : L"\n"));

    struct Translation {
        WORD language, codePage;
    };
    Translation* translations = nullptr;
    // Here the length is in bytes, and at least one whole language and code page pair is needed.
    // Only the first pair is used.
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) ||
        length < sizeof *translations) {
        problems.Add(L"no translation table");
        return problems.count;
    }
    wchar_t language[128] = L"?";
    VerLanguageNameW(translations[0].language, language, ARRAYSIZE(language));
    PrintUtf8(std::wstring(L"  Language: ") + language + L"\n");

    wchar_t prefix[64];
    // The string table is named by both numbers as four hex digits each: language 0x0409 with code
    // page 0x04b0 gives \StringFileInfo\040904b0\.
    wsprintfW(prefix, L"\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].codePage);
    std::wstring values[ARRAYSIZE(kFields)];
    for (size_t i = 0; i < ARRAYSIZE(kFields); ++i) {
        wchar_t* text = nullptr;
        // A string that is absent or has length 0 leaves its value empty. It is still printed with
        // its label, and becomes a problem only under --expect.
        if (VerQueryValueW(block.data(), (prefix + std::wstring(kFields[i].key)).c_str(),
                           reinterpret_cast<void**>(&text), &length) &&
            length > 0)
            values[i] = text;
        PrintUtf8(std::wstring(L"  ") + kFields[i].label + L": " + values[i] + L"\n");
        if (expected && values[i].empty()) problems.Add(std::wstring(kFields[i].key) + L" is missing or empty");
    }
    if (!expected) return problems.count;
    // Finds a value by key, relying on values having the same order as kFields. The key must be
    // one of kFields, as the loop has no other end.
    auto value = [&](const wchar_t* key) -> const std::wstring& {
        size_t i = 0;
        while (lstrcmpW(kFields[i].key, key) != 0) ++i;
        return values[i];
    };

    WORD numbers[4];
    if (!VersionNumbers(*expected, numbers)) {
        problems.Add(L"the expected version " + *expected + L" is not MAJOR.MINOR.PATCH");
        return problems.count;
    }
    // MAKELONG takes the low word first, so 1.4.2 becomes high 0x00010004 and low 0x00020000, the
    // layout of the fixed part.
    const DWORD high = MAKELONG(numbers[1], numbers[0]), low = MAKELONG(numbers[3], numbers[2]);
    if (fixed->dwFileVersionMS != high || fixed->dwFileVersionLS != low)
        problems.Add(L"file version numbers are not " + *expected);
    if (fixed->dwProductVersionMS != high || fixed->dwProductVersionLS != low)
        problems.Add(L"product version numbers are not " + *expected);
    // The strings must match in full, suffix included: for 1.4.2-beta the numbers alone could not
    // tell it from 1.4.2.
    if (value(L"FileVersion") != *expected) problems.Add(L"FileVersion is not " + *expected);
    if (value(L"ProductVersion") != *expected) problems.Add(L"ProductVersion is not " + *expected);
    // Compared without regard to case, as Windows treats file names.
    if (lstrcmpiW(value(L"OriginalFilename").c_str(), BaseName(path).c_str()) != 0)
        problems.Add(L"OriginalFilename is not the file's name " + BaseName(path));
    if (value(L"LegalCopyright").find(L"Copyright") != 0) problems.Add(L"LegalCopyright does not start with Copyright");
    // A hyphen in the expected version means a pre-release, and the flag must agree in both
    // directions.
    const bool prerelease = expected->find(L'-') != std::wstring::npos;
    if (((fixed->dwFileFlags & fixed->dwFileFlagsMask & VS_FF_PRERELEASE) != 0) != prerelease)
        problems.Add(prerelease ? L"the pre-release flag is missing" : L"the pre-release flag is set on a release");
    // The expected kind comes from the path alone: a name that does not end in .dll is held to be
    // a program.
    const DWORD kind = EndsWithNoCase(path, L".dll") ? VFT_DLL : VFT_APP;
    if (fixed->dwFileType != kind) problems.Add(L"file type is not that of a " + std::wstring(kind == VFT_DLL ? L"DLL" : L"program"));
    return problems.count;
}

}  // namespace

int main(int argc, char** argv) {
    std::wstring expected;
    bool expecting = false;
    int first = 1;
    // The option is recognised only as the first argument and with another one after it, so
    // argv[2] exists. With a version but no file, first equals argc and the usage text follows.
    if (argc > 2 && std::string(argv[1]) == "--expect") {
        expected = Widened(argv[2]);
        expecting = true;
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: version_details [--expect VERSION] FILE...\n");
        return 2;
    }
    int problems = 0;
    // Every file is described even after one has failed, and the problems add up.
    for (int i = first; i < argc; ++i) problems += Describe(Widened(argv[i]), expecting ? &expected : nullptr);
    std::fflush(stdout);
    // The sum is reduced to 0 or 1, so that two problems cannot be mistaken for the wrong-usage
    // code 2.
    return problems == 0 ? 0 : 1;
}
