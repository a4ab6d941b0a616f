// Stand-in for the host's settings store: one INI file, one [SECTION] per
// plug-in, KEY=VALUE lines with signed decimal values.
//
// The file is HOSTPREFS_FILE when that is set, else
// %APPDATA%\HostPrefs\plugins.ini. Every read takes the file as it is now;
// every write replaces it atomically. A write that finally fails is told to
// the user once per save.
#define HOSTPREFS_EXPORTS
#include <windows.h>

#include <string>

#include "host/common/files.h"
#include "host/common/trace.h"
#include "host/hostprefs/ini_text.h"
#include "host/hostprefs/store_report.h"

namespace {

constexpr int kMissing = 0xFFFF;
constexpr size_t kMaxStoreBytes = 4u << 20;   // a larger file is not a settings store
// Another program reading the store holds it for a moment, and no file can
// be replaced while it is open: the replacement is tried again this long.
constexpr DWORD kReplaceRetryMs = 500;
int g_part;
StoreFailureReport g_report;
// Whether a write of the current save (since the last SetPublic) failed: the
// user hears of it once, and the rest of the save does not wait again.
bool g_saveFailed;

// UTF-8, read wide, so a store under a name outside the ANSI code page works.
bool StorePath(std::string* path) {
    *path = EnvironmentValue("HOSTPREFS_FILE");
    if (!path->empty()) return true;
    const std::string appData = EnvironmentValue("APPDATA");
    if (appData.empty()) return false;
    *path = appData + "\\HostPrefs\\plugins.ini";
    return true;
}

// Every write reads the file, changes one line and replaces the file. Two
// processes doing that at once would each start from the same old file, and
// the later replacement would drop the other's change; a mutex named after
// the store's path makes each read-change-replace whole. A writer killed
// while holding it leaves it abandoned, which the next one takes over (the
// file itself is never half-written). After a long wait the write goes ahead
// unguarded rather than lose the value. Reads take it too, only so that none
// of ours holds the file while a writer replaces it; they wait less, since a
// read without it is still whole.
constexpr DWORD kWriterWaitMs = 10000, kReaderWaitMs = 1000;
struct StoreLock {
    HANDLE mutex = nullptr;
    bool owned = false;
    StoreLock(const std::string& path, DWORD waitMs) {
        unsigned long hash = 2166136261u;   // FNV-1a of the upper-cased path
        for (const char* at = path.c_str(); *at; ++at) {
            char c = *at == '/' ? '\\' : *at;
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        char name[64];
        wsprintfA(name, "Local\\HostPrefsStore-%08lx", hash);
        mutex = CreateMutexA(nullptr, FALSE, name);
        if (mutex) {
            DWORD waited = WaitForSingleObject(mutex, waitMs);
            owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        }
    }
    ~StoreLock() {
        if (owned) ReleaseMutex(mutex);
        if (mutex) CloseHandle(mutex);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
};

// Tells the user, once per save, that a write did not land.
void ReportFailure(const std::string& path, const std::string& reason) {
    if (g_saveFailed) return;
    g_saveFailed = true;
    if (g_report) {
        g_report(path.c_str(), reason.c_str());
        return;
    }
    // The host's window: the root owner of whatever is active (a plug-in's
    // dialog is saved while it closes).
    HWND active = GetActiveWindow();
    HWND owner = active ? GetAncestor(active, GA_ROOTOWNER) : nullptr;
    const std::wstring text = WideFromUtf8("The settings could not be saved to " + path + ": " + reason + ".");
    MessageBoxW(owner, text.c_str(), L"Settings", MB_OK | MB_ICONWARNING);
}

}  // namespace

extern "C" void WINAPI SetStoreFailureReport(StoreFailureReport report) { g_report = report; }

// Only one part of the store exists; the argument is kept for the trace. It
// starts a save or a load.
extern "C" int WINAPI SetPublic(int part) {
    g_part = part;
    g_saveFailed = false;
    Trace("hostprefs SetPublic %d", part);
    return 1;
}

extern "C" int WINAPI GetProInt(const char* section, const char* key) {
    int result = kMissing;
    try {
        std::string path, text;
        int32_t value;
        if (section && key && StorePath(&path)) {
            // Reads take turns with writes too, so that no reader of ours is
            // what makes a writer wait.
            StoreLock lock(path, kReaderWaitMs);
            if (ReadWholeFile(path.c_str(), kMaxStoreBytes, &text) == ReadResult::kOk &&
                IniLookup(text, section, key, &value))
                result = value;
        }
    } catch (...) {
        result = kMissing;
    }
    Trace("hostprefs GetProInt %s %s -> %d", section ? section : "(null)", key ? key : "(null)", result);
    return result;
}

// A store that cannot be read as a whole (unreadable or oversized) is not
// overwritten, so a write never destroys settings it could not see.
extern "C" int WINAPI WriteProInt(const char* section, const char* key, int value, int flag) {
    bool written = false;
    std::string path, reason;
    try {
        std::string text;
        if (section && key && StorePath(&path)) {
            StoreLock lock(path, kWriterWaitMs);
            ReadResult read = ReadWholeFile(path.c_str(), kMaxStoreBytes, &text, &reason);
            if (read == ReadResult::kMissing) CreateParentFolders(path.c_str());
            if (read == ReadResult::kOk || read == ReadResult::kMissing) {
                std::string updated = IniUpdate(text, section, key, value);
                written = WriteFileAtomically(path.c_str(), updated.data(), updated.size(), &reason,
                                              g_saveFailed ? 0 : kReplaceRetryMs);
            }   // else: never overwritten, for the reason the read gave
        }
    } catch (...) {
        written = false;
        reason = "out of memory";
    }
    if (!written && !path.empty()) ReportFailure(path, reason);
    Trace("hostprefs WriteProInt %s %s %d %d%s", section ? section : "(null)", key ? key : "(null)", value, flag,
          written ? "" : " (not written)");
    return written ? 1 : 0;
}
