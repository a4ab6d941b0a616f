// Files by name for the hosts and the settings store. Every name here is
// UTF-8; it reaches the system as UTF-16 through the wide file API, in the
// long-path form (\\?\) when its full form is too long for the plain one, so
// any name the user can type works, in any code page, at any length.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "host/common/file_identity.h"

// --- names -------------------------------------------------------------------

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

// The name as the wide file API takes it: UTF-16, and the long-path form of
// its full path when that is too long for the plain form (folders end at
// 248 characters, files at 260).
std::wstring FileApiName(const char* path);

// The full path, UTF-8; empty when it cannot be had.
std::string FullPath(const char* path);

// The full path of the file an existing name reaches, symbolic links
// followed, UTF-8 (without the long-path prefix where the plain form holds
// it); empty when nothing can be opened under the name.
std::string FinalPath(const char* path);

// An environment variable's value, UTF-8 (read wide, so a name outside the
// ANSI code page survives); empty when it is not set.
std::string EnvironmentValue(const char* name);
bool SetEnvironmentValue(const char* name, const std::string& value);

// The full name of the program's own file, UTF-8.
std::string ProgramFile();

// The program's arguments as the user typed them, UTF-8, read from the wide
// command line (argv of main is in the ANSI code page, which loses names).
std::vector<std::string> CommandLineArguments();

// --- reasons -----------------------------------------------------------------

// Why a file operation failed, in a few words, from the system's error code:
// "another program has the file open", "the disk is full", "out of memory",
// "access denied", ...
std::string FileErrorReason(DWORD error);

// --- reading -----------------------------------------------------------------

enum class ReadResult { kOk, kMissing, kUnreadable, kTooLarge };

// Opens an existing file for reading. Others may read, write, rename and
// delete it meanwhile, so a reader never stands in the way of a writer's
// replacing it. INVALID_HANDLE_VALUE with GetLastError() on failure.
HANDLE OpenFileForReading(const char* path);

// Reads the whole file into `content` when it holds at most maxBytes; the
// file is open only while it is read. `reason`, when given, says why a
// result other than kOk came.
ReadResult ReadWholeFile(const char* path, size_t maxBytes, std::string* content, std::string* reason = nullptr);

// --- writing -----------------------------------------------------------------

// Writes a temporary file beside `path` and moves it over `path`, so readers
// see either the old or the new content, never a half-written file. On
// failure the temporary file is removed, `path` is untouched and `reason`
// (when given) says why. A read-only `path` is never replaced. Temporary
// files that killed writers left in the folder are removed first. A
// replacement that another program's open handle refuses is tried again for
// up to retryMs milliseconds.
bool WriteFileAtomically(const char* path, const void* data, size_t size, std::string* reason = nullptr,
                         DWORD retryMs = 0);

// Called, when set, as each temporary file is created and once it has been
// moved over its target (`moved`) or removed: a host may hold off ending
// the process meanwhile, so that no temporary file is left behind.
void SetTemporaryFileHooks(void (*created)(), void (*ended)(bool moved));

// The temporary file's name pattern in the folder (short, whatever the
// length of the name it stands for), for tests that look for leftovers.
extern const char kTemporaryFilePattern[];

// Creates the folders leading to `path` (its last component is a file name).
void CreateParentFolders(const char* path);

// --- folders and plain file operations ------------------------------------------

struct FolderEntry {
    std::string name;   // UTF-8, without the folder
    bool folder = false;
};

// The entries of `folder` whose names match `pattern` ("*.dll"), without "."
// and ".."; in the order the system gives them. Empty when there are none
// or the folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& folder, const char* pattern);

DWORD FileAttributes(const char* path);   // INVALID_FILE_ATTRIBUTES when it is not there

// Which file a name reaches (file_identity.h), through symbolic and hard
// links, short 8.3 names and any spelling of its path. False when nothing
// can be opened under the name.
bool IdentifyFile(const char* path, FileIdentity* identity);
bool RemoveFile(const char* path);
bool MakeFolder(const char* path);
bool RemoveEmptyFolder(const char* path);
// Opens or creates a file through the wide API; CreateFileW's other arguments.
HANDLE OpenFileHandle(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
