// Posterize: the settings, the "Posterize" dialog and the binding of
// DoImageProcess to PosterizeBitmap.
#include "filters/posterize/posterize.h"
#include "filters/posterize/posterize_settings.h"
#include "filters/posterize/posterize_ids.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

struct PosterizeSettings {
    int32_t colors;   // levels each byte is reduced to
};

namespace {

// The settings record the filter reads and the working copy the controls
// change.
struct PosterizeDialog {
    PosterizeSettings settings;
    PosterizeSettings working = {};
};
PosterizeDialog g_dialog = {.settings = {.colors = kPosterizeColorsRow.default_value}};

// Only the low 16 bits of the stored count count, and only they are saved.
// The page step is 1, as the line step. A count below 1 that the store hands
// back is shown as it is; the filter takes it as 1.
constexpr DialogSetting kSettings[] = {
    ScrollBarSetting(kPosterizeColorsRow.store_key, g_dialog, &PosterizeSettings::colors,
                     {.bar = IDC_POSTERIZE_COLORS_BAR, .low = kPosterizeColorsRow.low,
                      .high = kPosterizeColorsRow.high, .label = IDC_POSTERIZE_COLORS_LABEL},
                     StoredWidth(kPosterizeColorsRow)),
};

constexpr DialogDescriptor kDialog = {
    .section = "POSTERIZE",
    .settings = kSettings,
    .cropId = IDC_POSTERIZE_CROP,
    // The only bar: every scroll message moves it, whatever its sender.
    .defaultBarId = IDC_POSTERIZE_COLORS_BAR,
};

void RunPosterize(const ImageJob* job) {
    PosterizeBitmap(job->image, job->left, job->top, job->right, job->bottom, g_dialog.settings.colors);
}

}  // namespace

extern "C" INT_PTR CALLBACK PosterizeProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {
    .menuLabel = "Posterize...",
    .dialogTemplate = "PosterizeProcess",
    .dialogProcedure = PosterizeProcess,
    .runFilter = RunPosterize,
};
