// Emboss: the settings, the "Emboss" dialog and the binding of DoImageProcess
// to the stone texture and the relief.
#include "filters/emboss/emboss.h"
#include "filters/emboss/emboss_settings.h"
#include "filters/emboss/emboss_ids.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

struct EmbossSettings {
    int32_t depth;      // relief depth in pixels
    int32_t stone;      // stone density; 0: no texture
    int32_t angle;      // shading direction in degrees
    int32_t useColor;   // not 0: shade in `color`
    uint32_t color;     // 0x00BBGGRR
};

namespace {

// The settings record the filters read and the working copy the controls
// change.
struct EmbossDialog {
    EmbossSettings settings;
    EmbossSettings working = {};
};
EmbossDialog g_dialog = {.settings = {.depth = kEmbossDepthRow.default_value,
                                       .stone = kEmbossStoneRow.default_value,
                                       .angle = kEmbossAngleRow.default_value,
                                       .useColor = kEmbossUseColorRow.default_value,
                                       .color = static_cast<uint32_t>(kEmbossColorRow.default_value)}};

// The chip counts only while "Use " is ticked.
const int kNeedUseColor[] = {IDC_EMBOSS_COLOR_CHIP, -1};

// Loaded and saved in this order: DEPTH, STONE, ANGLE, USECOLOR, then
// RCOLOR, GCOLOR, BCOLOR. The stone and angle labels start unsigned; after a
// scroll their values lie in range, where signed and unsigned read the same.
// The stone bar ends at the densest texture the filter draws.
constexpr DialogSetting kSettings[] = {
    ScrollBarSetting(kEmbossDepthRow.store_key, g_dialog, &EmbossSettings::depth,
                     {.bar = IDC_EMBOSS_DEPTH_BAR, .low = kEmbossDepthRow.low, .high = kEmbossDepthRow.high,
                      .label = IDC_EMBOSS_DEPTH_LABEL, .style = kSignedLabel}),
    ScrollBarSetting(kEmbossStoneRow.store_key, g_dialog, &EmbossSettings::stone,
                     {.bar = IDC_EMBOSS_STONE_BAR, .low = kEmbossStoneRow.low, .high = kEmbossStoneRow.high,
                      .label = IDC_EMBOSS_STONE_LABEL}),
    ScrollBarSetting(kEmbossAngleRow.store_key, g_dialog, &EmbossSettings::angle,
                     {.bar = IDC_EMBOSS_ANGLE_BAR, .low = kEmbossAngleRow.low, .high = kEmbossAngleRow.high,
                      .page = 10, .label = IDC_EMBOSS_ANGLE_LABEL}),
    CheckBoxSetting(kEmbossUseColorRow.store_key, g_dialog, &EmbossSettings::useColor, IDC_EMBOSS_USE_COLOR,
                    kNeedUseColor),
    ColourChips(kEmbossColorRow.store_key, g_dialog, &EmbossSettings::color, IDC_EMBOSS_COLOR_CHIP),
};

// The procedure answers TRUE only for WM_INITDIALOG, OK, Cancel and "Crop
// Image...".
constexpr DialogDescriptor kDialog = {
    .section = "EMBOSS",
    .settings = kSettings,
    .cropId = IDC_EMBOSS_CROP,
};

// The texture first, so that its stones are embossed with the rest.
void RunEmboss(const ImageJob* job) {
    const EmbossSettings& s = g_dialog.settings;
    if (s.stone > 0)
        EmbossStoneBitmap(job->image, job->left, job->top, job->right, job->bottom, s.depth, s.stone, s.angle,
                          s.useColor, s.color);
    EmbossBitmap(job->image, job->left, job->top, job->right, job->bottom, s.depth, s.stone, s.angle, s.useColor,
                 s.color);
}

}  // namespace

extern "C" INT_PTR CALLBACK EmbossProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {
    .menuLabel = "Emboss...",
    .dialogTemplate = "EmbossProcess",
    .dialogProcedure = EmbossProcess,
    .runFilter = RunEmboss,
    .dialogParameter = &g_dialog.settings,
};
