// Files by name for the native programs on Linux: reading a whole file
// through a mapping of it, and replacing a file atomically. The Windows
// hosts have files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/common/file_identity.h"

// A file's bytes, mapped read-only for as long as the object lives.
struct MappedFile {
    const unsigned char* data = nullptr;
    size_t size = 0;
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
};

enum class MapResult { kOk, kMissing, kUnreadable, kTooLarge };

// Maps the file at `path` when it holds at most maxBytes; `reason` says why
// another result came.
MapResult MapWholeFile(const char* path, size_t maxBytes, MappedFile* file, std::string* reason);

// Writes a temporary file beside `path`, flushes it to the disk and renames
// it over `path`, so that readers see the old or the new content, never a
// half-written file. A read-only `path` is never replaced. On failure the
// temporary file is removed, `path` is as it was and `reason` says why.
bool WriteFileAtomically(const char* path, const void* data, size_t size, std::string* reason);

// The same a piece at a time, for a file whose bytes come as they are made:
// begun (the temporary file made), appended to, then committed (flushed,
// closed and renamed over `path`) or abandoned (removed). A failed append
// or commit removes the temporary file too; `path` is as it was.
struct AtomicFile {
    int fd = -1;
    std::string path, temporary;
    unsigned mode = 0;                      // the permissions the file gets
    uint64_t written = 0, handedOver = 0;   // bytes appended; bytes whose write to the disk has begun
};
bool BeginAtomicFile(const char* path, AtomicFile* file, std::string* reason);
bool AppendToAtomicFile(AtomicFile* file, const void* data, size_t size, std::string* reason);
bool CommitAtomicFile(AtomicFile* file, std::string* reason);
void AbandonAtomicFile(AtomicFile* file);   // one not begun, or ended, is left alone

// Whether a regular file is at `path` (symbolic links followed): only that
// is a result that is there already; a folder or anything else there fails
// a write.
bool RegularFileExists(const char* path);

// Which file a name reaches (file_identity.h: its device and inode),
// symbolic links followed. False when nothing is there.
bool IdentifyFile(const char* path, FileIdentity* identity);

// Creates `folder` and the folders leading to it; false with the reason.
bool MakeFolders(const std::string& folder, std::string* reason);

// The reason for an errno value, in a user's words.
std::string ErrnoReason(int error);
