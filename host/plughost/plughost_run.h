// What plughost's one-file form (plughost.cpp) lends the form that runs
// several plug-ins on one picture (plugin_series.cpp): the run's options as
// one plug-in's group of them is parsed, and the steps of one plug-in's turn.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/dialog_outcome.h"
#include "host/common/image_block.h"
#include "host/common/picture.h"
#include "host/common/plugin_module.h"
#include "host/plughost/run_guard.h"

namespace plughost {

enum Exit {
    kDone = 0, kUsage = 1, kBadInput = 2, kBadPlugin = 3, kWriteFailed = 4, kSettingsNotSaved = 5,
    kInterrupted = 130,   // Ctrl+C, as a shell reports a program that SIGINT ended
};

struct RunOptions {
    const char* plugin = nullptr;
    std::vector<const char*> files;     // IN OUT, or in the folder form every IN
    const char* outDir = nullptr;       // the folder form
    const PictureType* outType = nullptr;   // --out-format; null: each input's own where it can be written
    bool skipExisting = false;
    std::vector<std::string> listed;    // --list: more inputs, one a line
    int32_t part = 1, parts = 1;        // --part K/N: this process takes the K-th of every N pictures
    const char* claim = nullptr;        // --claim FILE: ... or, one of N, the next that none has taken
    bool hasRect = false;
    int32_t rect[4] = {0, 0, 0, 0};
    enum { kShow, kOk, kCancel, kNone } dialog = kShow;
    std::vector<int> clicks;
    const char* store = nullptr;
    std::vector<std::string> settings;
    std::vector<std::string> ownValues;   // --use: values this run takes, the store left alone
    const char* outcomes = nullptr;       // --outcomes FILE: each picture's outcome, one a line
    // --resume: a fresh process after a crash goes on at picture `next`
    // with the counts so far and the crashed one's interrupt event.
    bool resumed = false;
    size_t next = 0;
    RunTally tally;
    const char* stopFile = nullptr;       // --stop-file FILE: once it exists, the run stops as on Ctrl+C
    PictureWriteOptions write;
};

// The first settings write of the run that did not land, "STORE: REASON".
extern std::string g_unsaved;
// Put before every message Fail prints ("PLUGIN -> OUT: " while one
// plug-in's turn of several runs); empty otherwise.
extern std::string g_failurePrefix;

// "plughost: " and the message on stderr as one line; returns `code`.
int Fail(int code, const char* format, const char* detail = "");
void Usage();
// "plughost run PLUGIN.dll FILES... [options]" as typed, into `options`.
int ParseRunOptions(int argc, char** argv, RunOptions* options);
// The file's full path in lower case, for comparing names.
std::string FileKey(const std::string& path);
// The --set values stored and the plug-in loaded (`loaded`: its library
// loaded beforehand, with `loadError` its failure; null: loaded here).
int PreparePlugin(const RunOptions& options, PluginModule* plugin, const PluginLoad* loaded = nullptr,
                  const std::string& loadError = "");
HWND MakeOwnerWindow();
DialogOutcome RunDialog(const RunOptions& options, const PluginModule& plugin, HWND owner, const char* unchanged);
int ApplyToPicture(const PluginModule& plugin, DialogOutcome outcome, const int32_t rect[4], ImageBlock* block,
                   std::string* error);

// plughost runs IN ... --each PLUGIN.dll OUT ...: plugin_series.cpp.
int RunPluginSeries(int argc, char** argv);

}  // namespace plughost
