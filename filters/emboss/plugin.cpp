// Emboss: the settings, the "Emboss" dialog and the binding of DoImageProcess
// to the stone texture and the relief.
#include "filters/emboss/emboss.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

namespace {

enum : int {
    kDepthBar = 201,
    kDepthLabel = 202,
    kStoneBar = 301,
    kStoneLabel = 302,
    kAngleBar = 401,
    kAngleLabel = 402,
    kUseColorBox = 501,
    kColorChip = 502,
    kCropButton = 102,
};

}  // namespace

struct EmbossSettings {
    int32_t depth;      // relief depth in pixels
    int32_t stone;      // stone density; 0: no texture
    int32_t angle;      // shading direction in degrees
    int32_t useColor;   // not 0: shade in `color`
    uint32_t color;     // 0x00BBGGRR
};

namespace {

EmbossSettings g_settings = {2, 0, 45, 1, 0x7F7F7F};

// The working copy the controls change.
int32_t g_workingDepth;
int32_t g_workingStone;
int32_t g_workingAngle;
int32_t g_workingUseColor;
uint32_t g_workingColor;

// The chip counts only while "Use " is ticked.
const int kNeedUseColor[] = {kColorChip, -1};

// Loaded and saved in this order: DEPTH, STONE, ANGLE, USECOLOR, then
// RCOLOR, GCOLOR, BCOLOR. The stone and angle labels start unsigned; after a
// scroll their values lie in range, where signed and unsigned read the same.
const DialogSetting kSettings[] = {
    {.key = "DEPTH", .record = &g_settings.depth, .working = &g_workingDepth, .control = kScrollBar,
     .controlId = kDepthBar, .low = 1, .high = 20, .page = 1, .labelId = kDepthLabel, .label = kSignedLabel},
    {.key = "STONE", .record = &g_settings.stone, .working = &g_workingStone, .control = kScrollBar,
     .controlId = kStoneBar, .low = 0, .high = 10, .page = 1, .labelId = kStoneLabel, .label = kUnsignedLabel},
    {.key = "ANGLE", .record = &g_settings.angle, .working = &g_workingAngle, .control = kScrollBar,
     .controlId = kAngleBar, .low = 0, .high = 360, .page = 10, .labelId = kAngleLabel, .label = kUnsignedLabel},
    {.key = "USECOLOR", .record = &g_settings.useColor, .working = &g_workingUseColor, .control = kCheckBox,
     .controlId = kUseColorBox, .dependents = kNeedUseColor},
    {.key = "COLOR", .kind = kColour, .record = &g_settings.color, .working = &g_workingColor, .control = kChips,
     .controlId = kColorChip},
};

const DialogDescriptor kDialog = {
    .section = "EMBOSS",
    .settings = kSettings,
    .settingCount = sizeof kSettings / sizeof kSettings[0],
    .cropId = kCropButton,
    // TRUE only for WM_INITDIALOG, OK, Cancel and "Crop Image...".
    .handledResult = FALSE,
    .cropResult = TRUE,
};

// The texture first, so that its stones are embossed with the rest.
void RunEmboss(const ImageJob* job) {
    const EmbossSettings& s = g_settings;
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

const PluginDescriptor kPlugin = {"Emboss...", "EmbossProcess", EmbossProcess, RunEmboss, nullptr, &g_settings};
