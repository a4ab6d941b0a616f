/*
 * Runs helper programs for the Windows tests and collects what they write, and ties folders,
 * environment variables, held files and child processes to the life of an object. Output comes
 * back in two ways: RunProcess blocks and empties a pipe as it waits, while StartedProcess lets
 * the child write to a file that is read once the child has ended. Environment changes apply to
 * the whole test process, so a child sees those in force at the moment it starts. Program and file
 * names are UTF-8 and are widened before a process is created or a file opened.
 */
#include "tests/win32/test_support.h"

#include <cstdio>
#include <sstream>

#include "host/common/files.h"

std::string BinaryFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    // Cuts at the last separator of the running program's own path, so the current directory plays
    // no part: "C:\t\a.exe" gives "C:\t".
    return folder.substr(0, folder.find_last_of("\\/"));
}

std::string InBinaryFolder(const std::string& name) { return BinaryFolder() + "\\" + name; }

ScratchFolder::ScratchFolder() {
    char temporary[MAX_PATH];
    GetTempPathA(sizeof temporary, temporary);
    static unsigned counter;
    char name[MAX_PATH + 64];
    // GetTempPathA ends its result with a backslash, hence none before "test". The counter
    // separates folders made by one process within the same tick, the process id those of programs
    // running side by side.
    std::snprintf(name, sizeof name, "%stest-%lu-%u-%lu", temporary, GetCurrentProcessId(), ++counter,
                  GetTickCount());
    CreateDirectoryA(name, nullptr);
    path = name;
}

ScratchFolder::~ScratchFolder() {
    // Goes one level deep: what lies inside a subfolder is not listed here.
    for (const FolderEntry& entry : ListFolder(path, "*")) {
        const std::string full = path + "\\" + entry.name;
        // Windows refuses to delete a read-only file, so the attribute is cleared first.
        SetFileAttributesW(FileApiName(full.c_str()).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (entry.folder) RemoveEmptyFolder(full.c_str());
        else RemoveFile(full.c_str());
    }
    RemoveEmptyFolder(path.c_str());
}

ProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs) {
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
    // The security attributes made both ends inheritable; the child needs the write end alone.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    std::wstring line = WideFromUtf8(commandLine);   // UTF-8, so that any name passes as typed
    BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (started) {
        // Read while the program runs and what is left once it has ended, but
        // not up to the end of the pipe: a program that opens the session's
        // first window makes Wine start its desktop process, which inherits
        // the write end and keeps it open long after the program has ended.
        auto drain = [&] {
            char buffer[4096];
            DWORD available = 0, got = 0;
            // Peeking first matters: ReadFile on an empty pipe would block, and the timeout below
            // would not be checked. With 5000 bytes waiting, one pass takes 4096 and the next 904.
            while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
                   ReadFile(readEnd, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) &&
                   got > 0)
                result.output.append(buffer, got);
        };
        const DWORD begun = GetTickCount();
        // Draining between short waits keeps the child going: once the pipe is full, its next
        // write would block and it would never end.
        while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
            drain();
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 is 32 ms.
            if (GetTickCount() - begun > timeoutMs) {
                TerminateProcess(process.hProcess, 99);
                // TerminateProcess returns before the process is gone. After this wait the loop
                // condition finds it ended, and 99 is the exit code reported.
                WaitForSingleObject(process.hProcess, INFINITE);
            }
        }
        // Picks up what was written between the last pass and the end.
        drain();
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return result;
}

bool FileExists(const std::string& path) { return FileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A file that cannot be opened reads as empty text; binary mode keeps line ends as they are.
std::string ReadFileText(const std::string& path) {
    std::string content;
    FILE* file = _wfopen(FileApiName(path.c_str()).c_str(), L"rb");
    if (!file) return content;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
    std::fclose(file);
    return content;
}

void WriteFileBytes(const std::string& path, const std::string& content) {
    FILE* file = _wfopen(FileApiName(path.c_str()).c_str(), L"wb");
    if (!file) return;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value) : name(name) {
    SetEnvironmentValue(name.c_str(), value);
}

// Removes the variable; a value it had before the object was made does not come back.
ScopedEnvironment::~ScopedEnvironment() { SetEnvironmentVariableW(WideFromUtf8(name).c_str(), nullptr); }

// Relies on `folder` being declared before `environment`: the folder exists when the variable is
// set, and the variable is gone before the folder is removed.
TraceCapture::TraceCapture() : environment("HOST_TRACE", folder.File("trace.txt")) {}

std::vector<std::string> TraceCapture::Lines() const { return Lines(""); }

// Reads the trace file afresh on each call, so a later call also sees lines added since.
std::vector<std::string> TraceCapture::Lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::istringstream text(ReadFileText(folder.File("trace.txt")));
    std::string line;
    while (std::getline(text, line))
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    return lines;
}

HeldFile::HeldFile(const std::string& path, unsigned holdMs, unsigned gapMs, bool shareDelete) {
    static unsigned counter;
    const std::string ready = "held_file_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
    HANDLE readyEvent = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
    stop = CreateEventA(nullptr, TRUE, FALSE, (ready + "_stop").c_str());
    std::wstring line = WideFromUtf8("\"" + InBinaryFolder("file_holder.exe") + "\" \"" + path + "\" " +
                                     std::to_string(holdMs) + " " + std::to_string(gapMs) + " " + ready + " " + ready +
                                     "_stop" + (shareDelete ? " delete" : ""));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        CloseHandle(started.hThread);
        process = started.hProcess;
        HANDLE either[2] = {readyEvent, process};
        // The event comes first in the array, so WAIT_OBJECT_0 means the holder reported ready. If
        // it ends early or 60 seconds pass, `held` stays false.
        held = WaitForMultipleObjects(2, either, FALSE, 60000) == WAIT_OBJECT_0;
    }
    CloseHandle(readyEvent);
}

HeldFile::~HeldFile() {
    SetEvent(stop);
    if (process) {
        // Waiting for the end means the file is released before a ScratchFolder declared earlier
        // is cleaned up.
        if (WaitForSingleObject(process, 60000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
        CloseHandle(process);
    }
    CloseHandle(stop);
}

StartedProcess::StartedProcess(const std::string& commandLine, const std::string& output, const std::string& name,
                               const std::string& value)
    : outputFile(output) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileW(FileApiName(output.c_str()).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION started = {};
    std::wstring line = WideFromUtf8(commandLine);
    {
        // The child takes a copy of the environment as it is now.
        ScopedEnvironment environment(name.empty() ? "STARTED_PROCESS_UNUSED" : name, value);
        // The enclosing block ends right after the start, so the variable is removed before the
        // constructor returns and the next program can be given its own value.
        if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
            CloseHandle(started.hThread);
            process = started.hProcess;
        }
    }
    CloseHandle(file);
}

StartedProcess::~StartedProcess() {
    if (process) {
        // A zero timeout merely asks whether the program has ended; one still running is killed,
        // not waited for.
        if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 99);
        CloseHandle(process);
    }
}

ProcessResult StartedProcess::Finish(DWORD timeoutMs) {
    ProcessResult result;
    if (!process) return result;
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, INFINITE);
    }
    GetExitCodeProcess(process, &result.exitCode);
    CloseHandle(process);
    // Marks the process as dealt with: the destructor then does nothing, and a second Finish
    // returns the default result.
    process = nullptr;
    result.output = ReadFileText(outputFile);
    return result;
}
