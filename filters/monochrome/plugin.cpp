// Monochrome: the settings, the "Monochrome" dialog and the binding of
// DoImageProcess to MonochromeBitmap.
#include "filters/monochrome/monochrome.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

namespace {

enum : int {
    kChipCount = 8,
    kFirstChip = 202,   // chip 202 + k shows colour k
    kRangeBar = 210,
    kRampBox = 211,
    kCropButton = 212,
};

}  // namespace

struct MonochromeSettings {
    uint32_t colorTable[kChipCount];   // 0x00BBGGRR, colour 0 first
    int32_t enable[kChipCount];        // 1: preserve colour k
    int32_t range;                     // per-channel tolerance, 0 to 255
    int32_t ramp;                      // 1: blend by distance
};

namespace {

MonochromeSettings g_settings = {
    {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00},
    {1, 0, 0, 0, 0, 0, 0, 0},
    10,
    0,
};

// The working copy the controls change; the flags double as the chips'
// on/off states.
uint32_t g_workingColours[kChipCount];
int32_t g_workingEnable[kChipCount];
int32_t g_workingRange;
int32_t g_workingRamp;

// The range bar and the Ramp box matter only while some colour is preserved.
const int kNeedAColour[] = {kRangeBar, kRampBox, -1};

// Loaded in this order: RANGE, RAMP, then per colour k ENABLEk before
// RCOLORk, GCOLORk, BCOLORk.
const DialogSetting kSettings[] = {
    {.key = "RANGE", .record = &g_settings.range, .working = &g_workingRange, .control = kScrollBar,
     .controlId = kRangeBar, .low = 0, .high = 255, .page = 16},
    {.key = "RAMP", .record = &g_settings.ramp, .working = &g_workingRamp, .control = kCheckBox,
     .controlId = kRampBox},
    {.key = "ENABLE", .count = kChipCount, .record = g_settings.enable, .working = g_workingEnable,
     .control = kChips, .controlId = kFirstChip, .dependents = kNeedAColour},
    {.key = "COLOR", .kind = kColour, .count = kChipCount, .record = g_settings.colorTable,
     .working = g_workingColours, .control = kChips, .controlId = kFirstChip},
};
// Saved with the colour of k before its ENABLE key.
const uint8_t kSaveOrder[] = {0, 1, 3, 2};

const DialogDescriptor kDialog = {
    .section = "MONOCHROME",
    .settings = kSettings,
    .settingCount = sizeof kSettings / sizeof kSettings[0],
    .saveOrder = kSaveOrder,
    .cropId = kCropButton,
    // The only bar: a scroll message belongs to it whoever sent it.
    .defaultBarId = kRangeBar,
    // TRUE only for WM_INITDIALOG, OK and Cancel.
    .handledResult = FALSE,
    .cropResult = FALSE,
};

void RunMonochrome(const ImageJob* job) {
    MonochromeBitmap(job->image, job->left, job->top, job->right, job->bottom, g_settings.colorTable,
                     g_settings.enable, g_settings.range, g_settings.ramp);
}

}  // namespace

extern "C" INT_PTR CALLBACK MonochromeProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {"Monochrome...", "MonochromeProcess", MonochromeProcess, RunMonochrome, nullptr,
                                  &g_settings};
