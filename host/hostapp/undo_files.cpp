#include "host/hostapp/undo_files.h"

#include <cstdio>

namespace {

const char kPrefix[] = "hostapp-undo-";
const char kLockName[] = "in-use.lock";

std::string TemporaryFolder() {
    char path[MAX_PATH + 1] = "";
    const DWORD length = GetTempPathA(sizeof path, path);
    if (length == 0 || length >= sizeof path) return "";
    std::string folder = path;
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

// Deletes the files of a folder (there are no subfolders) and the folder.
void DeleteFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

void RemoveLeftUndoFolders() {
    const std::string temporary = TemporaryFolder();
    if (temporary.empty()) return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((temporary + kPrefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const std::string folder = temporary + found.cFileName + "\\";
        // The lock file of a running hostapp is open without sharing and
        // cannot be deleted; one that is gone or can be deleted has no owner.
        if (DeleteFileA((folder + kLockName).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
            DeleteFolder(folder);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::string MakeUndoFolder(HANDLE* lock) {
    *lock = INVALID_HANDLE_VALUE;
    const std::string temporary = TemporaryFolder();
    if (temporary.empty()) return "";
    char name[64];
    std::snprintf(name, sizeof name, "%s%lu-%lu\\", kPrefix, GetCurrentProcessId(), GetTickCount());
    const std::string folder = temporary + name;
    if (!CreateDirectoryA(folder.c_str(), nullptr)) return "";
    *lock = CreateFileA((folder + kLockName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (*lock == INVALID_HANDLE_VALUE) {
        RemoveDirectoryA(folder.c_str());
        return "";
    }
    return folder;
}

void RemoveUndoFolder(const std::string& folder, HANDLE* lock) {
    if (*lock != INVALID_HANDLE_VALUE) CloseHandle(*lock);
    *lock = INVALID_HANDLE_VALUE;
    if (!folder.empty()) DeleteFolder(folder);
}
