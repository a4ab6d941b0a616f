// Opens a plug-in's settings dialog through its DLL and acts on it as a user
// would, for the dialog tests of every plug-in.
//
//   PluginDll negative("negative.dll");           // fresh statics per load
//   SettingsStore store;                          // empty INI, HOSTPREFS_FILE
//   DialogRun run = RunDialog(negative, [&](HWND dialog) {
//       SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 2);   // right click
//       EXPECT_TRUE(IsControlEnabled(dialog, IDC_NEGATIVE_RAMP));
//       PressButton(dialog, IDOK);
//   });
//   EXPECT_EQ(run.result, 1);
//   EXPECT_EQ(store.Value("NEGATIVE", "COLORS"), 4);
//
// The script runs inside the dialog's modal loop once the dialog is up; what
// it does arrives as the messages a user's actions produce.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/controls.h"
#include "host/common/plugin_module.h"
#include "tests/win32/test_support.h"

// A plug-in DLL from the binary folder. Each object loads the library anew,
// so its statics start from the compiled-in defaults, and frees it at the end.
struct PluginDll {
    HMODULE module = nullptr;
    ImageProcessDialogFn imageProcessDialog = nullptr;
    DoImageProcessFn doImageProcess = nullptr;
    explicit PluginDll(const char* fileName);
    ~PluginDll();
    PluginDll(const PluginDll&) = delete;
    PluginDll& operator=(const PluginDll&) = delete;
    // The named export (dialog procedure, filter function), or null.
    FARPROC Export(const char* name) const { return module ? GetProcAddress(module, name) : nullptr; }
};

struct DialogRun {
    int result = -2;          // what ImageProcessDialog returned
    bool scriptRan = false;   // false: no dialog came up
    bool leftOpen = false;    // the script did not end the dialog; it was cancelled
};

// Calls ImageProcessDialog with a hidden owner window and runs the script with
// the dialog once it shows. A dialog the script leaves open is ended with 0.
DialogRun RunDialog(const PluginDll& dll, const std::function<void(HWND dialog)>& script);

// The same for any modal dialog: `open` is given the owner window and runs the
// dialog (DialogBoxParamA or an export that does), returning its result.
DialogRun RunDialogWith(const std::function<int(HWND owner)>& open, const std::function<void(HWND dialog)>& script);

// The owner window RunDialog passes to the plug-ins: one hidden window that
// lives as long as the test program (null before the first run).
HWND DialogOwner();

// --- acting ---------------------------------------------------------------
void PressButton(HWND dialog, int id);                 // BM_CLICK: buttons, check boxes
void Scroll(HWND dialog, int barId, int code, int thumb = 0);   // WM_HSCROLL from the bar
void ClickChip(HWND dialog, int id);                   // left click: opens the colour dialog
void SwitchChip(HWND dialog, int id);                  // right click: on/off
void ClickSpinArrow(HWND dialog, int id, bool up);     // left click on the upper or lower arrow
// Moves the keyboard focus to the control as Tab would (an edit gets all its
// text selected).
void FocusControl(HWND dialog, int id);
void SelectAllText(HWND dialog, int id);
// One WM_CHAR per character; '\b' deletes as the Backspace key does.
void TypeText(HWND dialog, int id, const char* text);
// Presses and releases each virtual key (a digit or letter is its capital's
// code) on the control with the focus, the messages going through the
// dialog manager and the translation into characters as the dialog's own
// loop sends them.
void PressKeys(HWND dialog, const std::vector<UINT>& keys);

// Makes the next colour dialog (opened by a chip click) pick `colour` and
// close with OK, or close with Cancel when `cancel` is set. Arm before the
// click.
void PickColourInNextColourDialog(COLORREF colour, bool cancel = false);
// Whether the last armed colour dialog came up and was answered.
bool ColourDialogAnswered();
// Disarms an armed pick that found no colour dialog.
void StopPickingColours();

// --- message boxes ----------------------------------------------------------
// What a message box showed, read while it was up.
struct ShownMessageBox {
    std::string title;
    std::string text;                   // the box's message (its static text)
    HWND owner = nullptr;
    std::vector<std::string> buttons;   // texts of its push buttons
    HICON icon = nullptr;               // the icon beside the text, if any
};

// While the object lives, every message box of this thread (a #32770 window
// that is neither the dialog under test nor a colour dialog) is read into
// `seen`, in the order they came up, and answered with OK as a user would:
//
//   MessageBoxWatch boxes;
//   dll.doImageProcess(&job);            // shows "General Failure" and goes on
//   ASSERT_EQ(boxes.seen.size(), 1u);
//   EXPECT_EQ(boxes.seen[0].text, "...");
struct MessageBoxWatch {
    std::vector<ShownMessageBox> seen;
    UINT_PTR timer = 0;
    MessageBoxWatch();
    ~MessageBoxWatch();
    MessageBoxWatch(const MessageBoxWatch&) = delete;
    MessageBoxWatch& operator=(const MessageBoxWatch&) = delete;
};

// --- reading back -----------------------------------------------------------
bool IsControlEnabled(HWND dialog, int id);
bool IsBoxChecked(HWND dialog, int id);
int ScrollPosition(HWND dialog, int barId);
void ScrollRange(HWND dialog, int barId, int* low, int* high);
std::string ControlText(HWND dialog, int id);
ChipRecord ChipOf(HWND dialog, int id);
SpinRecord SpinOf(HWND dialog, int id);
// The control's rectangle in the dialog's client coordinates.
RECT ControlBox(HWND dialog, int id);

// --- the settings store -----------------------------------------------------
// An INI file of its own, named by HOSTPREFS_FILE while the object lives.
struct SettingsStore {
    ScratchFolder folder;
    std::string path;
    ScopedEnvironment environment;
    explicit SettingsStore(const std::string& initialText = "");
    std::string Text() const;
    bool Has(const char* section, const char* key) const;
    // The stored value; 0xFFFF when missing, as the store answers.
    int Value(const char* section, const char* key) const;
};
