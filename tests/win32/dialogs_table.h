// The seven settings dialogs as the tests of what they share walk them: one
// row each, with the plug-in's row of the plug-ins' table, what a first
// opening shows, what OK, "Crop Image..." and Cancel save and run, the
// store's calls in order, and the bars, scroll steps and colours to try.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/plugins.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/plugin_runs.h"

using Script = std::function<void(HWND dialog)>;
using KeyValues = std::vector<std::pair<std::string, int>>;
using FilterCheck = std::function<void(const PluginDll& dll)>;

// A bar whose thumb is dragged: the positions of the tracking messages and
// of the release, and the label that shows the value (0: none).
struct TrackedBar {
    const char* key;
    int bar, label;
    int offset;            // the thumb stands at value + offset
    const char* format;    // the label's text from the value
    std::vector<int> tracks;
    int released;
};

// How a scroll step reaches the dialog.
enum StepKind {
    kFromBar,     // a scroll message from the bar
    kNoSender,    // the same message without a sender window
    kKeyOnBar,    // a key pressed on the bar, which sends the scroll message itself
};

struct ScrollStep {
    StepKind kind;
    int code;        // the scroll code, or for kKeyOnBar the virtual key
    int thumb;       // the thumb position the message carries
    int32_t value;   // the bar's value afterwards
};

// Steps on the bar of `key` of a dialog opened with `stored` (lines of its
// section), each from where the one before left it.
struct ScrollWalk {
    std::string stored;
    const char* key;
    std::vector<ScrollStep> steps;
};

struct SharedDialog {
    // Its DLL, section, template name and caption: the plug-in's row.
    const PluginFacts* facts;

    int cropId = 0;   // 0: no "Crop Image..." button

    // A first opening on an empty store shows the compiled-in defaults.
    Script showsDefaults = {};

    // OK and "Crop Image..." after `change` on `confirmStore`: every key
    // written, in the order of saving.
    std::string confirmStore = {};
    Script change = {};
    KeyValues saved = {};

    // Cancel after `cancelChange` on `stored`: the store and the loaded
    // settings stay, and the next opening shows `showsStored` again. Null:
    // the dialog edits its record directly and keeps the change.
    std::string stored = {};
    Script cancelChange = {}, showsStored = {};

    // DoImageProcess after Cancel as above runs with the stored settings,
    // after OK or "Crop Image..." as above with the changed ones.
    FilterCheck runsStored = {}, runsChanged = {};

    // Opening on `traceStore` and OK after `traceChange`: the calls to the
    // stand-ins, given the dialog's window.
    std::string traceStore = {};
    Script traceChange = {};
    std::function<std::vector<std::string>(const std::string& window)> calls = {};

    std::vector<TrackedBar> bars = {};
    std::vector<ScrollWalk> walks = {};

    // Colours: the first chip, the default colours, and the indices (-1: a
    // single colour under keys without an index) whose keys the test writes.
    int firstChip = 0;
    std::vector<uint32_t> defaultColours = {};
    std::vector<int> colourIndices = {};
};

// Test names and messages show the DLL's name, not the record's bytes.
inline void PrintTo(const SharedDialog& dialog, std::ostream* stream) { *stream << dialog.facts->dll; }

// A key with its index ("RCOLOR3"), or without one for index -1.
inline std::string Indexed(const char* key, int index) { return index < 0 ? key : key + std::to_string(index); }

// A label's text from its printf format and value.
inline std::string Formatted(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Every row, and the rows `keep` takes.
const std::vector<SharedDialog>& Dialogs();
std::vector<SharedDialog> DialogsWhere(const std::function<bool(const SharedDialog&)>& keep);

// A test's name from its row: the DLL's stem.
std::string NameOf(const testing::TestParamInfo<SharedDialog>& info);
