/*
 * Gives the Windows tests scratch folders, whole-file reading and writing, child processes with
 * captured output, and environment variables set for a scope. The classes tie cleanup to their
 * destructors. TraceCapture combines two of them: it points HOST_TRACE at a file in its own
 * scratch folder, child processes inherit that variable, and Lines reads the file anew at each
 * call.
 */
#include "tests/win32/test_support.h"

#include <cstdio>
#include <sstream>

std::string BinaryFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/"));
}

std::string InBinaryFolder(const std::string& name) { return BinaryFolder() + "\\" + name; }

ScratchFolder::ScratchFolder() {
    char temporary[MAX_PATH];
    GetTempPathA(sizeof temporary, temporary);
    static unsigned counter;
    char name[MAX_PATH + 64];
    // The process id keeps test programs running at the same time apart, the counter keeps folders
    // within one process apart. The temporary path already ends in a backslash.
    std::snprintf(name, sizeof name, "%stest-%lu-%u-%lu", temporary, GetCurrentProcessId(), ++counter,
                  GetTickCount());
    CreateDirectoryA(name, nullptr);
    path = name;
}

ScratchFolder::~ScratchFolder() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string full = path + "\\" + name;
            // Windows refuses to delete a read-only file, so the attribute is cleared first.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            // Goes one level deep: RemoveDirectoryA removes a subfolder only if it is empty.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveDirectoryA(full.c_str());
            else DeleteFileA(full.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

ProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs) {
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
    // The pipe was created with both ends inheritable, but the child should get only the write
    // end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    // CreateProcessA takes a writable command line, hence the copy.
    std::string line = commandLine;
    BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (started) {
        // Read while the program runs and what is left once it has ended, but
        // not up to the end of the pipe: a program that opens the session's
        // first window makes Wine start its desktop process, which inherits
        // the write end and keeps it open long after the program has ended.
        auto drain = [&] {
            char buffer[4096];
            DWORD available = 0, got = 0;
            while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
                   ReadFile(readEnd, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) &&
                   got > 0)
                result.output.append(buffer, got);
        };
        const DWORD begun = GetTickCount();
        // Draining between the 10 ms waits keeps a talkative program from blocking on a full pipe
        // and never ending.
        while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
            drain();
            // The unsigned difference stays right even if the tick count wraps to zero in between.
            if (GetTickCount() - begun > timeoutMs) {
                // A program that runs too long reports exit code 99. After the kill the handle is
                // signalled, so the loop's next wait ends it and the output so far is still
                // collected.
                TerminateProcess(process.hProcess, 99);
                WaitForSingleObject(process.hProcess, INFINITE);
            }
        }
        drain();
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return result;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadFileText(const std::string& path) {
    std::string content;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return content;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
    std::fclose(file);
    return content;
}

void WriteFileBytes(const std::string& path, const std::string& content) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value) : name(name) {
    SetEnvironmentVariableA(name.c_str(), value.c_str());
}

// Passing null deletes the variable from this process.
ScopedEnvironment::~ScopedEnvironment() { SetEnvironmentVariableA(name.c_str(), nullptr); }

// The folder has to exist before the environment member is built from its path.
TraceCapture::TraceCapture() : environment("HOST_TRACE", folder.File("trace.txt")) {}

std::vector<std::string> TraceCapture::Lines() const { return Lines(""); }

std::vector<std::string> TraceCapture::Lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::istringstream text(ReadFileText(folder.File("trace.txt")));
    std::string line;
    // A line shorter than the prefix compares unequal and is left out; the empty prefix matches
    // every line, which the overload without arguments relies on.
    while (std::getline(text, line))
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    return lines;
}
