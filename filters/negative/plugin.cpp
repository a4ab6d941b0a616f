// Negative: the settings, the "Negative" dialog and the binding of
// DoImageProcess to NegativeBitmap.
#include "filters/negative/negative.h"
#include "frame/dialog.h"
#include "frame/host.h"
#include "frame/plugin.h"

namespace {

enum : int {
    kChipCount = 8,
    kFirstChip = 103,
    kRampBox = 120,
    kDistanceLabel = 121,
    kDistanceEdit = 122,
    kDistanceSpin = 123,
    kCropButton = 130,
};
constexpr int32_t kLowestDistance = 0, kHighestDistance = 100;

}  // namespace

struct NegativeSettings {
    int32_t colors;                    // bit k: colour k is switched on
    uint32_t colorTable[kChipCount];   // 0x00BBGGRR, colour 0 first
    int32_t ramp;
    int32_t distance;                  // percent
};

namespace {

NegativeSettings g_settings = {
    0,
    {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF},
    0,
    25,
};

// The working copy the controls change: one on/off state and one colour per
// chip, the ramp and the distance.
int32_t g_chipStates[kChipCount];
uint32_t g_chipColours[kChipCount];
int32_t g_workingRamp;
int32_t g_workingDistance;

// What a rejected Distance entry goes back to: the distance when the edit
// last got the focus. Kept from one opening of the dialog to the next.
int32_t g_restoreDistance;

// Set by OK: the commit happens when the closing dialog is deactivated.
bool g_pendingSave;
// Whether this opening has committed; an OK that ends the dialog without a
// commit (no deactivation came, or an activation cleared the flag) is
// committed before ImageProcessDialog returns.
bool g_committed;

const int kNeedAChip[] = {kRampBox, kDistanceLabel, kDistanceEdit, kDistanceSpin, -1};

const DialogSetting kSettings[] = {
    {.key = "COLORS", .kind = kBitMask, .count = kChipCount, .record = &g_settings.colors, .working = g_chipStates,
     .control = kChips, .controlId = kFirstChip, .dependents = kNeedAChip},
    {.key = "RAMP", .record = &g_settings.ramp, .working = &g_workingRamp, .control = kCheckBox,
     .controlId = kRampBox},
    {.key = "DISTANCE", .record = &g_settings.distance, .working = &g_workingDistance},
    {.key = "COLOR", .kind = kColour, .count = kChipCount, .record = g_settings.colorTable,
     .working = g_chipColours, .control = kChips, .controlId = kFirstChip},
};

void ShowDistanceOnSpin(HWND dialog) {
    SpinRecord spin = {g_workingDistance, kLowestDistance, kHighestDistance, 1};
    SendDlgItemMessageA(dialog, kDistanceSpin, SCM_SETSPIN, 0, reinterpret_cast<LPARAM>(&spin));
}

void StartNegative(HWND dialog) {
    g_committed = false;
    SetDlgItemInt(dialog, kDistanceEdit, static_cast<UINT>(g_workingDistance), TRUE);
    ShowDistanceOnSpin(dialog);
    AlignItemsHorz(dialog, kDistanceEdit, kDistanceSpin, -1);
}

const DialogDescriptor kDialog = {
    .section = "NEGATIVE",
    .settings = kSettings,
    .settingCount = sizeof kSettings / sizeof kSettings[0],
    .cropId = kCropButton,
    .handledResult = TRUE,
    .cropResult = TRUE,
    .startUp = StartNegative,
};

void Commit() {
    g_pendingSave = false;
    g_committed = true;
    CommitSettings(kDialog);
}

// The Distance edit is judged keystroke by keystroke: a whole number from 0
// to 100 becomes the distance; anything else puts back the restore value.
void DistanceEdited(HWND dialog, WORD notification) {
    switch (notification) {
    case EN_SETFOCUS:
        // Held within 0..100, so that putting it back is never rejected in
        // turn (which would rewrite the text without end).
        g_restoreDistance = g_workingDistance < kLowestDistance    ? kLowestDistance
                            : g_workingDistance > kHighestDistance ? kHighestDistance
                                                                   : g_workingDistance;
        break;
    case EN_KILLFOCUS:
    case EN_UPDATE: {
        BOOL number = FALSE;
        const UINT typed = GetDlgItemInt(dialog, kDistanceEdit, &number, FALSE);
        if (number && typed <= static_cast<UINT>(kHighestDistance)) {
            g_workingDistance = static_cast<int32_t>(typed);
        } else {
            g_workingDistance = g_restoreDistance;
            SetDlgItemInt(dialog, kDistanceEdit, static_cast<UINT>(g_restoreDistance), TRUE);
        }
        ShowDistanceOnSpin(dialog);
        break;
    }
    default:
        break;
    }
}

void RunNegative(const ImageJob* job) {
    NegativeBitmap(job->image, job->left, job->top, job->right, job->bottom, g_settings.colors,
                   g_settings.colorTable, g_settings.ramp, g_settings.distance);
}

// OK always ends with the settings committed and saved, also where the
// platform ends the dialog without the deactivation that commits it.
void AfterDialog(INT_PTR result) {
    if (result == 1 && !g_committed) Commit();
}

}  // namespace

extern "C" INT_PTR CALLBACK NegativeProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) g_pendingSave = false;
        else if (LOWORD(wParam) == WA_INACTIVE && g_pendingSave) Commit();
        return FALSE;
    case SCN_VALUECHANGED:
        g_workingDistance = static_cast<int32_t>(lParam);
        SetDlgItemInt(dialog, kDistanceEdit, static_cast<UINT>(lParam), TRUE);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            g_pendingSave = true;
            EndDialog(dialog, 1);
            return TRUE;
        case kDistanceEdit:
            DistanceEdited(dialog, HIWORD(wParam));
            return TRUE;
        }
        break;
    }
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {"Negative...", "NegativeProcess", NegativeProcess, RunNegative, AfterDialog,
                                  &g_settings};
