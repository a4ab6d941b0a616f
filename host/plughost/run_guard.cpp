#include "host/plughost/run_guard.h"

#include <cstdio>
#include <cstring>

#include "host/common/files.h"

RunTally g_tally;

namespace {

constexpr int kBadPlugin = 3, kInterrupted = 130;

CRITICAL_SECTION g_writing;   // held while an output is written and recorded
CRITICAL_SECTION g_picture;   // held while the picture in work changes, or is claimed
HANDLE g_outcomes = INVALID_HANDLE_VALUE;
HANDLE g_crashed;             // set by the crash filter for the watcher thread
HANDLE g_quit;                // set when the run ends: the watcher returns
HANDLE g_watcher;
std::wstring g_stopFile;      // a caller's stand-in for Ctrl+C: the run stops once it exists

// The picture in work, copied where a report can read it without allocating;
// in the folder form the one in the plug-in's thread, and the one the
// writing thread writes.
struct GuardedPicture {
    size_t index = SIZE_MAX;
    std::string input, output;
};
GuardedPicture g_work, g_writingPicture;
DWORD g_writerThread;          // the folder form's writing thread, once it has written
bool g_claiming;               // the pictures are claimed from a counter other processes share
volatile LONG g_inPlugin, g_finished, g_stopping;
bool g_folderForm;
std::wstring g_restart;
HANDLE g_child;                // the fresh process after a crash, while it runs
void (*g_settle)(DWORD crashedThread);   // GuardSettleBeforeCrashReport

// The fault, as the crash filter saw it.
DWORD g_code;
void* g_address;
DWORD g_crashedThread;

void Say(const std::string& line) {
    std::fprintf(stderr, "plughost: %s\n", line.c_str());
    std::fflush(stderr);
}

void WriteRecord(const char* text) {
    if (g_outcomes == INVALID_HANDLE_VALUE) return;
    DWORD done;
    WriteFile(g_outcomes, text, static_cast<DWORD>(std::strlen(text)), &done, nullptr);
}

const char* FaultName(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_IN_PAGE_ERROR: return "page that could not be read in";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK: return "floating-point fault";
    default: return nullptr;
    }
}

// "access violation at 0x6A1C1234 in negative.dll"
std::string FaultText() {
    char text[160];
    const char* name = FaultName(g_code);
    if (name) std::snprintf(text, sizeof text, "%s at 0x%08lX", name, static_cast<unsigned long>(
                                                                          reinterpret_cast<uintptr_t>(g_address)));
    else std::snprintf(text, sizeof text, "exception 0x%08lX at 0x%08lX", g_code,
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(g_address)));
    std::string said = text;
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH];
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(g_address), &module) &&
        GetModuleFileNameW(module, path, MAX_PATH)) {
        const std::string file = Utf8FromWide(path);
        said += " in " + file.substr(file.find_last_of("\\/") + 1);
    } else {
        said += " (in no module)";
    }
    return said;
}

// Ctrl+C, from the console or the stop file: an output file in work is
// moved into place or removed first (its temporary file's life holds
// g_writing), then the process ends with 130.
void Interrupt() {
    if (InterlockedExchange(&g_stopping, 1)) return;
    EnterCriticalSection(&g_writing);
    if (g_finished) {   // the one picture is written: the run ends as it would
        LeaveCriticalSection(&g_writing);
        g_stopping = 0;
        return;
    }
    if (g_child) {   // the rest of the run is in a fresh process: it stops by itself
        WaitForSingleObject(g_child, 30000);
    } else if (g_outcomes != INVALID_HANDLE_VALUE) {
        WriteRecord("interrupted\n");
    } else if (g_work.index != SIZE_MAX && g_tally.pictures <= 1 && !g_work.output.empty() && g_tally.written == 0) {
        Say("interrupted: " + g_work.output + " was not written");
    } else {
        const size_t done = static_cast<size_t>(g_tally.written + g_tally.skipped + g_tally.failed);
        char text[96];
        std::snprintf(text, sizeof text, "interrupted: %zu of %zu pictures not done",
                      g_tally.pictures > done ? g_tally.pictures - done : 0, g_tally.pictures);
        Say(text);
    }
    TerminateProcess(GetCurrentProcess(), kInterrupted);
}

BOOL WINAPI ConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    Interrupt();
    return TRUE;
}

// Only what a thread with an exhausted stack can still do: note the fault,
// wake the watcher and wait for it to end the process.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) {
    g_code = pointers->ExceptionRecord->ExceptionCode;
    g_address = pointers->ExceptionRecord->ExceptionAddress;
    g_crashedThread = GetCurrentThreadId();
    SetEvent(g_crashed);
    Sleep(INFINITE);
    return EXCEPTION_CONTINUE_SEARCH;
}

bool EnterWithin(CRITICAL_SECTION* section, DWORD ms) {
    for (DWORD waited = 0;; waited += 10) {
        if (TryEnterCriticalSection(section)) return true;
        if (waited >= ms) return false;
        Sleep(10);
    }
}

// Reports a crash on its own stack: the picture failed; in the folder form
// a fresh process takes the rest and its exit status becomes this one's.
void ReportCrash() {
    if (g_settle) g_settle(g_crashedThread);
    // A write ends first, unless the fault was in it: the thread that
    // holds g_writing may be the one that crashed. In the folder form the
    // writing thread finishes the picture before the crashed one.
    const bool inWriter = g_writerThread != 0 && g_crashedThread == g_writerThread;
    const bool entered = EnterWithin(&g_writing, g_writerThread && !inWriter ? 60000 : 2000);
    EnterWithin(&g_picture, 2000);
    const GuardedPicture& crashed = inWriter ? g_writingPicture : g_work;
    const std::string fault = FaultText();
    const bool inPlugin = g_inPlugin != 0 && !inWriter;
    const std::string who = inPlugin ? "the plug-in failed: " : "failed: ";
    if (crashed.index != SIZE_MAX) Say(crashed.input + ": " + who + fault);
    else Say(who + fault);
    if (crashed.index == SIZE_MAX || g_restart.empty()) TerminateProcess(GetCurrentProcess(), kBadPlugin);
    RecordOutcome(crashed.index, "failed", kBadPlugin);

    // The fresh process goes on after the crashed picture; with claimed
    // pictures, it takes first the one the plug-in's thread had claimed
    // when the writing thread crashed (none: an index past every list).
    size_t next = crashed.index + 1;
    if (g_claiming) next = inWriter && g_work.index != crashed.index ? g_work.index : SIZE_MAX;
    wchar_t resume[160];
    std::swprintf(resume, sizeof resume / sizeof resume[0], L" --resume %zu,%d,%d,%d,%d", next,
                  g_tally.written, g_tally.skipped, g_tally.failed + 1, kBadPlugin);
    std::wstring line = g_restart + resume;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (g_outcomes != INVALID_HANDLE_VALUE) CloseHandle(g_outcomes), g_outcomes = INVALID_HANDLE_VALUE;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        Say("cannot start a fresh plughost for the pictures after " + crashed.input);
        TerminateProcess(GetCurrentProcess(), kBadPlugin);
    }
    CloseHandle(process.hThread);
    g_child = process.hProcess;
    if (entered) LeaveCriticalSection(&g_writing);   // an interrupt now goes to the fresh process
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = kBadPlugin;
    GetExitCodeProcess(process.hProcess, &status);
    TerminateProcess(GetCurrentProcess(), status);
}

// A crash, or every 50 ms a look for the stop file, until the run ends.
DWORD WINAPI Watch(void*) {
    HANDLE events[2] = {g_crashed, g_quit};
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, events, FALSE, g_stopFile.empty() ? INFINITE : 50);
        if (woke == WAIT_OBJECT_0) ReportCrash();
        else if (woke != WAIT_TIMEOUT) return 0;
        else if (GetFileAttributesW(g_stopFile.c_str()) != INVALID_FILE_ATTRIBUTES) Interrupt();
    }
}

// The life of each temporary file of an output, from its creation until it
// is moved over the output or removed.
void TemporaryFileCreated() { EnterCriticalSection(&g_writing); }
void TemporaryFileEnded(bool moved) {
    if (moved && !g_folderForm) g_finished = 1;
    if (moved && g_folderForm) {
        ++g_tally.written;
        RecordOutcome(g_writingPicture.index, "written");
    }
    LeaveCriticalSection(&g_writing);
}

}  // namespace

void StartRunGuard(bool folderForm, const char* stopFile) {
    InitializeCriticalSection(&g_writing);
    InitializeCriticalSection(&g_picture);
    g_folderForm = folderForm;
    SetTemporaryFileHooks(TemporaryFileCreated, TemporaryFileEnded);
    g_crashed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stopFile) g_stopFile = FileApiName(stopFile);
    // A program started as Wine starts one from a shell has Ctrl+C switched
    // off, as in a new process group; it is switched back on.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(ConsoleEvent, TRUE);
    SetUnhandledExceptionFilter(CrashFilter);
    // The system reports no faults of its own in a box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    g_watcher = CreateThread(nullptr, 64 * 1024, Watch, nullptr, 0, nullptr);
}

void StopRunGuard() {
    if (!g_watcher) return;
    SetEvent(g_quit);
    WaitForSingleObject(g_watcher, INFINITE);
    CloseHandle(g_watcher);
    g_watcher = nullptr;
}

bool RecordOutcomesIn(const char* path) {
    g_outcomes = OpenFileHandle(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    return g_outcomes != INVALID_HANDLE_VALUE;
}

void RecordOutcome(size_t index, const char* outcome, int status) {
    char line[64];
    if (status) std::snprintf(line, sizeof line, "%zu %s %d\n", index, outcome, status);
    else std::snprintf(line, sizeof line, "%zu %s\n", index, outcome);
    WriteRecord(line);
}

void GuardPicture(size_t index, const std::string& input, const std::string& output) {
    EnterCriticalSection(&g_picture);
    g_work.index = index, g_work.input = input, g_work.output = output;
    LeaveCriticalSection(&g_picture);
    if (!g_folderForm) GuardWriting(index, input, output);
}

void GuardBeginClaim(bool shared) {
    EnterCriticalSection(&g_picture);
    g_claiming = shared;
}
void GuardEndClaim() { LeaveCriticalSection(&g_picture); }

void GuardWriting(size_t index, const std::string& input, const std::string& output) {
    EnterCriticalSection(&g_writing);
    if (g_folderForm) g_writerThread = GetCurrentThreadId();
    g_writingPicture.index = index, g_writingPicture.input = input, g_writingPicture.output = output;
    LeaveCriticalSection(&g_writing);
}

void GuardInPlugin(bool inside) { InterlockedExchange(&g_inPlugin, inside ? 1 : 0); }
void GuardBeginWrite() { EnterCriticalSection(&g_writing); }
void GuardEndWrite() { LeaveCriticalSection(&g_writing); }

void GuardFinished() {
    EnterCriticalSection(&g_writing);
    g_finished = 1;
    LeaveCriticalSection(&g_writing);
}

void GuardRestartWith(const std::wstring& commandLine) { g_restart = commandLine; }
void GuardSettleBeforeCrashReport(void (*settle)(DWORD crashedThread)) { g_settle = settle; }

std::wstring QuotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');   // before the closing quote
    return quoted + L"\"";
}
