#include "host/common/files_posix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

MappedFile::~MappedFile() {
    if (data && size > 0) munmap(const_cast<unsigned char*>(data), size);
}

std::string ErrnoReason(int error) {
    switch (error) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EACCES:
    case EPERM: return "access denied";
    case EROFS: return "the file system is read-only";
    case ENOENT: return "the folder does not exist";
    case ENOTDIR: return "a folder on the way is a file";
    case EISDIR: return "it is a folder";
    case ENOMEM: return "out of memory";
    case ENAMETOOLONG: return "the name is too long";
    case EIO: return "the disk could not be read or written";
    default: return std::strerror(error);
    }
}

MapResult MapWholeFile(const char* path, size_t maxBytes, MappedFile* file, std::string* reason) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return MapResult::kMissing;
        *reason = ErrnoReason(error);
        return MapResult::kUnreadable;
    }
    struct stat info;
    MapResult result = MapResult::kOk;
    if (fstat(fd, &info) != 0) {
        *reason = ErrnoReason(errno);
        result = MapResult::kUnreadable;
    } else if (!S_ISREG(info.st_mode)) {
        *reason = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a plain file";
        result = MapResult::kUnreadable;
    } else if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        result = MapResult::kTooLarge;
    } else if (info.st_size > 0) {
        void* view = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            *reason = ErrnoReason(errno);
            result = MapResult::kUnreadable;
        } else {
            file->data = static_cast<const unsigned char*>(view);
            file->size = static_cast<size_t>(info.st_size);
        }
    }
    close(fd);
    return result;
}

bool RegularFileExists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool IdentifyFile(const char* path, FileIdentity* identity) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    identity->volume = static_cast<uint64_t>(info.st_dev);
    identity->index = static_cast<uint64_t>(info.st_ino);
    return true;
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool BeginAtomicFile(const char* path, AtomicFile* file, std::string* reason) {
    struct stat info;
    const bool exists = stat(path, &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        *reason = "it is a folder";
        return false;
    }
    if (exists && access(path, W_OK) != 0) {
        *reason = "the file is read-only";
        return false;
    }
    std::vector<char> name;
    const std::string folder = FolderOf(path);
    name.assign(folder.begin(), folder.end());
    const char kPattern[] = "/.imagefilters-XXXXXX";
    name.insert(name.end(), kPattern, kPattern + sizeof kPattern);
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *reason = ErrnoReason(errno);
        return false;
    }
    // A new file gets the permissions the user's umask gives; a replaced one
    // keeps its own.
    mode_t mode = 0666;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    file->fd = fd;
    file->path = path;
    file->temporary = name.data();
    file->mode = mode;
    file->written = file->handedOver = 0;
    return true;
}

void AbandonAtomicFile(AtomicFile* file) {
    if (file->fd < 0) return;
    close(file->fd);
    unlink(file->temporary.c_str());
    file->fd = -1;
}

namespace {

// The reason of a failure, the temporary file removed.
bool AbandonFor(int error, AtomicFile* file, std::string* reason) {
    AbandonAtomicFile(file);
    *reason = ErrnoReason(error);
    return false;
}

}  // namespace

bool AppendToAtomicFile(AtomicFile* file, const void* data, size_t size, std::string* reason) {
    if (!WriteAll(file->fd, static_cast<const unsigned char*>(data), size)) return AbandonFor(errno, file, reason);
    file->written += size;
    // What is there goes to the disk in the background every few megabytes,
    // so that the flush at the end waits only for the last of it.
    constexpr uint64_t kHandOver = uint64_t{4} << 20;
    if (file->written - file->handedOver >= kHandOver) {
        sync_file_range(file->fd, static_cast<off_t>(file->handedOver),
                        static_cast<off_t>(file->written - file->handedOver), SYNC_FILE_RANGE_WRITE);
        file->handedOver = file->written;
    }
    return true;
}

bool CommitAtomicFile(AtomicFile* file, std::string* reason) {
    if (fchmod(file->fd, static_cast<mode_t>(file->mode)) != 0 || fsync(file->fd) != 0)
        return AbandonFor(errno, file, reason);
    const int fd = file->fd;
    file->fd = -1;
    if (close(fd) != 0 || rename(file->temporary.c_str(), file->path.c_str()) != 0) {
        const int error = errno;
        unlink(file->temporary.c_str());
        *reason = ErrnoReason(error);
        return false;
    }
    return true;
}

bool WriteFileAtomically(const char* path, const void* data, size_t size, std::string* reason) {
    AtomicFile file;
    return BeginAtomicFile(path, &file, reason) && AppendToAtomicFile(&file, data, size, reason) &&
           CommitAtomicFile(&file, reason);
}

bool MakeFolders(const std::string& folder, std::string* reason) {
    if (folder.empty()) return true;
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *reason = ErrnoReason(errno);
            return false;
        }
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *reason = "it is not a folder";
        return false;
    }
    return true;
}
