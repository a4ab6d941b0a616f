// The Contrast, Pixelize and Posterize dialogs through their real DLLs and
// the stand-in controls, driven as a user would; and the three DLLs end to
// end through plughost. The three dialogs share one shape (one or
// two horizontal scroll bars, each with a value label, and the three push
// buttons), so each test walks one table of the three. What every dialog
// does (templates, the first opening, Cancel, "Crop Image...", the filter
// running with what they leave, the key order, scroll steps and thumbs)
// dialogs_test checks for all seven; here only
// what each of these has of its own: the width of reading, and the filter
// each one runs before any dialog and with the values it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "filters/contrast/contrast_ids.h"
#include "filters/pixelize/pixelize_ids.h"
#include "filters/posterize/posterize_ids.h"
#include "tests/common/contrast_reference.h"
#include "tests/common/pixelize_reference.h"
#include "tests/common/plugins.h"
#include "tests/common/posterize_reference.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/plugin_runs.h"

namespace {

struct Bar {
    const char* key;
    int barId, labelId;
    int32_t low, high, offset, defaultValue;
    const char* labelFormat;   // the label's text, from the value
};

struct Rect {
    int32_t left, top, right, bottom;
};

// The plain reference version of the filter, which DoImageProcess must
// equal, given the values of the bars in order.
using Reference = void (*)(TestImage& picture, const Rect& rect, const std::vector<int32_t>& values);

// A dialog of bars; its section and the caption of its progress window are
// its row's in the plug-ins' table.
struct BarDialog {
    const char* dll;
    std::vector<Bar> bars;
    Reference reference;
};

const std::vector<BarDialog>& Dialogs() {
    static const std::vector<BarDialog> dialogs = {
        {"contrast.dll",
         // The shift bar's position is the shift + 100.
         {{"STRETCH", IDC_CONTRAST_STRETCH_BAR, IDC_CONTRAST_STRETCH_LABEL, 50, 200, 0, 100, "Stretch: %d%%"},
          {"SHIFT", IDC_CONTRAST_SHIFT_BAR, IDC_CONTRAST_SHIFT_LABEL, -100, 100, 100, 0, "Lum Shift: %d%%"}},
         [](TestImage& picture, const Rect& r, const std::vector<int32_t>& values) {
             ContrastReference(picture, r.left, r.top, r.right, r.bottom, values[0], values[1]);
         }},
        {"pixelize.dll",
         {{"GRAIN", IDC_PIXELIZE_GRAIN_BAR, IDC_PIXELIZE_GRAIN_LABEL, 2, 32, 0, 16, "%d"}},
         [](TestImage& picture, const Rect& r, const std::vector<int32_t>& values) {
             PixelizeReference(picture, r.left, r.top, r.right, r.bottom, values[0]);
         }},
        {"posterize.dll",
         {{"COLORS", IDC_POSTERIZE_COLORS_BAR, IDC_POSTERIZE_COLORS_LABEL, 2, 16, 0, 16, "%d"}},
         [](TestImage& picture, const Rect& r, const std::vector<int32_t>& values) {
             PosterizeReference(picture, r.left, r.top, r.right, r.bottom, values[0]);
         }},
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

std::string StoreText(const BarDialog& dialog, const std::vector<std::string>& values) {
    std::string text = "[" + std::string(PluginOf(dialog.dll).section) + "]\n";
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

// Before any dialog: the compiled-in defaults run, in a progress window
// captioned with the filter's name and without an owner.
TEST_P(BarDialogs, BeforeAnyDialogTheDefaultsRunInAWindowCaptionedWithTheFiltersName) {
    const BarDialog& plugin = GetParam();
    std::vector<int32_t> defaults;
    for (const Bar& bar : plugin.bars) defaults.push_back(bar.defaultValue);
    PluginDll dll(plugin.dll);
    TraceCapture trace;
    ExpectFilterRunsWith(dll, plugin, defaults, 1);
    const std::vector<std::string> opened = trace.Lines("hostctls CreateTimerDialog");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "hostctls CreateTimerDialog " + std::string(PluginOf(plugin.dll).progressCaptions[0]) +
                             "|Setting Up|0|owner 00000000");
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

        const PluginFacts& facts = PluginOf(plugin.dll);
        std::vector<std::string> expected = {"hostprefs SetPublic 0"};
        for (size_t i = 0; i < plugin.bars.size(); ++i)
            expected.push_back("hostprefs GetProInt " + std::string(facts.section) + " " + plugin.bars[i].key +
                               " -> " + c.stored[i]);
        expected.push_back("hostprefs SetPublic 0");
        for (size_t i = 0; i < plugin.bars.size(); ++i)
            expected.push_back("hostprefs WriteProInt " + std::string(facts.section) + " " + plugin.bars[i].key +
                               " " + std::to_string(c.taken[i]) + " 1");
        expected.push_back("hostcore TevRemoveHandle " + TraceHandle(shown) + " 0");
        expected.push_back("hostctls CreateTimerDialog " + std::string(facts.progressCaptions[0]) +
                           "|Setting Up|0|owner " + TraceHandle(owner));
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
            settings += " --set " + std::string(PluginOf(c.dll).section) + "." + plugin.bars[i].key + "=" + c.stored[i];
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
