// Whole-file reading and atomic replacement, for the settings store and the
// batch host.
#pragma once

#include <cstddef>
#include <string>

enum class ReadResult { kOk, kMissing, kUnreadable, kTooLarge };

// Reads the whole file into `content` when it holds at most maxBytes.
ReadResult ReadWholeFile(const char* path, size_t maxBytes, std::string* content);

// Writes a temporary file beside `path` and moves it over `path`, so readers
// see either the old or the new content, never a half-written file. On
// failure the temporary file is removed and `path` is untouched. A read-only
// `path` is never replaced. Temporary files that killed writers left beside
// `path` are removed first.
bool WriteFileAtomically(const char* path, const void* data, size_t size);

// Creates the folders leading to `path` (its last component is a file name).
void CreateParentFolders(const char* path);
