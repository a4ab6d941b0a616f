// What the Windows tests share: the folder of the binaries, scratch folders,
// running a program, reading files and the stand-ins' trace.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host/common/trace.h"

// The folder that holds the test programs, the plug-ins and the host libraries.
std::string BinaryFolder();
std::string InBinaryFolder(const std::string& name);

// A fresh empty folder under the temporary folder, removed with its files when
// the object goes away.
struct ScratchFolder {
    std::string path;
    ScratchFolder();
    ~ScratchFolder();
    std::string File(const std::string& name) const { return path + "\\" + name; }
};

struct ProcessResult {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;   // standard output and standard error together
};

// Runs a command line (UTF-8) and waits (at most timeoutMs) for it to end.
ProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs = 60000);

// Files by UTF-8 name.
bool FileExists(const std::string& path);
std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& content);

// Sets an environment variable for the life of the object.
struct ScopedEnvironment {
    std::string name;
    ScopedEnvironment(const std::string& name, const std::string& value);
    ~ScopedEnvironment();
};

// The lines the stand-in host libraries traced while the object lived; a
// window handle in them reads as TraceHandle() writes it.
struct TraceCapture {
    ScratchFolder folder;
    ScopedEnvironment environment;
    TraceCapture();
    std::vector<std::string> Lines() const;
    // Only the lines that start with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) const;
};

// Another program (file_holder.exe) holding a file open while the object
// lives: sharing read and write but not delete, the whole time (holdMs 0) or
// holdMs at a time with gapMs between, as a program that reads it now and
// then; `shareDelete` shares delete too. `held` false when it could not
// open the file.
struct HeldFile {
    bool held = false;
    HANDLE process = nullptr, stop = nullptr;
    explicit HeldFile(const std::string& path, unsigned holdMs = 0, unsigned gapMs = 0, bool shareDelete = false);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
};

// A program started with its standard output and error going to a file of
// their own and, while it starts, the environment variable `name` set to
// `value` (none when `name` is empty); many can run at once.
struct StartedProcess {
    HANDLE process = nullptr;
    std::string outputFile;
    StartedProcess(const std::string& commandLine, const std::string& outputFile, const std::string& name = "",
                   const std::string& value = "");
    ~StartedProcess();
    // Waits for the end (at most timeoutMs, then kills it): the exit code
    // and what it wrote.
    ProcessResult Finish(DWORD timeoutMs = 120000);
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;
};
