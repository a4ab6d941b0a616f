// What the seven settings dialogs share, through their real DLLs, templates
// and the stand-in controls, each test walking one table of the dialogs: the
// template each .rc gives, the first opening on an empty store, "Crop
// Image..." saving exactly as OK does, Cancel keeping the store and the
// loaded settings, the filter running with what OK or "Crop Image..."
// committed and after Cancel with what was loaded, the order of the store's
// keys with the sign-off at the end, scroll steps held within each bar's
// range, thumb tracking on every bar, and a colour that loads only with all
// three of its keys. Each plug-in's own test
// file checks what only that dialog does.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "filters/contrast/contrast_ids.h"
#include "filters/emboss/emboss_ids.h"
#include "filters/flip/flip_ids.h"
#include "filters/monochrome/monochrome_ids.h"
#include "filters/negative/negative_ids.h"
#include "filters/pixelize/pixelize_ids.h"
#include "filters/posterize/posterize_ids.h"
#include "tests/common/contrast_reference.h"
#include "tests/common/emboss_reference.h"
#include "tests/common/monochrome_reference.h"
#include "tests/common/negative_reference.h"
#include "tests/common/pixelize_reference.h"
#include "tests/common/plugins.h"
#include "tests/common/posterize_reference.h"
#include "tests/common/selections.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/dialog_template.h"
#include "tests/win32/plugin_runs.h"

namespace {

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
    // The template's place and size in dialog units, and every control in
    // order (styles without WS_CHILD | WS_VISIBLE, which every control has).
    int x, y, width, height;
    std::vector<TemplateControl> controls = {};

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
void PrintTo(const SharedDialog& dialog, std::ostream* stream) { *stream << dialog.facts->dll; }

std::string Indexed(const char* key, int index) { return index < 0 ? key : key + std::to_string(index); }

std::string Formatted(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The store's reads and writes of the given keys and values, in order,
// reads answered as missing unless `answers` says otherwise.
void AddReads(std::vector<std::string>* calls, const char* section, const std::vector<std::string>& keys,
              const KeyValues& answers = {}) {
    calls->push_back("hostprefs SetPublic 0");
    for (const std::string& key : keys) {
        int answer = 65535;
        for (const auto& [answered, value] : answers)
            if (answered == key) answer = value;
        calls->push_back("hostprefs GetProInt " + std::string(section) + " " + key + " -> " + std::to_string(answer));
    }
}
void AddWrites(std::vector<std::string>* calls, const char* section, const KeyValues& writes) {
    calls->push_back("hostprefs SetPublic 0");
    for (const auto& [key, value] : writes)
        calls->push_back("hostprefs WriteProInt " + std::string(section) + " " + key + " " + std::to_string(value) +
                         " 1");
}

constexpr DWORD kTabButton = BS_PUSHBUTTON | WS_TABSTOP;
const DWORD kLeft = SS_LEFT | WS_GROUP, kCentred = SS_CENTER | WS_GROUP;

const uint32_t kMonochromeColours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                        0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
const uint32_t kNegativeColours[8] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00,
                                      0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF};

// Colour keys "RCOLORk", "GCOLORk", "BCOLORk" with the bytes of `colour`.
KeyValues ColourKeys(int index, uint32_t colour) {
    return {{Indexed("RCOLOR", index), static_cast<int>(colour & 255)},
            {Indexed("GCOLOR", index), static_cast<int>(colour >> 8 & 255)},
            {Indexed("BCOLOR", index), static_cast<int>(colour >> 16 & 255)}};
}
void Append(KeyValues* to, const KeyValues& more) { to->insert(to->end(), more.begin(), more.end()); }

// DoImageProcess on `picture` and selection `s` gives what `reference` makes
// of it, and shows no message box.
void ExpectFilterRuns(const PluginDll& dll, TestImage picture, const Selection& s,
                      const std::function<void(TestImage& picture)>& reference) {
    TestImage expected = picture;
    reference(expected);
    ImageJob job = {};
    job.left = s.left, job.top = s.top, job.right = s.right, job.bottom = s.bottom;
    job.image = picture.image();
    MessageBoxWatch watch;
    EXPECT_EQ(dll.doImageProcess(&job), 1);
    for (const ShownMessageBox& box : watch.seen) ADD_FAILURE() << box.title << ": " << box.text;
    EXPECT_TRUE(picture.SamePixels(expected)) << "the filter did not run with the expected settings";
}

TestImage RandomPicture(int width, int height, uint32_t seed) {
    TestImage picture(width, height);
    picture.FillRandom(seed);
    return picture;
}

void ExpectBarAt(HWND dialog, int bar, int label, int position, const std::string& shown) {
    EXPECT_EQ(ScrollPosition(dialog, bar), position) << "bar " << bar;
    if (label) {
        EXPECT_EQ(ControlText(dialog, label), shown) << "label " << label;
    }
}

void ExpectRange(HWND dialog, int bar, int low, int high) {
    int shownLow = -1, shownHigh = -1;
    ScrollRange(dialog, bar, &shownLow, &shownHigh);
    EXPECT_EQ(shownLow, low) << "bar " << bar;
    EXPECT_EQ(shownHigh, high) << "bar " << bar;
}

struct EmbossValues {
    int depth, stone, angle, useColor;
    uint32_t color;
};

// The texture (STONE above 0, the clock standing still) and then the relief.
FilterCheck EmbossRunsWith(const EmbossValues& v) {
    return [v](const PluginDll& dll) {
        const int32_t clock = 1000;
        ScopedEnvironment stopped("PLUGIN_CLOCK_SECONDS", std::to_string(clock));
        const Selection s = {1, 2, 20, 14};
        ExpectFilterRuns(dll, RandomPicture(24, 16, 31), s, [&](TestImage& picture) {
            if (v.stone > 0) StoneReference(picture, s.left, s.top, s.right, s.bottom, v.stone, clock);
            ReliefReference(picture, s.left, s.top, s.right, s.bottom, v.depth, v.angle, v.useColor, v.color);
        });
    };
}

// The whole of a picture with pixels near each default colour, the colour
// table the default one.
FilterCheck NegativeRunsWith(uint32_t seed, int32_t colors, int32_t ramp, int32_t distance) {
    return [=](const PluginDll& dll) {
        TestImage picture = NearColoursPicture(kNegativeColours, 8, seed);
        ExpectFilterRuns(dll, picture, {0, 0, picture.width() - 1, picture.height() - 1}, [&](TestImage& expected) {
            NegativeReference(expected, 0, 0, expected.width() - 1, expected.height() - 1, colors, kNegativeColours,
                              ramp, distance);
        });
    };
}

// The whole of a picture with pixels near each default colour.
FilterCheck MonochromeRunsWith(uint32_t seed, std::vector<uint32_t> colours, std::vector<int32_t> enable, int range,
                               int ramp) {
    return [=](const PluginDll& dll) {
        TestImage picture = NearColoursPicture(kMonochromeColours, 8, seed);
        ExpectFilterRuns(dll, picture, {0, 0, picture.width() - 1, picture.height() - 1}, [&](TestImage& expected) {
            MonochromeReference(expected, 0, 0, expected.width() - 1, expected.height() - 1, colours.data(),
                                enable.data(), range, ramp);
        });
    };
}

SharedDialog Emboss() {
    SharedDialog d = {
        .facts = &PluginOf("emboss.dll"),
        .x = 80, .y = 16, .width = 235, .height = 147,
        .controls = {
            {IDC_EMBOSS_DEPTH_BAR, "ScrollBar", "", 17, 32, 66, 10, SBS_HORZ},
            {-1, "Static", "Depth:", 8, 21, 23, 8, kLeft},
            {-1, "Static", "Pos", 67, 50, 14, 8, kCentred},
            {-1, "QAV Line Ctrl", "text", 70, 44, 8, 5, 0x0001},
            {-1, "Static", "Neg", 19, 50, 15, 8, kCentred},
            {-1, "QAV Line Ctrl", "text", 23, 44, 8, 5, 0x0001},
            {IDC_EMBOSS_DEPTH_LABEL, "Static", "- -30 -", 40, 50, 21, 8, kCentred},
            {IDC_EMBOSS_STONE_BAR, "ScrollBar", "", 103, 32, 66, 10, SBS_HORZ},
            {-1, "Static", "Stone:", 94, 21, 23, 8, kLeft},
            {-1, "Static", "Full", 155, 50, 13, 8, kLeft},
            {-1, "QAV Line Ctrl", "text", 156, 44, 8, 5, 0x0001},
            {-1, "Static", "None", 104, 50, 19, 8, kCentred},
            {-1, "QAV Line Ctrl", "text", 109, 44, 8, 5, 0x0001},
            {IDC_EMBOSS_STONE_LABEL, "Static", "- 99 -", 128, 50, 19, 8, kCentred},
            {IDC_EMBOSS_ANGLE_BAR, "ScrollBar", "", 17, 73, 66, 10, SBS_HORZ},
            {-1, "Static", "Angle:", 8, 62, 22, 8, kLeft},
            {-1, "Static", "360", 67, 92, 14, 8, kCentred},
            {-1, "QAV Line Ctrl", "text", 69, 85, 8, 5, 0x0001},
            {-1, "Static", "0", 24, 92, 6, 8, kCentred},
            {-1, "QAV Line Ctrl", "text", 23, 85, 8, 5, 0x0001},
            {IDC_EMBOSS_ANGLE_LABEL, "Static", "- 360 -", 39, 92, 23, 8, kCentred},
            {IDC_EMBOSS_COLOR_GROUP, "Button", "Emboss Color", 98, 64, 74, 36, BS_GROUPBOX},
            {IDC_EMBOSS_USE_COLOR, "Button", "Use ", 107, 81, 28, 10, BS_AUTOCHECKBOX},
            {IDC_EMBOSS_COLOR_CHIP, "QAV Chip Ctrl", "text", 144, 80, 11, 11, 0},
            {IDC_EMBOSS_CROP, "Button", "Crop Image...", 66, 112, 53, 14, kTabButton},
            {IDOK, "Button", "OK", 186, 20, 40, 14, kTabButton},
            {IDCANCEL, "Button", "Cancel", 186, 40, 40, 14, kTabButton},
        },
        .cropId = IDC_EMBOSS_CROP,
        .showsDefaults = [](HWND dialog) {
            ExpectRange(dialog, IDC_EMBOSS_DEPTH_BAR, 1, 20);
            ExpectRange(dialog, IDC_EMBOSS_STONE_BAR, 0, 10);
            ExpectRange(dialog, IDC_EMBOSS_ANGLE_BAR, 0, 360);
            ExpectBarAt(dialog, IDC_EMBOSS_DEPTH_BAR, IDC_EMBOSS_DEPTH_LABEL, 2, "2");
            ExpectBarAt(dialog, IDC_EMBOSS_STONE_BAR, IDC_EMBOSS_STONE_LABEL, 0, "0");
            ExpectBarAt(dialog, IDC_EMBOSS_ANGLE_BAR, IDC_EMBOSS_ANGLE_LABEL, 45, "45");
            EXPECT_TRUE(IsBoxChecked(dialog, IDC_EMBOSS_USE_COLOR));
            EXPECT_TRUE(IsControlEnabled(dialog, IDC_EMBOSS_COLOR_CHIP));
            EXPECT_EQ(ChipOf(dialog, IDC_EMBOSS_COLOR_CHIP).colour, 0x7F7F7Fu);
        },
        .change = [](HWND dialog) {
            Scroll(dialog, IDC_EMBOSS_DEPTH_BAR, SB_THUMBPOSITION, 9);
            Scroll(dialog, IDC_EMBOSS_STONE_BAR, SB_PAGERIGHT);
            Scroll(dialog, IDC_EMBOSS_ANGLE_BAR, SB_PAGELEFT);
            PressButton(dialog, IDC_EMBOSS_USE_COLOR);
        },
        .saved = {{"DEPTH", 9}, {"STONE", 1}, {"ANGLE", 35}, {"USECOLOR", 0},
                  {"RCOLOR", 127}, {"GCOLOR", 127}, {"BCOLOR", 127}},
        .stored = "[EMBOSS]\nDEPTH=5\nSTONE=2\nANGLE=90\nUSECOLOR=0\nRCOLOR=9\nGCOLOR=8\nBCOLOR=7\n",
        .cancelChange = [](HWND dialog) {
            Scroll(dialog, IDC_EMBOSS_DEPTH_BAR, SB_LINERIGHT);
            Scroll(dialog, IDC_EMBOSS_STONE_BAR, SB_LINELEFT);
            Scroll(dialog, IDC_EMBOSS_ANGLE_BAR, SB_PAGERIGHT);
            PressButton(dialog, IDC_EMBOSS_USE_COLOR);
            PickColourInNextColourDialog(RGB(200, 100, 0));
            ClickChip(dialog, IDC_EMBOSS_COLOR_CHIP);
            EXPECT_TRUE(ColourDialogAnswered());
        },
        .showsStored = [](HWND dialog) {
            EXPECT_EQ(ScrollPosition(dialog, IDC_EMBOSS_DEPTH_BAR), 5);
            EXPECT_EQ(ControlText(dialog, IDC_EMBOSS_DEPTH_LABEL), "5");
            EXPECT_EQ(ScrollPosition(dialog, IDC_EMBOSS_STONE_BAR), 2);
            EXPECT_EQ(ControlText(dialog, IDC_EMBOSS_STONE_LABEL), "2");
            EXPECT_EQ(ScrollPosition(dialog, IDC_EMBOSS_ANGLE_BAR), 90);
            EXPECT_EQ(ControlText(dialog, IDC_EMBOSS_ANGLE_LABEL), "90");
            EXPECT_FALSE(IsBoxChecked(dialog, IDC_EMBOSS_USE_COLOR));
            EXPECT_EQ(ChipOf(dialog, IDC_EMBOSS_COLOR_CHIP).colour, 0x070809u);
        },
        .runsStored = EmbossRunsWith({5, 2, 90, 0, 0x070809}),
        .runsChanged = EmbossRunsWith({9, 1, 35, 0, 0x7F7F7F}),
        .traceStore = "[EMBOSS]\nSTONE=4\nGCOLOR=66\n",
        .calls = [](const std::string& window) {
            std::vector<std::string> calls = {"hostctls CenterWindow"};
            AddReads(&calls, "EMBOSS", {"DEPTH", "STONE", "ANGLE", "USECOLOR", "RCOLOR", "GCOLOR", "BCOLOR"},
                     {{"STONE", 4}, {"GCOLOR", 66}});
            AddWrites(&calls, "EMBOSS", {{"DEPTH", 2}, {"STONE", 4}, {"ANGLE", 45}, {"USECOLOR", 1},
                                         {"RCOLOR", 127}, {"GCOLOR", 127}, {"BCOLOR", 127}});
            calls.push_back("hostcore TevRemoveHandle " + window + " 0");
            return calls;
        },
        .bars = {{"DEPTH", IDC_EMBOSS_DEPTH_BAR, IDC_EMBOSS_DEPTH_LABEL, 0, "%d", {3, 10, 19}, 7},
                 {"STONE", IDC_EMBOSS_STONE_BAR, IDC_EMBOSS_STONE_LABEL, 0, "%d", {1, 5, 9}, 10},
                 {"ANGLE", IDC_EMBOSS_ANGLE_BAR, IDC_EMBOSS_ANGLE_LABEL, 0, "%d", {46, 100, 250, 359}, 270}},
        .walks = {
            // Page steps: 1 on depth and stone, 10 on angle.
            {"", "DEPTH", {{kFromBar, SB_PAGERIGHT, 0, 3}}},
            {"", "DEPTH", {{kFromBar, SB_PAGELEFT, 0, 1}}},
            {"", "STONE", {{kFromBar, SB_PAGERIGHT, 0, 1}}},
            {"", "ANGLE", {{kFromBar, SB_PAGERIGHT, 0, 55}}},
            {"", "ANGLE", {{kFromBar, SB_PAGELEFT, 0, 35}}},
            {"", "ANGLE", {{kFromBar, SB_LINELEFT, 0, 44}}},
            {"ANGLE=355", "ANGLE", {{kFromBar, SB_PAGERIGHT, 0, 360}}},
            {"ANGLE=360", "ANGLE", {{kFromBar, SB_PAGERIGHT, 0, 360}}},
            {"ANGLE=4", "ANGLE", {{kFromBar, SB_PAGELEFT, 0, 0}}},
            // At the ends of the ranges.
            {"DEPTH=1", "DEPTH", {{kFromBar, SB_LINELEFT, 0, 1}}},
            {"DEPTH=20", "DEPTH", {{kFromBar, SB_LINERIGHT, 0, 20}}},
            {"", "STONE", {{kFromBar, SB_PAGELEFT, 0, 0}}},
            {"STONE=10", "STONE", {{kFromBar, SB_LINERIGHT, 0, 10}}},
            // A stored value outside the range is held within it by its
            // first scroll message, whatever the code.
            {"DEPTH=50", "DEPTH", {{kFromBar, SB_LINERIGHT, 0, 20}}},
            {"DEPTH=50", "DEPTH", {{kFromBar, SB_LINELEFT, 0, 20}}},
            {"DEPTH=50", "DEPTH", {{kFromBar, SB_ENDSCROLL, 0, 20}}},
            {"DEPTH=-3", "DEPTH", {{kFromBar, SB_ENDSCROLL, 0, 1}}},
            {"STONE=-4", "STONE", {{kFromBar, SB_LINERIGHT, 0, 0}}},
            {"ANGLE=-1000", "ANGLE", {{kFromBar, SB_PAGERIGHT, 0, 0}}},
            // The thumb position is an unsigned 16-bit number.
            {"", "ANGLE", {{kFromBar, SB_THUMBPOSITION, 65535, 360}}},
            {"", "DEPTH", {{kFromBar, SB_THUMBPOSITION, 0, 1}}},
            {"", "STONE", {{kFromBar, SB_THUMBTRACK, 7, 7}}},
        },
        .firstChip = IDC_EMBOSS_COLOR_CHIP,
        .defaultColours = {0x7F7F7F},
        .colourIndices = {-1},
    };
    return d;
}

SharedDialog Monochrome() {
    SharedDialog d = {
        .facts = &PluginOf("monochrome.dll"),
        .x = 74, .y = 30, .width = 176, .height = 133,
        .controls = {{-1, "Static", "Preserve Color:", 9, 19, 51, 8, kLeft}},
        .cropId = IDC_MONOCHROME_CROP,
        .showsDefaults = [](HWND dialog) {
            for (int k = 0; k < 8; ++k) {
                const ChipRecord chip = ChipOf(dialog, IDC_MONOCHROME_FIRST_CHIP + k);
                EXPECT_EQ(chip.state, k == 0 ? 1 : 0) << "chip " << IDC_MONOCHROME_FIRST_CHIP + k;
                EXPECT_EQ(chip.colour, kMonochromeColours[k]) << "chip " << IDC_MONOCHROME_FIRST_CHIP + k;
            }
            ExpectRange(dialog, IDC_MONOCHROME_RANGE_BAR, 0, 255);
            EXPECT_EQ(ScrollPosition(dialog, IDC_MONOCHROME_RANGE_BAR), 10);
            EXPECT_FALSE(IsBoxChecked(dialog, IDC_MONOCHROME_RAMP));
            EXPECT_TRUE(IsControlEnabled(dialog, IDC_MONOCHROME_RANGE_BAR));
            EXPECT_TRUE(IsControlEnabled(dialog, IDC_MONOCHROME_RAMP));
        },
        .change = [](HWND dialog) {
            SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 4);
            PressButton(dialog, IDC_MONOCHROME_RAMP);
            EXPECT_TRUE(IsBoxChecked(dialog, IDC_MONOCHROME_RAMP));
            Scroll(dialog, IDC_MONOCHROME_RANGE_BAR, SB_THUMBPOSITION, 60);
            PickColourInNextColourDialog(RGB(10, 20, 30));
            ClickChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 1);
        },
        .saved = {{"RANGE", 60}, {"RAMP", 1}},
        .stored = "[MONOCHROME]\nRANGE=40\nRAMP=1\nENABLE0=0\nENABLE3=1\nRCOLOR3=0\nGCOLOR3=200\nBCOLOR3=100\n",
        .cancelChange = [](HWND dialog) {
            SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 3);
            SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP);
            PressButton(dialog, IDC_MONOCHROME_RAMP);
            Scroll(dialog, IDC_MONOCHROME_RANGE_BAR, SB_PAGERIGHT);
            PickColourInNextColourDialog(RGB(1, 2, 3));
            ClickChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 3);
        },
        .showsStored = [](HWND dialog) {
            EXPECT_EQ(ChipOf(dialog, IDC_MONOCHROME_FIRST_CHIP).state, 0);
            EXPECT_EQ(ChipOf(dialog, IDC_MONOCHROME_FIRST_CHIP + 3).state, 1);
            EXPECT_EQ(ChipOf(dialog, IDC_MONOCHROME_FIRST_CHIP + 3).colour, 0x64C800u);
            EXPECT_EQ(ScrollPosition(dialog, IDC_MONOCHROME_RANGE_BAR), 40);
            EXPECT_TRUE(IsBoxChecked(dialog, IDC_MONOCHROME_RAMP));
            EXPECT_TRUE(IsControlEnabled(dialog, IDC_MONOCHROME_RANGE_BAR));
            EXPECT_TRUE(IsControlEnabled(dialog, IDC_MONOCHROME_RAMP));
        },
        .runsStored = MonochromeRunsWith(7,
                                         {0x000000, 0xFFFFFF, 0xFF0000, 0x64C800, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00},
                                         {0, 0, 0, 1, 0, 0, 0, 0}, 40, 1),
        .runsChanged = MonochromeRunsWith(5,
                                          {0x000000, 0x1E140A, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00},
                                          {1, 0, 0, 0, 1, 0, 0, 0}, 60, 1),
        .traceStore = "",
        .calls = [](const std::string& window) {
            // Loaded with the ENABLE key of colour k before its colour keys,
            // saved after them.
            std::vector<std::string> keys = {"RANGE", "RAMP"};
            KeyValues writes = {{"RANGE", 10}, {"RAMP", 0}};
            for (int k = 0; k < 8; ++k) {
                keys.push_back(Indexed("ENABLE", k));
                for (const auto& [key, value] : ColourKeys(k, 0)) keys.push_back(key);
                Append(&writes, ColourKeys(k, kMonochromeColours[k]));
                writes.push_back({Indexed("ENABLE", k), k == 0 ? 1 : 0});
            }
            std::vector<std::string> calls = {"hostctls CenterWindow"};
            AddReads(&calls, "MONOCHROME", keys);
            AddWrites(&calls, "MONOCHROME", writes);
            calls.push_back("hostcore TevRemoveHandle " + window + " 0");
            return calls;
        },
        .bars = {{"RANGE", IDC_MONOCHROME_RANGE_BAR, 0, 0, "%d", {1, 128, 254, 200}, 200}},
        // Steps of 1 and pages of 16 within 0..255; the only bar, so a
        // scroll message moves it whoever sent it.
        .walks = {
            {"RANGE=250", "RANGE", {{kFromBar, SB_PAGERIGHT, 0, 255}}},
            {"RANGE=0", "RANGE", {{kFromBar, SB_LINELEFT, 0, 0}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_PAGERIGHT, 0, 26}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_PAGELEFT, 0, 0}}},
            {"RANGE=40", "RANGE", {{kFromBar, SB_PAGELEFT, 0, 24}}},
            {"RANGE=254", "RANGE", {{kFromBar, SB_LINERIGHT, 0, 255}}},
            {"RANGE=255", "RANGE", {{kFromBar, SB_LINERIGHT, 0, 255}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_LINELEFT, 0, 9}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_THUMBTRACK, 200, 200}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_THUMBPOSITION, 0, 0}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_ENDSCROLL, 0, 10}}},
            {"RANGE=10", "RANGE", {{kNoSender, SB_LINERIGHT, 0, 11}}},
        },
        .firstChip = IDC_MONOCHROME_FIRST_CHIP,
        .defaultColours = {std::begin(kMonochromeColours), std::end(kMonochromeColours)},
        .colourIndices = {1, 7},
    };
    for (int k = 0; k < 8; ++k)
        d.controls.push_back({IDC_MONOCHROME_FIRST_CHIP + k, "QAV Chip Ctrl", "text", 18 + 12 * k, 32, 11, 11, 0x0001});
    const std::vector<TemplateControl> rest = {
        {IDC_MONOCHROME_RANGE_BAR, "ScrollBar", "", 18, 61, 65, 10, SBS_HORZ},
        {-1, "Static", "Range:", 9, 50, 25, 8, kLeft},
        {-1, "QAV Line Ctrl", "text", 23, 73, 8, 5, 0x0001},
        {-1, "Static", "Far", 62, 80, 24, 8, kCentred},
        {-1, "QAV Line Ctrl", "text", 70, 73, 8, 5, 0x0001},
        {-1, "Static", "Close", 18, 80, 19, 8, kLeft},
        {IDC_MONOCHROME_RAMP, "Button", "Ramp", 89, 61, 31, 10, BS_AUTOCHECKBOX},
        {IDC_MONOCHROME_CROP, "Button", "Crop Image...", 61, 99, 53, 14, kTabButton},
        {IDOK, "Button", "OK", 128, 21, 40, 14, kTabButton},
        {IDCANCEL, "Button", "Cancel", 128, 41, 40, 14, kTabButton},
    };
    d.controls.insert(d.controls.end(), rest.begin(), rest.end());
    // Colour 1 picked, colour 4 switched on; each colour's keys before its flag.
    for (int k = 0; k < 8; ++k) {
        Append(&d.saved, ColourKeys(k, k == 1 ? 0x1E140A : kMonochromeColours[k]));
        d.saved.push_back({Indexed("ENABLE", k), k == 0 || k == 4 ? 1 : 0});
    }
    return d;
}

SharedDialog Negative() {
    SharedDialog d = {
        .facts = &PluginOf("negative.dll"),
        .x = 80, .y = 16, .width = 180, .height = 101,
        .controls = {{IDC_NEGATIVE_COLORS_LABEL, "Static", "Colors:", 8, 18, 24, 8, kLeft}},
        .cropId = IDC_NEGATIVE_CROP,
        .showsDefaults = [](HWND dialog) {
            for (int k = 0; k < 8; ++k) {
                const ChipRecord chip = ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + k);
                EXPECT_EQ(chip.state, 0) << "chip " << k;
                EXPECT_EQ(chip.colour, kNegativeColours[k]) << "chip " << k;
                EXPECT_TRUE(IsControlEnabled(dialog, IDC_NEGATIVE_FIRST_CHIP + k));
            }
            EXPECT_FALSE(IsBoxChecked(dialog, IDC_NEGATIVE_RAMP));
            EXPECT_EQ(ControlText(dialog, IDC_NEGATIVE_DISTANCE_EDIT), "25");
            const SpinRecord spin = SpinOf(dialog, IDC_NEGATIVE_DISTANCE_SPIN);
            EXPECT_EQ((std::vector<int>{spin.value, spin.low, spin.high, spin.step}), (std::vector<int>{25, 0, 100, 1}));
            for (int id : {IDC_NEGATIVE_RAMP, IDC_NEGATIVE_DISTANCE_LABEL, IDC_NEGATIVE_DISTANCE_EDIT,
                           IDC_NEGATIVE_DISTANCE_SPIN})
                EXPECT_FALSE(IsControlEnabled(dialog, id)) << "control " << id;
            // The spin control stands right beside the edit.
            const RECT edit = ControlBox(dialog, IDC_NEGATIVE_DISTANCE_EDIT),
                       spinBox = ControlBox(dialog, IDC_NEGATIVE_DISTANCE_SPIN);
            EXPECT_EQ(spinBox.left, edit.right);
            EXPECT_EQ(spinBox.top, edit.top);
        },
        .change = [](HWND dialog) {
            SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP);
            SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 5);
            PressButton(dialog, IDC_NEGATIVE_RAMP);
            ClickSpinArrow(dialog, IDC_NEGATIVE_DISTANCE_SPIN, true);
        },
        .saved = {{"COLORS", 33}, {"RAMP", 1}, {"DISTANCE", 26}},
        .stored = "[NEGATIVE]\nCOLORS=1\nRAMP=1\nDISTANCE=40\n",
        .cancelChange = [](HWND dialog) {
            SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP);
            SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 1);
            PressButton(dialog, IDC_NEGATIVE_RAMP);
            ClickSpinArrow(dialog, IDC_NEGATIVE_DISTANCE_SPIN, false);
            PickColourInNextColourDialog(RGB(1, 2, 3));
            ClickChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 3);
        },
        .showsStored = [](HWND dialog) {
            EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP).state, 1);
            EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + 1).state, 0);
            EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + 3).colour, 0x00FF00u);
            EXPECT_TRUE(IsBoxChecked(dialog, IDC_NEGATIVE_RAMP));
            EXPECT_EQ(ControlText(dialog, IDC_NEGATIVE_DISTANCE_EDIT), "40");
            for (int id : {IDC_NEGATIVE_RAMP, IDC_NEGATIVE_DISTANCE_LABEL, IDC_NEGATIVE_DISTANCE_EDIT,
                           IDC_NEGATIVE_DISTANCE_SPIN})
                EXPECT_TRUE(IsControlEnabled(dialog, id)) << "control " << id;
        },
        .runsStored = NegativeRunsWith(7, 1, 1, 40),
        .runsChanged = NegativeRunsWith(5, 33, 1, 26),
        .traceStore = "",
        .calls = [](const std::string& window) {
            std::vector<std::string> keys = {"COLORS", "RAMP", "DISTANCE"};
            KeyValues writes = {{"COLORS", 0}, {"RAMP", 0}, {"DISTANCE", 25}};
            for (int k = 0; k < 8; ++k) {
                for (const auto& [key, value] : ColourKeys(k, 0)) keys.push_back(key);
                Append(&writes, ColourKeys(k, kNegativeColours[k]));
            }
            std::vector<std::string> calls = {"hostctls CenterWindow"};
            AddReads(&calls, "NEGATIVE", keys);
            calls.push_back("hostctls AlignItemsHorz");
            AddWrites(&calls, "NEGATIVE", writes);
            calls.push_back("hostcore TevRemoveHandle " + window + " 0");
            return calls;
        },
        .firstChip = IDC_NEGATIVE_FIRST_CHIP,
        .defaultColours = {std::begin(kNegativeColours), std::end(kNegativeColours)},
        .colourIndices = {3},
    };
    for (int k = 0; k < 8; ++k)
        d.controls.push_back({IDC_NEGATIVE_FIRST_CHIP + k, "QAV Chip Ctrl", "text", 8 + 13 * k, 30, 11, 11, 0x0001});
    const std::vector<TemplateControl> rest = {
        {IDC_NEGATIVE_RAMP, "Button", "Ramp", 8, 48, 30, 10, BS_AUTOCHECKBOX},
        {IDC_NEGATIVE_DISTANCE_LABEL, "Static", "Distance:", 47, 50, 30, 8, kLeft},
        {IDC_NEGATIVE_DISTANCE_EDIT, "Edit", "", 82, 46, 19, 12, ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
        {IDC_NEGATIVE_DISTANCE_SPIN, "QAV Spin Ctrl", "text", 101, 46, 10, 13, 0x0002},
        {IDC_NEGATIVE_CROP, "Button", "Crop Image...", 33, 68, 53, 14, kTabButton},
        {IDOK, "Button", "OK", 130, 20, 40, 14, kTabButton},
        {IDCANCEL, "Button", "Cancel", 130, 40, 40, 14, kTabButton},
    };
    d.controls.insert(d.controls.end(), rest.begin(), rest.end());
    for (int k = 0; k < 8; ++k) Append(&d.saved, ColourKeys(k, kNegativeColours[k]));
    return d;
}

// The cases of a dialog of one or two bars: each bar two steps to the right
// of what the store held, then OK, "Crop Image..." or Cancel, and the filter
// (`reference` from the bars' values) running with what they left; and the
// keys with their defaults, shown, read and saved by a dialog opened on an
// empty store.
struct BarSetting {
    const char* key;
    int bar, label;
    int32_t stored, offset;
    const char* format;
    int32_t low, high;
};
using BarReference = void (*)(TestImage& picture, const Selection& s, const std::vector<int32_t>& values);
FilterCheck BarFilterRunsWith(BarReference reference, std::vector<int32_t> values, uint32_t seed) {
    return [=](const PluginDll& dll) {
        const Selection s = {3, 2, 9, 7};
        ExpectFilterRuns(dll, RandomPicture(13, 11, seed), s,
                         [&](TestImage& picture) { reference(picture, s, values); });
    };
}
void AddBarCases(SharedDialog* d, const std::vector<BarSetting>& settings, const KeyValues& defaults,
                 BarReference reference) {
    d->showsDefaults = [settings, defaults](HWND dialog) {
        for (size_t i = 0; i < settings.size(); ++i) {
            const BarSetting& s = settings[i];
            ExpectRange(dialog, s.bar, s.low + s.offset, s.high + s.offset);
            ExpectBarAt(dialog, s.bar, s.label, defaults[i].second + s.offset, Formatted(s.format, defaults[i].second));
        }
    };
    std::vector<int32_t> storedValues, changedValues;
    for (const BarSetting& s : settings) {
        storedValues.push_back(s.stored);
        changedValues.push_back(s.stored + 2);
    }
    d->runsStored = BarFilterRunsWith(reference, storedValues, 2);
    d->runsChanged = BarFilterRunsWith(reference, changedValues, 3);
    std::string stored = "[" + std::string(d->facts->section) + "]\n";
    for (const BarSetting& s : settings) stored += std::string(s.key) + "=" + std::to_string(s.stored) + "\n";
    d->stored = stored;
    d->cancelChange = [settings](HWND dialog) {
        for (const BarSetting& s : settings) {
            Scroll(dialog, s.bar, SB_LINERIGHT);
            Scroll(dialog, s.bar, SB_LINERIGHT);
        }
    };
    d->showsStored = [settings](HWND dialog) {
        for (const BarSetting& s : settings) {
            EXPECT_EQ(ScrollPosition(dialog, s.bar), s.stored + s.offset) << s.key;
            EXPECT_EQ(ControlText(dialog, s.label), Formatted(s.format, s.stored)) << s.key;
        }
    };
    d->confirmStore = stored;
    d->change = d->cancelChange;
    for (const BarSetting& s : settings) d->saved.push_back({s.key, s.stored + 2});
    d->traceStore = "";
    const std::string section = d->facts->section;
    d->calls = [section, defaults](const std::string& window) {
        std::vector<std::string> keys, calls = {"hostctls CenterWindow"};
        for (const auto& [key, value] : defaults) keys.push_back(key);
        AddReads(&calls, section.c_str(), keys);
        AddWrites(&calls, section.c_str(), defaults);
        calls.push_back("hostcore TevRemoveHandle " + window + " 0");
        return calls;
    };
}

SharedDialog Contrast() {
    SharedDialog d = {
        .facts = &PluginOf("contrast.dll"),
        .x = 80, .y = 16, .width = 160, .height = 146,
        .controls = {
            {IDC_CONTRAST_STRETCH_LABEL, "Static", "Stretch:", 13, 18, 80, 8, SS_CENTER},
            {IDC_CONTRAST_STRETCH_BAR, "ScrollBar", "", 22, 29, 66, 10, SBS_HORZ},
            {-1, "Static", "50%", 25, 48, 15, 8, SS_LEFT},
            {-1, "QAV Line Ctrl", "text", 28, 41, 8, 5, 1},
            {-1, "Static", "200%", 70, 48, 18, 8, SS_LEFT},
            {-1, "QAV Line Ctrl", "text", 75, 41, 8, 5, 1},
            {IDC_CONTRAST_SHIFT_LABEL, "Static", "Shift:", 13, 63, 80, 8, SS_CENTER},
            {IDC_CONTRAST_SHIFT_BAR, "ScrollBar", "", 22, 74, 66, 10, SBS_HORZ},
            {-1, "Static", "-100%", 22, 93, 20, 8, SS_LEFT},
            {-1, "QAV Line Ctrl", "text", 28, 86, 8, 5, 1},
            {-1, "Static", "100%", 69, 93, 20, 8, SS_LEFT},
            {-1, "QAV Line Ctrl", "text", 75, 86, 8, 5, 1},
            {IDC_CONTRAST_CROP, "Button", "Crop Image...", 29, 113, 53, 14, kTabButton},
            {IDOK, "Button", "OK", 107, 19, 40, 14, kTabButton},
            {IDCANCEL, "Button", "Cancel", 107, 39, 40, 14, kTabButton},
        },
        .cropId = IDC_CONTRAST_CROP,
        .bars = {{"STRETCH", IDC_CONTRAST_STRETCH_BAR, IDC_CONTRAST_STRETCH_LABEL, 0, "Stretch: %d%%",
                  {60, 150, 199}, 120},
                 {"SHIFT", IDC_CONTRAST_SHIFT_BAR, IDC_CONTRAST_SHIFT_LABEL, 100, "Lum Shift: %d%%", {0, 37, 200},
                  80}},
        .walks = {
            {"", "STRETCH",
             {{kKeyOnBar, VK_RIGHT, 0, 101}, {kKeyOnBar, VK_NEXT, 0, 111}, {kKeyOnBar, VK_PRIOR, 0, 101},
              {kKeyOnBar, VK_LEFT, 0, 100}, {kKeyOnBar, VK_HOME, 0, 100}, {kKeyOnBar, VK_END, 0, 100},
              {kFromBar, SB_TOP, 0, 100}, {kFromBar, SB_BOTTOM, 0, 100},
              {kFromBar, SB_THUMBTRACK, 195, 195}, {kFromBar, SB_PAGERIGHT, 0, 200},
              {kFromBar, SB_LINERIGHT, 0, 200}, {kFromBar, SB_THUMBPOSITION, 50, 50},
              {kFromBar, SB_PAGELEFT, 0, 50}, {kFromBar, SB_LINELEFT, 0, 50},
              {kFromBar, SB_THUMBTRACK, 40000, 200}, {kFromBar, SB_THUMBTRACK, 150, 150},
              {kFromBar, SB_ENDSCROLL, 0, 150}}},
            // The shift bar's position is the shift + 100; a message from any
            // window but the stretch bar belongs to the shift.
            {"", "SHIFT",
             {{kKeyOnBar, VK_LEFT, 0, -1}, {kKeyOnBar, VK_PRIOR, 0, -11}, {kFromBar, SB_THUMBTRACK, 30, -70},
              {kNoSender, SB_PAGELEFT, 0, -80}, {kFromBar, SB_THUMBPOSITION, 5, -95},
              {kFromBar, SB_PAGELEFT, 0, -100}, {kKeyOnBar, VK_LEFT, 0, -100}, {kKeyOnBar, VK_HOME, 0, -100},
              {kKeyOnBar, VK_END, 0, -100}, {kNoSender, SB_THUMBTRACK, 200, 100},
              {kFromBar, SB_PAGERIGHT, 0, 100}, {kFromBar, SB_LINERIGHT, 0, 100},
              {kFromBar, SB_THUMBTRACK, 80, -20}, {kFromBar, SB_ENDSCROLL, 0, -20}}},
        },
    };
    AddBarCases(&d,
                {{"STRETCH", IDC_CONTRAST_STRETCH_BAR, IDC_CONTRAST_STRETCH_LABEL, 120, 0, "Stretch: %d%%", 50, 200},
                 {"SHIFT", IDC_CONTRAST_SHIFT_BAR, IDC_CONTRAST_SHIFT_LABEL, 10, 100, "Lum Shift: %d%%", -100, 100}},
                {{"STRETCH", 100}, {"SHIFT", 0}}, [](TestImage& picture, const Selection& s, const std::vector<int32_t>& v) {
                    ContrastReference(picture, s.left, s.top, s.right, s.bottom, v[0], v[1]);
                });
    return d;
}

SharedDialog Pixelize() {
    SharedDialog d = {
        .facts = &PluginOf("pixelize.dll"),
        .x = 80, .y = 16, .width = 160, .height = 99,
        .controls = {
            {IDC_PIXELIZE_GRAIN_BAR, "ScrollBar", "", 22, 28, 66, 10, SBS_HORZ},
            {-1, "Static", "Grain:", 13, 17, 20, 8, SS_LEFT},
            {-1, "Static", "Coarse", 69, 47, 24, 8, SS_LEFT},
            {-1, "QAV Line Ctrl", "text", 75, 40, 8, 5, 1},
            {-1, "Static", "Fine", 23, 47, 15, 8, SS_LEFT},
            {-1, "QAV Line Ctrl", "text", 28, 40, 8, 5, 1},
            {IDC_PIXELIZE_GRAIN_LABEL, "Static", "- 99 -", 44, 47, 19, 8, SS_CENTER},
            {IDC_PIXELIZE_CROP, "Button", "Crop Image...", 29, 68, 53, 14, kTabButton},
            {IDOK, "Button", "OK", 107, 19, 40, 14, kTabButton},
            {IDCANCEL, "Button", "Cancel", 107, 39, 40, 14, kTabButton},
        },
        .cropId = IDC_PIXELIZE_CROP,
        .bars = {{"GRAIN", IDC_PIXELIZE_GRAIN_BAR, IDC_PIXELIZE_GRAIN_LABEL, 0, "%d", {3, 20, 31}, 9}},
        .walks = {{"", "GRAIN",
                   {{kKeyOnBar, VK_RIGHT, 0, 17}, {kKeyOnBar, VK_NEXT, 0, 19}, {kKeyOnBar, VK_PRIOR, 0, 17},
                    {kKeyOnBar, VK_LEFT, 0, 16}, {kKeyOnBar, VK_HOME, 0, 16}, {kKeyOnBar, VK_END, 0, 16},
                    {kFromBar, SB_TOP, 0, 16}, {kFromBar, SB_BOTTOM, 0, 16},
                    {kFromBar, SB_THUMBTRACK, 31, 31}, {kFromBar, SB_PAGERIGHT, 0, 32},
                    {kFromBar, SB_LINERIGHT, 0, 32}, {kFromBar, SB_THUMBPOSITION, 3, 3},
                    {kFromBar, SB_PAGELEFT, 0, 2}, {kFromBar, SB_LINELEFT, 0, 2},
                    // The only bar: a message without a sender moves it too.
                    {kNoSender, SB_PAGERIGHT, 0, 4}, {kNoSender, SB_THUMBTRACK, 9, 9},
                    {kFromBar, SB_ENDSCROLL, 0, 9}}}},
    };
    AddBarCases(&d, {{"GRAIN", IDC_PIXELIZE_GRAIN_BAR, IDC_PIXELIZE_GRAIN_LABEL, 4, 0, "%d", 2, 32}}, {{"GRAIN", 16}},
                [](TestImage& picture, const Selection& s, const std::vector<int32_t>& v) {
                    PixelizeReference(picture, s.left, s.top, s.right, s.bottom, v[0]);
                });
    return d;
}

SharedDialog Posterize() {
    SharedDialog d = {
        .facts = &PluginOf("posterize.dll"),
        .x = 80, .y = 16, .width = 160, .height = 94,
        .controls = {
            {IDC_POSTERIZE_COLORS_BAR, "ScrollBar", "", 22, 28, 66, 10, SBS_HORZ},
            {-1, "Static", "Colors:", 13, 17, 20, 8, SS_LEFT},
            {-1, "Static", "16", 74, 47, 10, 8, SS_LEFT},
            {-1, "QAV Line Ctrl", "text", 75, 40, 8, 5, 1},
            {-1, "Static", "2", 30, 47, 6, 8, SS_LEFT},
            {-1, "QAV Line Ctrl", "text", 28, 40, 8, 5, 1},
            {IDC_POSTERIZE_CROP, "Button", "Crop Image...", 29, 63, 53, 14, kTabButton},
            {IDOK, "Button", "OK", 107, 18, 40, 14, kTabButton},
            {IDCANCEL, "Button", "Cancel", 107, 38, 40, 14, kTabButton},
            {IDC_POSTERIZE_COLORS_LABEL, "Static", "- 99 -", 44, 47, 19, 8, SS_CENTER},
        },
        .cropId = IDC_POSTERIZE_CROP,
        .bars = {{"COLORS", IDC_POSTERIZE_COLORS_BAR, IDC_POSTERIZE_COLORS_LABEL, 0, "%d", {2, 9, 15}, 7}},
        // The page step is 1, as the line step.
        .walks = {{"", "COLORS",
                   {{kKeyOnBar, VK_RIGHT, 0, 16}, {kKeyOnBar, VK_NEXT, 0, 16}, {kKeyOnBar, VK_LEFT, 0, 15},
                    {kKeyOnBar, VK_PRIOR, 0, 14}, {kKeyOnBar, VK_NEXT, 0, 15}, {kKeyOnBar, VK_HOME, 0, 15},
                    {kKeyOnBar, VK_END, 0, 15}, {kFromBar, SB_TOP, 0, 15}, {kFromBar, SB_BOTTOM, 0, 15},
                    {kFromBar, SB_THUMBTRACK, 9, 9}, {kFromBar, SB_THUMBPOSITION, 2, 2},
                    {kFromBar, SB_PAGELEFT, 0, 2}, {kFromBar, SB_LINELEFT, 0, 2},
                    {kNoSender, SB_LINERIGHT, 0, 3}, {kNoSender, SB_THUMBTRACK, 7, 7},
                    {kFromBar, SB_ENDSCROLL, 0, 7}}}},
    };
    AddBarCases(&d, {{"COLORS", IDC_POSTERIZE_COLORS_BAR, IDC_POSTERIZE_COLORS_LABEL, 4, 0, "%d", 2, 16}},
                {{"COLORS", 16}}, [](TestImage& picture, const Selection& s, const std::vector<int32_t>& v) {
                    PosterizeReference(picture, s.left, s.top, s.right, s.bottom, v[0]);
                });
    return d;
}

SharedDialog Flip() {
    // No control starts a group: the four radio buttons exclude one another.
    SharedDialog d = {
        .facts = &PluginOf("flip.dll"),
        .x = 80, .y = 16, .width = 160, .height = 172,
        .controls = {
            {-1, "Button", "Flip", 14, 17, 78, 50, BS_GROUPBOX},
            {IDC_FLIP_TOP_BOTTOM, "Button", "Top to Bottom", 23, 33, 59, 10, BS_AUTOCHECKBOX},
            {IDC_FLIP_LEFT_RIGHT, "Button", "Left to Right", 23, 48, 54, 10, BS_AUTOCHECKBOX},
            {-1, "Button", "Rotate", 14, 74, 78, 80, BS_GROUPBOX},
            {IDC_FLIP_DEGREES_0, "Button", "0 Degrees", 23, 89, 50, 10, BS_AUTORADIOBUTTON},
            {IDC_FLIP_DEGREES_90, "Button", "90 Degrees", 23, 104, 50, 10, BS_AUTORADIOBUTTON},
            {IDC_FLIP_DEGREES_180, "Button", "180 Degrees", 23, 119, 54, 10, BS_AUTORADIOBUTTON},
            {IDC_FLIP_DEGREES_270, "Button", "270 Degrees", 23, 134, 54, 10, BS_AUTORADIOBUTTON},
            {IDOK, "Button", "OK", 105, 21, 40, 14, kTabButton},
            {IDCANCEL, "Button", "Cancel", 105, 41, 40, 14, kTabButton},
        },
        .cropId = 0,
        .traceStore = "[FLIP]\nTOPBOTTOM=65537\nLEFTRIGHT=2\nFLIPDEG=90\n",
        .traceChange = [](HWND dialog) { PressButton(dialog, IDC_FLIP_DEGREES_270); },
        .calls = [](const std::string& window) {
            // Read and written by their low 16 bits.
            std::vector<std::string> calls = {"hostctls CenterWindow"};
            AddReads(&calls, "FLIP", {"TOPBOTTOM", "LEFTRIGHT", "FLIPDEG"},
                     {{"TOPBOTTOM", 65537}, {"LEFTRIGHT", 2}, {"FLIPDEG", 90}});
            AddWrites(&calls, "FLIP", {{"TOPBOTTOM", 1}, {"LEFTRIGHT", 2}, {"FLIPDEG", 270}});
            calls.push_back("hostcore TevRemoveHandle " + window + " 0");
            return calls;
        },
    };
    return d;
}

const std::vector<SharedDialog>& Dialogs() {
    static const std::vector<SharedDialog> dialogs = {Emboss(),   Monochrome(), Negative(), Contrast(),
                                                      Pixelize(), Posterize(),  Flip()};
    return dialogs;
}

std::vector<SharedDialog> DialogsWhere(const std::function<bool(const SharedDialog&)>& keep) {
    std::vector<SharedDialog> kept;
    for (const SharedDialog& d : Dialogs())
        if (keep(d)) kept.push_back(d);
    return kept;
}

std::string NameOf(const testing::TestParamInfo<SharedDialog>& info) {
    const std::string name = info.param.facts->dll;
    return name.substr(0, name.find('.'));
}

// --- every dialog -------------------------------------------------------------

class AllDialogs : public testing::TestWithParam<SharedDialog> {};

// The template of the plug-in's .rc: a visible modal popup with caption and
// system menu in 8-point "MS Sans Serif"; every control in order (the tab
// order) with its id, class, text, place, size and exact style: tab stops
// only on the push buttons, none of them a default button.
TEST_P(AllDialogs, TheTemplateGivesTheDesignedControlsInOrder) {
    const SharedDialog& plugin = GetParam();
    PluginDll dll(plugin.facts->dll);
    ASSERT_NE(dll.module, nullptr);
    DialogTemplate read;
    // Found by the name the plug-in asks for: the resource is stored in capitals.
    ASSERT_TRUE(ReadDialogTemplate(dll.module, plugin.facts->dialog, &read));
    EXPECT_EQ(read.style, DWORD{WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT});
    EXPECT_EQ(read.caption, plugin.facts->dialogCaption);
    EXPECT_EQ((std::vector<int>{read.x, read.y, read.width, read.height}),
              (std::vector<int>{plugin.x, plugin.y, plugin.width, plugin.height}));
    EXPECT_EQ(read.pointSize, 8);
    EXPECT_EQ(read.fontName, "MS Sans Serif");
    EXPECT_EQ(read.menu, "");
    EXPECT_EQ(read.windowClass, "");
    ExpectTemplateControls(read.controls, plugin.controls, WS_CHILD | WS_VISIBLE);
}

// The stand-ins' calls in order: centring, the load key by key, the save with
// flag 1, and the sign-off with TevRemoveHandle at the end.
TEST_P(AllDialogs, LoadsAndSavesInTheKeyOrderAndSignsOffAtTheEnd) {
    const SharedDialog& plugin = GetParam();
    PluginDll dll(plugin.facts->dll);
    SettingsStore store(plugin.traceStore);
    TraceCapture trace;
    HWND shown = nullptr;
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        shown = dialog;
        if (plugin.traceChange) plugin.traceChange(dialog);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    std::vector<std::string> calls;
    for (const std::string& line : trace.Lines())
        if (line.rfind("hostprefs", 0) == 0 || line.rfind("hostcore", 0) == 0 || line.rfind("hostctls", 0) == 0)
            calls.push_back(line);
    EXPECT_EQ(calls, plugin.calls(TraceHandle(shown)));
}

INSTANTIATE_TEST_SUITE_P(Plugins, AllDialogs, testing::ValuesIn(Dialogs()), NameOf);

// --- the dialogs with compiled-in defaults to show ----------------------------------

class FirstOpenings : public testing::TestWithParam<SharedDialog> {};

// Opened on an empty store, the dialog shows its caption and the compiled-in
// defaults; every push button is enabled, and Cancel writes nothing.
TEST_P(FirstOpenings, AnEmptyStoreShowsTheDefaultsAndCancelWritesNothing) {
    const SharedDialog& plugin = GetParam();
    PluginDll dll(plugin.facts->dll);
    SettingsStore store;
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        char caption[64];
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, plugin.facts->dialogCaption);
        plugin.showsDefaults(dialog);
        for (int button : {plugin.cropId, IDOK, IDCANCEL}) EXPECT_TRUE(IsControlEnabled(dialog, button)) << button;
        PressButton(dialog, IDCANCEL);
    });
    ASSERT_TRUE(run.scriptRan);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(store.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Plugins, FirstOpenings,
                         testing::ValuesIn(DialogsWhere([](const SharedDialog& d) { return bool(d.showsDefaults); })),
                         NameOf);

// --- the dialogs with "Crop Image..." -------------------------------------------

class DialogsWithCrop : public testing::TestWithParam<SharedDialog> {};

// OK and "Crop Image..." write every key, also those left alone, in the order
// of saving; the crop ends with -1.
TEST_P(DialogsWithCrop, CropImageSavesExactlyLikeOkAndEndsWithMinusOne) {
    const SharedDialog& plugin = GetParam();
    std::string afterOk;
    for (int button : {IDOK, plugin.cropId}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Crop Image...");
        PluginDll dll(plugin.facts->dll);
        SettingsStore store(plugin.confirmStore);
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            plugin.change(dialog);
            PressButton(dialog, button);
        });
        EXPECT_EQ(run.result, button == IDOK ? 1 : -1);
        for (const auto& [key, value] : plugin.saved)
            EXPECT_EQ(store.Value(plugin.facts->section, key.c_str()), value) << key;
        if (plugin.confirmStore.empty()) {
            // Written into an empty store, the keys stand in the order of saving.
            std::string expected = "[" + std::string(plugin.facts->section) + "]\r\n";
            for (const auto& [key, value] : plugin.saved) expected += key + "=" + std::to_string(value) + "\r\n";
            EXPECT_EQ(store.Text(), expected);
        }
        if (button == IDOK) afterOk = store.Text();
        else EXPECT_EQ(store.Text(), afterOk);
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, DialogsWithCrop,
                         testing::ValuesIn(DialogsWhere([](const SharedDialog& d) { return d.cropId != 0; })),
                         NameOf);

// --- the dialogs with a working copy ----------------------------------------------

class DialogsWithAWorkingCopy : public testing::TestWithParam<SharedDialog> {};

// Cancel after changes leaves the store as it was; the next opening shows the
// stored settings again.
TEST_P(DialogsWithAWorkingCopy, CancelStoresNothingAndTheNextOpeningShowsTheStoredSettings) {
    const SharedDialog& plugin = GetParam();
    PluginDll dll(plugin.facts->dll);
    SettingsStore store(plugin.stored);
    DialogRun first = RunDialog(dll, [&](HWND dialog) {
        plugin.showsStored(dialog);
        plugin.cancelChange(dialog);
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(store.Text(), plugin.stored);
    DialogRun second = RunDialog(dll, [&](HWND dialog) {
        plugin.showsStored(dialog);
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_TRUE(second.scriptRan);
    EXPECT_EQ(store.Text(), plugin.stored);
}

INSTANTIATE_TEST_SUITE_P(Plugins, DialogsWithAWorkingCopy,
                         testing::ValuesIn(DialogsWhere([](const SharedDialog& d) { return bool(d.showsStored); })),
                         NameOf);

// --- the dialogs whose filter is checked after them ---------------------------------

class DialogsAndTheirFilters : public testing::TestWithParam<SharedDialog> {};

// The filter runs with what OK or "Crop Image..." committed, and after Cancel
// with what the opening loaded, not with the dialog's last edits. It runs
// once ImageProcessDialog has returned, while the dialog's owner still exists.
TEST_P(DialogsAndTheirFilters, TheFilterRunsWithWhatOkOrCropCommittedAndAfterCancelWithWhatWasLoaded) {
    const SharedDialog& plugin = GetParam();
    for (int button : {IDOK, plugin.cropId, IDCANCEL}) {
        const bool cancel = button == IDCANCEL;
        SCOPED_TRACE(button == IDOK ? "OK" : cancel ? "Cancel" : "Crop Image...");
        PluginDll dll(plugin.facts->dll);
        SettingsStore store(cancel ? plugin.stored : plugin.confirmStore);
        DialogRun run = RunDialogWith(
            [&](HWND owner) {
                const int result = dll.imageProcessDialog(owner);
                (cancel ? plugin.runsStored : plugin.runsChanged)(dll);
                return result;
            },
            [&](HWND dialog) {
                (cancel ? plugin.cancelChange : plugin.change)(dialog);
                PressButton(dialog, button);
            });
        ASSERT_TRUE(run.scriptRan);
        EXPECT_EQ(run.result, button == IDOK ? 1 : cancel ? 0 : -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, DialogsAndTheirFilters,
                         testing::ValuesIn(DialogsWhere([](const SharedDialog& d) { return bool(d.runsStored); })),
                         NameOf);

// --- the dialogs with scroll bars ---------------------------------------------------

class DialogsWithBars : public testing::TestWithParam<SharedDialog> {};

// Dragging a thumb changes the value at every tracking message and once more
// at the release; the end of scrolling changes nothing but writes the label
// again; the other bars stay where they are; OK saves the released value.
TEST_P(DialogsWithBars, DraggingAThumbFollowsEveryTrackingMessage) {
    const SharedDialog& plugin = GetParam();
    for (const TrackedBar& bar : plugin.bars) {
        SCOPED_TRACE(bar.key);
        PluginDll dll(plugin.facts->dll);
        SettingsStore store;
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            std::vector<std::pair<int, std::string>> others;
            for (const TrackedBar& other : plugin.bars)
                if (other.bar != bar.bar)
                    others.push_back({ScrollPosition(dialog, other.bar),
                                      other.label ? ControlText(dialog, other.label) : ""});
            auto expectAt = [&](int position) {
                EXPECT_EQ(ScrollPosition(dialog, bar.bar), position);
                if (bar.label) {
                    EXPECT_EQ(ControlText(dialog, bar.label), Formatted(bar.format, position - bar.offset));
                }
            };
            for (int track : bar.tracks) {
                Scroll(dialog, bar.bar, SB_THUMBTRACK, track);
                expectAt(track);
            }
            Scroll(dialog, bar.bar, SB_THUMBPOSITION, bar.released);
            expectAt(bar.released);
            if (bar.label) SetDlgItemTextA(dialog, bar.label, "stale");
            Scroll(dialog, bar.bar, SB_ENDSCROLL);
            expectAt(bar.released);
            size_t i = 0;
            for (const TrackedBar& other : plugin.bars) {
                if (other.bar == bar.bar) continue;
                EXPECT_EQ(ScrollPosition(dialog, other.bar), others[i].first) << other.key;
                if (other.label) {
                    EXPECT_EQ(ControlText(dialog, other.label), others[i].second) << other.key;
                }
                ++i;
            }
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(store.Value(plugin.facts->section, bar.key), bar.released - bar.offset);
    }
}

void TakeStep(HWND dialog, int bar, const ScrollStep& step) {
    HWND barWindow = GetDlgItem(dialog, bar);
    switch (step.kind) {
    case kFromBar:
        Scroll(dialog, bar, step.code, step.thumb);
        break;
    case kNoSender:
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(step.code, step.thumb), 0);
        break;
    case kKeyOnBar:
        SendMessageA(barWindow, WM_KEYDOWN, step.code, 1);
        SendMessageA(barWindow, WM_KEYUP, step.code, 0xC0000001);
        break;
    }
}

// Every scroll message and key on a bar ends with the value held within the
// bar's range, shown at the thumb and in the label; the other bars stay
// where they are; OK saves the last value.
TEST_P(DialogsWithBars, ScrollStepsAreHeldWithinTheBarsRange) {
    const SharedDialog& plugin = GetParam();
    for (const ScrollWalk& walk : plugin.walks) {
        SCOPED_TRACE("stored '" + walk.stored + "', " + walk.key);
        const TrackedBar* bar = nullptr;
        for (const TrackedBar& each : plugin.bars)
            if (std::string(each.key) == walk.key) bar = &each;
        ASSERT_NE(bar, nullptr);
        PluginDll dll(plugin.facts->dll);
        SettingsStore store(walk.stored.empty() ? "" : "[" + std::string(plugin.facts->section) + "]\n" + walk.stored + "\n");
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            std::vector<std::pair<int, std::string>> others;
            for (const TrackedBar& other : plugin.bars)
                others.push_back({ScrollPosition(dialog, other.bar), other.label ? ControlText(dialog, other.label) : ""});
            for (const ScrollStep& step : walk.steps) {
                SCOPED_TRACE(testing::Message() << (step.kind == kKeyOnBar ? "key " : step.kind == kFromBar ? "code " : "sender-less code ")
                                                << step.code << ", thumb " << step.thumb);
                TakeStep(dialog, bar->bar, step);
                EXPECT_EQ(ScrollPosition(dialog, bar->bar), step.value + bar->offset);
                if (bar->label) {
                    EXPECT_EQ(ControlText(dialog, bar->label), Formatted(bar->format, step.value));
                }
                for (size_t i = 0; i < plugin.bars.size(); ++i) {
                    const TrackedBar& other = plugin.bars[i];
                    if (other.bar == bar->bar) continue;
                    EXPECT_EQ(ScrollPosition(dialog, other.bar), others[i].first) << other.key;
                    if (other.label) {
                        EXPECT_EQ(ControlText(dialog, other.label), others[i].second) << other.key;
                    }
                }
            }
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(store.Value(plugin.facts->section, walk.key), walk.steps.back().value);
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, DialogsWithBars,
                         testing::ValuesIn(DialogsWhere([](const SharedDialog& d) { return !d.bars.empty(); })),
                         NameOf);

// --- the dialogs with colours -----------------------------------------------------------

class DialogsWithColours : public testing::TestWithParam<SharedDialog> {};

std::string ColourStore(const SharedDialog& plugin, int index, int red, int green, const int* blue) {
    std::string text = "[" + std::string(plugin.facts->section) + "]\n" + Indexed("RCOLOR", index) + "=" +
                       std::to_string(red) + "\n" + Indexed("GCOLOR", index) + "=" + std::to_string(green) + "\n";
    if (blue) text += Indexed("BCOLOR", index) + "=" + std::to_string(*blue) + "\n";
    return text;
}

// A colour needs all three keys: one missing keeps the colour the record
// holds, the default on a first opening, the last loaded one later; the
// colours whose keys are absent keep theirs.
TEST_P(DialogsWithColours, AColourLoadsOnlyWithAllThreeKeys) {
    const SharedDialog& plugin = GetParam();
    for (int index : plugin.colourIndices) {
        SCOPED_TRACE("colour " + std::to_string(index));
        const int element = index < 0 ? 0 : index;
        const int chip = plugin.firstChip + element;
        PluginDll dll(plugin.facts->dll);
        auto expectChips = [&](HWND dialog, uint32_t colour) {
            for (size_t k = 0; k < plugin.defaultColours.size(); ++k)
                EXPECT_EQ(ChipOf(dialog, plugin.firstChip + static_cast<int>(k)).colour,
                          static_cast<int>(k) == element ? colour : plugin.defaultColours[k])
                    << "chip " << plugin.firstChip + k;
        };
        {
            SettingsStore store(ColourStore(plugin, index, 10, 20, nullptr));
            RunDialog(dll, [&](HWND dialog) {
                expectChips(dialog, plugin.defaultColours[element]);
                PressButton(dialog, IDCANCEL);
            });
        }
        {
            const int blue = 3;
            SettingsStore store(ColourStore(plugin, index, 1, 2, &blue));
            RunDialog(dll, [&](HWND dialog) {
                EXPECT_EQ(ChipOf(dialog, chip).colour, 0x030201u);
                PressButton(dialog, IDCANCEL);
            });
        }
        SettingsStore store(ColourStore(plugin, index, 10, 20, nullptr));
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            expectChips(dialog, 0x030201);
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(store.Value(plugin.facts->section, Indexed("RCOLOR", index).c_str()), 1);
        EXPECT_EQ(store.Value(plugin.facts->section, Indexed("GCOLOR", index).c_str()), 2);
        EXPECT_EQ(store.Value(plugin.facts->section, Indexed("BCOLOR", index).c_str()), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, DialogsWithColours,
                         testing::ValuesIn(DialogsWhere([](const SharedDialog& d) {
                             return !d.colourIndices.empty();
                         })),
                         NameOf);

}  // namespace
