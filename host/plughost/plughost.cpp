// plughost: the batch host. Loads a plug-in, shows or drives its dialog and
// applies it to a picture file (PNG, JPEG, TIFF, GIF or BMP), writing the
// result in the format OUT's extension names.
//
//   plughost info PLUGIN.dll
//   plughost run PLUGIN.dll IN OUT [--rect L,T,R,B] [--dialog show|ok|cancel|none]
//                [--click ID]... [--store FILE] [--set SECTION.KEY=VALUE]... [--quality N]
//
// Exit status: 0 done, 1 wrong usage, 2 bad input file or rectangle, 3 the
// plug-in could not be loaded or misbehaved, 4 the output could not be
// written, 5 the settings could not be saved.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/image.h"
#include "host/common/dialog_driver.h"
#include "host/common/dialog_outcome.h"
#include "host/common/files.h"
#include "host/common/image_edit.h"
#include "host/common/module_exports.h"
#include "host/common/picture.h"
#include "host/common/plugin_module.h"
#include "host/hostprefs/store_report.h"

extern "C" __declspec(dllimport) int WINAPI WriteProInt(const char* section, const char* key, int value, int flag);
extern "C" __declspec(dllimport) int WINAPI SetPublic(int part);

namespace {

enum Exit { kDone = 0, kUsage = 1, kBadInput = 2, kBadPlugin = 3, kWriteFailed = 4, kSettingsNotSaved = 5 };

// The first settings write of the run that did not land, "STORE: REASON";
// the store reports it here instead of in a message box.
std::string g_unsaved;
void WINAPI NoteUnsavedSettings(const char* store, const char* reason) {
    if (g_unsaved.empty()) g_unsaved = std::string(store) + ": " + reason;
}

int Fail(int code, const char* format, const char* detail = "") {
    std::fprintf(stderr, "plughost: ");
    std::fprintf(stderr, format, detail);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    return code;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: plughost info PLUGIN.dll\n"
                 "       plughost run PLUGIN.dll IN OUT [--rect L,T,R,B] [--dialog show|ok|cancel|none]\n"
                 "                    [--click ID]... [--store FILE] [--set SECTION.KEY=VALUE]... [--quality N]\n"
                 "IN: a PNG, JPEG, TIFF, GIF or BMP picture; OUT: .bmp, .png, .jpg, .jpeg, .tif or .tiff\n");
}

int RunInfo(const char* path) {
    PluginModule plugin;
    std::string error;
    if (LoadPluginModule(path, &plugin, &error) != PluginLoad::kLoaded)
        return Fail(kBadPlugin, "%s", error.c_str());
    std::printf("label: %s\nexports:", PluginMenuLabel(plugin).c_str());
    for (const std::string& name : ExportNames(plugin.module)) std::printf(" %s", name.c_str());
    std::printf("\n");
    std::fflush(stdout);
    return kDone;
}

struct RunOptions {
    const char* plugin = nullptr;
    const char* input = nullptr;
    const char* output = nullptr;
    bool hasRect = false;
    int32_t rect[4] = {0, 0, 0, 0};
    enum { kShow, kOk, kCancel, kNone } dialog = kShow;
    std::vector<int> clicks;
    const char* store = nullptr;
    std::vector<std::string> settings;
    PictureWriteOptions write;
};

bool ParseWholeInt(const char* text, long long low, long long high, int32_t* value) {
    char* end;
    errno = 0;
    long long parsed = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed < low || parsed > high) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

bool ParseRect(const char* text, int32_t rect[4]) {
    char copy[96];
    if (std::strlen(text) >= sizeof copy) return false;
    std::strcpy(copy, text);
    char* part = copy;
    for (int i = 0; i < 4; ++i) {
        char* comma = std::strchr(part, ',');
        if ((i < 3) != (comma != nullptr)) return false;
        if (comma) *comma = '\0';
        if (!ParseWholeInt(part, INT32_MIN, INT32_MAX, &rect[i])) return false;
        part = comma ? comma + 1 : part;
    }
    return true;
}

// SECTION.KEY=VALUE, VALUE a signed decimal number.
bool ParseSetting(const std::string& setting, std::string* section, std::string* key, int32_t* value) {
    size_t dot = setting.find('.'), equals = setting.find('=');
    if (dot == std::string::npos || equals == std::string::npos || dot == 0 || equals < dot + 2) return false;
    *section = setting.substr(0, dot), *key = setting.substr(dot + 1, equals - dot - 1);
    return ParseWholeInt(setting.c_str() + equals + 1, INT32_MIN, INT32_MAX, value);
}

int ParseRunOptions(int argc, char** argv, RunOptions* options) {
    if (argc < 5) return kUsage;
    options->plugin = argv[2];
    options->input = argv[3];
    options->output = argv[4];
    for (int i = 5; i < argc; ++i) {
        const std::string option = argv[i];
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
        } else if (option == "--set") {
            // Checked here, so that a malformed one is refused before the
            // picture is read or any other --set is written.
            std::string section, key;
            int32_t number;
            if (!ParseSetting(value, &section, &key, &number))
                return Fail(kUsage, "--set wants SECTION.KEY=NUMBER: %s", value);
            options->settings.push_back(value);
        } else if (option == "--quality") {
            int32_t quality;
            if (!ParseWholeInt(value, 1, 100, &quality)) return Fail(kUsage, "--quality wants 1 to 100: %s", value);
            options->write.jpegQuality = quality;
        } else {
            return Fail(kUsage, "unknown option %s", argv[i - 1]);
        }
    }
    return kDone;
}

// SECTION.KEY=VALUE into the store, before the dialog reads it.
bool ApplySetting(const std::string& setting) {
    std::string section, key;
    int32_t value;
    if (!ParseSetting(setting, &section, &key, &value)) return false;
    SetPublic(0);
    return WriteProInt(section.c_str(), key.c_str(), value, 1) != 0;
}

bool SameFile(const char* a, const char* b) {
    const std::wstring fullA = WideFromUtf8(FullPath(a)), fullB = WideFromUtf8(FullPath(b));
    return !fullA.empty() && CompareStringOrdinal(fullA.c_str(), -1, fullB.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A hidden top-level window stands for the host's main window: it owns the
// dialog and the progress windows.
HWND MakeOwnerWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "plughost owner";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, windowClass.lpszClassName, "plughost", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}

int RunPlugin(int argc, char** argv) {
    RunOptions options;
    int parsed = ParseRunOptions(argc, argv, &options);
    if (parsed != kDone) {
        if (parsed == kUsage && argc < 5) Usage();
        return parsed;
    }
    if (SameFile(options.input, options.output))
        return Fail(kUsage, "OUT must not be the input file %s", options.input);
    if (!CanWritePictureFormat(WritableFormatForPath(options.output)))
        return Fail(kUsage, "%s", (std::string("OUT must end in ") + WritableExtensionsText() + ": " + options.output).c_str());
    if (options.store && !SetEnvironmentValue("HOSTPREFS_FILE", options.store))
        return Fail(kUsage, "cannot use the store %s", options.store);

    std::string error;
    ImageBlock block;
    if (!ReadPictureFile(options.input, &block, nullptr, &error))
        return Fail(kBadInput, "%s", (std::string(options.input) + ": " + error).c_str());

    const int32_t width = block.image()->width, height = block.image()->height;
    int32_t* rect = options.rect;
    if (!options.hasRect) {
        rect[0] = 0, rect[1] = 0, rect[2] = width - 1, rect[3] = height - 1;
    } else if (rect[0] < 0 || rect[1] < 0 || rect[0] > rect[2] || rect[1] > rect[3] || rect[2] >= width ||
               rect[3] >= height) {
        char message[160];
        std::snprintf(message, sizeof message, "the rectangle %d,%d,%d,%d is not inside the %dx%d picture", rect[0],
                      rect[1], rect[2], rect[3], width, height);
        return Fail(kBadInput, "%s", message);
    }

    // A --set that did not land would make the plug-in run on other
    // settings than asked for: nothing runs.
    SetStoreFailureReport(NoteUnsavedSettings);
    for (const std::string& setting : options.settings)
        if (!ApplySetting(setting))
            return Fail(kSettingsNotSaved, "the settings could not be saved to %s", g_unsaved.c_str());

    PluginModule plugin;
    if (LoadPluginModule(options.plugin, &plugin, &error) != PluginLoad::kLoaded)
        return Fail(kBadPlugin, "%s", error.c_str());

    HWND owner = MakeOwnerWindow();
    int result = 1;
    DialogOutcome outcome = DialogOutcome::kRun;
    if (options.dialog != RunOptions::kNone) {
        if (options.dialog != RunOptions::kShow)
            DriveNextDialog(options.clicks, options.dialog == RunOptions::kOk ? IDOK : IDCANCEL);
        outcome = ShowPluginDialog(plugin, owner, &result);
        StopDrivingDialogs();
    }

    switch (outcome) {
    case DialogOutcome::kRun: {
        ImageJob job = {};
        job.left = rect[0], job.top = rect[1], job.right = rect[2], job.bottom = rect[3];
        job.image = block.image();
        plugin.doImageProcess(&job);
        if (!HeaderFitsBlock(block))
            return Fail(kBadPlugin, "the plug-in left an image header that does not fit its pixels");
        break;
    }
    case DialogOutcome::kCrop: {
        ImageBlock cropped;
        if (!CropImageBlock(block, rect[0], rect[1], rect[2], rect[3], &cropped, &error))
            return Fail(kBadInput, "%s", error.c_str());
        block = std::move(cropped);
        break;
    }
    case DialogOutcome::kCancelled:
        std::fprintf(stderr, "plughost: the dialog was cancelled; the picture is written unchanged\n");
        break;
    case DialogOutcome::kNotShown: {
        char code[32];
        std::snprintf(code, sizeof code, "%d", result);
        return Fail(kBadPlugin, "the plug-in's dialog could not be shown (result %s)", code);
    }
    }
    if (owner) DestroyWindow(owner);

    // The picture the dialog's settings made is written even when they could
    // not be saved; the exit status says they were not.
    options.write.metadata = &block.metadata;
    const bool written = WritePictureFile(options.output, block.image(), options.write, &error);
    if (written) {
        std::printf("%s: %s -> %s (%dx%d)\n", PluginMenuLabel(plugin).c_str(), options.input, options.output,
                    block.image()->width, block.image()->height);
        std::fflush(stdout);
    }
    if (!g_unsaved.empty()) Fail(kSettingsNotSaved, "the settings could not be saved to %s", g_unsaved.c_str());
    if (!written)
        return Fail(kWriteFailed, "%s", ("cannot write " + std::string(options.output) + ": " + error).c_str());
    return g_unsaved.empty() ? kDone : kSettingsNotSaved;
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

}  // namespace

int main() {
    // Every argument as the user typed it, UTF-8, from the wide command line:
    // the ANSI argv would turn a name outside the code page into question
    // marks. Messages print the same bytes; a console shows them as UTF-8.
    std::vector<std::string> typed = CommandLineArguments();
    std::vector<char*> pointers;
    for (std::string& argument : typed) pointers.push_back(&argument[0]);
    const int argc = static_cast<int>(pointers.size());
    pointers.push_back(nullptr);
    char** argv = pointers.data();
    Utf8Console console;

    if (argc == 3 && std::strcmp(argv[1], "info") == 0) return RunInfo(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0) return RunPlugin(argc, argv);
    Usage();
    return kUsage;
}
