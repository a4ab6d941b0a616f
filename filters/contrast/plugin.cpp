// Contrast: the settings, the "Contrast" dialog and the binding of
// DoImageProcess to ContrastBitmap.
#include "filters/contrast/contrast.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

namespace {

enum : int {
    kStretchLabel = 102,
    kStretchBar = 103,
    kShiftLabel = 104,
    kShiftBar = 105,
    kCropButton = 106,
};

}  // namespace

struct ContrastSettings {
    int32_t stretch;   // gain in percent
    int32_t shift;     // offset in percent of 255, added after the gain
};

namespace {

ContrastSettings g_settings = {100, 0};

int32_t g_workingStretch;
int32_t g_workingShift;

// Both values are read and saved whole, so a negative shift comes back as
// written. The shift bar runs from 0 to 200: its position is the shift + 100.
const DialogSetting kSettings[] = {
    {.key = "STRETCH", .record = &g_settings.stretch, .working = &g_workingStretch, .control = kScrollBar,
     .controlId = kStretchBar, .low = 50, .high = 200, .page = 10, .labelId = kStretchLabel,
     .label = kFormattedLabel, .labelFormat = "Stretch: %d%%"},
    {.key = "SHIFT", .record = &g_settings.shift, .working = &g_workingShift, .control = kScrollBar,
     .controlId = kShiftBar, .low = -100, .high = 100, .page = 10, .offset = 100, .labelId = kShiftLabel,
     .label = kFormattedLabel, .labelFormat = "Lum Shift: %d%%"},
};

const DialogDescriptor kDialog = {
    .section = "CONTRAST",
    .settings = kSettings,
    .settingCount = sizeof kSettings / sizeof kSettings[0],
    .cropId = kCropButton,
    // A scroll message that does not come from the stretch bar moves the shift.
    .defaultBarId = kShiftBar,
};

void RunContrast(const ImageJob* job) {
    ContrastBitmap(job->image, job->left, job->top, job->right, job->bottom, g_settings.stretch, g_settings.shift);
}

}  // namespace

extern "C" INT_PTR CALLBACK ContrastProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {"Contrast...", "ContrastProcess", ContrastProcess, RunContrast, nullptr};
