// plughost: the batch host. Loads a plug-in, shows or drives its dialog and
// applies it to picture files (PNG, JPEG, TIFF, GIF, WebP, BMP or ICO), writing each
// result in the format its name's extension names.
//
//   plughost info PLUGIN.dll
//   plughost run PLUGIN.dll IN OUT [options]
//   plughost run PLUGIN.dll IN... --out-dir DIR [--out-format png|jpg|bmp|tif|webp] [--skip-existing] [options]
//   plughost runs IN [options] --each PLUGIN.dll OUT [options] [--each PLUGIN.dll OUT [options]]...
//   options: [--rect L,T,R,B] [--dialog show|ok|cancel|none] [--click ID]... [--store FILE]
//            [--set SECTION.KEY=VALUE]... [--quality N]
//
// The folder form loads the plug-in and runs its dialog once; the settings
// it ends with apply to every picture. A picture that cannot be read or
// written is reported on its own line and the others go on. --list FILE
// adds the pictures FILE names, one a line; --part K/N makes this process
// take the K-th of every N of them, so that N processes side by side share
// one run, each refusing the same bad plan; with --claim FILE each of the N
// instead takes the next picture no other has taken, counted in FILE, so
// that a process that drew slow pictures is not the last to end
// (scripts/plughost does so). Each picture's result is encoded and written on a thread of its
// own while the next picture is read and filtered.
//
// The series form (plugin_series.cpp) reads IN once and gives each plug-in
// in turn, with the options before the first --each and its own, a copy of
// it, as its own one-file run would; each result is written while the next
// plug-in runs, and its line says when, in seconds since plughost started.
// A failure is reported as "plughost: PLUGIN.dll -> OUT: reason" and the
// others go on; the exit status is the worst of theirs (3, then 4, 2, 5).
//
// Exit status: 0 done, 1 wrong usage, 2 bad input file or rectangle, 3 the
// plug-in could not be loaded or misbehaved, 4 the output could not be
// written, 5 the settings could not be saved. In the folder form: 2 when any
// picture failed, 4 when any output among them could not be written.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/image.h"
#include "host/common/batch_options.h"
#include "host/common/dialog_driver.h"
#include "host/common/dialog_outcome.h"
#include "host/common/files.h"
#include "host/common/image_edit.h"
#include "host/common/module_exports.h"
#include "host/common/picture.h"
#include "host/common/plugin_module.h"
#include "host/hostprefs/store_report.h"
#include "host/plughost/plughost_run.h"
#include "host/plughost/run_guard.h"

// Runs one command from start to finish: the arguments are fully parsed first, then the picture is
// read, the settings are stored, the plug-in is loaded and asked through its dialog what to do,
// and the result is written. The picture lives in one block that the plug-in edits in place or
// that a crop replaces, so the writing step takes whatever that block holds by then. The order
// matters: settings must be stored before the dialog runs, and usage and rectangle mistakes are
// refused before the store is touched. Failures print one line and become the exit status.
extern "C" __declspec(dllimport) int WINAPI WriteProInt(const char* section, const char* key, int value, int flag);
extern "C" __declspec(dllimport) int WINAPI SetPublic(int part);

namespace plughost {

// The arguments as typed, for the command line of a fresh process after a
// crash.
std::vector<std::string> g_arguments;

// The first settings write of the run that did not land, "STORE: REASON";
// the store reports it here instead of in a message box.
std::string g_unsaved;
void WINAPI NoteUnsavedSettings(const char* store, const char* reason) {
    if (g_unsaved.empty()) g_unsaved = std::string(store) + ": " + reason;
}

std::string g_failurePrefix;

// One write of the whole line: the series form's writer threads report on
// stderr too.
int Fail(int code, const char* format, const char* detail) {
    std::string message(std::max(0, std::snprintf(nullptr, 0, format, detail)) + 1, '\0');
    std::snprintf(&message[0], message.size(), format, detail);
    message.pop_back();
    std::fputs(("plughost: " + g_failurePrefix + message + "\n").c_str(), stderr);
    std::fflush(stderr);
    return code;
}

void Usage() {
    // The output formats and extensions as the picture code writes them.
    const std::string formats = WritableTypeAlternatives();
    std::fprintf(stderr,
                 "usage: plughost info PLUGIN.dll\n"
                 "       plughost run PLUGIN.dll IN OUT [options]\n"
                 "       plughost run PLUGIN.dll IN... --out-dir DIR [--out-format %s] [--skip-existing]\n"
                 "                    [--list FILE] [--part K/N | --claim FILE] [options]\n"
                 "       plughost runs IN [options] --each PLUGIN.dll OUT [options] [--each PLUGIN.dll OUT [options]]...\n"
                 "options: [--rect L,T,R,B] [--dialog show|ok|cancel|none] [--click ID]... [--store FILE]\n"
                 "         [--set SECTION.KEY=VALUE]... [--quality N]\n"
                 "IN: a PNG, JPEG, TIFF, GIF, WebP, BMP or ICO picture; OUT: %s\n"
                 "--quality N: for JPEG and WebP (default: a JPEG's own, else 92); WebP at 100 is lossless\n"
                 "--: every argument after it is a file, one starting with -- too\n",
                 formats.c_str(), WritableExtensionsText());
}

int RunInfo(const char* path) {
    PluginModule plugin;
    std::string error;
    // The loader's own error text is the whole message; nothing reaches stdout unless the load
    // succeeded.
    if (LoadPluginModule(path, &plugin, &error) != PluginLoad::kLoaded)
        return Fail(kBadPlugin, "%s", error.c_str());
    std::printf("label: %s\nexports:", PluginMenuLabel(plugin).c_str());
    for (const std::string& name : ExportNames(plugin.module)) std::printf(" %s", name.c_str());
    std::printf("\n");
    std::fflush(stdout);
    return kDone;
}

// SECTION.KEY=VALUE, VALUE a signed decimal number.
bool ParseSetting(const std::string& setting, std::string* section, std::string* key, int32_t* value) {
    size_t dot = setting.find('.'), equals = setting.find('=');
    // Both names need at least one character. In "A.B=5" the dot is at 1 and the equals sign at 3,
    // which just passes; "A.=5" has it at 2 and is refused, as is an equals sign ahead of the dot.
    if (dot == std::string::npos || equals == std::string::npos || dot == 0 || equals < dot + 2) return false;
    *section = setting.substr(0, dot), *key = setting.substr(dot + 1, equals - dot - 1);
    return ParseWholeInt(setting.c_str() + equals + 1, INT32_MIN, INT32_MAX, value);
}

// The names of a list of pictures, for more pictures than a command line
// holds: separated by NUL characters when the list holds any (a name may
// hold a line break but never a NUL), else one a line (LF or CRLF); empty
// names skipped.
bool ReadInputList(const char* path, std::vector<std::string>* inputs) {
    std::string text;
    if (ReadWholeFile(path, size_t(256) << 20, &text) != ReadResult::kOk) return false;
    const bool nulSeparated = text.find('\0') != std::string::npos;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(nulSeparated ? '\0' : '\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!nulSeparated && !line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) inputs->push_back(line);
        start = end + 1;
    }
    return true;
}

// Options may come before, between or after the files.
int ParseRunOptions(int argc, char** argv, RunOptions* options) {
    auto usage = [] {
        Usage();
        return kUsage;
    };
    if (argc < 3) return usage();
    options->plugin = argv[2];
    bool filesOnly = false;   // after "--" every argument is a file, "--x.png" too
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--" && !filesOnly) {
            filesOnly = true;
            continue;
        }
        if (filesOnly || option.size() < 3 || option.compare(0, 2, "--") != 0) {
            options->files.push_back(argv[i]);
            continue;
        }
        if (option == "--skip-existing") {
            options->skipExisting = true;
            continue;
        }
        if (i + 1 >= argc) return Fail(kUsage, "%s needs a value", argv[i]);
        const char* value = argv[++i];
        if (option == "--rect") {
            if (!ParseRect(value, options->rect)) return Fail(kUsage, "--rect wants L,T,R,B: %s", value);
            options->hasRect = true;
        } else if (option == "--dialog") {
            const std::string mode = value;
            if (mode == "show") options->dialog = RunOptions::kShow;
            else if (mode == "ok") options->dialog = RunOptions::kOk;
            else if (mode == "cancel") options->dialog = RunOptions::kCancel;
            else if (mode == "none") options->dialog = RunOptions::kNone;
            else return Fail(kUsage, "--dialog wants show, ok, cancel or none: %s", value);
        } else if (option == "--click") {
            int32_t id;
            if (!ParseWholeInt(value, -32768, 65535, &id)) return Fail(kUsage, "--click wants a control id: %s", value);
            options->clicks.push_back(id);
        } else if (option == "--store") {
            options->store = value;
        } else if (option == "--set" || option == "--use") {
            // Checked here, so that a malformed one is refused before the
            // picture is read or any other --set is written.
            std::string section, key;
            int32_t number;
            if (!ParseSetting(value, &section, &key, &number))
                return Fail(kUsage, "%s", (option + " wants SECTION.KEY=NUMBER: " + value).c_str());
            (option == "--set" ? options->settings : options->ownValues).push_back(value);
        } else if (option == "--stop-file") {
            options->stopFile = value;
        } else if (option == "--outcomes") {
            options->outcomes = value;
        } else if (option == "--resume") {
            unsigned long next;
            int written, skipped, failed, status;
            if (std::sscanf(value, "%lu,%d,%d,%d,%d", &next, &written, &skipped, &failed, &status) != 5)
                return Fail(kUsage, "--resume wants NEXT,WRITTEN,SKIPPED,FAILED,STATUS: %s", value);
            options->resumed = true;
            options->next = next;
            options->tally.written = written, options->tally.skipped = skipped, options->tally.failed = failed;
            options->tally.status = status;
        } else if (option == "--quality") {
            int32_t quality;
            if (!ParseWholeInt(value, 1, 100, &quality)) return Fail(kUsage, "--quality wants 1 to 100: %s", value);
            options->write.jpegQuality = quality;
        } else if (option == "--list") {
            if (!ReadInputList(value, &options->listed)) return Fail(kUsage, "cannot read the list %s", value);
        } else if (option == "--part") {
            const char* slash = std::strchr(value, '/');
            if (!slash || !ParseWholeInt(std::string(value, slash).c_str(), 1, 65535, &options->part) ||
                !ParseWholeInt(slash + 1, options->part, 65535, &options->parts))
                return Fail(kUsage, "--part wants K/N, 1 <= K <= N: %s", value);
        } else if (option == "--claim") {
            options->claim = value;
        } else if (option == "--out-dir") {
            options->outDir = value;
        } else if (option == "--out-format") {
            options->outType = WritableTypeNamed(value);
            if (!options->outType)
                return Fail(kUsage, "%s", ("--out-format wants " + WritableTypeList() + ": " + value).c_str());
        } else {
            return Fail(kUsage, "unknown option %s", argv[i - 1]);
        }
    }
    for (const std::string& input : options->listed) options->files.push_back(input.c_str());
    if (options->outDir) return options->files.empty() ? usage() : kDone;
    if (options->outType || options->skipExisting || !options->listed.empty() || options->parts != 1 ||
        options->resumed || options->claim)
        return Fail(kUsage, "--out-format, --skip-existing, --list, --part and --claim go with --out-dir DIR");
    if (options->files.size() > 2) return Fail(kUsage, "more than one picture wants --out-dir DIR instead of OUT");
    return options->files.size() == 2 ? kDone : usage();
}

// SECTION.KEY=VALUE into the store, before the dialog reads it (`store`),
// and the value this run takes whatever another program writes there
// meanwhile.
bool ApplySetting(const std::string& setting, bool store) {
    std::string section, key;
    int32_t value;
    if (!ParseSetting(setting, &section, &key, &value)) return false;
    RunWithSetting(section.c_str(), key.c_str(), value);
    if (!store) return true;
    SetPublic(0);
    return WriteProInt(section.c_str(), key.c_str(), value, 1) != 0;
}

// The file's full path in lower case: two names of one file compare equal
// by name where the file does not exist yet.
std::string FileKey(const std::string& path) {
    std::wstring full = WideFromUtf8(FullPath(path.c_str()));
    if (full.empty()) return path;
    CharLowerBuffW(&full[0], static_cast<DWORD>(full.size()));
    return Utf8FromWide(full);
}

// Only a regular file at the output's name is a result that is there
// already; a folder or anything else there fails that picture's write.
bool RegularFileExists(const std::string& path) {
    const DWORD attributes = FileAttributes(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// Every picture of the run with its output, refused before any work when an
// output would be an input or two inputs would be written to one file.
int PlanRun(const RunOptions& options, std::vector<PictureJob>* jobs) {
    static const FileNaming naming = {FileKey, IdentifyFile, '\\'};
    std::string error;
    if (!PlanPictures(options.files, options.outDir, options.outType, naming, jobs, &error))
        return Fail(kUsage, "%s", error.c_str());
    return kDone;
}

// Every --set, then the plug-in loaded. A --set that did not land would
// make the plug-in run on other settings than asked for: nothing runs. The
// store is held from the first --set through a driven dialog's save, so
// that the store afterwards holds this run's whole set, never a mix with a
// run beside it; a dialog shown for a person does not keep others waiting.
// `loaded`: the plug-in's library loaded beforehand, with `loadError` its
// failure; null: loaded here.
int PreparePlugin(const RunOptions& options, PluginModule* plugin, const PluginLoad* loaded,
                  const std::string& loadError) {
    SetStoreFailureReport(NoteUnsavedSettings);
    if (!options.ownValues.empty()) KeepSettingsInMemory(1);
    for (const std::string& setting : options.ownValues) ApplySetting(setting, false);
    const bool held = options.ownValues.empty() && (options.dialog != RunOptions::kShow || !options.settings.empty());
    if (held) HoldStore();
    for (const std::string& setting : options.settings)
        if (!ApplySetting(setting, true)) {
            if (held) ReleaseStore();
            return Fail(kSettingsNotSaved, "the settings could not be saved to %s", g_unsaved.c_str());
        }
    if (held && options.dialog == RunOptions::kShow) ReleaseStore();
    // A plug-in that does not load gets no dialog: the hold ends here, or a
    // later plug-in's turn in this process would save into a hold that
    // never ends.
    auto notLoaded = [&](const std::string& reason) {
        if (held && options.dialog != RunOptions::kShow) ReleaseStore();
        return Fail(kBadPlugin, "%s", reason.c_str());
    };
    if (!options.settings.empty() && options.dialog == RunOptions::kNone) {
        std::fprintf(stderr, "plughost: --set wrote the store, but with --dialog none the plug-in runs with its "
                             "compiled-in defaults\n");
        std::fflush(stderr);
    }
    if (loaded) return *loaded == PluginLoad::kLoaded ? kDone : notLoaded(loadError);
    std::string error;
    if (LoadPluginModule(options.plugin, plugin, &error) != PluginLoad::kLoaded) return notLoaded(error);
    return kDone;
}

// A hidden top-level window stands for the host's main window: it owns the
// dialog and the progress windows.
HWND MakeOwnerWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "plughost owner";
    RegisterClassA(&windowClass);
    // Without WS_VISIBLE and with no ShowWindow call, the window stays hidden.
    return CreateWindowExA(0, windowClass.lpszClassName, "plughost", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}

// The dialog, shown or driven, once for the run; a dialog that could not be
// shown is reported here.
DialogOutcome RunDialog(const RunOptions& options, const PluginModule& plugin, HWND owner, const char* unchanged) {
    int result = 1;
    DialogOutcome outcome = DialogOutcome::kRun;
    if (options.dialog != RunOptions::kNone) {
        if (options.dialog != RunOptions::kShow) {
            SaveAtRelease();   // the dialog's save as one replacement of the store
            DriveNextDialog(options.clicks, options.dialog == RunOptions::kOk ? IDOK : IDCANCEL);
        }
        GuardInPlugin(true);
        outcome = ShowPluginDialog(plugin, owner, &result);
        GuardInPlugin(false);
        StopDrivingDialogs();
    }
    ReleaseStore();
    if (outcome == DialogOutcome::kCancelled) {
        std::fprintf(stderr, "plughost: the dialog was cancelled; %s\n", unchanged);
        std::fflush(stderr);
    } else if (outcome == DialogOutcome::kNotShown) {
        char code[32];
        std::snprintf(code, sizeof code, "%d", result);
        Fail(kBadPlugin, "the plug-in's dialog could not be shown (result %s)", code);
    }
    return outcome;
}

// What the dialog's end does to one picture: the filter run on the
// rectangle (OK), the picture cut to it ("Crop Image..."), or nothing
// (Cancel). kBadInput or kBadPlugin with the reason otherwise.
int ApplyToPicture(const PluginModule& plugin, DialogOutcome outcome, const int32_t rect[4], ImageBlock* block,
                   std::string* error) {
    if (outcome == DialogOutcome::kRun) {
        ImageJob job = {};
        job.left = rect[0], job.top = rect[1], job.right = rect[2], job.bottom = rect[3];
        job.image = block->image();
        GuardInPlugin(true);
        plugin.doImageProcess(&job);
        GuardInPlugin(false);
        if (!HeaderFitsBlock(*block)) {
            *error = "the plug-in left an image header that does not fit its pixels";
            return kBadPlugin;
        }
    } else if (outcome == DialogOutcome::kCrop) {
        ImageBlock cropped;
        if (!CropImageBlock(*block, rect[0], rect[1], rect[2], rect[3], &cropped, error)) return kBadInput;
        *block = std::move(cropped);
    }
    return kDone;
}

void PrintWritten(const PluginModule& plugin, const PictureJob& job, const ImageBlock& block) {
    std::printf("%s: %s -> %s (%dx%d)\n", PluginMenuLabel(plugin).c_str(), job.input.c_str(), job.output.c_str(),
                block.image()->width, block.image()->height);
    std::fflush(stdout);
}

// One picture read on a thread of its own, while the plug-in's thread loads
// the plug-in and makes its windows.
struct PictureReading {
    const char* path = nullptr;
    ImageBlock block;
    std::string error;
    bool read = false;
};

DWORD WINAPI ReadPictureAside(void* context) {
    PictureReading* reading = static_cast<PictureReading*>(context);
    reading->read = ReadPictureFile(reading->path, &reading->block, nullptr, &reading->error);
    return 0;
}

// IN OUT: the picture is read and its rectangle checked before anything is
// stored or the dialog opens; the plug-in's library is loaded and the owner
// window made meanwhile, and a picture that cannot be read is reported as
// such whatever the load gave.
int RunOnePicture(const RunOptions& options, const PictureJob& job) {
    g_tally.pictures = 1;
    GuardPicture(0, job.input, job.output);
    PictureReading reading;
    reading.path = job.input.c_str();
    // The program's own stack size (0), as the picture code had on this thread.
    HANDLE reader = CreateThread(nullptr, 0, ReadPictureAside, &reading, 0, nullptr);
    PluginModule plugin;
    std::string loadError;
    const PluginLoad loaded = LoadPluginModule(options.plugin, &plugin, &loadError);
    HWND owner = MakeOwnerWindow();
    if (reader) {
        WaitForSingleObject(reader, INFINITE);
        CloseHandle(reader);
    } else {
        ReadPictureAside(&reading);
    }
    auto refuse = [&](const std::string& reason) {
        if (owner) DestroyWindow(owner);
        return Fail(kBadInput, "%s", reason.c_str());
    };
    std::string error;
    ImageBlock& block = reading.block;
    if (!reading.read) return refuse(job.input + ": " + reading.error);
    int32_t rect[4];
    if (!PictureRect(options.hasRect ? options.rect : nullptr, block, rect, &error)) return refuse(error);

    if (int prepared = PreparePlugin(options, &plugin, &loaded, loadError); prepared != kDone) return prepared;
    const DialogOutcome outcome = RunDialog(options, plugin, owner, "the picture is written unchanged");
    if (outcome == DialogOutcome::kNotShown) return kBadPlugin;
    const int applied = ApplyToPicture(plugin, outcome, rect, &block, &error);
    if (applied != kDone) return Fail(applied, "%s", error.c_str());
    if (owner) DestroyWindow(owner);

    // The picture the dialog's settings made is written even when they could
    // not be saved; the exit status says they were not.
    PictureWriteOptions write = options.write;
    write.metadata = &block.metadata;   // the input's own, kept where the format holds it
    const bool written = WritePictureFile(job.output.c_str(), block.image(), write, &error);
    if (written) PrintWritten(plugin, job, block);
    if (!g_unsaved.empty()) Fail(kSettingsNotSaved, "the settings could not be saved to %s", g_unsaved.c_str());
    if (!written) return Fail(kWriteFailed, "%s", ("cannot write " + job.output + ": " + error).c_str());
    return g_unsaved.empty() ? kDone : kSettingsNotSaved;
}

// The command line of a fresh plughost that goes on after a crash with the
// settings this run's dialog ended with: the values the plug-in read and
// saved as this run's own (--use, the store left alone), and a dialog driven
// to the same end. A driven dialog with clicks is driven again from the
// values it started from; otherwise it takes the values it was left with.
struct RestartLine {
    std::wstring line;
    bool first;
};

void WINAPI AddOwnValue(const char* section, const char* key, int value, void* context) {
    RestartLine* restart = static_cast<RestartLine*>(context);
    restart->line += L" --use " + WideFromUtf8(std::string(section) + "." + key + "=" + std::to_string(value));
}

std::wstring FreshProcessLine(const RunOptions& options) {
    RestartLine restart;
    restart.first = options.dialog == RunOptions::kOk && !options.clicks.empty();
    restart.line = QuotedArgument(WideFromUtf8(ProgramFile())) + L" run " + QuotedArgument(WideFromUtf8(options.plugin));
    const char* mode = options.dialog == RunOptions::kCancel ? "cancel" : options.dialog == RunOptions::kNone ? "none"
                                                                                                              : "ok";
    restart.line += L" --dialog " + WideFromUtf8(mode);
    if (restart.first)
        for (int click : options.clicks) restart.line += L" --click " + std::to_wstring(click);
    EnumKnownSettings(restart.first ? 1 : 0, AddOwnValue, &restart);
    // The rest as typed, but for what the lines above replace.
    bool filesOnly = false;
    for (size_t i = 3; i < g_arguments.size(); ++i) {
        const std::string& argument = g_arguments[i];
        if (!filesOnly && (argument == "--set" || argument == "--use" || argument == "--dialog" ||
                           argument == "--click" || argument == "--resume")) {
            ++i;
            continue;
        }
        if (argument == "--") filesOnly = true;
        restart.line += L" " + QuotedArgument(WideFromUtf8(argument));
    }
    return restart.line;
}

// The pictures this process takes, in turn: every N-th of the list (--part
// K/N), or the next one that no process sharing the claim file has taken.
// A fresh process after a crash goes on where the crashed one stood.
struct PictureTurns {
    size_t next = 0;       // --part: the next of this process's share
    size_t owed = SIZE_MAX;   // --claim: a picture the crashed process had claimed, taken first
    HANDLE claims = INVALID_HANDLE_VALUE;
};

bool StartTurns(const RunOptions& options, size_t count, PictureTurns* turns) {
    if (!options.claim) {
        turns->next = options.part - 1;
        if (options.resumed)
            while (turns->next < options.next) turns->next += options.parts;
        for (size_t index = turns->next; index < count; index += options.parts) ++g_tally.pictures;
        return true;
    }
    if (options.resumed) turns->owed = options.next;
    turns->claims = OpenFileHandle(options.claim, GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL);
    return turns->claims != INVALID_HANDLE_VALUE;
}

// The claim file holds the number of pictures taken so far, four bytes
// (none yet: empty), changed under its lock.
bool ClaimPicture(HANDLE claims, size_t* index) {
    OVERLAPPED at = {};
    if (!LockFileEx(claims, LOCKFILE_EXCLUSIVE_LOCK, 0, 4, 0, &at)) return false;
    uint32_t taken = 0;
    DWORD read = 0;
    OVERLAPPED start = {};
    bool done = ReadFile(claims, &taken, sizeof taken, &read, &start) || GetLastError() == ERROR_HANDLE_EOF;
    if (read != sizeof taken) taken = 0;
    const uint32_t after = taken + 1;
    DWORD written = 0;
    start = {};
    done = done && WriteFile(claims, &after, sizeof after, &written, &start) && written == sizeof after;
    UnlockFileEx(claims, 0, 4, 0, &at);
    *index = taken;
    return done;
}

// The next picture's index; `count` (or more) when this process has none left.
size_t NextPicture(const RunOptions& options, size_t count, PictureTurns* turns) {
    if (!options.claim) {
        const size_t index = turns->next;
        turns->next += options.parts;
        return index;
    }
    size_t index = count;
    if (turns->owed < count) {
        index = turns->owed;
        turns->owed = SIZE_MAX;
    } else if (!ClaimPicture(turns->claims, &index)) {
        Fail(kWriteFailed, "cannot take the next picture from %s", options.claim);
        index = count;
    }
    if (index < count) ++g_tally.pictures;
    return index;
}

// The thread that encodes and writes each result while the plug-in's thread
// reads and filters the next: one picture in hand at a time. It names its
// picture to the run guard and holds off interrupts from taking it until
// its outcome is recorded, so that a picture handed over is written and
// counted, or was never begun.
struct ResultWriter {
    HANDLE thread = nullptr;
    HANDLE handed = nullptr, taken = nullptr, idle = nullptr;
    bool quit = false;
    // The picture in hand, its result kept until the next one's arrives.
    size_t index = 0;
    const PictureJob* job = nullptr;
    ImageBlock block;
    PictureWriteOptions write;
    PictureFileMemory memory;   // the encoded bytes' memory, reused
    const PluginModule* plugin = nullptr;
    int status = kDone;          // kWriteFailed once a write failed
};

void WriteResult(ResultWriter* writer) {
    const PictureJob& job = *writer->job;
    std::string error;
    PictureWriteOptions write = writer->write;
    write.metadata = &writer->block.metadata;
    if (WritePictureFile(job.output.c_str(), writer->block.image(), write, &error, &writer->memory)) {
        PrintWritten(*writer->plugin, job, writer->block);   // counted and recorded as it was moved into place
        return;
    }
    Fail(kWriteFailed, "%s", (job.input + ": cannot write " + job.output + ": " + error).c_str());
    ++g_tally.failed;
    RecordOutcome(writer->index, "failed", kWriteFailed);
    writer->status = kWriteFailed;
}

DWORD WINAPI WriteResults(void* context) {
    ResultWriter* writer = static_cast<ResultWriter*>(context);
    for (;;) {
        WaitForSingleObject(writer->handed, INFINITE);
        if (writer->quit) return 0;
        GuardBeginWrite();
        GuardWriting(writer->index, writer->job->input, writer->job->output);
        SetEvent(writer->taken);
        WriteResult(writer);
        GuardEndWrite();
        SetEvent(writer->idle);
    }
}

bool StartResultWriter(ResultWriter* writer) {
    writer->handed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    writer->taken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    writer->idle = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    if (!writer->handed || !writer->taken || !writer->idle) return false;
    writer->thread = CreateThread(nullptr, 0, WriteResults, writer, 0, nullptr);   // the program's stack size
    return writer->thread != nullptr;
}

// Once the last picture is written; the status it ends with.
int StopResultWriter(ResultWriter* writer) {
    if (writer->thread) {
        WaitForSingleObject(writer->idle, INFINITE);
        writer->quit = true;
        SetEvent(writer->handed);
        WaitForSingleObject(writer->thread, INFINITE);
        CloseHandle(writer->thread);
    }
    for (HANDLE event : {writer->handed, writer->taken, writer->idle})
        if (event) CloseHandle(event);
    return writer->status;
}

// Hands a filtered picture to the writer once it has written the last;
// `block` gets the last one's memory back, for the next picture to reuse.
void HandToWriter(ResultWriter* writer, size_t index, const PictureJob& job, ImageBlock* block) {
    WaitForSingleObject(writer->idle, INFINITE);
    writer->index = index;
    writer->job = &job;
    std::swap(writer->block, *block);
    SetEvent(writer->handed);
    WaitForSingleObject(writer->taken, INFINITE);
}

// IN... --out-dir DIR: one dialog, then every picture in turn, each failure
// on its own line ("plughost: IN: reason") and the rest going on; a summary
// line at the end.
int RunPictureFolder(const RunOptions& options, const std::vector<PictureJob>& jobs) {
    if (options.outcomes && !RecordOutcomesIn(options.outcomes))
        return Fail(kUsage, "cannot write the outcomes to %s", options.outcomes);
    g_tally = options.tally;
    PictureTurns turns;
    if (!StartTurns(options, jobs.size(), &turns)) return Fail(kUsage, "cannot use the claim file %s", options.claim);

    PluginModule plugin;
    if (int prepared = PreparePlugin(options, &plugin); prepared != kDone) return prepared;
    HWND owner = MakeOwnerWindow();
    const DialogOutcome outcome = RunDialog(options, plugin, owner, "the pictures are written unchanged");
    if (outcome == DialogOutcome::kNotShown) return kBadPlugin;
    CreateParentFolders(jobs.front().output.c_str());
    GuardRestartWith(FreshProcessLine(options));

    int& status = g_tally.status;
    auto report = [&](int code, size_t index, const PictureJob& job, const std::string& reason) {
        GuardBeginWrite();
        Fail(code, "%s", (job.input + ": " + reason).c_str());
        ++g_tally.failed;
        RecordOutcome(index, "failed", code);
        GuardEndWrite();
        if (status != kWriteFailed && status != kBadPlugin) status = code;
    };
    // One picture's memory, the block and the files' bytes, taken over by the
    // next: fresh memory for each would cost its page faults every time. The
    // writer holds the one before.
    ImageBlock block;
    PictureFileMemory memory;
    ResultWriter writer;
    writer.plugin = &plugin;
    writer.write = options.write;
    // N processes side by side share the cores: a PNG's rows take this
    // one's share of them.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    writer.write.pngThreads = std::max<int>(1, static_cast<int>(system.dwNumberOfProcessors) / options.parts);
    if (!StartResultWriter(&writer)) return Fail(kBadPlugin, "cannot start the thread that writes the results");
    for (;;) {
        GuardBeginClaim(options.claim != nullptr);
        const size_t index = NextPicture(options, jobs.size(), &turns);
        if (index < jobs.size()) GuardPicture(index, jobs[index].input, jobs[index].output);
        GuardEndClaim();
        if (index >= jobs.size()) break;
        const PictureJob& job = jobs[index];
        if (options.skipExisting && RegularFileExists(job.output)) {
            GuardBeginWrite();
            std::printf("%s: %s is there already, skipped\n", job.input.c_str(), job.output.c_str());
            std::fflush(stdout);
            ++g_tally.skipped;
            RecordOutcome(index, "skipped");
            GuardEndWrite();
            continue;
        }
        std::string error;
        int32_t rect[4];
        if (!ReadPictureFile(job.input.c_str(), &block, nullptr, &error, &memory) ||
            !PictureRect(options.hasRect ? options.rect : nullptr, block, rect, &error)) {
            report(kBadInput, index, job, error);
            continue;
        }
        const int applied = ApplyToPicture(plugin, outcome, rect, &block, &error);
        if (applied == kBadPlugin) {
            // A plug-in that broke its contract is not given another picture.
            report(kBadPlugin, index, job, error);
            status = kBadPlugin;
            break;
        }
        if (applied != kDone) {
            report(applied, index, job, error);
            continue;
        }
        HandToWriter(&writer, index, job, &block);
    }
    if (StopResultWriter(&writer) == kWriteFailed && status != kBadPlugin) status = kWriteFailed;
    if (owner) DestroyWindow(owner);
    if (!g_unsaved.empty()) {
        Fail(kSettingsNotSaved, "the settings could not be saved to %s", g_unsaved.c_str());
        if (status == kDone) status = kSettingsNotSaved;
    }
    GuardBeginWrite();   // the summary and the end, after any interrupt's report
    if (g_tally.skipped)
        std::printf("%d written, %d failed, %d skipped (already there)\n", g_tally.written, g_tally.failed,
                    g_tally.skipped);
    else std::printf("%d written, %d failed\n", g_tally.written, g_tally.failed);
    std::fflush(stdout);
    GuardFinished();
    GuardEndWrite();
    return status;
}

int RunPlugin(int argc, char** argv) {
    RunOptions options;
    if (int parsed = ParseRunOptions(argc, argv, &options); parsed != kDone) return parsed;
    std::vector<PictureJob> jobs;
    if (int planned = PlanRun(options, &jobs); planned != kDone) return planned;
    if (options.store && !SetEnvironmentValue("HOSTPREFS_FILE", options.store))
        return Fail(kUsage, "cannot use the store %s", options.store);
    StartRunGuard(options.outDir != nullptr, options.stopFile);
    const int status = options.outDir ? RunPictureFolder(options, jobs) : RunOnePicture(options, jobs.front());
    StopRunGuard();
    return status;
}

// The console shows what plughost prints as UTF-8 while it runs; the code
// page the console had comes back when it ends (it belongs to the console,
// not to this process).
struct Utf8Console {
    const UINT was = GetConsoleOutputCP();
    Utf8Console() { SetConsoleOutputCP(CP_UTF8); }
    ~Utf8Console() {
        if (was) SetConsoleOutputCP(was);
    }
};

}  // namespace plughost

int main() {
    using namespace plughost;
    // Every argument as the user typed it, UTF-8, from the wide command line:
    // the ANSI argv would turn a name outside the code page into question
    // marks. Messages print the same bytes; a console shows them as UTF-8.
    std::vector<std::string> typed = CommandLineArguments();
    g_arguments = typed;
    std::vector<char*> pointers;
    for (std::string& argument : typed) pointers.push_back(&argument[0]);
    const int argc = static_cast<int>(pointers.size());
    pointers.push_back(nullptr);
    char** argv = pointers.data();
    Utf8Console console;

    if (argc == 3 && std::strcmp(argv[1], "info") == 0) return RunInfo(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0) return RunPlugin(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "runs") == 0) return RunPluginSeries(argc, argv);
    Usage();
    return kUsage;
}
