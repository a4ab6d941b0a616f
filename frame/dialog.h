// The settings-dialog skeleton every plug-in with a dialog shares. A plug-in
// keeps its settings record and the working copy its controls edit in one
// static state struct, states its settings once as a table of DialogSetting
// rows built by the helpers below, and hands the messages it shares with the
// other dialogs to DialogMessage. The shared code walks the table to load and
// save, to copy between the record and the working copy, to set the controls
// up and to follow them.
//
// Example: a depth of 1 to 20 on scroll bar 201, shown in label 202:
//   struct EmbossDialog { EmbossSettings settings, working; };
//   EmbossDialog g_dialog = {.settings = {...defaults...}};
//   constexpr DialogSetting kSettings[] = {
//       ScrollBarSetting("DEPTH", g_dialog, &EmbossSettings::depth,
//                        {.bar = 201, .low = 1, .high = 20, .label = 202, .style = kSignedLabel}),
//       ColourChips("COLOR", g_dialog, &EmbossSettings::color, 502),
//   };
// A colour row takes only a uint32_t field and a value row only an int32_t
// one, so a row cannot point at a field of the other kind.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "library/imagefilters.h"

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

// The width a setting's portable row gives its stored value.
constexpr SettingWidth StoredWidth(const imagefilters_setting& row) { return row.store_bits == 16 ? kLow16 : kWhole32; }

enum SettingControl : uint8_t {
    kNoControl,
    kScrollBar,  // horizontal bar controlId, its value shown in labelId (if not 0)
    kCheckBox,   // auto check box controlId
    kChips,      // chips controlId, controlId + 1, ...: a colour row gives their
                 // colours, a value or mask row their on/off states
    kEditBox,    // edit box controlId, typed into and stepped by the spin
                 // control spinId beside it, held within low..high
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
    // The field of the settings record and its working copy (null: the
    // controls edit the record): value and mask rows use the int32_t pair
    // (a mask's working copy is its array of states), colour rows the
    // uint32_t pair.
    int32_t* value = nullptr;
    int32_t* workingValue = nullptr;
    uint32_t* colour = nullptr;
    uint32_t* workingColour = nullptr;
    SettingControl control = kNoControl;
    int controlId = 0;
    // Scroll bars: the value is kept within low..high, stepped by 1 and by
    // page; the bar's position is value + offset.
    int32_t low = 0, high = 0, page = 1, offset = 0;
    int labelId = 0;
    // Edit box: its spin control, and what a rejected entry puts back (the
    // value when the edit last got the focus).
    int spinId = 0;
    int32_t* restoreValue = nullptr;
    LabelStyle label = kUnsignedLabel;
    const char* labelFormat = nullptr;   // kFormattedLabel: wsprintfA format of the value
    // Check box: controls enabled while the flag is not 0. Chip states:
    // controls enabled while at least one state is 1. Ends with -1.
    const int* dependents = nullptr;
};

// --- building rows ------------------------------------------------------------
// Each helper takes the plug-in's state struct, which holds `settings` (the
// record the filter reads) and, unless the controls edit the record itself,
// `working` of the same type; and a pointer to the member of the record that
// the row keeps.

template <typename State>
concept HasWorkingCopy = requires(State& state) { state.working; };

// The record's field and its working copy (null without one).
template <typename State, typename Record, typename Field>
constexpr Field* RecordField(State& state, Field Record::*field) {
    return &(state.settings.*field);
}
template <typename State, typename Record, typename Field>
constexpr Field* WorkingField(State& state, Field Record::*field) {
    if constexpr (HasWorkingCopy<State>) return &(state.working.*field);
    else return nullptr;
}

// A horizontal scroll bar and the label that shows its value.
struct ScrollBarControl {
    int bar;
    int32_t low, high;        // the value is held within low..high when the bar moves
    int32_t page = 1;         // the page step; the line step is 1
    int32_t offset = 0;       // the thumb stands at value + offset
    int label = 0;            // 0: no label
    LabelStyle style = kUnsignedLabel;
    const char* format = nullptr;   // kFormattedLabel: wsprintfA format of the value
};

// A value that the store keeps and no control shows.
template <typename State, typename Record>
constexpr DialogSetting StoredValue(const char* key, State& state, int32_t Record::*field,
                                    SettingWidth width = kWhole32) {
    return {.key = key,
            .width = width,
            .value = RecordField(state, field),
            .workingValue = WorkingField(state, field)};
}

template <typename State, typename Record>
constexpr DialogSetting ScrollBarSetting(const char* key, State& state, int32_t Record::*field,
                                         const ScrollBarControl& bar, SettingWidth width = kWhole32) {
    DialogSetting row = StoredValue(key, state, field, width);
    row.control = kScrollBar;
    row.controlId = bar.bar;
    row.low = bar.low, row.high = bar.high, row.page = bar.page, row.offset = bar.offset;
    row.labelId = bar.label, row.label = bar.style, row.labelFormat = bar.format;
    return row;
}

// A value typed into an edit box and stepped by the spin control beside it.
struct EditBoxControl {
    int edit;
    int spin;               // steps by 1
    int32_t low, high;      // a typed number is taken only within low..high
};

// The edit box is judged keystroke by keystroke: a whole number within the
// range becomes the value, anything else puts back `restore` (a member of the
// state struct, kept from one opening to the next), the value when the edit
// last got the focus.
template <typename State, typename Record>
constexpr DialogSetting EditBoxSetting(const char* key, State& state, int32_t Record::*field,
                                       const EditBoxControl& box, int32_t State::*restore) {
    DialogSetting row = StoredValue(key, state, field);
    row.control = kEditBox;
    row.controlId = box.edit;
    row.spinId = box.spin;
    row.low = box.low, row.high = box.high;
    row.restoreValue = &(state.*restore);
    return row;
}

// A flag on an auto check box; `dependents` (ending with -1, or null) are
// enabled while it is not 0.
template <typename State, typename Record>
constexpr DialogSetting CheckBoxSetting(const char* key, State& state, int32_t Record::*field, int box,
                                        const int* dependents = nullptr, SettingWidth width = kWhole32) {
    DialogSetting row = StoredValue(key, state, field, width);
    row.control = kCheckBox;
    row.controlId = box;
    row.dependents = dependents;
    return row;
}

// One colour on chip `chip`.
template <typename State, typename Record>
constexpr DialogSetting ColourChips(const char* key, State& state, uint32_t Record::*field, int chip) {
    return {.key = key,
            .kind = kColour,
            .colour = RecordField(state, field),
            .workingColour = WorkingField(state, field),
            .control = kChips,
            .controlId = chip};
}

// A list of N colours on the chips firstChip .. firstChip + N - 1.
template <typename State, typename Record, size_t N>
constexpr DialogSetting ColourChips(const char* key, State& state, uint32_t (Record::*field)[N], int firstChip) {
    uint32_t(*working)[N] = WorkingField(state, field);
    return {.key = key,
            .kind = kColour,
            .count = N,
            .colour = *RecordField(state, field),
            .workingColour = working ? *working : nullptr,
            .control = kChips,
            .controlId = firstChip};
}

// A list of N flags, the on/off states of the chips firstChip ..; the
// dependents are enabled while some flag is 1.
template <typename State, typename Record, size_t N>
constexpr DialogSetting StateChips(const char* key, State& state, int32_t (Record::*field)[N], int firstChip,
                                   const int* dependents = nullptr) {
    int32_t(*working)[N] = WorkingField(state, field);
    return {.key = key,
            .count = N,
            .value = *RecordField(state, field),
            .workingValue = working ? *working : nullptr,
            .control = kChips,
            .controlId = firstChip,
            .dependents = dependents};
}

// A mask of N bits in the record whose working copy is `states`, one state
// per bit (a member of the state struct), shown by the chips firstChip ...
template <typename State, typename Record, size_t N>
constexpr DialogSetting MaskChips(const char* key, State& state, int32_t Record::*mask, int32_t (State::*states)[N],
                                  int firstChip, const int* dependents = nullptr) {
    return {.key = key,
            .kind = kBitMask,
            .count = N,
            .value = RecordField(state, mask),
            .workingValue = state.*states,
            .control = kChips,
            .controlId = firstChip,
            .dependents = dependents};
}

struct DialogDescriptor {
    const char* section;
    std::span<const DialogSetting> settings;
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
// "Crop Image...", the check boxes and the edit boxes, WM_HSCROLL,
// CCN_COLORCHANGED, CCN_STATECHANGED, SCN_VALUECHANGED and WM_NCDESTROY
// (TevRemoveHandle). Returns FALSE for
// every other message.
INT_PTR DialogMessage(const DialogDescriptor& dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
