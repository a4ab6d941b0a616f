// The settings-dialog skeleton on a test dialog of its own: loading with both
// widths of reading, colours, the order of keys, start-up, scroll-bar
// stepping with clamping, page steps, thumbs and offsets, check boxes, chips
// and the commit rules. What every plug-in's dialog shares is tested here
// once; the plug-ins' tests check only what is their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "frame/dialog.h"
#include "tests/win32/dialog_harness.h"

namespace {

enum : int {
    kDepthBar = 201,
    kDepthLabel = 202,
    kShiftBar = 301,
    kShiftLabel = 302,
    kUseBox = 401,
    kNeedsAChip = 402,
    kFirstChip = 502,
    kNeedsUse = 601,
    kCropButton = 103,
};

// The test dialog's settings record and working copy.
struct Settings {
    int32_t depth, shift, use;
    int32_t enable[3];
    uint32_t colour[3];
};
const Settings kDefaults = {2, 0, 1, {1, 0, 0}, {0x7F7F7F, 0x000000, 0xFFFFFF}};
struct SkeletonDialog {
    Settings settings, working;
};
SkeletonDialog g_dialog;
Settings& g_record = g_dialog.settings;
Settings& g_working = g_dialog.working;

const int kNeedsAChipList[] = {kNeedsAChip, -1};
const int kNeedsUseList[] = {kNeedsUse, -1};

constexpr DialogSetting kRows[] = {
    ScrollBarSetting("DEPTH", g_dialog, &Settings::depth,
                     {.bar = kDepthBar, .low = 1, .high = 20, .label = kDepthLabel, .style = kSignedLabel}),
    ScrollBarSetting("SHIFT", g_dialog, &Settings::shift,
                     {.bar = kShiftBar, .low = -100, .high = 100, .page = 10, .offset = 100, .label = kShiftLabel,
                      .style = kFormattedLabel, .format = "Lum Shift: %d%%"}),
    CheckBoxSetting("USE", g_dialog, &Settings::use, kUseBox, kNeedsUseList),
    StateChips("ENABLE", g_dialog, &Settings::enable, kFirstChip, kNeedsAChipList),
    ColourChips("COLOR", g_dialog, &Settings::colour, kFirstChip),
};
// Saved colour first, then the flag, element by element.
constexpr uint8_t kSaveOrder[] = {0, 1, 2, 4, 3};

constexpr DialogDescriptor kFull = {
    .section = "SKELETON",
    .settings = kRows,
    .saveOrder = kSaveOrder,
    .cropId = kCropButton,
};

// The row helpers take only fields of their kind: a colour row a uint32_t
// (or an array of them), a value row an int32_t.
template <typename Field>
concept TakenAsColour = requires(Field Settings::*field) { ColourChips("C", g_dialog, field, kFirstChip); };
template <typename Field>
concept TakenAsValue = requires(Field Settings::*field) {
    ScrollBarSetting("V", g_dialog, field, ScrollBarControl{.bar = kDepthBar, .low = 0, .high = 1});
};
static_assert(TakenAsColour<uint32_t[3]> && !TakenAsColour<int32_t> && !TakenAsColour<int32_t[3]>);
static_assert(TakenAsValue<int32_t> && !TakenAsValue<uint32_t> && !TakenAsValue<int32_t[3]>);

// A dialog in the manner of those with 16-bit settings and no working copy:
// one bar, whose messages count whatever their sender, and a check box.
struct BareSettings {
    int32_t grain, flag;
};
struct BareDialog {
    BareSettings settings;
};
BareDialog g_bareDialog;
BareSettings& g_bare = g_bareDialog.settings;
constexpr DialogSetting kBareRows[] = {
    ScrollBarSetting("GRAIN", g_bareDialog, &BareSettings::grain,
                     {.bar = kDepthBar, .low = 2, .high = 32, .page = 2, .label = kDepthLabel}, kLow16),
    CheckBoxSetting("FLAG", g_bareDialog, &BareSettings::flag, kUseBox, nullptr, kLow16),
};
constexpr DialogDescriptor kBare = {
    .section = "BARE",
    .settings = kBareRows,
    .defaultBarId = kDepthBar,
};

const DialogDescriptor* g_descriptor;

INT_PTR CALLBACK SkeletonProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogMessage(*g_descriptor, dialog, message, wParam, lParam);
}

DialogRun RunSkeleton(const DialogDescriptor& descriptor, const std::function<void(HWND)>& script) {
    g_descriptor = &descriptor;
    return RunDialogWith(
        [](HWND owner) {
            return static_cast<int>(
                DialogBoxParamA(GetModuleHandleA(nullptr), "SkeletonTest", owner, SkeletonProc, 0));
        },
        script);
}

struct SkeletonTest : testing::Test {
    void SetUp() override {
        g_record = kDefaults;
        std::memset(&g_working, 0, sizeof g_working);
        g_bare = {16, 0};
    }
};

// One key read with a given width, into a field that holds 7.
TEST_F(SkeletonTest, LoadTakesTheWholeAnswerOrOnlyItsLow16Bits) {
    struct Case {
        const char* stored;   // null: no key
        SettingWidth width;
        int32_t expected;
    };
    const Case cases[] = {
        {nullptr, kWhole32, 7},   {"-20", kWhole32, -20},     {"70000", kWhole32, 70000},
        {"65535", kWhole32, 7},   {"131071", kWhole32, 131071},
        {nullptr, kLow16, 7},     {"65535", kLow16, 7},       {"131071", kLow16, 7},
        {"70000", kLow16, 4464},  {"65536", kLow16, 0},       {"-20", kLow16, 65516},
    };
    for (const Case& c : cases) {
        int32_t field = 7;
        const DialogSetting row = {.key = "VALUE", .width = c.width, .value = &field};
        const DialogDescriptor descriptor = {.section = "ONE", .settings = {&row, 1}};
        SettingsStore store(c.stored ? std::string("[ONE]\nVALUE=") + c.stored + "\n" : "");
        LoadSettings(descriptor);
        EXPECT_EQ(field, c.expected) << (c.stored ? c.stored : "missing") << (c.width == kLow16 ? " low 16" : "");
    }
}

TEST_F(SkeletonTest, SaveWritesTheWholeValueOrOnlyItsLow16Bits) {
    for (SettingWidth width : {kWhole32, kLow16}) {
        int32_t values[2] = {-20, 70000};
        const DialogSetting row = {.key = "V", .width = width, .count = 2, .value = values};
        const DialogDescriptor descriptor = {.section = "ONE", .settings = {&row, 1}};
        SettingsStore store;
        SaveSettings(descriptor);
        EXPECT_EQ(store.Value("ONE", "V0"), width == kLow16 ? 65516 : -20);
        EXPECT_EQ(store.Value("ONE", "V1"), width == kLow16 ? 4464 : 70000);
    }
}

TEST_F(SkeletonTest, AColourChangesOnlyWhenAllThreeComponentsAreStored) {
    struct Case {
        const char* stored;
        uint32_t expected;
    };
    const Case cases[] = {
        {"RCOLOR=10\nGCOLOR=20\nBCOLOR=30\n", 0x1E140A},
        {"RCOLOR=10\nGCOLOR=20\n", 0x123456},               // blue missing: all kept
        {"GCOLOR=20\nBCOLOR=30\n", 0x123456},
        {"RCOLOR=266\nGCOLOR=-1\nBCOLOR=0\n", 0x00FF0A},   // each component's low byte
        {"RCOLOR=65535\nGCOLOR=0\nBCOLOR=0\n", 0x123456},  // 65535 reads as missing
    };
    for (const Case& c : cases) {
        uint32_t colour = 0x123456;
        const DialogSetting row = {.key = "COLOR", .kind = kColour, .colour = &colour};
        const DialogDescriptor descriptor = {.section = "ONE", .settings = {&row, 1}};
        SettingsStore store(std::string("[ONE]\n") + c.stored);
        LoadSettings(descriptor);
        EXPECT_EQ(colour, c.expected) << c.stored;
    }
}

TEST_F(SkeletonTest, KeysAreLoadedInTableOrderAndSavedInSaveOrderElementByElement) {
    SettingsStore store;
    TraceCapture trace;
    LoadSettings(kFull);
    SaveSettings(kFull);
    std::vector<std::string> keys;
    for (const std::string& line : trace.Lines("hostprefs")) {
        char verb[32] = {}, key[32] = {};
        if (std::sscanf(line.c_str(), "hostprefs %31s SKELETON %31s", verb, key) == 2) keys.push_back(key);
        else keys.push_back(line.substr(10));   // SetPublic 0
    }
    const std::vector<std::string> expected = {
        "SetPublic 0", "DEPTH", "SHIFT", "USE",
        "ENABLE0", "RCOLOR0", "GCOLOR0", "BCOLOR0", "ENABLE1", "RCOLOR1", "GCOLOR1", "BCOLOR1",
        "ENABLE2", "RCOLOR2", "GCOLOR2", "BCOLOR2",
        "SetPublic 0", "DEPTH", "SHIFT", "USE",
        "RCOLOR0", "GCOLOR0", "BCOLOR0", "ENABLE0", "RCOLOR1", "GCOLOR1", "BCOLOR1", "ENABLE1",
        "RCOLOR2", "GCOLOR2", "BCOLOR2", "ENABLE2",
    };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(store.Value("SKELETON", "BCOLOR2"), 255);
    EXPECT_EQ(store.Value("SKELETON", "ENABLE0"), 1);
}

TEST_F(SkeletonTest, AMaskRowGivesOneStatePerBitAndBuildsTheMaskFromStatesThatAreOne) {
    int32_t mask = 0x102;   // bit 8 lies beyond the three states
    int32_t states[3] = {7, 7, 7};
    const DialogSetting row = {.key = "MASK", .kind = kBitMask, .count = 3, .value = &mask, .workingValue = states};
    const DialogDescriptor descriptor = {.section = "ONE", .settings = {&row, 1}};
    CopySettingsToWorking(descriptor);
    EXPECT_EQ(states[0], 0);
    EXPECT_EQ(states[1], 1);
    EXPECT_EQ(states[2], 0);
    states[0] = 1, states[1] = 2, states[2] = 1;
    CopyWorkingToSettings(descriptor);
    EXPECT_EQ(mask, 5);
}

TEST_F(SkeletonTest, StartUpShowsTheLoadedValuesUnclampedAndSetsEveryControl) {
    SettingsStore store("[SKELETON]\nDEPTH=50\nSHIFT=-20\nUSE=0\nENABLE0=0\nENABLE2=1\n"
                        "RCOLOR1=1\nGCOLOR1=2\nBCOLOR1=3\n");
    TraceCapture trace;
    DialogRun run = RunSkeleton(kFull, [&](HWND dialog) {
        int low, high;
        EXPECT_EQ(ControlText(dialog, kDepthLabel), "50");
        ScrollRange(dialog, kDepthBar, &low, &high);
        EXPECT_EQ(low, 1);
        EXPECT_EQ(high, 20);
        EXPECT_EQ(ControlText(dialog, kShiftLabel), "Lum Shift: -20%");
        ScrollRange(dialog, kShiftBar, &low, &high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 200);
        EXPECT_EQ(ScrollPosition(dialog, kShiftBar), 80);
        EXPECT_FALSE(IsBoxChecked(dialog, kUseBox));
        EXPECT_FALSE(IsControlEnabled(dialog, kNeedsUse));
        const int32_t states[3] = {0, 0, 1};
        const uint32_t colours[3] = {0x7F7F7F, 0x030201, 0xFFFFFF};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(ChipOf(dialog, kFirstChip + k).state, states[k]);
            EXPECT_EQ(ChipOf(dialog, kFirstChip + k).colour, colours[k]);
        }
        EXPECT_TRUE(IsControlEnabled(dialog, kNeedsAChip));
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(run.result, 0);
    // Centred over the owner before anything is loaded.
    std::vector<std::string> lines = trace.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "hostctls CenterWindow");
    EXPECT_EQ(lines[1], "hostprefs SetPublic 0");
    // Cancel keeps the record as loaded, not as edited, and stores nothing new.
    EXPECT_EQ(g_record.depth, 50);
    EXPECT_EQ(store.Value("SKELETON", "RCOLOR0"), 0xFFFF);
}

TEST_F(SkeletonTest, CheckBoxesAndChipsChangeTheWorkingCopyAndWhatDependsOnIt) {
    for (int button : {IDOK, IDCANCEL, int{kCropButton}}) {
        SetUp();
        SettingsStore store;
        DialogRun run = RunSkeleton(kFull, [&](HWND dialog) {
            EXPECT_TRUE(IsControlEnabled(dialog, kNeedsUse));
            PressButton(dialog, kUseBox);
            EXPECT_FALSE(IsBoxChecked(dialog, kUseBox));
            EXPECT_FALSE(IsControlEnabled(dialog, kNeedsUse));

            EXPECT_TRUE(IsControlEnabled(dialog, kNeedsAChip));
            SwitchChip(dialog, kFirstChip);   // the only chip on goes off
            EXPECT_FALSE(IsControlEnabled(dialog, kNeedsAChip));
            SwitchChip(dialog, kFirstChip + 2);
            EXPECT_TRUE(IsControlEnabled(dialog, kNeedsAChip));

            SendMessageA(dialog, CCN_COLORCHANGED, kFirstChip + 1, 0x0A0B0C);
            // Messages about chips the dialog does not have change nothing.
            SendMessageA(dialog, CCN_COLORCHANGED, kFirstChip + 3, 0x111111);
            SendMessageA(dialog, CCN_STATECHANGED, 7, 1);
            PressButton(dialog, button);
        });
        SCOPED_TRACE(button);
        EXPECT_EQ(run.result, button == IDOK ? 1 : button == IDCANCEL ? 0 : -1);
        if (button == IDCANCEL) {
            EXPECT_EQ(store.Text(), "");
            EXPECT_EQ(g_record.use, 1);
            EXPECT_EQ(g_record.colour[1], 0x000000u);
            continue;
        }
        EXPECT_EQ(store.Value("SKELETON", "USE"), 0);
        EXPECT_EQ(store.Value("SKELETON", "ENABLE0"), 0);
        EXPECT_EQ(store.Value("SKELETON", "ENABLE2"), 1);
        EXPECT_EQ(store.Value("SKELETON", "RCOLOR1"), 0x0C);
        EXPECT_EQ(store.Value("SKELETON", "BCOLOR1"), 0x0A);
        EXPECT_EQ(g_record.colour[1], 0x0A0B0Cu);
        EXPECT_EQ(store.Value("SKELETON", "DEPTH"), 2);   // untouched values are saved too
    }
}

TEST_F(SkeletonTest, WithoutAWorkingCopyTheControlsChangeTheRecordAndCancelKeepsIt) {
    SettingsStore store;
    DialogRun run = RunSkeleton(kBare, [&](HWND dialog) {
        EXPECT_EQ(ControlText(dialog, kDepthLabel), "16");
        // The single bar takes the message whatever its sender says.
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), 0);
        EXPECT_EQ(ControlText(dialog, kDepthLabel), "18");
        EXPECT_EQ(ScrollPosition(dialog, kDepthBar), 18);
        PressButton(dialog, kUseBox);
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(g_bare.grain, 18);
    EXPECT_EQ(g_bare.flag, 1);
    EXPECT_EQ(store.Text(), "");

    g_bare.grain = 70000;   // saved as its low 16 bits
    run = RunSkeleton(kBare, [&](HWND dialog) { PressButton(dialog, IDOK); });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(store.Value("BARE", "GRAIN"), 4464);
    EXPECT_EQ(store.Value("BARE", "FLAG"), 1);
}

TEST_F(SkeletonTest, TheDialogSignsOffWithTevRemoveHandle) {
    SettingsStore store;
    TraceCapture trace;
    HWND shown = nullptr;
    RunSkeleton(kFull, [&](HWND dialog) {
        shown = dialog;
        PressButton(dialog, IDCANCEL);
    });
    std::vector<std::string> lines = trace.Lines("hostcore");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "hostcore TevRemoveHandle " + TraceHandle(shown) + " 0");
}

}  // namespace
