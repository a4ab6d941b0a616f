// The Contrast, Pixelize and Posterize dialogs through their real DLLs, their
// templates and the stand-in controls, driven as a user would; and the three
// DLLs end to end through plughost. The three dialogs share one shape (one or
// two horizontal scroll bars, each with a value label, and the three push
// buttons), so each test walks one table of the three. What the dialog
// skeleton does for every dialog is tested once elsewhere; here only what
// each of these has of its own: ranges, steps, labels, offsets, the width of
// reading, the control ids and the filter each one runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/common/contrast_reference.h"
#include "tests/common/pixelize_reference.h"
#include "tests/common/posterize_reference.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/dialog_template.h"
#include "tests/win32/plugin_runs.h"

namespace {

// How one step reaches the dialog.
enum StepKind {
    kKeyOnBar,   // a key pressed on the bar, which sends the scroll message itself
    kFromBar,    // a scroll message from the bar
    kNoSender,   // the same message without a sender window
};

struct Step {
    StepKind kind;
    int code;        // kKeyOnBar: the virtual key; otherwise the scroll code
    int thumb;       // the thumb position the message carries
    int32_t value;   // the bar's value afterwards
};

struct Bar {
    const char* key;
    int barId, labelId;
    int32_t low, high, offset, defaultValue;
    const char* labelFormat;   // the label's text, from the value
    std::vector<Step> steps;   // a walk from the default value
};

struct Rect {
    int32_t left, top, right, bottom;
};

// The filter as its definition reads, with the values of the bars in order.
using Reference = void (*)(TestImage& picture, const Rect& rect, const std::vector<int32_t>& values);

struct BarDialog {
    const char* dll;
    const char* section;
    const char* templateName;
    const char* caption;
    int width, height;   // dialog units
    int cropId;
    std::vector<Bar> bars;
    Reference reference;
    std::vector<TemplateControl> controls;   // styles without WS_CHILD | WS_VISIBLE
};

constexpr DWORD kTabButton = BS_PUSHBUTTON | WS_TABSTOP;

const std::vector<BarDialog>& Dialogs() {
    static const std::vector<BarDialog> dialogs = {
        {"contrast.dll", "CONTRAST", "CONTRASTPROCESS", "Contrast", 160, 146, 106,
         {{"STRETCH", 103, 102, 50, 200, 0, 100, "Stretch: %d%%",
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
          {"SHIFT", 105, 104, -100, 100, 100, 0, "Lum Shift: %d%%",
           {{kKeyOnBar, VK_LEFT, 0, -1}, {kKeyOnBar, VK_PRIOR, 0, -11}, {kFromBar, SB_THUMBTRACK, 30, -70},
            {kNoSender, SB_PAGELEFT, 0, -80}, {kFromBar, SB_THUMBPOSITION, 5, -95},
            {kFromBar, SB_PAGELEFT, 0, -100}, {kKeyOnBar, VK_LEFT, 0, -100}, {kKeyOnBar, VK_HOME, 0, -100},
            {kKeyOnBar, VK_END, 0, -100}, {kNoSender, SB_THUMBTRACK, 200, 100},
            {kFromBar, SB_PAGERIGHT, 0, 100}, {kFromBar, SB_LINERIGHT, 0, 100},
            {kFromBar, SB_THUMBTRACK, 80, -20}, {kFromBar, SB_ENDSCROLL, 0, -20}}}},
         [](TestImage& picture, const Rect& r, const std::vector<int32_t>& values) {
             ContrastReference(picture, r.left, r.top, r.right, r.bottom, values[0], values[1]);
         },
         {{102, "Static", "Stretch:", 13, 18, 80, 8, SS_CENTER},
          {103, "ScrollBar", "", 22, 29, 66, 10, SBS_HORZ},
          {-1, "Static", "50%", 25, 48, 15, 8, SS_LEFT},
          {-1, "QAV Line Ctrl", "text", 28, 41, 8, 5, 1},
          {-1, "Static", "200%", 70, 48, 18, 8, SS_LEFT},
          {-1, "QAV Line Ctrl", "text", 75, 41, 8, 5, 1},
          {104, "Static", "Shift:", 13, 63, 80, 8, SS_CENTER},
          {105, "ScrollBar", "", 22, 74, 66, 10, SBS_HORZ},
          {-1, "Static", "-100%", 22, 93, 20, 8, SS_LEFT},
          {-1, "QAV Line Ctrl", "text", 28, 86, 8, 5, 1},
          {-1, "Static", "100%", 69, 93, 20, 8, SS_LEFT},
          {-1, "QAV Line Ctrl", "text", 75, 86, 8, 5, 1},
          {106, "Button", "Crop Image...", 29, 113, 53, 14, kTabButton},
          {IDOK, "Button", "OK", 107, 19, 40, 14, kTabButton},
          {IDCANCEL, "Button", "Cancel", 107, 39, 40, 14, kTabButton}}},

        {"pixelize.dll", "PIXELIZE", "PIXELIZEPROCESS", "Pixelize", 160, 99, 104,
         {{"GRAIN", 102, 103, 2, 32, 0, 16, "%d",
           {{kKeyOnBar, VK_RIGHT, 0, 17}, {kKeyOnBar, VK_NEXT, 0, 19}, {kKeyOnBar, VK_PRIOR, 0, 17},
            {kKeyOnBar, VK_LEFT, 0, 16}, {kKeyOnBar, VK_HOME, 0, 16}, {kKeyOnBar, VK_END, 0, 16},
            {kFromBar, SB_TOP, 0, 16}, {kFromBar, SB_BOTTOM, 0, 16},
            {kFromBar, SB_THUMBTRACK, 31, 31}, {kFromBar, SB_PAGERIGHT, 0, 32},
            {kFromBar, SB_LINERIGHT, 0, 32}, {kFromBar, SB_THUMBPOSITION, 3, 3},
            {kFromBar, SB_PAGELEFT, 0, 2}, {kFromBar, SB_LINELEFT, 0, 2},
            // The only bar: a message without a sender moves it too.
            {kNoSender, SB_PAGERIGHT, 0, 4}, {kNoSender, SB_THUMBTRACK, 9, 9},
            {kFromBar, SB_ENDSCROLL, 0, 9}}}},
         [](TestImage& picture, const Rect& r, const std::vector<int32_t>& values) {
             PixelizeReference(picture, r.left, r.top, r.right, r.bottom, values[0]);
         },
         {{102, "ScrollBar", "", 22, 28, 66, 10, SBS_HORZ},
          {-1, "Static", "Grain:", 13, 17, 20, 8, SS_LEFT},
          {-1, "Static", "Coarse", 69, 47, 24, 8, SS_LEFT},
          {-1, "QAV Line Ctrl", "text", 75, 40, 8, 5, 1},
          {-1, "Static", "Fine", 23, 47, 15, 8, SS_LEFT},
          {-1, "QAV Line Ctrl", "text", 28, 40, 8, 5, 1},
          {103, "Static", "- 99 -", 44, 47, 19, 8, SS_CENTER},
          {104, "Button", "Crop Image...", 29, 68, 53, 14, kTabButton},
          {IDOK, "Button", "OK", 107, 19, 40, 14, kTabButton},
          {IDCANCEL, "Button", "Cancel", 107, 39, 40, 14, kTabButton}}},

        {"posterize.dll", "POSTERIZE", "POSTERIZEPROCESS", "Posterize", 160, 94, 103,
         {{"COLORS", 102, 104, 2, 16, 0, 16, "%d",
           // The page step is 1, as the line step.
           {{kKeyOnBar, VK_RIGHT, 0, 16}, {kKeyOnBar, VK_NEXT, 0, 16}, {kKeyOnBar, VK_LEFT, 0, 15},
            {kKeyOnBar, VK_PRIOR, 0, 14}, {kKeyOnBar, VK_NEXT, 0, 15}, {kKeyOnBar, VK_HOME, 0, 15},
            {kKeyOnBar, VK_END, 0, 15}, {kFromBar, SB_TOP, 0, 15}, {kFromBar, SB_BOTTOM, 0, 15},
            {kFromBar, SB_THUMBTRACK, 9, 9}, {kFromBar, SB_THUMBPOSITION, 2, 2},
            {kFromBar, SB_PAGELEFT, 0, 2}, {kFromBar, SB_LINELEFT, 0, 2},
            {kNoSender, SB_LINERIGHT, 0, 3}, {kNoSender, SB_THUMBTRACK, 7, 7},
            {kFromBar, SB_ENDSCROLL, 0, 7}}}},
         [](TestImage& picture, const Rect& r, const std::vector<int32_t>& values) {
             PosterizeReference(picture, r.left, r.top, r.right, r.bottom, values[0]);
         },
         {{102, "ScrollBar", "", 22, 28, 66, 10, SBS_HORZ},
          {-1, "Static", "Colors:", 13, 17, 20, 8, SS_LEFT},
          {-1, "Static", "16", 74, 47, 10, 8, SS_LEFT},
          {-1, "QAV Line Ctrl", "text", 75, 40, 8, 5, 1},
          {-1, "Static", "2", 30, 47, 6, 8, SS_LEFT},
          {-1, "QAV Line Ctrl", "text", 28, 40, 8, 5, 1},
          {103, "Button", "Crop Image...", 29, 63, 53, 14, kTabButton},
          {IDOK, "Button", "OK", 107, 18, 40, 14, kTabButton},
          {IDCANCEL, "Button", "Cancel", 107, 38, 40, 14, kTabButton},
          {104, "Static", "- 99 -", 44, 47, 19, 8, SS_CENTER}}},
    };
    return dialogs;
}

const BarDialog& DialogOf(const char* dll) {
    for (const BarDialog& dialog : Dialogs())
        if (std::strcmp(dialog.dll, dll) == 0) return dialog;
    return Dialogs()[0];
}

std::string Label(const Bar& bar, int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, bar.labelFormat, value);
    return text;
}

std::string Hex(HWND window) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    return text;
}

std::string StoreText(const BarDialog& dialog, const std::vector<std::string>& values) {
    std::string text = "[" + std::string(dialog.section) + "]\n";
    for (size_t i = 0; i < dialog.bars.size(); ++i) text += std::string(dialog.bars[i].key) + "=" + values[i] + "\n";
    return text;
}

// Where the bar's thumb stands for a value: the scroll bar itself keeps its
// thumb within its range.
int ThumbFor(const Bar& bar, int64_t value) {
    const int64_t position = value + bar.offset;
    return static_cast<int>(std::clamp<int64_t>(position, bar.low + bar.offset, bar.high + bar.offset));
}

void ExpectBarsShow(HWND dialog, const BarDialog& plugin, const std::vector<int32_t>& values,
                    const std::string& context) {
    for (size_t i = 0; i < plugin.bars.size(); ++i) {
        const Bar& bar = plugin.bars[i];
        EXPECT_EQ(ControlText(dialog, bar.labelId), Label(bar, values[i])) << plugin.dll << " " << bar.key << context;
        EXPECT_EQ(ScrollPosition(dialog, bar.barId), ThumbFor(bar, values[i])) << plugin.dll << " " << bar.key
                                                                              << context;
    }
}

void TakeStep(HWND dialog, const Bar& bar, const Step& step) {
    HWND barWindow = GetDlgItem(dialog, bar.barId);
    switch (step.kind) {
    case kKeyOnBar:
        SendMessageA(barWindow, WM_KEYDOWN, step.code, 1);
        SendMessageA(barWindow, WM_KEYUP, step.code, 0xC0000001);
        break;
    case kFromBar:
        Scroll(dialog, bar.barId, step.code, step.thumb);
        break;
    case kNoSender:
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(step.code, step.thumb), 0);
        break;
    }
}

// A picture with every byte random, and a selection that leaves a border.
TestImage RandomPicture(uint32_t seed) {
    TestImage picture(13, 11);
    picture.FillRandom(seed);
    return picture;
}
constexpr Rect kSelection = {3, 2, 9, 7};

ImageJob JobFor(TestImage& picture, const Rect& rect) {
    ImageJob job = {};
    job.left = rect.left, job.top = rect.top, job.right = rect.right, job.bottom = rect.bottom;
    job.image = picture.image();
    return job;
}

// DoImageProcess on a random picture gives what the reference makes of it.
void ExpectFilterRunsWith(const PluginDll& dll, const BarDialog& plugin, const std::vector<int32_t>& values,
                          uint32_t seed) {
    TestImage picture = RandomPicture(seed), expected = RandomPicture(seed);
    ImageJob job = JobFor(picture, kSelection);
    EXPECT_EQ(dll.doImageProcess(&job), 1);
    plugin.reference(expected, kSelection, values);
    EXPECT_TRUE(picture.SamePixels(expected)) << plugin.dll << " did not run with the expected values";
}

// Test names and messages show the DLL's name, not the record's bytes.
void PrintTo(const BarDialog& dialog, std::ostream* stream) { *stream << dialog.dll; }

class BarDialogs : public testing::TestWithParam<BarDialog> {};

TEST_P(BarDialogs, TemplateIsTheDialogAsDesigned) {
    const BarDialog& plugin = GetParam();
    PluginDll dll(plugin.dll);
    ASSERT_NE(dll.module, nullptr);
    DialogTemplate read;
    ASSERT_TRUE(ReadDialogTemplate(dll.module, plugin.templateName, &read));
    EXPECT_EQ(read.style, DWORD{WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT});
    EXPECT_EQ(read.caption, plugin.caption);
    EXPECT_EQ((std::vector<int>{read.x, read.y, read.width, read.height}),
              (std::vector<int>{80, 16, plugin.width, plugin.height}));
    EXPECT_EQ(read.pointSize, 8);
    EXPECT_EQ(read.fontName, "MS Sans Serif");
    EXPECT_EQ(read.menu, "");
    EXPECT_EQ(read.windowClass, "");
    // No default push button, no group marks, tab stops only on the buttons.
    ExpectTemplateControls(read.controls, plugin.controls, WS_CHILD | WS_VISIBLE);
}

TEST_P(BarDialogs, WithNothingStoredTheDefaultsRunAndShow) {
    const BarDialog& plugin = GetParam();
    std::vector<int32_t> defaults;
    for (const Bar& bar : plugin.bars) defaults.push_back(bar.defaultValue);
    PluginDll dll(plugin.dll);
    SettingsStore store;
    {
        // Before any dialog: the compiled-in defaults, in a progress window
        // captioned with the filter's name.
        TraceCapture trace;
        ExpectFilterRunsWith(dll, plugin, defaults, 1);
        const std::vector<std::string> opened = trace.Lines("hostctls CreateTimerDialog");
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], "hostctls CreateTimerDialog " + std::string(plugin.caption) + "|Setting Up|0|owner 00000000");
    }
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        char caption[64];
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, plugin.caption);
        for (const Bar& bar : plugin.bars) {
            int low = 0, high = 0;
            ScrollRange(dialog, bar.barId, &low, &high);
            EXPECT_EQ(low, bar.low + bar.offset) << bar.key;
            EXPECT_EQ(high, bar.high + bar.offset) << bar.key;
        }
        ExpectBarsShow(dialog, plugin, defaults, " at opening");
        PressButton(dialog, IDCANCEL);
    });
    ASSERT_TRUE(run.scriptRan);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(store.Text(), "");
}

// Every bar walks its steps; the other bars stay where they are.
TEST_P(BarDialogs, BarsStepClampAndFollowTheThumb) {
    const BarDialog& plugin = GetParam();
    PluginDll dll(plugin.dll);
    SettingsStore store;
    std::vector<int32_t> values;
    for (const Bar& bar : plugin.bars) values.push_back(bar.defaultValue);
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        for (size_t i = 0; i < plugin.bars.size(); ++i) {
            const Bar& bar = plugin.bars[i];
            for (const Step& step : bar.steps) {
                TakeStep(dialog, bar, step);
                values[i] = step.value;
                char context[96];
                std::snprintf(context, sizeof context, " after %s %d (thumb %d)",
                              step.kind == kKeyOnBar ? "key" : step.kind == kFromBar ? "code" : "sender-less code",
                              step.code, step.thumb);
                ExpectBarsShow(dialog, plugin, values, context);
            }
        }
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    for (size_t i = 0; i < plugin.bars.size(); ++i)
        EXPECT_EQ(store.Value(plugin.section, plugin.bars[i].key), values[i]) << plugin.bars[i].key;
}

// Moving the bars and then Cancel keeps the record as loaded and the store as
// it was; "Crop Image..." saves exactly what OK saves and ends with -1.
TEST_P(BarDialogs, CancelKeepsTheStoredValuesAndCropImageSavesLikeOk) {
    const BarDialog& plugin = GetParam();
    std::vector<std::string> storedText;
    std::vector<int32_t> stored, moved;
    for (const Bar& bar : plugin.bars) {
        stored.push_back(bar.low + 2);
        moved.push_back(bar.low + 4);
        storedText.push_back(std::to_string(stored.back()));
    }
    const std::string initial = StoreText(plugin, storedText);
    std::string afterOk;
    for (int button : {IDOK, plugin.cropId, IDCANCEL}) {
        SCOPED_TRACE("button " + std::to_string(button));
        PluginDll dll(plugin.dll);
        SettingsStore store(initial);
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            for (const Bar& bar : plugin.bars) {
                Scroll(dialog, bar.barId, SB_LINERIGHT);
                Scroll(dialog, bar.barId, SB_LINERIGHT);
            }
            PressButton(dialog, button);
        });
        if (button == IDCANCEL) {
            EXPECT_EQ(run.result, 0);
            EXPECT_EQ(store.Text(), initial);
            ExpectFilterRunsWith(dll, plugin, stored, 2);
            continue;
        }
        EXPECT_EQ(run.result, button == IDOK ? 1 : -1);
        for (size_t i = 0; i < plugin.bars.size(); ++i)
            EXPECT_EQ(store.Value(plugin.section, plugin.bars[i].key), moved[i]) << plugin.bars[i].key;
        if (button == IDOK) afterOk = store.Text();
        else EXPECT_EQ(store.Text(), afterOk);
        ExpectFilterRunsWith(dll, plugin, moved, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, BarDialogs, testing::ValuesIn(Dialogs()),
                         [](const testing::TestParamInfo<BarDialog>& info) {
                             std::string name = info.param.dll;
                             return name.substr(0, name.find('.'));
                         });

// Stored values are shown and used as read: Contrast takes the whole answer
// (a negative shift included), Pixelize and Posterize only its low 16 bits;
// OK saves them back the same way, in the order they were read, and the
// filter runs with them under the dialog's owner.
TEST(BarDialogsStore, StoredValuesAreReadAndSavedWithTheDialogsWidth) {
    struct Case {
        const char* dll;
        std::vector<std::string> stored;
        std::vector<int32_t> taken;   // what the dialog shows, saves and runs with
    };
    const Case cases[] = {
        {"contrast.dll", {"150", "-20"}, {150, -20}},
        {"contrast.dll", {"65636", "-70000"}, {65636, -70000}},
        // The shift bar's position, the shift + 100, passes the 32-bit range.
        {"contrast.dll", {"-2147483648", "2147483647"}, {INT32_MIN, INT32_MAX}},
        {"pixelize.dll", {"65544"}, {8}},
        {"pixelize.dll", {"65536"}, {0}},   // grain 0: the filter takes it as 1
        {"posterize.dll", {"65541"}, {5}},
        {"posterize.dll", {"65536"}, {0}},   // count 0: the filter takes it as 1
    };
    for (const Case& c : cases) {
        const BarDialog& plugin = DialogOf(c.dll);
        SCOPED_TRACE(std::string(c.dll) + " from " + StoreText(plugin, c.stored));
        PluginDll dll(plugin.dll);
        SettingsStore store(StoreText(plugin, c.stored));
        TraceCapture trace;
        HWND shown = nullptr, owner = nullptr;
        DialogRun run = RunDialogWith(
            [&](HWND dialogOwner) {
                owner = dialogOwner;
                const int result = dll.imageProcessDialog(dialogOwner);
                ExpectFilterRunsWith(dll, plugin, c.taken, 4);
                return result;
            },
            [&](HWND dialog) {
                shown = dialog;
                ExpectBarsShow(dialog, plugin, c.taken, " as loaded");
                PressButton(dialog, IDOK);
            });
        ASSERT_TRUE(run.scriptRan);
        EXPECT_EQ(run.result, 1);

        std::vector<std::string> expected = {"hostprefs SetPublic 0"};
        for (size_t i = 0; i < plugin.bars.size(); ++i)
            expected.push_back("hostprefs GetProInt " + std::string(plugin.section) + " " + plugin.bars[i].key +
                               " -> " + c.stored[i]);
        expected.push_back("hostprefs SetPublic 0");
        for (size_t i = 0; i < plugin.bars.size(); ++i)
            expected.push_back("hostprefs WriteProInt " + std::string(plugin.section) + " " + plugin.bars[i].key +
                               " " + std::to_string(c.taken[i]) + " 1");
        expected.push_back("hostcore TevRemoveHandle " + Hex(shown) + " 0");
        expected.push_back("hostctls CreateTimerDialog " + std::string(plugin.caption) + "|Setting Up|0|owner " +
                           Hex(owner));
        std::vector<std::string> calls;
        bool centredFirst = false;
        for (const std::string& line : trace.Lines()) {
            // The dialog is centred before anything is read.
            if (calls.empty() && line == "hostctls CenterWindow") centredFirst = true;
            if (line.rfind("hostprefs", 0) == 0 || line.rfind("hostcore", 0) == 0 ||
                line.rfind("hostctls CreateTimerDialog", 0) == 0)
                calls.push_back(line);
        }
        EXPECT_TRUE(centredFirst);
        EXPECT_EQ(calls, expected);

        // What was saved comes back as saved.
        DialogRun again = RunDialog(dll, [&](HWND dialog) {
            ExpectBarsShow(dialog, plugin, c.taken, " at the next opening");
            PressButton(dialog, IDCANCEL);
        });
        EXPECT_TRUE(again.scriptRan);
    }
}

// plughost with stored values and a selection inside the picture, against
// the reference pixel for pixel, all four bytes.
TEST(BarDialogsEndToEnd, PlughostRunsEachFilterWithTheStoredValues) {
    struct Case {
        const char* dll;
        std::vector<std::string> stored;
        std::vector<int32_t> values;
        Rect rect;
    };
    const Case cases[] = {
        {"contrast.dll", {"150", "-20"}, {150, -20}, {2, 1, 9, 6}},
        {"pixelize.dll", {"4"}, {4}, {3, 2, 8, 5}},
        {"posterize.dll", {"5"}, {5}, {1, 1, 10, 7}},
    };
    for (const Case& c : cases) {
        const BarDialog& plugin = DialogOf(c.dll);
        SCOPED_TRACE(c.dll);
        ScratchFolder folder;
        TestImage picture = RandomPicture(5);
        WriteBmp(folder.File("in.bmp"), picture);
        std::string settings;
        for (size_t i = 0; i < plugin.bars.size(); ++i)
            settings += " --set " + std::string(plugin.section) + "." + plugin.bars[i].key + "=" + c.stored[i];
        char rect[64];
        std::snprintf(rect, sizeof rect, "%d,%d,%d,%d", c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
        ProcessResult result = RunPlughost("run " + Quoted(InBinaryFolder(c.dll)) + " " + Quoted(folder.File("in.bmp")) + " " +
                                           Quoted(folder.File("out.bmp")) + " --rect " + rect + " --dialog ok --store " +
                                           Quoted(folder.File("store.ini")) + settings);
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        ImageBlock out;
        ASSERT_TRUE(ReadBmp(folder.File("out.bmp"), &out));
        TestImage expected = RandomPicture(5);
        plugin.reference(expected, c.rect, c.values);
        ASSERT_EQ(out.bytes.size(), expected.bytes.size());
        EXPECT_EQ(out.image()->width, expected.width());
        EXPECT_EQ(out.image()->height, expected.height());
        EXPECT_TRUE(std::equal(out.bytes.begin() + kImageHeaderBytes, out.bytes.end(),
                               expected.bytes.begin() + kImageHeaderBytes));
        // The picture changed where the reference changed it.
        EXPECT_FALSE(picture.SamePixels(expected));
    }
}

}  // namespace
