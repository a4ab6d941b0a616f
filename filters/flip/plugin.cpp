// Flip: the settings, the "Flip" dialog and the binding of DoImageProcess to
// FlipBitmap. The dialog has no working copy: its controls change the
// settings record itself, so a cancelled dialog leaves its changes in memory
// (though not in the store), and the rotation starts at 0 at every opening.
#include "filters/flip/flip.h"
#include "filters/flip/flip_settings.h"
#include "filters/flip/flip_ids.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

struct FlipSettings {
    int32_t topBottom;   // non-zero: mirror top to bottom
    int32_t leftRight;   // non-zero: mirror left to right
    int32_t degrees;     // clockwise: 0, 90, 180 or 270; anything else turns nothing
};

namespace {

// The settings record alone, which the controls change.
struct FlipDialog {
    FlipSettings settings;
};
FlipDialog g_dialog = {.settings = {.topBottom = kFlipTopBottomRow.default_value,
                                    .leftRight = kFlipLeftRightRow.default_value,
                                    .degrees = kFlipRotateRow.default_value}};

constexpr DialogSetting kSettings[] = {
    CheckBoxSetting(kFlipTopBottomRow.store_key, g_dialog, &FlipSettings::topBottom, IDC_FLIP_TOP_BOTTOM, nullptr,
                    StoredWidth(kFlipTopBottomRow)),
    CheckBoxSetting(kFlipLeftRightRow.store_key, g_dialog, &FlipSettings::leftRight, IDC_FLIP_LEFT_RIGHT, nullptr,
                    StoredWidth(kFlipLeftRightRow)),
    StoredValue(kFlipRotateRow.store_key, g_dialog, &FlipSettings::degrees, StoredWidth(kFlipRotateRow)),
};

// Whatever "FLIPDEG" holds, every opening starts without a turn.
void StartFlip(HWND dialog) {
    g_dialog.settings.degrees = 0;
    CheckRadioButton(dialog, IDC_FLIP_DEGREES_0, IDC_FLIP_DEGREES_270, IDC_FLIP_DEGREES_0);
}

constexpr DialogDescriptor kDialog = {
    .section = "FLIP",
    .settings = kSettings,
    .startUp = StartFlip,
};

void RunFlip(const ImageJob* job) {
    const FlipSettings& s = g_dialog.settings;
    FlipBitmap(job->image, s.topBottom, s.leftRight, s.degrees);
}

}  // namespace

extern "C" INT_PTR CALLBACK FlipProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        // The auto radio buttons check themselves and clear the others; they
        // stand 90 degrees apart in id order.
        if (id >= IDC_FLIP_DEGREES_0 && id <= IDC_FLIP_DEGREES_270) {
            g_dialog.settings.degrees = (id - IDC_FLIP_DEGREES_0) * 90;
            return FALSE;
        }
    }
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {
    .menuLabel = "Flip...",
    .dialogTemplate = "FlipProcess",
    .dialogProcedure = FlipProcess,
    .runFilter = RunFlip,
};
