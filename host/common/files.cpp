#include "host/common/files.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ReadResult ReadWholeFile(const char* path, size_t maxBytes, std::string* content) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::kMissing
                                                                               : ReadResult::kUnreadable;
    }
    ReadResult result = ReadResult::kOk;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        result = ReadResult::kUnreadable;
    } else if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        result = ReadResult::kTooLarge;
    } else {
        try {
            content->assign(static_cast<size_t>(size.QuadPart), '\0');
        } catch (...) {
            CloseHandle(file);
            return ReadResult::kTooLarge;
        }
        size_t done = 0;
        while (done < content->size()) {
            DWORD chunk = 0;
            DWORD want = static_cast<DWORD>(content->size() - done > (1u << 24) ? (1u << 24) : content->size() - done);
            if (!ReadFile(file, &(*content)[done], want, &chunk, nullptr) || chunk == 0) {
                result = ReadResult::kUnreadable;
                break;
            }
            done += chunk;
        }
    }
    CloseHandle(file);
    return result;
}

namespace {

bool ProcessHasEnded(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;   // no such process
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// A writer killed between creating its temporary file and moving it leaves
// "<path>.tmp<process id>" behind. Those of processes that have ended are
// removed; a running writer's file is left to it.
void RemoveStaleTemporaries(const char* path) {
    char pattern[MAX_PATH + 32];
    int length = std::snprintf(pattern, sizeof pattern, "%s.tmp*", path);
    if (length < 0 || length >= static_cast<int>(sizeof pattern)) return;
    int folderLength = length;
    while (folderLength > 0 && pattern[folderLength - 1] != '\\' && pattern[folderLength - 1] != '/') --folderLength;
    const char* fileName = pattern + folderLength;
    const size_t stemLength = std::strlen(fileName) - 1;   // "<name>.tmp"
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const char* digits = found.cFileName + stemLength;
        if (std::strlen(found.cFileName) <= stemLength || _strnicmp(found.cFileName, fileName, stemLength) != 0)
            continue;
        char* end = nullptr;
        unsigned long id = std::strtoul(digits, &end, 10);
        if (*end != '\0' || !std::isdigit(static_cast<unsigned char>(digits[0])) || !ProcessHasEnded(id)) continue;
        char stale[MAX_PATH + 32];
        if (std::snprintf(stale, sizeof stale, "%.*s%s", folderLength, pattern, found.cFileName) <
            static_cast<int>(sizeof stale))
            DeleteFileA(stale);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

}  // namespace

bool WriteFileAtomically(const char* path, const void* data, size_t size) {
    // Moving over a read-only file succeeds under Wine though Windows refuses
    // it; the user's protection of the file is honoured on both.
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
    RemoveStaleTemporaries(path);
    char temporary[MAX_PATH + 32];
    int length = std::snprintf(temporary, sizeof temporary, "%s.tmp%lu", path, GetCurrentProcessId());
    if (length < 0 || length >= static_cast<int>(sizeof temporary)) return false;
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const char* bytes = static_cast<const char*>(data);
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        DWORD chunk = 0;
        DWORD want = static_cast<DWORD>(size - done > (1u << 24) ? (1u << 24) : size - done);
        ok = WriteFile(file, bytes + done, want, &chunk, nullptr) && chunk == want;
        done += chunk;
    }
    ok = FlushFileBuffers(file) && ok;
    ok = CloseHandle(file) && ok;
    if (ok) ok = MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) DeleteFileA(temporary);
    return ok;
}

void CreateParentFolders(const char* path) {
    char folder[MAX_PATH];
    if (lstrlenA(path) >= MAX_PATH) return;
    lstrcpyA(folder, path);
    for (char* at = folder; *at; ++at) {
        if ((*at == '\\' || *at == '/') && at > folder && at[-1] != ':') {
            char keep = *at;
            *at = '\0';
            CreateDirectoryA(folder, nullptr);
            *at = keep;
        }
    }
}
