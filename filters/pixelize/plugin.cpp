// Pixelize: the settings, the "Pixelize" dialog and the binding of
// DoImageProcess to PixelizeBitmap.
#include "filters/pixelize/pixelize.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

namespace {

enum : int {
    kGrainBar = 102,
    kGrainLabel = 103,
    kCropButton = 104,
};

}  // namespace

struct PixelizeSettings {
    int32_t grain;   // edge of a block in pixels
};

namespace {

PixelizeSettings g_settings = {16};

int32_t g_workingGrain;

// Only the low 16 bits of the stored grain count, and only they are saved. A
// grain below 1 that the store hands back is shown as it is; the filter
// takes it as 1.
const DialogSetting kSettings[] = {
    {.key = "GRAIN", .width = kLow16, .record = &g_settings.grain, .working = &g_workingGrain,
     .control = kScrollBar, .controlId = kGrainBar, .low = 2, .high = 32, .page = 2, .labelId = kGrainLabel,
     .label = kUnsignedLabel},
};

const DialogDescriptor kDialog = {
    .section = "PIXELIZE",
    .settings = kSettings,
    .settingCount = sizeof kSettings / sizeof kSettings[0],
    .cropId = kCropButton,
    // The only bar: every scroll message moves it, whatever its sender.
    .defaultBarId = kGrainBar,
};

void RunPixelize(const ImageJob* job) {
    PixelizeBitmap(job->image, job->left, job->top, job->right, job->bottom, g_settings.grain);
}

}  // namespace

extern "C" INT_PTR CALLBACK PixelizeProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {"Pixelize...", "PixelizeProcess", PixelizeProcess, RunPixelize, nullptr};
