// The settings-dialog skeleton every plug-in with a dialog shares. A plug-in
// states its settings once, as a table of DialogSetting rows (store key,
// record field, working copy, control), and its dialog procedure hands the
// messages it shares with the other dialogs to DialogMessage. The shared code
// walks the table to load and save, to copy between the settings record and
// the working copy, to set the controls up and to follow them.
//
// Example row, a scroll bar 201 for a depth of 1 to 20 shown in label 202:
//   {.key = "DEPTH", .record = &g_settings.depth, .working = &g_depth,
//    .control = kScrollBar, .controlId = 201, .low = 1, .high = 20, .page = 1,
//    .labelId = 202, .label = kSignedLabel}
#pragma once

#include <windows.h>

#include <cstdint>

enum SettingKind : uint8_t {
    kValue,     // signed 32-bit value (int32_t)
    kColour,    // COLORREF 0x00BBGGRR (uint32_t), stored as its red, green and
                // blue bytes under "R", "G" and "B" + key
    kBitMask,   // 32-bit mask (int32_t) in the record; the working copy holds
                // one state (int32_t, 1 on) per bit 0 .. count - 1
};

// How the store's answer is taken, and how the value is written back.
enum SettingWidth : uint8_t {
    kWhole32,   // the whole answer is compared with 0xFFFF and kept; written whole
    kLow16,     // only its low 16 bits are compared and kept; written as low 16 bits
};

enum SettingControl : uint8_t {
    kNoControl,
    kScrollBar,  // horizontal bar controlId, its value shown in labelId (if not 0)
    kCheckBox,   // auto check box controlId
    kChips,      // chips controlId, controlId + 1, ...: a colour row gives their
                 // colours, a value or mask row their on/off states
};

enum LabelStyle : uint8_t { kUnsignedLabel, kSignedLabel, kFormattedLabel };

struct DialogSetting {
    // Store key. A value or colour row with count > 0 holds an array of count
    // elements stored under the key with the index appended in decimal
    // ("ENABLE" -> "ENABLE0" .. "ENABLE7", colour "COLOR" -> "RCOLOR3").
    // A mask row is one key; its count is the number of bits (chips).
    const char* key;
    SettingKind kind = kValue;
    SettingWidth width = kWhole32;
    uint8_t count = 0;
    void* record = nullptr;    // the field of the settings record
    void* working = nullptr;   // its working copy; null: the controls edit the record
    SettingControl control = kNoControl;
    int controlId = 0;
    // Scroll bars: the value is kept within low..high, stepped by 1 and by
    // page; the bar's position is value + offset.
    int32_t low = 0, high = 0, page = 1, offset = 0;
    int labelId = 0;
    LabelStyle label = kUnsignedLabel;
    const char* labelFormat = nullptr;   // kFormattedLabel: wsprintfA format of the value
    // Check box: controls enabled while the flag is not 0. Chip states:
    // controls enabled while at least one state is 1. Ends with -1.
    const int* dependents = nullptr;
};

struct DialogDescriptor {
    const char* section;
    const DialogSetting* settings;
    int settingCount;
    // Row indices in the order of saving, when it differs from the table's
    // order (which is the order of loading). Runs of adjacent indexed rows of
    // the same count are walked index by index: all keys of element 0, then
    // of element 1, ...
    const uint8_t* saveOrder = nullptr;
    int cropId = 0;         // the "Crop Image..." button; 0: none
    int defaultBarId = 0;   // the bar a scroll message belongs to when its sender is no known bar
    // What the procedure returns for the messages it handled, other than
    // WM_INITDIALOG, OK and Cancel (TRUE); and for "Crop Image...".
    INT_PTR handledResult = FALSE;
    INT_PTR cropResult = TRUE;
    // The plug-in's own start-up steps, run after the shared ones.
    void (*startUp)(HWND dialog) = nullptr;
};

// SetPublic(0), then GetProInt for every key in the table's order, into the
// settings record (a missing key, or a colour with a missing component,
// keeps the value).
void LoadSettings(const DialogDescriptor& dialog);

// SetPublic(0), then WriteProInt(section, key, value, 1) for every key, in
// the order of saving.
void SaveSettings(const DialogDescriptor& dialog);

void CopySettingsToWorking(const DialogDescriptor& dialog);
void CopyWorkingToSettings(const DialogDescriptor& dialog);

// What OK and "Crop Image..." do before ending: copy the working copy into
// the settings record and save it.
void CommitSettings(const DialogDescriptor& dialog);

// WM_INITDIALOG: centres the dialog over its owner, loads, copies into the
// working copy, sets every control up from it (ranges and positions without
// redrawing, labels, check marks, CCM_SETCHIP, enabling), then runs the
// plug-in's startUp.
void StartDialog(const DialogDescriptor& dialog, HWND window);

// Enables or disables every row's dependents from the working copy.
void UpdateDependents(const DialogDescriptor& dialog, HWND window);

// The messages every dialog shares: WM_INITDIALOG, WM_COMMAND for OK, Cancel,
// "Crop Image..." and the check boxes, WM_HSCROLL, CCN_COLORCHANGED,
// CCN_STATECHANGED and WM_NCDESTROY (TevRemoveHandle). Returns FALSE for
// every other message.
INT_PTR DialogMessage(const DialogDescriptor& dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
