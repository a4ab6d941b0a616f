#include "host/hostapp/undo_files.h"

#include <cstdio>

#include "host/common/files.h"

namespace {

const char kPrefix[] = "hostapp-undo-";
const char kLockName[] = "in-use.lock";

std::string TemporaryFolder() {
    wchar_t path[MAX_PATH + 1] = L"";
    const DWORD length = GetTempPathW(MAX_PATH + 1, path);
    if (length == 0 || length > MAX_PATH) return "";
    std::string folder = Utf8FromWide(path);
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

// Deletes the files of a folder (there are no subfolders) and the folder.
void DeleteFolder(const std::string& folder) {
    for (const FolderEntry& entry : ListFolder(folder, "*"))
        if (!entry.folder) RemoveFile((folder + entry.name).c_str());
    RemoveEmptyFolder(folder.c_str());
}

}  // namespace

void RemoveLeftUndoFolders() {
    const std::string temporary = TemporaryFolder();
    if (temporary.empty()) return;
    for (const FolderEntry& entry : ListFolder(temporary, (std::string(kPrefix) + "*").c_str())) {
        if (!entry.folder) continue;
        const std::string folder = temporary + entry.name + "\\";
        // The lock file of a running hostapp is open without sharing and
        // cannot be deleted; one that is gone or can be deleted has no owner.
        if (RemoveFile((folder + kLockName).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) DeleteFolder(folder);
    }
}

std::string MakeUndoFolder(HANDLE* lock) {
    *lock = INVALID_HANDLE_VALUE;
    const std::string temporary = TemporaryFolder();
    if (temporary.empty()) return "";
    char name[64];
    std::snprintf(name, sizeof name, "%s%lu-%lu\\", kPrefix, GetCurrentProcessId(), GetTickCount());
    const std::string folder = temporary + name;
    if (!MakeFolder(folder.c_str())) return "";
    *lock = OpenFileHandle((folder + kLockName).c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
    if (*lock == INVALID_HANDLE_VALUE) {
        RemoveEmptyFolder(folder.c_str());
        return "";
    }
    return folder;
}

void RemoveUndoFolder(const std::string& folder, HANDLE* lock) {
    if (*lock != INVALID_HANDLE_VALUE) CloseHandle(*lock);
    *lock = INVALID_HANDLE_VALUE;
    if (!folder.empty()) DeleteFolder(folder);
}
