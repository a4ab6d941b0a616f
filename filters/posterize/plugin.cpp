// Posterize: the settings, the "Posterize" dialog and the binding of
// DoImageProcess to PosterizeBitmap.
#include "filters/posterize/posterize.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

namespace {

enum : int {
    kColorsBar = 102,
    kCropButton = 103,
    kColorsLabel = 104,
};

}  // namespace

struct PosterizeSettings {
    int32_t colors;   // levels each byte is reduced to
};

namespace {

PosterizeSettings g_settings = {16};

int32_t g_workingColors;

// Only the low 16 bits of the stored count count, and only they are saved.
// The page step is 1, as the line step. A count below 1 that the store hands
// back is shown as it is; the filter takes it as 1.
const DialogSetting kSettings[] = {
    {.key = "COLORS", .width = kLow16, .record = &g_settings.colors, .working = &g_workingColors,
     .control = kScrollBar, .controlId = kColorsBar, .low = 2, .high = 16, .page = 1, .labelId = kColorsLabel,
     .label = kUnsignedLabel},
};

const DialogDescriptor kDialog = {
    .section = "POSTERIZE",
    .settings = kSettings,
    .settingCount = sizeof kSettings / sizeof kSettings[0],
    .cropId = kCropButton,
    // The only bar: every scroll message moves it, whatever its sender.
    .defaultBarId = kColorsBar,
};

void RunPosterize(const ImageJob* job) {
    PosterizeBitmap(job->image, job->left, job->top, job->right, job->bottom, g_settings.colors);
}

}  // namespace

extern "C" INT_PTR CALLBACK PosterizeProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {"Posterize...", "PosterizeProcess", PosterizeProcess, RunPosterize, nullptr};
