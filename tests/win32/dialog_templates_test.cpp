// The dialog template of each plug-in's .rc, read from its DLL, against what
// the rest of the tree says of it: every control id of the plug-in's ids
// header is in the template with the class its name gives, the numbers under
// a bar's ends are the ends of the range the dialog gives that bar, and the
// push buttons share one shape. Where each control stands, and the words of
// the labels, are the template's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/win32/dialog_harness.h"
#include "tests/win32/dialog_template.h"
#include "tests/win32/dialogs_table.h"

namespace {

// The ids "#define IDC_NAME N" of filters/NAME/NAME_ids.h, by name.
std::map<std::string, int> IdsOfHeader(const std::string& plugin) {
    const std::string text =
        ReadFileText(std::string(SOURCE_ROOT) + "/filters/" + plugin + "/" + plugin + "_ids.h");
    std::map<std::string, int> ids;
    const std::regex define(R"(#define (IDC_[A-Z0-9_]+) (\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), define); it != std::sregex_iterator(); ++it)
        ids[(*it)[1]] = std::stoi((*it)[2]);
    return ids;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsClass(const TemplateControl& control, const char* name) {
    // The resource compiler may write a class name in capitals.
    return lstrcmpiA(control.className.c_str(), name) == 0;
}

DWORD ButtonType(const TemplateControl& control) { return control.style & BS_TYPEMASK; }

// What an id's name says of its control: its class, for a button its type
// (BS_PUSHBUTTON, BS_GROUPBOX; -1: a check box or a radio button), and how
// many ids it stands for (the first of the eight colour chips names them
// all).
struct IdKind {
    const char* suffix;
    const char* className;
    int buttonType;
    int count;
};
const IdKind kIdKinds[] = {
    {"_FIRST_CHIP", "QAV Chip Ctrl", 0, 8},
    {"_CHIP", "QAV Chip Ctrl", 0, 1},
    {"_BAR", "ScrollBar", 0, 1},
    {"_LABEL", "Static", 0, 1},
    {"_EDIT", "Edit", 0, 1},
    {"_SPIN", "QAV Spin Ctrl", 0, 1},
    {"_CROP", "Button", BS_PUSHBUTTON, 1},
    {"_GROUP", "Button", BS_GROUPBOX, 1},
};
// Any other name is a button that is switched: a check box or a radio button.
const IdKind kSwitchKind = {"", "Button", -1, 1};

const IdKind& KindOf(const std::string& name) {
    for (const IdKind& kind : kIdKinds)
        if (EndsWith(name, kind.suffix)) return kind;
    return kSwitchKind;
}

const TemplateControl* ControlWithId(const DialogTemplate& dialog, int id) {
    for (const TemplateControl& control : dialog.controls)
        if (control.id == id) return &control;
    return nullptr;
}

// The labels under a bar's two ends: the controls without an id just below
// it (within the height of a line of text and its tick mark) across its
// width, the leftmost and the rightmost.
struct EndLabels {
    const TemplateControl* low = nullptr;
    const TemplateControl* high = nullptr;
};
EndLabels EndLabelsOf(const DialogTemplate& dialog, const TemplateControl& bar) {
    EndLabels ends;
    for (const TemplateControl& control : dialog.controls) {
        if (control.id != -1 || !IsClass(control, "Static")) continue;
        const int below = control.y - (bar.y + bar.height);
        if (below <= 0 || below > 12 || control.x + control.width < bar.x || control.x > bar.x + bar.width) continue;
        if (!ends.low || control.x < ends.low->x) ends.low = &control;
        if (!ends.high || control.x > ends.high->x) ends.high = &control;
    }
    return ends;
}

// The number an end label shows ("16", "-100%"); false for words ("Fine").
bool NumberOf(const std::string& text, int* number) {
    std::smatch match;
    if (!std::regex_match(text, match, std::regex(R"((-?\d+)%?)"))) return false;
    *number = std::stoi(match[1]);
    return true;
}

DialogTemplate TemplateOf(const PluginDll& dll, const PluginFacts& plugin) {
    DialogTemplate read;
    // Found by the name the plug-in asks for: the resource is stored in capitals.
    EXPECT_TRUE(ReadDialogTemplate(dll.module, plugin.dialog, &read));
    return read;
}

// The plug-in's row of the dialogs' table; null: it has none.
const SharedDialog* DialogRowOf(const PluginFacts& plugin) {
    for (const SharedDialog& row : Dialogs())
        if (row.facts->dll == std::string(plugin.dll)) return &row;
    return nullptr;
}

// Every plug-in with a dialog, from the plug-ins' table: a new one is
// checked here before its dialog has a row of its own.
class DialogTemplates : public testing::TestWithParam<PluginFacts> {};

// A visible modal popup with its caption and system menu in 8-point "MS Sans
// Serif", no menu and no class of its own; every control a visible child.
TEST_P(DialogTemplates, IsAModalPopupInTheDialogFont) {
    const PluginFacts& plugin = GetParam();
    PluginDll dll(plugin.dll);
    ASSERT_NE(dll.module, nullptr);
    const DialogTemplate read = TemplateOf(dll, plugin);
    EXPECT_EQ(read.style, DWORD{WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT});
    EXPECT_EQ(read.caption, plugin.dialogCaption);
    EXPECT_EQ(read.pointSize, 8);
    EXPECT_EQ(read.fontName, "MS Sans Serif");
    EXPECT_EQ(read.menu, "");
    EXPECT_EQ(read.windowClass, "");
    ASSERT_FALSE(read.controls.empty());
    for (const TemplateControl& control : read.controls)
        EXPECT_EQ(control.style & (WS_CHILD | WS_VISIBLE), DWORD{WS_CHILD | WS_VISIBLE}) << control.id;
}

// Every id of the plug-in's ids header names one control of the template, of
// the class its name says; and every control with an id of its own is named
// there (OK and Cancel have the system's ids).
TEST_P(DialogTemplates, HoldsEveryIdOfItsHeaderWithTheClassItsNameSays) {
    const PluginFacts& plugin = GetParam();
    PluginDll dll(plugin.dll);
    ASSERT_NE(dll.module, nullptr);
    const DialogTemplate read = TemplateOf(dll, plugin);
    const std::string name = plugin.name;
    const std::map<std::string, int> ids = IdsOfHeader(name);
    ASSERT_FALSE(ids.empty()) << "no ids in filters/" << name << "/" << name << "_ids.h";
    std::vector<int> named = {IDOK, IDCANCEL};
    for (const auto& [idName, id] : ids) {
        const IdKind& kind = KindOf(idName);
        for (int k = 0; k < kind.count; ++k) {
            SCOPED_TRACE(idName + (kind.count > 1 ? " + " + std::to_string(k) : ""));
            named.push_back(id + k);
            EXPECT_EQ(std::count_if(read.controls.begin(), read.controls.end(),
                                    [&](const TemplateControl& c) { return c.id == id + k; }),
                      1);
            const TemplateControl* control = ControlWithId(read, id + k);
            if (!control) continue;
            EXPECT_TRUE(IsClass(*control, kind.className)) << control->className;
            if (!IsClass(*control, "Button")) {
                // not a button
            } else if (kind.buttonType >= 0) {
                EXPECT_EQ(ButtonType(*control), DWORD(kind.buttonType)) << "style " << control->style;
            } else {
                EXPECT_TRUE(ButtonType(*control) == BS_AUTOCHECKBOX || ButtonType(*control) == BS_AUTORADIOBUTTON)
                    << "style " << control->style;
            }
            if (IsClass(*control, "ScrollBar")) {
                EXPECT_EQ(control->style & SBS_VERT, 0u) << "a horizontal bar";
            }
        }
    }
    for (const TemplateControl& control : read.controls) {
        if (control.id == -1) continue;
        EXPECT_NE(std::find(named.begin(), named.end(), control.id), named.end())
            << "control " << control.id << " (\"" << control.text << "\") has no name in the ids header";
    }
}

// Under each bar's two ends stands a label; where it shows a number, that is
// the end of the bar's range in values: the range the dialog gives the bar
// (which the frame takes from the plug-in's settings row) less the offset
// of its thumb.
TEST_P(DialogTemplates, TheNumbersUnderABarsEndsAreTheEndsOfItsRange) {
    const PluginFacts& plugin = GetParam();
    PluginDll dll(plugin.dll);
    ASSERT_NE(dll.module, nullptr);
    const DialogTemplate read = TemplateOf(dll, plugin);
    std::map<int, std::pair<int, int>> ranges;   // by bar id, in positions
    SettingsStore store;
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        for (const TemplateControl& control : read.controls) {
            if (!IsClass(control, "ScrollBar")) continue;
            int low = 0, high = 0;
            ScrollRange(dialog, control.id, &low, &high);
            ranges[control.id] = {low, high};
        }
        PressButton(dialog, IDCANCEL);
    });
    ASSERT_TRUE(run.scriptRan);
    const SharedDialog* row = DialogRowOf(plugin);
    for (const auto& [id, range] : ranges) {
        SCOPED_TRACE("bar " + std::to_string(id));
        ASSERT_NE(row, nullptr) << "the dialogs' table has no row for " << plugin.dll;
        const auto bar = std::find_if(row->bars.begin(), row->bars.end(),
                                      [&](const TrackedBar& tracked) { return tracked.bar == id; });
        ASSERT_NE(bar, row->bars.end()) << "the dialogs' table has no row for this bar";
        const EndLabels ends = EndLabelsOf(read, *ControlWithId(read, id));
        ASSERT_TRUE(ends.low && ends.high && ends.low != ends.high) << "a label under each end";
        int number = 0;
        if (NumberOf(ends.low->text, &number)) {
            EXPECT_EQ(number, range.first - bar->offset) << ends.low->text;
        }
        if (NumberOf(ends.high->text, &number)) {
            EXPECT_EQ(number, range.second - bar->offset) << ends.high->text;
        }
    }
}

// OK, then Cancel right under it, both 40 x 14; "Crop Image..." 53 x 14
// before them; push buttons with tab stops and none the default, and no tab
// stop elsewhere but on an edit box.
TEST_P(DialogTemplates, ThePushButtonsShareOneShapeAndOrder) {
    const PluginFacts& plugin = GetParam();
    PluginDll dll(plugin.dll);
    ASSERT_NE(dll.module, nullptr);
    const DialogTemplate read = TemplateOf(dll, plugin);
    auto at = [&](int id) {
        return std::find_if(read.controls.begin(), read.controls.end(),
                            [&](const TemplateControl& c) { return c.id == id; }) -
               read.controls.begin();
    };
    const TemplateControl* ok = ControlWithId(read, IDOK);
    const TemplateControl* cancel = ControlWithId(read, IDCANCEL);
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->text, "OK");
    EXPECT_EQ(cancel->text, "Cancel");
    EXPECT_EQ((std::vector<int>{ok->width, ok->height, cancel->width, cancel->height}),
              (std::vector<int>{40, 14, 40, 14}));
    EXPECT_EQ(cancel->x, ok->x);
    EXPECT_EQ(cancel->y, ok->y + 20);
    EXPECT_EQ(at(IDCANCEL), at(IDOK) + 1);
    for (const auto& [idName, cropId] : IdsOfHeader(plugin.name)) {
        if (!EndsWith(idName, "_CROP")) continue;   // the "Crop Image..." button
        SCOPED_TRACE(idName);
        const TemplateControl* crop = ControlWithId(read, cropId);
        ASSERT_NE(crop, nullptr);
        EXPECT_EQ(crop->text, "Crop Image...");
        EXPECT_EQ((std::vector<int>{crop->width, crop->height}), (std::vector<int>{53, 14}));
        EXPECT_EQ(at(IDOK), at(cropId) + 1);
    }
    for (const TemplateControl& control : read.controls) {
        SCOPED_TRACE("control " + std::to_string(control.id) + " \"" + control.text + "\"");
        const bool pushButton = IsClass(control, "Button") &&
                                (ButtonType(control) == BS_PUSHBUTTON || ButtonType(control) == BS_DEFPUSHBUTTON);
        if (pushButton) {
            EXPECT_EQ(ButtonType(control), DWORD{BS_PUSHBUTTON}) << "not a default button";
            EXPECT_TRUE(control.style & WS_TABSTOP);
        } else if (!IsClass(control, "Edit")) {
            EXPECT_FALSE(control.style & WS_TABSTOP);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, DialogTemplates, testing::ValuesIn(PluginsWithADialog()),
                         [](const testing::TestParamInfo<PluginFacts>& info) { return std::string(info.param.name); });

}  // namespace
