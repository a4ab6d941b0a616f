// Flip: the settings, the "Flip" dialog and the binding of DoImageProcess to
// FlipBitmap. The dialog has no working copy: its controls change the
// settings record itself, so a cancelled dialog leaves its changes in memory
// (though not in the store), and the rotation starts at 0 at every opening.
#include "filters/flip/flip.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

namespace {

enum : int {
    kTopBottomBox = 102,
    kLeftRightBox = 103,
    kFirstDegrees = 201,   // "0 Degrees"; 202, 203, 204: 90, 180, 270
    kLastDegrees = 204,
};

}  // namespace

struct FlipSettings {
    int32_t topBottom;   // non-zero: mirror top to bottom
    int32_t leftRight;   // non-zero: mirror left to right
    int32_t degrees;     // clockwise: 0, 90, 180 or 270; anything else turns nothing
};

namespace {

FlipSettings g_settings = {0, 0, 0};

const DialogSetting kSettings[] = {
    {.key = "TOPBOTTOM", .width = kLow16, .record = &g_settings.topBottom, .control = kCheckBox,
     .controlId = kTopBottomBox},
    {.key = "LEFTRIGHT", .width = kLow16, .record = &g_settings.leftRight, .control = kCheckBox,
     .controlId = kLeftRightBox},
    {.key = "FLIPDEG", .width = kLow16, .record = &g_settings.degrees},
};

// Whatever "FLIPDEG" holds, every opening starts without a turn.
void StartFlip(HWND dialog) {
    g_settings.degrees = 0;
    CheckRadioButton(dialog, kFirstDegrees, kLastDegrees, kFirstDegrees);
}

const DialogDescriptor kDialog = {
    .section = "FLIP",
    .settings = kSettings,
    .settingCount = sizeof kSettings / sizeof kSettings[0],
    .handledResult = FALSE,
    .startUp = StartFlip,
};

void RunFlip(const ImageJob* job) {
    FlipBitmap(job->image, g_settings.topBottom, g_settings.leftRight, g_settings.degrees);
}

}  // namespace

extern "C" INT_PTR CALLBACK FlipProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        // The auto radio buttons check themselves and clear the others.
        if (id >= kFirstDegrees && id <= kLastDegrees) {
            g_settings.degrees = (id - kFirstDegrees) * 90;
            return FALSE;
        }
    }
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {"Flip...", "FlipProcess", FlipProcess, RunFlip, nullptr};
