#include "frame/dialog.h"

#include <algorithm>

#include "frame/host.h"

namespace {

bool Indexed(const DialogSetting& row) { return row.count > 0 && row.kind != kBitMask; }
int Elements(const DialogSetting& row) { return Indexed(row) ? row.count : 1; }

// What the dialog's controls change: the working copy, or the record itself
// for a dialog without one.
int32_t* EditedValues(const DialogSetting& row) { return row.workingValue ? row.workingValue : row.value; }
uint32_t* EditedColours(const DialogSetting& row) { return row.workingColour ? row.workingColour : row.colour; }
bool KeepsWorkingCopy(const DialogSetting& row) { return row.workingValue || row.workingColour; }

// Store key of element `index` (-1: not indexed), behind an optional colour
// letter.
void FormKey(char* key, const DialogSetting& row, int index, char letter) {
    char* at = key;
    if (letter) *at++ = letter;
    if (index >= 0) wsprintfA(at, "%s%d", row.key, index);
    else lstrcpyA(at, row.key);
}

enum : int { kKeyCapacity = 64 };

// The answer for one key, read with the row's width; false when missing.
bool ReadKey(const char* section, const char* key, SettingWidth width, int32_t* value) {
    int32_t answer = GetProInt(section, key);
    if (width == kLow16) answer &= 0xFFFF;
    if (answer == kStoreMissing) return false;
    *value = answer;
    return true;
}

void WriteKey(const char* section, const char* key, SettingWidth width, int32_t value) {
    WriteProInt(section, key, width == kLow16 ? (value & 0xFFFF) : value, 1);
}

void LoadElement(const char* section, const DialogSetting& row, int index) {
    const int element = index < 0 ? 0 : index;
    char key[kKeyCapacity];
    if (row.kind == kColour) {
        // All three components are always read; one missing keeps the colour.
        int32_t red = 0, green = 0, blue = 0;
        FormKey(key, row, index, 'R');
        bool complete = ReadKey(section, key, row.width, &red);
        FormKey(key, row, index, 'G');
        complete &= ReadKey(section, key, row.width, &green);
        FormKey(key, row, index, 'B');
        complete &= ReadKey(section, key, row.width, &blue);
        if (complete)
            row.colour[element] = (static_cast<uint32_t>(blue & 255) << 16) |
                                           (static_cast<uint32_t>(green & 255) << 8) |
                                           static_cast<uint32_t>(red & 255);
        return;
    }
    FormKey(key, row, index, 0);
    ReadKey(section, key, row.width, &row.value[element]);
}

void SaveElement(const char* section, const DialogSetting& row, int index) {
    const int element = index < 0 ? 0 : index;
    char key[kKeyCapacity];
    if (row.kind == kColour) {
        const uint32_t colour = row.colour[element];
        FormKey(key, row, index, 'R');
        WriteKey(section, key, row.width, static_cast<int32_t>(colour & 255));
        FormKey(key, row, index, 'G');
        WriteKey(section, key, row.width, static_cast<int32_t>((colour >> 8) & 255));
        FormKey(key, row, index, 'B');
        WriteKey(section, key, row.width, static_cast<int32_t>((colour >> 16) & 255));
        return;
    }
    FormKey(key, row, index, 0);
    WriteKey(section, key, row.width, row.value[element]);
}

const DialogSetting& RowAt(const DialogDescriptor& dialog, const uint8_t* order, int position) {
    return dialog.settings[order ? order[position] : position];
}

// Visits every key group in the given order: a plain row once (index -1), a
// run of adjacent indexed rows of one count element by element.
template <typename Visit>
void ForEachKey(const DialogDescriptor& dialog, const uint8_t* order, Visit visit) {
    const int rows = static_cast<int>(dialog.settings.size());
    for (int position = 0; position < rows;) {
        const DialogSetting& first = RowAt(dialog, order, position);
        if (!Indexed(first)) {
            visit(first, -1);
            ++position;
            continue;
        }
        int end = position + 1;
        while (end < rows && Indexed(RowAt(dialog, order, end)) &&
               RowAt(dialog, order, end).count == first.count)
            ++end;
        for (int index = 0; index < first.count; ++index)
            for (int member = position; member < end; ++member) visit(RowAt(dialog, order, member), index);
        position = end;
    }
}

// The row that holds the states of the chip `id`, and the chip's index in it.
const DialogSetting* ChipRow(const DialogDescriptor& dialog, bool colours, WPARAM id, int* index) {
    for (const DialogSetting& row : dialog.settings) {
        if (row.control != kChips || (row.kind == kColour) != colours) continue;
        const int chips = row.count > 0 ? row.count : 1;
        const int64_t at = static_cast<int64_t>(id) - row.controlId;
        if (at >= 0 && at < chips) {
            *index = static_cast<int>(at);
            return &row;
        }
    }
    return nullptr;
}

int32_t ChipState(const DialogDescriptor& dialog, int id) {
    int index;
    const DialogSetting* row = ChipRow(dialog, false, static_cast<WPARAM>(id), &index);
    return row ? EditedValues(*row)[index] : 1;
}

void ShowValue(HWND window, const DialogSetting& row, int32_t value) {
    if (row.labelId == 0) return;
    switch (row.label) {
    case kUnsignedLabel:
        SetDlgItemInt(window, row.labelId, static_cast<UINT>(value), FALSE);
        break;
    case kSignedLabel:
        SetDlgItemInt(window, row.labelId, static_cast<UINT>(value), TRUE);
        break;
    case kFormattedLabel: {
        char text[128];
        wsprintfA(text, row.labelFormat, value);
        SetDlgItemTextA(window, row.labelId, text);
        break;
    }
    }
}

void ShowOnSpin(HWND window, const DialogSetting& row) {
    // The control copies the record at once.
    SpinRecord spin = {.value = EditedValues(row)[0], .low = row.low, .high = row.high, .step = 1};
    SendDlgItemMessageA(window, row.spinId, SCM_SETSPIN, 0, reinterpret_cast<LPARAM>(&spin));
}

// An edit box's notifications: the focus sets the restore value; every change
// of the text, and the loss of the focus, judges it.
void EditBoxChanged(HWND window, const DialogSetting& row, WORD notification) {
    int32_t* value = EditedValues(row);
    switch (notification) {
    case EN_SETFOCUS:
        // Held within the range, so that putting it back is never rejected
        // in turn (which would rewrite the text without end).
        *row.restoreValue = std::clamp(*value, row.low, row.high);
        break;
    case EN_KILLFOCUS:
    case EN_UPDATE: {
        BOOL number = FALSE;
        const UINT typed = GetDlgItemInt(window, row.controlId, &number, FALSE);
        if (number && typed >= static_cast<UINT>(row.low) && typed <= static_cast<UINT>(row.high)) {
            *value = static_cast<int32_t>(typed);
        } else {
            *value = *row.restoreValue;
            SetDlgItemInt(window, row.controlId, static_cast<UINT>(*value), TRUE);
        }
        ShowOnSpin(window, row);
        break;
    }
    default:
        break;
    }
}

void SetUpControl(const DialogDescriptor& dialog, HWND window, const DialogSetting& row) {
    switch (row.control) {
    case kScrollBar: {
        const int32_t value = EditedValues(row)[0];
        HWND bar = GetDlgItem(window, row.controlId);
        SetScrollRange(bar, SB_CTL, row.low + row.offset, row.high + row.offset, FALSE);
        // A loaded value is not clamped, so value + offset can pass the 32-bit
        // range; held within it, the bar puts the thumb at the nearer end.
        const int64_t position = int64_t{value} + row.offset;
        const int64_t held = position > INT32_MAX ? INT32_MAX : position < INT32_MIN ? INT32_MIN : position;
        SetScrollPos(bar, SB_CTL, static_cast<int>(held), FALSE);
        ShowValue(window, row, value);
        break;
    }
    case kCheckBox:
        CheckDlgButton(window, row.controlId, EditedValues(row)[0] != 0 ? BST_CHECKED : BST_UNCHECKED);
        break;
    case kChips:
        if (row.kind != kColour) break;   // states go out with the colours
        for (int k = 0; k < Elements(row); ++k) {
            const int id = row.controlId + k;
            // The control copies the record at once.
            ChipRecord chip = {.state = ChipState(dialog, id), .colour = EditedColours(row)[k]};
            SendDlgItemMessageA(window, id, CCM_SETCHIP, 0, reinterpret_cast<LPARAM>(&chip));
        }
        break;
    case kEditBox:
        SetDlgItemInt(window, row.controlId, static_cast<UINT>(EditedValues(row)[0]), TRUE);
        ShowOnSpin(window, row);
        break;
    case kNoControl:
        break;
    }
}

void EnableAll(HWND window, const int* ids, bool enable) {
    for (; *ids != -1; ++ids) EnableWindow(GetDlgItem(window, *ids), enable);
}

const DialogSetting* FindRow(const DialogDescriptor& dialog, SettingControl control, int id) {
    if (id == 0) return nullptr;
    for (const DialogSetting& row : dialog.settings)
        if (row.control == control && row.controlId == id) return &row;
    return nullptr;
}

const DialogSetting* FirstRow(const DialogDescriptor& dialog, SettingControl control) {
    for (const DialogSetting& row : dialog.settings)
        if (row.control == control) return &row;
    return nullptr;
}

// Scroll-bar stepping: the change the scroll code asks for, added to the
// value and held within the bar's range; the thumb follows with redrawing.
void Scroll(HWND window, const DialogSetting& row, WPARAM wParam) {
    int32_t* value = EditedValues(row);
    int64_t change = 0;
    switch (LOWORD(wParam)) {
    case SB_LINELEFT: change = -1; break;
    case SB_LINERIGHT: change = 1; break;
    case SB_PAGELEFT: change = -int64_t{row.page}; break;
    case SB_PAGERIGHT: change = row.page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: change = int64_t{HIWORD(wParam)} - row.offset - *value; break;
    default: break;
    }
    // In 64 bits: a loaded value far outside the range must not overflow.
    int64_t sum = *value + change;
    if (sum > row.high) sum = row.high;
    if (sum < row.low) sum = row.low;
    *value = static_cast<int32_t>(sum);
    SetScrollPos(GetDlgItem(window, row.controlId), SB_CTL, *value + row.offset, TRUE);
    ShowValue(window, row, *value);
}

void EndWithCommit(const DialogDescriptor& dialog, HWND window, INT_PTR result) {
    CommitSettings(dialog);
    EndDialog(window, result);
}

}  // namespace

void LoadSettings(const DialogDescriptor& dialog) {
    SetPublic(0);
    ForEachKey(dialog, nullptr,
               [&](const DialogSetting& row, int index) { LoadElement(dialog.section, row, index); });
}

void SaveSettings(const DialogDescriptor& dialog) {
    SetPublic(0);
    ForEachKey(dialog, dialog.saveOrder,
               [&](const DialogSetting& row, int index) { SaveElement(dialog.section, row, index); });
}

void CopySettingsToWorking(const DialogDescriptor& dialog) {
    for (const DialogSetting& row : dialog.settings) {
        if (!KeepsWorkingCopy(row)) continue;
        if (row.kind == kBitMask) {
            const int32_t mask = row.value[0];
            for (int k = 0; k < row.count; ++k) row.workingValue[k] = (mask >> k) & 1;
        } else if (row.kind == kColour) {
            for (int k = 0; k < Elements(row); ++k) row.workingColour[k] = row.colour[k];
        } else {
            for (int k = 0; k < Elements(row); ++k) row.workingValue[k] = row.value[k];
        }
    }
}

void CopyWorkingToSettings(const DialogDescriptor& dialog) {
    for (const DialogSetting& row : dialog.settings) {
        if (!KeepsWorkingCopy(row)) continue;
        if (row.kind == kBitMask) {
            uint32_t mask = 0;
            for (int k = 0; k < row.count; ++k)
                if (row.workingValue[k] == 1) mask |= uint32_t{1} << k;
            row.value[0] = static_cast<int32_t>(mask);
        } else if (row.kind == kColour) {
            for (int k = 0; k < Elements(row); ++k) row.colour[k] = row.workingColour[k];
        } else {
            for (int k = 0; k < Elements(row); ++k) row.value[k] = row.workingValue[k];
        }
    }
}

void CommitSettings(const DialogDescriptor& dialog) {
    CopyWorkingToSettings(dialog);
    SaveSettings(dialog);
}

void UpdateDependents(const DialogDescriptor& dialog, HWND window) {
    for (const DialogSetting& row : dialog.settings) {
        if (!row.dependents) continue;
        bool enable = false;
        if (row.control == kChips) {
            for (int k = 0; k < row.count && !enable; ++k) enable = EditedValues(row)[k] == 1;
        } else {
            enable = EditedValues(row)[0] != 0;
        }
        EnableAll(window, row.dependents, enable);
    }
}

void StartDialog(const DialogDescriptor& dialog, HWND window) {
    CenterWindow(window, GetWindow(window, GW_OWNER), 0);
    LoadSettings(dialog);
    CopySettingsToWorking(dialog);
    for (const DialogSetting& row : dialog.settings) SetUpControl(dialog, window, row);
    UpdateDependents(dialog, window);
    if (dialog.startUp) dialog.startUp(window);
}

INT_PTR DialogMessage(const DialogDescriptor& dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        StartDialog(dialog, window);
        return TRUE;

    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK) {
            EndWithCommit(dialog, window, 1);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(window, 0);
            return TRUE;
        }
        if (dialog.cropId != 0 && id == dialog.cropId) {
            EndWithCommit(dialog, window, -1);
            return dialog.cropResult;
        }
        if (const DialogSetting* box = FindRow(dialog, kCheckBox, id)) {
            // The auto check box draws its new mark itself.
            int32_t* flag = EditedValues(*box);
            *flag = *flag == 0 ? 1 : 0;
            UpdateDependents(dialog, window);
            return dialog.handledResult;
        }
        if (const DialogSetting* edit = FindRow(dialog, kEditBox, id)) {
            EditBoxChanged(window, *edit, HIWORD(wParam));
            return dialog.handledResult;
        }
        return FALSE;
    }

    case SCN_VALUECHANGED: {
        // The one spin control's new value; it does not say which it is.
        const DialogSetting* edit = FirstRow(dialog, kEditBox);
        if (!edit) return FALSE;
        EditedValues(*edit)[0] = static_cast<int32_t>(lParam);
        SetDlgItemInt(window, edit->controlId, static_cast<UINT>(lParam), TRUE);
        return dialog.handledResult;
    }

    case WM_HSCROLL: {
        HWND sender = reinterpret_cast<HWND>(lParam);
        const DialogSetting* bar = sender ? FindRow(dialog, kScrollBar, GetDlgCtrlID(sender)) : nullptr;
        if (!bar) bar = FindRow(dialog, kScrollBar, dialog.defaultBarId);
        if (bar) Scroll(window, *bar, wParam);
        return FALSE;
    }

    case CCN_COLORCHANGED: {
        int index = 0;
        const DialogSetting* row = ChipRow(dialog, true, wParam, &index);
        // A dialog with a single chip takes the colour whatever the id.
        if (!row) {
            for (const DialogSetting& single : dialog.settings)
                if (!row && single.control == kChips && single.kind == kColour && single.count == 0) row = &single;
            index = 0;
        }
        if (!row) return FALSE;
        EditedColours(*row)[index] = static_cast<uint32_t>(lParam);
        return dialog.handledResult;
    }

    case CCN_STATECHANGED: {
        int index = 0;
        const DialogSetting* row = ChipRow(dialog, false, wParam, &index);
        if (!row) return FALSE;   // no such chip: nothing to change
        EditedValues(*row)[index] = static_cast<int32_t>(lParam);
        UpdateDependents(dialog, window);
        return dialog.handledResult;
    }

    case WM_NCDESTROY:
        TevRemoveHandle(window, 0);
        return FALSE;
    }
    return FALSE;
}
