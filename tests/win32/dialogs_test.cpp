// What the seven settings dialogs share, through their real DLLs and the
// stand-in controls, each test walking the dialogs' table (dialogs_table.*):
// the first opening on an empty store, "Crop Image..." saving exactly as OK
// does, Cancel keeping the store and the loaded settings, the filter running
// with what OK or "Crop Image..." committed and after Cancel with what was
// loaded, the order of the store's keys with the sign-off at the end, scroll
// steps held within each bar's range, thumb tracking on every bar, and a
// colour that loads only with all three of its keys. The templates are
// checked in dialog_templates_test.cpp; each plug-in's own test file checks
// what only that dialog does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win32/dialog_harness.h"
#include "tests/win32/dialogs_table.h"

namespace {

// --- every dialog -------------------------------------------------------------

class AllDialogs : public testing::TestWithParam<SharedDialog> {};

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
