// Contrast: the settings, the "Contrast" dialog and the binding of
// DoImageProcess to ContrastBitmap.
#include "filters/contrast/contrast.h"
#include "filters/contrast/contrast_settings.h"
#include "filters/contrast/contrast_ids.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

struct ContrastSettings {
    int32_t stretch;   // gain in percent
    int32_t shift;     // offset in percent of 255, added after the gain
};

namespace {

// The settings record the filter reads and the working copy the controls
// change.
struct ContrastDialog {
    ContrastSettings settings;
    ContrastSettings working = {};
};
ContrastDialog g_dialog = {
    .settings = {.stretch = kContrastStretchRow.default_value, .shift = kContrastShiftRow.default_value}};

// Both values are read and saved whole, so a negative shift comes back as
// written. The shift bar runs from 0 to 200: its position is the shift + 100.
constexpr DialogSetting kSettings[] = {
    ScrollBarSetting(kContrastStretchRow.store_key, g_dialog, &ContrastSettings::stretch,
                     {.bar = IDC_CONTRAST_STRETCH_BAR, .low = kContrastStretchRow.low,
                      .high = kContrastStretchRow.high, .page = 10,
                      .label = IDC_CONTRAST_STRETCH_LABEL, .style = kFormattedLabel, .format = "Stretch: %d%%"}),
    ScrollBarSetting(kContrastShiftRow.store_key, g_dialog, &ContrastSettings::shift,
                     {.bar = IDC_CONTRAST_SHIFT_BAR, .low = kContrastShiftRow.low, .high = kContrastShiftRow.high,
                      .page = 10, .offset = -kContrastShiftRow.low,
                      .label = IDC_CONTRAST_SHIFT_LABEL, .style = kFormattedLabel, .format = "Lum Shift: %d%%"}),
};

constexpr DialogDescriptor kDialog = {
    .section = "CONTRAST",
    .settings = kSettings,
    .cropId = IDC_CONTRAST_CROP,
    // A scroll message that does not come from the stretch bar moves the shift.
    .defaultBarId = IDC_CONTRAST_SHIFT_BAR,
};

void RunContrast(const ImageJob* job) {
    const ContrastSettings& s = g_dialog.settings;
    ContrastBitmap(job->image, job->left, job->top, job->right, job->bottom, s.stretch, s.shift);
}

}  // namespace

extern "C" INT_PTR CALLBACK ContrastProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {
    .menuLabel = "Contrast...",
    .dialogTemplate = "ContrastProcess",
    .dialogProcedure = ContrastProcess,
    .runFilter = RunContrast,
};
