// Negative: the settings, the "Negative" dialog and the binding of
// DoImageProcess to NegativeBitmap.
#include <utility>

#include "filters/negative/negative.h"
#include "filters/negative/negative_settings.h"
#include "filters/negative/negative_ids.h"
#include "frame/dialog.h"
#include "frame/host.h"
#include "frame/plugin.h"

namespace {
constexpr int kChipCount = 8;
}  // namespace

struct NegativeSettings {
    int32_t colors;                    // bit k: colour k is switched on
    uint32_t colorTable[kChipCount];   // 0x00BBGGRR, colour 0 first
    int32_t ramp;
    int32_t distance;                  // percent
};

namespace {

struct NegativeDialog {
    NegativeSettings settings;   // what the filter reads
    // The working copy the controls change. Its `colors` is not used: the
    // chips' on/off states stand for the mask while the dialog is open.
    NegativeSettings working = {};
    int32_t chipStates[kChipCount] = {};
    // What a rejected Distance entry goes back to: the distance when the edit
    // last got the focus. Kept from one opening of the dialog to the next.
    int32_t restoreDistance = 0;
    // Set by OK: the commit happens when the closing dialog is deactivated.
    bool pendingSave = false;
    // Whether this opening has committed; an OK that ends the dialog without a
    // commit (no deactivation came, or an activation cleared the flag) is
    // committed before ImageProcessDialog returns.
    bool committed = false;
};
// The defaults of the rows, colour k from entry k of the colours'.
template <size_t... k>
constexpr NegativeSettings DefaultSettings(std::index_sequence<k...>) {
    return {.colors = kNegativeColorsRow.default_value,
            .colorTable = {kNegativeDefaultColours[k]...},
            .ramp = kNegativeRampRow.default_value,
            .distance = kNegativeDistanceRow.default_value};
}
NegativeDialog g_dialog = {.settings = DefaultSettings(std::make_index_sequence<kChipCount>())};

const int kNeedAChip[] = {IDC_NEGATIVE_RAMP, IDC_NEGATIVE_DISTANCE_LABEL, IDC_NEGATIVE_DISTANCE_EDIT,
                          IDC_NEGATIVE_DISTANCE_SPIN, -1};

constexpr DialogSetting kSettings[] = {
    MaskChips(kNegativeColorsRow.store_key, g_dialog, &NegativeSettings::colors, &NegativeDialog::chipStates, IDC_NEGATIVE_FIRST_CHIP,
              kNeedAChip),
    CheckBoxSetting(kNegativeRampRow.store_key, g_dialog, &NegativeSettings::ramp, IDC_NEGATIVE_RAMP),
    EditBoxSetting(kNegativeDistanceRow.store_key, g_dialog, &NegativeSettings::distance,
                   {.edit = IDC_NEGATIVE_DISTANCE_EDIT,
                    .spin = IDC_NEGATIVE_DISTANCE_SPIN,
                    .low = kNegativeDistanceRow.low,
                    .high = kNegativeDistanceRow.high},
                   &NegativeDialog::restoreDistance),
    ColourChips(kNegativeColorRow.store_key, g_dialog, &NegativeSettings::colorTable, IDC_NEGATIVE_FIRST_CHIP),
};

void StartNegative(HWND dialog) {
    g_dialog.committed = false;
    AlignItemsHorz(dialog, IDC_NEGATIVE_DISTANCE_EDIT, IDC_NEGATIVE_DISTANCE_SPIN, -1);
}

constexpr DialogDescriptor kDialog = {
    .section = "NEGATIVE",
    .settings = kSettings,
    .cropId = IDC_NEGATIVE_CROP,
    .handledResult = TRUE,
    .startUp = StartNegative,
};

void Commit() {
    g_dialog.pendingSave = false;
    g_dialog.committed = true;
    CommitSettings(kDialog);
}

void RunNegative(const ImageJob* job) {
    const NegativeSettings& s = g_dialog.settings;
    NegativeBitmap(job->image, job->left, job->top, job->right, job->bottom, s.colors, s.colorTable, s.ramp,
                   s.distance);
}

// OK always ends with the settings committed and saved, also where the
// platform ends the dialog without the deactivation that commits it.
void AfterDialog(INT_PTR result) {
    if (result == 1 && !g_dialog.committed) Commit();
}

}  // namespace

extern "C" INT_PTR CALLBACK NegativeProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) g_dialog.pendingSave = false;
        else if (LOWORD(wParam) == WA_INACTIVE && g_dialog.pendingSave) Commit();
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            g_dialog.pendingSave = true;
            EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    }
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {
    .menuLabel = "Negative...",
    .dialogTemplate = "NegativeProcess",
    .dialogProcedure = NegativeProcess,
    .runFilter = RunNegative,
    .afterDialog = AfterDialog,
    .dialogParameter = &g_dialog.settings,
};
