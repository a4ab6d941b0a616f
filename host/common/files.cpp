#include "host/common/files.h"

#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>

// --- names -------------------------------------------------------------------

std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr, nullptr);
    return narrow;
}

namespace {

const wchar_t kLongPrefix[] = L"\\\\?\\";
// CreateDirectoryW takes at most 248 characters in the plain form, the file
// functions 260; past the shorter one every name takes the long form.
constexpr size_t kLongestPlainName = 247;

std::wstring FullPathW(const std::wstring& wide) {
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::wstring();
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed) return std::wstring();
    full.resize(length);
    return full;
}

}  // namespace

std::wstring FileApiName(const char* path) {
    const std::wstring wide = WideFromUtf8(path ? path : "");
    if (wide.compare(0, 4, kLongPrefix) == 0) return wide;
    const std::wstring full = FullPathW(wide);
    if (full.size() <= kLongestPlainName) return wide;
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);   // \\server\share
    return kLongPrefix + full;
}

std::string FullPath(const char* path) { return Utf8FromWide(FullPathW(WideFromUtf8(path ? path : ""))); }

std::string FinalPath(const char* path) {
    HANDLE file = CreateFileW(FileApiName(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, &final[0], static_cast<DWORD>(final.size()), 0);
    if (length >= final.size()) {
        final.resize(length + 1);
        length = GetFinalPathNameByHandleW(file, &final[0], static_cast<DWORD>(final.size()), 0);
    }
    CloseHandle(file);
    if (length == 0 || length >= final.size()) return std::string();
    final.resize(length);
    if (final.compare(0, 8, L"\\\\?\\UNC\\") == 0) final = L"\\\\" + final.substr(8);
    else if (final.compare(0, 4, kLongPrefix) == 0 && final.size() - 4 <= kLongestPlainName) final = final.substr(4);
    return Utf8FromWide(final);
}

std::string EnvironmentValue(const char* name) {
    const std::wstring wideName = WideFromUtf8(name);
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) return std::string();
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), &value[0], needed);
    if (length == 0 || length >= needed) return std::string();
    value.resize(length);
    return Utf8FromWide(value);
}

bool SetEnvironmentValue(const char* name, const std::string& value) {
    return SetEnvironmentVariableW(WideFromUtf8(name).c_str(), WideFromUtf8(value).c_str()) != 0;
}

std::string ProgramFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return std::string();
        if (length < path.size()) {
            path.resize(length);
            return Utf8FromWide(path);
        }
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

// --- reasons -----------------------------------------------------------------

std::string FileErrorReason(DWORD error) {
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return "another program has the file open";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT: return "out of memory";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED: return "access denied";
    case ERROR_FILE_NOT_FOUND: return "there is no such file";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return "the folder does not exist";
    case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return "the name is not a valid file name";
    case ERROR_DIRECTORY: return "a folder has that name";
    case ERROR_CANT_RESOLVE_FILENAME: return "the name leads round a loop of symbolic links";
    default: break;
    }
    char text[48];
    std::snprintf(text, sizeof text, "system error %lu", error);
    return text;
}

// --- reading -----------------------------------------------------------------

HANDLE OpenFileForReading(const char* path) {
    return CreateFileW(FileApiName(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

ReadResult ReadWholeFile(const char* path, size_t maxBytes, std::string* content, std::string* reason) {
    auto failed = [&](ReadResult result, DWORD error) {
        if (reason) *reason = FileErrorReason(error);
        return result;
    };
    HANDLE file = OpenFileForReading(path);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        const DWORD attributes = error == ERROR_ACCESS_DENIED ? FileAttributes(path) : INVALID_FILE_ATTRIBUTES;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) error = ERROR_DIRECTORY;
        return failed(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::kMissing
                                                                                     : ReadResult::kUnreadable,
                      error);
    }
    ReadResult result = ReadResult::kOk;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        result = failed(ReadResult::kUnreadable, GetLastError());
    } else if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        result = ReadResult::kTooLarge;
        if (reason) *reason = "the file is too large";
    } else {
        try {
            content->assign(static_cast<size_t>(size.QuadPart), '\0');
        } catch (...) {
            CloseHandle(file);
            return failed(ReadResult::kTooLarge, ERROR_NOT_ENOUGH_MEMORY);
        }
        size_t done = 0;
        while (done < content->size()) {
            DWORD chunk = 0;
            DWORD want = static_cast<DWORD>(content->size() - done > (1u << 24) ? (1u << 24) : content->size() - done);
            if (!ReadFile(file, &(*content)[done], want, &chunk, nullptr)) {
                result = failed(ReadResult::kUnreadable, GetLastError());
                break;
            }
            if (chunk == 0) {   // shortened while it was read
                result = ReadResult::kUnreadable;
                if (reason) *reason = "the file became shorter while it was read";
                break;
            }
            done += chunk;
        }
    }
    CloseHandle(file);
    return result;
}

// --- folders -------------------------------------------------------------------

namespace {

// The folder part of a wide name, with its last separator; empty for a bare
// name in the current folder.
std::wstring FolderOf(const std::wstring& name) {
    const size_t separator = name.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : name.substr(0, separator + 1);
}

template <typename Visit>
void EachEntry(const std::wstring& folderWithSeparator, const wchar_t* pattern, Visit visit) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folderWithSeparator + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
        visit(found);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

std::vector<FolderEntry> ListFolder(const std::string& folder, const char* pattern) {
    std::string search = folder;
    if (!search.empty() && search.back() != '\\' && search.back() != '/') search += '\\';
    search += pattern;
    const std::wstring name = FileApiName(search.c_str());
    const std::wstring wildcard = name.substr(FolderOf(name).size());
    std::vector<FolderEntry> entries;
    EachEntry(FolderOf(name), wildcard.c_str(), [&](const WIN32_FIND_DATAW& found) {
        FolderEntry entry;
        entry.name = Utf8FromWide(found.cFileName);
        entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back(entry);
    });
    return entries;
}

DWORD FileAttributes(const char* path) { return GetFileAttributesW(FileApiName(path).c_str()); }

bool IdentifyFile(const char* path, FileIdentity* identity) {
    // No access asked, only the attributes: a file another program holds
    // open, or a folder, can still be told apart.
    HANDLE file = CreateFileW(FileApiName(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) return false;
    identity->volume = information.dwVolumeSerialNumber;
    identity->index = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return true;
}
bool RemoveFile(const char* path) { return DeleteFileW(FileApiName(path).c_str()) != 0; }
bool MakeFolder(const char* path) { return CreateDirectoryW(FileApiName(path).c_str(), nullptr) != 0; }
bool RemoveEmptyFolder(const char* path) { return RemoveDirectoryW(FileApiName(path).c_str()) != 0; }

HANDLE OpenFileHandle(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return CreateFileW(FileApiName(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// --- writing -----------------------------------------------------------------

// "~write-PID-N.tmp": short, so that the temporary file beside a name of any
// length fits where the name itself does.
const char kTemporaryFilePattern[] = "~write-*.tmp";

namespace {

// A writer holds a lock on one byte far past the end of its temporary file
// (readers of the file's data are never in its way) from just after
// creating it until it has moved it into place. Wine hands such locks to
// the system, so they are seen between Wine servers too, and the system
// drops them when the writer ends, however it ends.
void LockWriterRange(OVERLAPPED* range) {
    *range = {};
    range->OffsetHigh = 0x10;   // byte 2^36
}

void (*g_temporaryCreated)();
void (*g_temporaryEnded)(bool moved);

bool ProcessHasEnded(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;   // no such process
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// An empty temporary file may be a writer's that has not taken its lock
// yet (microseconds after creating it): it is abandoned only when older than
// that could be, or when the process its name gives has ended here (a
// writer under another Wine server may have the same id, but not an empty
// file that old).
bool EmptyTemporaryIsAbandoned(const WIN32_FIND_DATAW& found) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; };
    if (ticks(now) - ticks(found.ftCreationTime) > 2 * 10000000ull) return true;   // 2 s, in 100 ns
    unsigned long id = 0;
    return std::swscanf(found.cFileName, L"~write-%lu-", &id) == 1 && ProcessHasEnded(id);
}

// A writer killed between creating its temporary file and moving it leaves
// "~write-*.tmp" behind. One whose lock nobody holds is abandoned and is
// removed; one still locked is a running writer's, in whatever process or
// Wine server.
void RemoveStaleTemporaries(const std::wstring& folder) {
    EachEntry(folder, L"~write-*.tmp", [&](const WIN32_FIND_DATAW& found) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
        if (found.nFileSizeHigh == 0 && found.nFileSizeLow == 0 && !EmptyTemporaryIsAbandoned(found)) return;
        const std::wstring name = folder + found.cFileName;
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        OVERLAPPED range;
        LockWriterRange(&range);
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range))
            DeleteFileW(name.c_str());   // gone once this handle closes
        CloseHandle(file);
    });
}

// What refused the replacement of `target`. Wine and Windows refuse to
// replace a file that another handle holds open, even one that shares
// delete, with "access denied"; when the file cannot be had to ourselves
// either, an open handle is the cause.
DWORD ExplainReplaceFailure(const std::wstring& target, DWORD error) {
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return error;
    HANDLE probe = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return error;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
}

}  // namespace

bool WriteFileAtomically(const char* path, const void* data, size_t size, std::string* reason, DWORD retryMs) {
    auto failed = [&](DWORD error) {
        if (reason) *reason = FileErrorReason(error);
        return false;
    };
    const std::wstring target = FileApiName(path);
    // Moving over a read-only file succeeds under Wine though Windows refuses
    // it; the user's protection of the file is honoured on both.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return failed(ERROR_DIRECTORY);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        if (reason) *reason = "the file is read-only";
        return false;
    }
    const std::wstring folder = FolderOf(target);
    RemoveStaleTemporaries(folder);
    // A name of this process, one no other file in the folder has: a
    // writer under another Wine server may have the same process id.
    static LONG serial = 0;
    if (g_temporaryCreated) g_temporaryCreated();
    auto ended = [&](bool moved) {
        if (g_temporaryEnded) g_temporaryEnded(moved);
    };
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        wchar_t name[48];
        std::swprintf(name, sizeof name / sizeof name[0], L"~write-%lu-%ld.tmp", GetCurrentProcessId(),
                      InterlockedIncrement(&serial));
        temporary = folder + name;
        // Shared for deletion, so that it can be moved into place while it
        // is open and locked.
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        ended(false);
        return failed(error);
    }
    OVERLAPPED range;
    LockWriterRange(&range);
    LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range);
    const char* bytes = static_cast<const char*>(data);
    DWORD error = ERROR_SUCCESS;
    for (size_t done = 0; error == ERROR_SUCCESS && done < size;) {
        DWORD chunk = 0;
        DWORD want = static_cast<DWORD>(size - done > (1u << 24) ? (1u << 24) : size - done);
        if (!WriteFile(file, bytes + done, want, &chunk, nullptr)) error = GetLastError();
        else if (chunk != want) error = ERROR_DISK_FULL;   // a short write is a full disk
        done += chunk;
    }
    if (!FlushFileBuffers(file) && error == ERROR_SUCCESS) error = GetLastError();
    if (error == ERROR_SUCCESS) {
        // A reader or another program may hold the file for a moment; the
        // replacement is tried again, at growing intervals, until retryMs.
        const DWORD start = GetTickCount();
        for (DWORD pause = 1;; pause = pause < 8 ? pause * 2 : pause) {
            if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                CloseHandle(file);   // and with it the lock
                ended(true);
                return true;
            }
            error = GetLastError();
            if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
                GetTickCount() - start >= retryMs)
                break;
            Sleep(pause);
        }
        error = ExplainReplaceFailure(target, error);
    }
    DeleteFileW(temporary.c_str());
    CloseHandle(file);
    ended(false);
    return failed(error);
}

void SetTemporaryFileHooks(void (*created)(), void (*ended)(bool moved)) {
    g_temporaryCreated = created;
    g_temporaryEnded = ended;
}

void CreateParentFolders(const char* path) {
    const std::wstring full = FullPathW(WideFromUtf8(path ? path : ""));
    if (full.empty()) return;
    // Every folder from the root down; those that exist refuse, which is
    // what they should.
    const size_t first = full.compare(0, 2, L"\\\\") == 0 ? full.find(L'\\', full.find(L'\\', 2) + 1) : 2;
    for (size_t at = full.find(L'\\', first + 1); at != std::wstring::npos; at = full.find(L'\\', at + 1)) {
        const std::string folder = Utf8FromWide(full.substr(0, at));
        MakeFolder(folder.c_str());
    }
}
