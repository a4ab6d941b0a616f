// Stand-in for the host's settings store: one INI file, one [SECTION] per
// plug-in, KEY=VALUE lines with signed decimal values.
//
// The file is HOSTPREFS_FILE when that is set, else
// %APPDATA%\HostPrefs\plugins.ini. Every read takes the file as it is now;
// every write replaces it atomically (inside a hold that saves at its end,
// the hold's writes replace it once). A write that finally fails is told to
// the user once per save.
#define HOSTPREFS_EXPORTS
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "host/common/files.h"
#include "host/common/trace.h"
#include "host/hostprefs/ini_text.h"
#include "host/hostprefs/store_report.h"

namespace {

constexpr int kMissing = 0xFFFF;
constexpr size_t kMaxStoreBytes = 4u << 20;   // a larger file is not a settings store
// Another program reading the store holds it for a moment, and no file can
// be replaced while it is open: the replacement is tried again this long.
constexpr DWORD kReplaceRetryMs = 2000;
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
// the later replacement would drop the other's change; a lock makes each
// read-change-replace whole. It is a byte-range lock on "STORE.lock" beside
// the store (the store itself is replaced by every write, and an open file
// cannot be replaced): Wine hands such locks to the system, so they hold
// between programs under different Wine servers and programs that are not
// Wine at all (an fcntl write lock on byte 0 of that file). The system drops
// the lock of a process that ends, killed or not. A host holds it through a
// whole driven dialog (HoldStore), so many runs at once on a busy machine
// wait their turn for seconds: a write waits a minute and is then refused,
// and said so, rather than made unguarded and lost to a neighbour's
// replacement. Reads take it too, so that none of ours holds the file while
// a writer replaces it; after as long a wait a read goes ahead without it,
// as a read is still whole.
constexpr DWORD kWriterWaitMs = 60000, kReaderWaitMs = 60000;

// The file a store's name reaches, so that a store that is a symbolic link
// is written through to its target, and every name of one store shares one
// lock.
std::string StoreTarget(const std::string& path) {
    std::string target = FinalPath(path.c_str());
    if (target.empty()) target = FullPath(path.c_str());   // not there yet
    return target.empty() ? path : target;
}

// A hold (HoldStore) keeps this process's lock from one call to the next:
// the store's own reads and writes inside it take no lock of their own.
struct Hold {
    int depth = 0;
    std::string lockFile;
    HANDLE file = INVALID_HANDLE_VALUE;
    // SaveAtRelease: the store as first read or written in the hold is kept
    // in `text`, the hold's writes go into it, and it replaces the file once,
    // at the end of the hold.
    bool saveAtRelease = false, loaded = false, changed = false;
    std::string target, text;
    std::vector<std::string> traced;   // each write's trace line, told when it lands or not
} g_hold;

// INVALID_HANDLE_VALUE with *timedOut false: the lock file cannot be made
// (a folder we cannot write, where the store's own write fails too), so the
// store is used unguarded; with *timedOut true: another process held the
// lock all along.
HANDLE TakeLock(const std::string& lockFile, DWORD waitMs, bool* timedOut = nullptr) {
    if (timedOut) *timedOut = false;
    HANDLE file = OpenFileHandle(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return file;
    // Another server's lock is not waited for by ours, so the lock is asked
    // for without waiting, at growing intervals.
    const DWORD start = GetTickCount();
    for (DWORD pause = 1;; pause = pause < 16 ? pause * 2 : pause) {
        OVERLAPPED at = {};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return file;
        if (GetTickCount() - start >= waitMs) break;
        Sleep(pause);
    }
    CloseHandle(file);
    if (timedOut) *timedOut = true;
    return INVALID_HANDLE_VALUE;
}

struct StoreLock {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool timedOut = false;
    StoreLock(const std::string& target, DWORD waitMs) {
        const std::string lockFile = target + ".lock";
        // Inside this process's own hold, when the hold got the lock.
        if (g_hold.depth > 0 && g_hold.file != INVALID_HANDLE_VALUE &&
            CompareStringOrdinal(WideFromUtf8(lockFile).c_str(), -1, WideFromUtf8(g_hold.lockFile).c_str(), -1,
                                 TRUE) == CSTR_EQUAL)
            return;
        file = TakeLock(lockFile, waitMs, &timedOut);
    }
    ~StoreLock() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);   // closing the handle ends its lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
};

// The values this process runs with where they are its own (RunWithSetting)
// rather than the file's, and every value it has read or written, by
// upper-cased "SECTION\nKEY".
struct KnownValue {
    std::string section, key;
    int value = 0, firstValue = 0;
    bool ownValue = false;   // set by RunWithSetting: reads take it instead of the file's
};
std::map<std::string, KnownValue> g_known;
bool g_inMemoryOnly;   // KeepSettingsInMemory: writes change only g_known

std::string KnownKey(const char* section, const char* key) {
    std::string name = std::string(section) + "\n" + key;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

void NoteValue(const char* section, const char* key, int value, bool own) {
    KnownValue& known = g_known[KnownKey(section, key)];
    if (known.section.empty()) known.section = section, known.key = key, known.firstValue = value;
    known.value = value;
    known.ownValue = known.ownValue || own;
}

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
        auto own = section && key ? g_known.find(KnownKey(section, key)) : g_known.end();
        if (own != g_known.end() && own->second.ownValue) {
            result = own->second.value;
        } else if (section && key && g_hold.loaded) {
            if (IniLookup(g_hold.text, section, key, &value)) result = value;
        } else if (section && key && StorePath(&path)) {
            // Reads take turns with writes too, so that no reader of ours is
            // what makes a writer wait.
            const std::string target = StoreTarget(path);
            StoreLock lock(target, kReaderWaitMs);
            const ReadResult read = ReadWholeFile(target.c_str(), kMaxStoreBytes, &text);
            // Inside a hold that saves at its end nobody else writes the
            // store: the rest of the hold reads and writes this text.
            if (g_hold.saveAtRelease && (read == ReadResult::kOk || read == ReadResult::kMissing))
                g_hold.loaded = true, g_hold.target = target, g_hold.text = read == ReadResult::kOk ? text : "";
            if (read == ReadResult::kOk && IniLookup(text, section, key, &value)) result = value;
        }
        if (section && key) NoteValue(section, key, result, false);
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
        if (section && key) NoteValue(section, key, value, false);
        if (section && key && g_inMemoryOnly) {
            written = true;
        } else if (section && key && StorePath(&path)) {
            // A store that is a symbolic link is written through to the file
            // it names, which stays a link's target.
            const std::string target = StoreTarget(path);
            CreateParentFolders(target.c_str());   // for the lock file too
            StoreLock lock(target, kWriterWaitMs);
            ReadResult read = g_hold.loaded ? ReadResult::kOk
                              : lock.timedOut ? ReadResult::kUnreadable
                                              : ReadWholeFile(target.c_str(), kMaxStoreBytes, &text, &reason);
            if (lock.timedOut) reason = "another program has held the store's lock for a minute";
            if (read == ReadResult::kOk || read == ReadResult::kMissing) {
                if (g_hold.saveAtRelease && g_hold.depth > 0) {
                    if (!g_hold.loaded) g_hold.loaded = true, g_hold.target = target, g_hold.text = text;
                    g_hold.text = IniUpdate(g_hold.text, section, key, value);
                    g_hold.changed = written = true;
                    g_hold.traced.push_back(std::string(section) + " " + key + " " + std::to_string(value) + " " +
                                            std::to_string(flag));
                    return 1;
                } else {
                    std::string updated = IniUpdate(text, section, key, value);
                    written = WriteFileAtomically(target.c_str(), updated.data(), updated.size(), &reason,
                                                  g_saveFailed ? 0 : kReplaceRetryMs);
                }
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

// The host's own calls, beyond the plug-ins' three.

// Takes the store's lock for this process until ReleaseStore, so that what
// the host writes and what a plug-in then reads and saves is one whole turn
// (nested holds count). False when the lock could not be had in time: each
// read and write then takes it on its own.
extern "C" int WINAPI HoldStore() {
    if (g_hold.depth++ > 0) return 1;
    std::string path;
    if (!StorePath(&path)) return 0;
    const std::string target = StoreTarget(path);
    CreateParentFolders(target.c_str());
    g_hold.lockFile = target + ".lock";
    g_hold.file = TakeLock(g_hold.lockFile, kWriterWaitMs);
    return g_hold.file != INVALID_HANDLE_VALUE;
}

extern "C" void WINAPI SaveAtRelease() {
    // Only a hold that has the lock: the one replacement must be guarded.
    if (g_hold.depth > 0 && g_hold.file != INVALID_HANDLE_VALUE) g_hold.saveAtRelease = true;
}

extern "C" void WINAPI ReleaseStore() {
    if (g_hold.depth == 0 || --g_hold.depth > 0) return;
    if (g_hold.changed) {
        // The hold's writes as one replacement, still under its lock; a
        // failure is told as a failed write of the save would be.
        std::string reason;
        const bool saved = WriteFileAtomically(g_hold.target.c_str(), g_hold.text.data(), g_hold.text.size(),
                                               &reason, kReplaceRetryMs);
        if (!saved) {
            std::string path;
            StorePath(&path);
            g_saveFailed = false;
            ReportFailure(path, reason);
        }
        for (const std::string& write : g_hold.traced)
            Trace("hostprefs WriteProInt %s%s", write.c_str(), saved ? "" : " (not written)");
    }
    g_hold.traced.clear();
    g_hold.saveAtRelease = g_hold.loaded = g_hold.changed = false;
    g_hold.target.clear(), g_hold.text.clear();
    if (g_hold.file != INVALID_HANDLE_VALUE) CloseHandle(g_hold.file);
    g_hold.file = INVALID_HANDLE_VALUE;
    g_hold.lockFile.clear();
}

// SECTION.KEY is `value` for the rest of this process, whatever the file says
// or another program writes there meanwhile; a later write by this process
// changes it.
extern "C" void WINAPI RunWithSetting(const char* section, const char* key, int value) {
    if (section && key) NoteValue(section, key, value, true);
}

// With `on`, writes change only this process's values, never the file.
extern "C" void WINAPI KeepSettingsInMemory(int on) { g_inMemoryOnly = on != 0; }

// Every value this process has read or written: the first of each key, or
// the last.
extern "C" void WINAPI EnumKnownSettings(int first, KnownSettingVisit visit, void* context) {
    for (const auto& known : g_known)
        visit(known.second.section.c_str(), known.second.key.c_str(),
              first ? known.second.firstValue : known.second.value, context);
}
