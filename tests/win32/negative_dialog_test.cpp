// The "Negative" dialog through the real negative.dll, its template and the
// stand-in controls, driven as a user would; and negative.dll end to end
// through plughost.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "filters/negative/negative_ids.h"
#include "tests/common/test_image.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/plugin_runs.h"

namespace {

// These four controls make sense only while a colour is selected, so the dialog is expected to
// grey them out together while all eight chips are off.
const int kNeedAChip[] = {IDC_NEGATIVE_RAMP, IDC_NEGATIVE_DISTANCE_LABEL, IDC_NEGATIVE_DISTANCE_EDIT,
                          IDC_NEGATIVE_DISTANCE_SPIN};

// Windows colour values keep red in the low byte, so 0x0000FF at index 2 is red and 0xFF0000 at
// index 4 is blue. The index is both the chip's place in the dialog and its bit in the stored
// COLORS value.
const uint32_t kDefaultColours[8] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00,
                                     0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF};

// Sets the three colours through the channel constants and leaves the fourth byte as it was.
// Values outside 0 to 255 would be cut to their low eight bits.
void SetRgb(TestImage& picture, int x, int y, int red, int green, int blue) {
    uint8_t* pixel = picture.at(x, y);
    pixel[kRed] = static_cast<uint8_t>(red);
    pixel[kGreen] = static_cast<uint8_t>(green);
    pixel[kBlue] = static_cast<uint8_t>(blue);
}

// Gives red, green, blue order whatever the order in memory, as a vector so that a failed
// comparison prints all three values.
std::vector<int> Rgb(const uint8_t* pixel) { return {pixel[kRed], pixel[kGreen], pixel[kBlue]}; }

void ExpectDistanceControlsEnabled(HWND dialog, bool enabled) {
    // Each control is checked on its own and named in the message, so one failure doesn't hide the
    // others.
    for (int id : kNeedAChip) EXPECT_EQ(IsControlEnabled(dialog, id), enabled) << "control " << id;
}

// Switches the chips of the given colours on and presses the button.
DialogRun SwitchOnAndPress(const PluginDll& dll, std::initializer_list<int> colours, int button) {
    // The chips are clicked before the button because the button ends the dialog. With {2, 4} and
    // IDOK, bits 2 and 4 are on at the end, which makes COLORS 4 + 16 = 20.
    return RunDialog(dll, [&](HWND dialog) {
        for (int k : colours) SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + k);
        PressButton(dialog, button);
    });
}

TEST(NegativeDialog, AnyChipOnEnablesTheDistanceControlsAndTheLastOffDisablesThem) {
    PluginDll dll("negative.dll");
    SettingsStore store;
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 2);
        EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + 2).state, 1);
        ExpectDistanceControlsEnabled(dialog, true);
        // Chip 7 goes on before chip 2 goes off, so one chip is still on at the next check and the
        // distance controls have to stay enabled.
        SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 7);
        SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 2);
        EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + 2).state, 0);
        ExpectDistanceControlsEnabled(dialog, true);
        // This was the last chip still on, so now the controls have to be disabled again.
        SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 7);
        ExpectDistanceControlsEnabled(dialog, false);
        // The chips don't depend on each other or on the distance controls. Otherwise a user with
        // all of them off could not switch one on again.
        for (int k = 0; k < 8; ++k) EXPECT_TRUE(IsControlEnabled(dialog, IDC_NEGATIVE_FIRST_CHIP + k));
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_TRUE(run.scriptRan);
}

TEST(NegativeDialog, OkStoresTheSwitchedOnChipsAsABitMaskAndEveryKey) {
    PluginDll dll("negative.dll");
    SettingsStore store;
    DialogRun run = SwitchOnAndPress(dll, {2, 4}, IDOK);
    EXPECT_EQ(run.result, 1);
    // Bit k stands for chip k: 1 << 2 is 4 and 1 << 4 is 16, together 20.
    EXPECT_EQ(store.Value("NEGATIVE", "COLORS"), 20);
    EXPECT_EQ(store.Value("NEGATIVE", "RAMP"), 0);
    EXPECT_EQ(store.Value("NEGATIVE", "DISTANCE"), 25);
    // All 24 colour keys are expected, including those of chips that are off or still show their
    // default. Colour 5, 0xFFFF00, gives RCOLOR5 = 0, GCOLOR5 = 255 and BCOLOR5 = 255.
    for (int k = 0; k < 8; ++k) {
        char key[16];
        const int shifts[3] = {0, 8, 16};
        const char letters[3] = {'R', 'G', 'B'};
        for (int c = 0; c < 3; ++c) {
            std::snprintf(key, sizeof key, "%cCOLOR%d", letters[c], k);
            EXPECT_EQ(store.Value("NEGATIVE", key), static_cast<int>((kDefaultColours[k] >> shifts[c]) & 255)) << key;
        }
    }

    // The record holds 20 too: only the red (2) and blue (4) pixels are
    // inverted; the white one, colour 0, is not switched on.
    TestImage picture(3, 1);
    SetRgb(picture, 0, 0, 255, 0, 0);
    SetRgb(picture, 1, 0, 0, 0, 255);
    SetRgb(picture, 2, 0, 255, 255, 255);
    ImageJob job = {};
    // The right and bottom edges are inclusive: 0 to 2 by 0 to 0 covers the three pixels of the
    // only row.
    job.left = 0, job.top = 0, job.right = 2, job.bottom = 0;
    job.image = picture.image();
    // The same loaded DLL is used as for the dialog, so this call works with the values that
    // pressing OK left behind.
    EXPECT_EQ(dll.doImageProcess(&job), 1);
    // Each channel becomes 255 minus itself, so red 255, 0, 0 turns into 0, 255, 255.
    EXPECT_EQ(Rgb(picture.at(0, 0)), (std::vector<int>{0, 255, 255}));
    EXPECT_EQ(Rgb(picture.at(1, 0)), (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(Rgb(picture.at(2, 0)), (std::vector<int>{255, 255, 255}));
}

TEST(NegativeDialog, TheColourStoredUnderIndexKIsShownByTheKthChip) {
    PluginDll dll("negative.dll");
    SettingsStore store("[NEGATIVE]\nRCOLOR3=10\nGCOLOR3=20\nBCOLOR3=30\n");
    RunDialog(dll, [&](HWND dialog) {
        // The stored 10, 20, 30 are packed with red lowest: 10 + (20 << 8) + (30 << 16) is
        // 0x1E140A. The neighbours 2 and 4 must keep their defaults, which would show an index
        // that is off by one.
        EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + 3).colour, 0x1E140Au);
        EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + 2).colour, 0x0000FFu);
        EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + 4).colour, 0xFF0000u);
        PressButton(dialog, IDCANCEL);
    });
}

TEST(NegativeDialog, AColourPickedOnAChipIsSaved) {
    PluginDll dll("negative.dll");
    SettingsStore store;
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        // The answer is prepared first, because the click on the next line is what opens the
        // colour dialog.
        PickColourInNextColourDialog(RGB(10, 20, 30));
        ClickChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 3);
        EXPECT_TRUE(ColourDialogAnswered());
        EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + 3).colour, 0x1E140Au);
        // A colour dialog closed with Cancel changes nothing.
        PickColourInNextColourDialog(RGB(99, 99, 99), true);
        ClickChip(dialog, IDC_NEGATIVE_FIRST_CHIP);
        EXPECT_TRUE(ColourDialogAnswered());
        EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP).colour, 0xFFFFFFu);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(store.Value("NEGATIVE", "RCOLOR3"), 10);
    EXPECT_EQ(store.Value("NEGATIVE", "GCOLOR3"), 20);
    EXPECT_EQ(store.Value("NEGATIVE", "BCOLOR3"), 30);
    EXPECT_EQ(store.Value("NEGATIVE", "RCOLOR0"), 255);
    // Picking a colour doesn't switch the chip on: chip 3 has a new colour, yet no bit is set.
    EXPECT_EQ(store.Value("NEGATIVE", "COLORS"), 0);
}

// Typing is judged keystroke by keystroke; a rejected text puts back the
// distance the edit had when it got the focus.
TEST(NegativeDialog, DistanceEditTakesWholeNumbersUpTo100) {
    PluginDll dll("negative.dll");
    SettingsStore store;
    // One step types some characters, either over the selected old text or added to it, and names
    // the text the edit must show afterwards.
    struct Keystrokes {
        const char* typed;
        bool selectFirst;
        const char* shown;
    };
    // The focus stays in the edit for the whole list, so the text put back is 25, the distance at
    // the start, even after 7 and 70 were accepted. "100" arrives as 1, 10 and 100, each of them
    // within range.
    const Keystrokes steps[] = {
        {"7", true, "7"},   {"0", false, "70"},  {"0", false, "25"},   // 700 is above 100
        {"\b", true, "25"},                                          // cleared
        {"-", true, "25"},  {"x", true, "25"},                        // no number
        {"100", true, "100"}, {"42", true, "42"},
    };
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        // The edit is disabled until a chip is on, so this has to come before the focus is set.
        SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP);
        FocusControl(dialog, IDC_NEGATIVE_DISTANCE_EDIT);
        for (const Keystrokes& step : steps) {
            if (step.selectFirst) SelectAllText(dialog, IDC_NEGATIVE_DISTANCE_EDIT);
            TypeText(dialog, IDC_NEGATIVE_DISTANCE_EDIT, step.typed);
            EXPECT_EQ(ControlText(dialog, IDC_NEGATIVE_DISTANCE_EDIT), step.shown) << "after typing " << step.typed;
            // The spin control has to follow both accepted and restored texts, or its next arrow
            // click would start from an old number.
            EXPECT_EQ(SpinOf(dialog, IDC_NEGATIVE_DISTANCE_SPIN).value, std::atoi(step.shown))
                << "after typing " << step.typed;
        }
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(store.Value("NEGATIVE", "DISTANCE"), 42);
}

TEST(NegativeDialog, TheRestoreValueIsTheDistanceAtTheLastFocus) {
    PluginDll dll("negative.dll");
    SettingsStore store;
    RunDialog(dll, [&](HWND dialog) {
        SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP);
        FocusControl(dialog, IDC_NEGATIVE_DISTANCE_EDIT);
        SelectAllText(dialog, IDC_NEGATIVE_DISTANCE_EDIT);
        TypeText(dialog, IDC_NEGATIVE_DISTANCE_EDIT, "60");
        // Moving the focus away and back makes the dialog take the current 60 as its new restore
        // value. Without this round trip it would still be 25.
        FocusControl(dialog, IDOK);
        FocusControl(dialog, IDC_NEGATIVE_DISTANCE_EDIT);   // restore value now 60
        SelectAllText(dialog, IDC_NEGATIVE_DISTANCE_EDIT);
        // Backspace on the selected text empties the edit, which is no valid distance and brings
        // the restore value back.
        TypeText(dialog, IDC_NEGATIVE_DISTANCE_EDIT, "\b");
        EXPECT_EQ(ControlText(dialog, IDC_NEGATIVE_DISTANCE_EDIT), "60");
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(store.Value("NEGATIVE", "DISTANCE"), 60);
}

// Counts the focus changes of the control it is put on: tests that run side by
// side start windows of other programs, which can take the foreground, and
// with it the keyboard focus, in the middle of a key sequence.
WNDPROC g_editProcedure = nullptr;
int g_editFocusChanges = 0;

LRESULT CALLBACK CountFocusChanges(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) ++g_editFocusChanges;
    return CallWindowProcA(g_editProcedure, window, message, wParam, lParam);
}

// Keys pressed as a user presses them, on the edit given the focus as Tab
// gives it, its text selected. A keystroke that makes
// the text a number above 100 puts back the distance the edit had when it got
// the focus, here the one the dialog opened with, not the last one accepted;
// the spin control follows every value the edit takes. A run during which the
// edit lost the focus to another program says nothing about the dialog (the
// next focus sets a new value to put back), so it is run again on a fresh
// dialog.
TEST(NegativeDialog, KeysPressedOnTheDistanceEditAreJudgedOneByOne) {
    PluginDll dll("negative.dll");
    struct Press {
        UINT key;
        const char* shown;
    };
    const Press presses[] = {
        {'4', "4"},     {'0', "40"},
        {VK_HOME, "40"}, {'1', "25"},   // 140 is above 100
        {VK_END, "25"},  {VK_BACK, "2"}, {'0', "20"},
    };
    for (int attempt = 0; attempt < 10; ++attempt) {
        SettingsStore store("[NEGATIVE]\nCOLORS=2\nDISTANCE=25\n");
        std::vector<std::string> shown;
        std::vector<int> spin;
        bool disturbed = false;
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            HWND edit = GetDlgItem(dialog, IDC_NEGATIVE_DISTANCE_EDIT);
            FocusControl(dialog, IDC_NEGATIVE_DISTANCE_EDIT);
            ASSERT_EQ(GetFocus(), edit);
            g_editFocusChanges = 0;
            g_editProcedure = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountFocusChanges)));
            for (const Press& press : presses) {
                PressKeys(dialog, {press.key});
                shown.push_back(ControlText(dialog, IDC_NEGATIVE_DISTANCE_EDIT));
                spin.push_back(SpinOf(dialog, IDC_NEGATIVE_DISTANCE_SPIN).value);
            }
            disturbed = g_editFocusChanges != 0 || GetFocus() != edit;
            SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_editProcedure));
            PressButton(dialog, IDOK);
        });
        if (disturbed) continue;
        ASSERT_EQ(shown.size(), std::size(presses));
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i], presses[i].shown) << "after key " << presses[i].key;
            EXPECT_EQ(spin[i], std::atoi(presses[i].shown)) << "after key " << presses[i].key;
        }
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(store.Value("NEGATIVE", "DISTANCE"), 20);
        return;
    }
    GTEST_SKIP() << "another program took the keyboard focus during every one of 10 runs";
}

TEST(NegativeDialog, SpinArrowsStepTheDistanceWithinZeroTo100) {
    PluginDll dll("negative.dll");
    // COLORS=2 sets bit 1, so the distance controls start enabled without a chip being clicked. 99
    // is one step below the upper limit.
    SettingsStore store("[NEGATIVE]\nCOLORS=2\nDISTANCE=99\n");
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        ClickSpinArrow(dialog, IDC_NEGATIVE_DISTANCE_SPIN, true);
        EXPECT_EQ(ControlText(dialog, IDC_NEGATIVE_DISTANCE_EDIT), "100");
        ClickSpinArrow(dialog, IDC_NEGATIVE_DISTANCE_SPIN, true);
        EXPECT_EQ(ControlText(dialog, IDC_NEGATIVE_DISTANCE_EDIT), "100");
        EXPECT_EQ(SpinOf(dialog, IDC_NEGATIVE_DISTANCE_SPIN).value, 100);
        // Three steps down from 100 give 97. Had the extra click at the top been counted beyond
        // the limit, the result would be higher.
        for (int i = 0; i < 3; ++i) ClickSpinArrow(dialog, IDC_NEGATIVE_DISTANCE_SPIN, false);
        EXPECT_EQ(ControlText(dialog, IDC_NEGATIVE_DISTANCE_EDIT), "97");
        // At the bottom the down arrow stays at 0.
        FocusControl(dialog, IDC_NEGATIVE_DISTANCE_EDIT);
        SelectAllText(dialog, IDC_NEGATIVE_DISTANCE_EDIT);
        TypeText(dialog, IDC_NEGATIVE_DISTANCE_EDIT, "1");
        ClickSpinArrow(dialog, IDC_NEGATIVE_DISTANCE_SPIN, false);
        ClickSpinArrow(dialog, IDC_NEGATIVE_DISTANCE_SPIN, false);
        EXPECT_EQ(ControlText(dialog, IDC_NEGATIVE_DISTANCE_EDIT), "0");
        // One step up from 0 gives the 1 expected in the store. A value that had secretly gone
        // below 0 would end lower.
        ClickSpinArrow(dialog, IDC_NEGATIVE_DISTANCE_SPIN, true);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(store.Value("NEGATIVE", "DISTANCE"), 1);
}

// OK commits on the deactivation that ends the dialog; where none comes, the
// commit still happens before ImageProcessDialog returns.
WNDPROC g_dialogProc;
// Stands in for the dialog's own procedure and swallows each deactivation, so the dialog never
// learns of it. The low word of wParam holds the activation state, the high word whether the
// window is minimized.
LRESULT CALLBACK WithoutDeactivation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) return 0;
    return CallWindowProcA(g_dialogProc, window, message, wParam, lParam);
}
// Slips an activation in front of each deactivation and then passes the real one on, so a flag set
// by OK is already cleared when the deactivation arrives.
LRESULT CALLBACK ActivatedBeforeDeactivation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE)
        CallWindowProcA(g_dialogProc, window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), lParam);
    // The earlier procedure is called through CallWindowProcA because SetWindowLongPtr may return
    // a special handle instead of a plain function address.
    return CallWindowProcA(g_dialogProc, window, message, wParam, lParam);
}

TEST(NegativeDialog, OkCommitsWhenTheClosingDialogIsDeactivated) {
    PluginDll dll("negative.dll");
    SettingsStore store;
    TraceCapture trace;
    DialogRun run = SwitchOnAndPress(dll, {2, 4}, IDOK);
    EXPECT_EQ(run.result, 1);
    std::vector<std::string> lines = trace.Lines();
    // Returns the index of the first trace line that starts with the prefix, or -1 if there is
    // none.
    auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    const int save = at("hostprefs WriteProInt NEGATIVE COLORS 20");
    // Asserted first, since a missing line gives -1. A missing TevRemoveHandle line gives -1 as
    // well and makes the next comparison fail, so both lines have to be there in this order.
    ASSERT_GE(save, 0);
    EXPECT_LT(save, at("hostcore TevRemoveHandle"));
}

// Two ways a platform could end the dialog without the committing
// deactivation: none is sent, or an activation between OK and the
// deactivation clears the flag.
TEST(NegativeDialog, OkCommitsEvenWhenNoDeactivationCommitsIt) {
    for (WNDPROC quirk : {WithoutDeactivation, ActivatedBeforeDeactivation}) {
        // Each round has a fresh DLL and store, so a value saved in the first round can't satisfy
        // the second.
        PluginDll dll("negative.dll");
        SettingsStore store;
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            g_dialogProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(quirk)));
            SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 2);
            SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 4);
            PressButton(dialog, IDOK);
        });
        SCOPED_TRACE(quirk == WithoutDeactivation ? "no deactivation" : "activated before the deactivation");
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(store.Value("NEGATIVE", "COLORS"), 20);
    }
}

TEST(NegativeDialog, ADeactivationWithoutOkSavesNothing) {
    PluginDll dll("negative.dll");
    SettingsStore store;
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        // A chip is switched on so that there is a change which a wrong commit would save.
        SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 2);
        // The user switches to another window and back.
        SendMessageA(dialog, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
        SendMessageA(dialog, WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
        // Checked while the dialog is still open. SendMessageA returns only after the message is
        // handled, so a save made on the deactivation would already show here.
        EXPECT_FALSE(store.Has("NEGATIVE", "COLORS"));
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(store.Has("NEGATIVE", "COLORS"));
}

// plughost with a store that switches red on, distance 25: pixels near red
// are inverted, fully or blended by their distance with the ramp, and the
// others are left alone.
TEST(NegativeEndToEnd, PlughostInvertsOnlyThePixelsNearAStoredColour) {
    struct Case {
        int ramp;
        int close[3], closer[3];   // red 200,0,0 and red 230,20,10 afterwards (red, green, blue)
    };
    // 25 percent of 255, rounded down, is 63. The ramp figures fit a weight of 1 - d²/63², where d
    // is the distance from pure red. For 200, 0, 0 d is 55 and the weight about 0.238, so red goes
    // from 200 towards 55 and lands on 165, and green from 0 towards 255 on 60. For 230, 20, 10 d²
    // is 1125, the weight about 0.717, and the result 83, 174, 178.
    const Case cases[] = {
        {0, {55, 255, 255}, {25, 235, 245}},
        {1, {165, 60, 60}, {83, 174, 178}},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        TestImage picture(4, 2);
        picture.Fill(1, 2, 3, 0);           // blue, green, red, fourth
        SetRgb(picture, 0, 0, 200, 0, 0);
        SetRgb(picture, 1, 0, 230, 20, 10);
        SetRgb(picture, 2, 0, 190, 0, 0);   // red differs by 65: left alone
        SetRgb(picture, 3, 0, 255, 0, 0);   // exactly red: inverted fully
        WriteBmp(folder.File("in.bmp"), picture);
        char stored[96];
        // COLORS=4 sets bit 2, the red chip. DISTANCE is left out of the file because it comes
        // from the --set option below.
        std::snprintf(stored, sizeof stored, "[NEGATIVE]\nCOLORS=4\nRAMP=%d\n", c.ramp);
        WriteFileBytes(folder.File("store.ini"), stored);

        ProcessResult result = RunPlughost(
            "run " + Quoted(InBinaryFolder("negative.dll")) + " " + Quoted(folder.File("in.bmp")) + " " +
            Quoted(folder.File("out.bmp")) + " --dialog ok --store " + Quoted(folder.File("store.ini")) +
            " --set NEGATIVE.DISTANCE=25");
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        ImageBlock out;
        ASSERT_TRUE(ReadBmp(folder.File("out.bmp"), &out));
        // StorageRow turns a row counted from the top of the picture into the row where the block
        // keeps it.
        auto rgb = [&](int x, int y) { return Rgb(ImagePixel(out.image(), x, StorageRow(out.image(), y))); };
        SCOPED_TRACE(c.ramp ? "ramp on" : "ramp off");
        EXPECT_EQ(rgb(0, 0), (std::vector<int>{c.close[0], c.close[1], c.close[2]}));
        EXPECT_EQ(rgb(1, 0), (std::vector<int>{c.closer[0], c.closer[1], c.closer[2]}));
        EXPECT_EQ(rgb(2, 0), (std::vector<int>{190, 0, 0}));
        EXPECT_EQ(rgb(3, 0), (std::vector<int>{0, 255, 255}));
        EXPECT_EQ(rgb(0, 1), (std::vector<int>{3, 2, 1}));   // far from red: unchanged
    }
}

}  // namespace
