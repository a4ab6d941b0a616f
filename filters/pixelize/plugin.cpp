// Pixelize: the settings, the "Pixelize" dialog and the binding of
// DoImageProcess to PixelizeBitmap.
#include "filters/pixelize/pixelize.h"
#include "filters/pixelize/pixelize_settings.h"
#include "filters/pixelize/pixelize_ids.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

struct PixelizeSettings {
    int32_t grain;   // edge of a block in pixels
};

namespace {

// The settings record the filter reads and the working copy the controls
// change.
struct PixelizeDialog {
    PixelizeSettings settings;
    PixelizeSettings working = {};
};
PixelizeDialog g_dialog = {.settings = {.grain = kPixelizeGrainRow.default_value}};

// Only the low 16 bits of the stored grain count, and only they are saved. A
// grain below 1 that the store hands back is shown as it is; the filter
// takes it as 1.
constexpr DialogSetting kSettings[] = {
    ScrollBarSetting(kPixelizeGrainRow.store_key, g_dialog, &PixelizeSettings::grain,
                     {.bar = IDC_PIXELIZE_GRAIN_BAR, .low = kPixelizeGrainRow.low, .high = kPixelizeGrainRow.high,
                      .page = 2,
                      .label = IDC_PIXELIZE_GRAIN_LABEL},
                     StoredWidth(kPixelizeGrainRow)),
};

constexpr DialogDescriptor kDialog = {
    .section = "PIXELIZE",
    .settings = kSettings,
    .cropId = IDC_PIXELIZE_CROP,
    // The only bar: every scroll message moves it, whatever its sender.
    .defaultBarId = IDC_PIXELIZE_GRAIN_BAR,
};

void RunPixelize(const ImageJob* job) {
    PixelizeBitmap(job->image, job->left, job->top, job->right, job->bottom, g_dialog.settings.grain);
}

}  // namespace

extern "C" INT_PTR CALLBACK PixelizeProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {
    .menuLabel = "Pixelize...",
    .dialogTemplate = "PixelizeProcess",
    .dialogProcedure = PixelizeProcess,
    .runFilter = RunPixelize,
};
