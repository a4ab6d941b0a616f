// Monochrome: the settings, the "Monochrome" dialog and the binding of
// DoImageProcess to MonochromeBitmap.
#include <utility>

#include "filters/monochrome/monochrome.h"
#include "filters/monochrome/monochrome_settings.h"
#include "filters/monochrome/monochrome_ids.h"
#include "frame/dialog.h"
#include "frame/plugin.h"

namespace {
constexpr int kChipCount = 8;
}  // namespace

struct MonochromeSettings {
    uint32_t colorTable[kChipCount];   // 0x00BBGGRR, colour 0 first
    int32_t enable[kChipCount];        // 1: preserve colour k
    int32_t range;                     // per-channel tolerance
    int32_t ramp;                      // 1: blend by distance
};

namespace {

// The settings record the filter reads and the working copy the controls
// change; the working flags double as the chips' on/off states.
struct MonochromeDialog {
    MonochromeSettings settings;
    MonochromeSettings working = {};
};
// The defaults of the rows, colour k and its flag from entry k of each.
template <size_t... k>
constexpr MonochromeSettings DefaultSettings(std::index_sequence<k...>) {
    return {.colorTable = {kMonochromeDefaultColours[k]...},
            .enable = {static_cast<int32_t>(kMonochromeDefaultPreserved[k])...},
            .range = kMonochromeRangeRow.default_value,
            .ramp = kMonochromeRampRow.default_value};
}
MonochromeDialog g_dialog = {.settings = DefaultSettings(std::make_index_sequence<kChipCount>())};

// The range bar and the Ramp box matter only while some colour is preserved.
const int kNeedAColour[] = {IDC_MONOCHROME_RANGE_BAR, IDC_MONOCHROME_RAMP, -1};

// Loaded in this order: RANGE, RAMP, then per colour k ENABLEk before
// RCOLORk, GCOLORk, BCOLORk. The range bar spans the tolerances the filter
// takes.
constexpr DialogSetting kSettings[] = {
    ScrollBarSetting(kMonochromeRangeRow.store_key, g_dialog, &MonochromeSettings::range,
                     {.bar = IDC_MONOCHROME_RANGE_BAR, .low = kMonochromeRangeRow.low,
                      .high = kMonochromeRangeRow.high, .page = 16}),
    CheckBoxSetting(kMonochromeRampRow.store_key, g_dialog, &MonochromeSettings::ramp, IDC_MONOCHROME_RAMP),
    StateChips(kMonochromePreserveRow.store_key, g_dialog, &MonochromeSettings::enable, IDC_MONOCHROME_FIRST_CHIP,
               kNeedAColour),
    ColourChips(kMonochromeColorRow.store_key, g_dialog, &MonochromeSettings::colorTable,
                IDC_MONOCHROME_FIRST_CHIP),
};
// Saved with the colour of k before its ENABLE key.
constexpr uint8_t kSaveOrder[] = {0, 1, 3, 2};

constexpr DialogDescriptor kDialog = {
    .section = "MONOCHROME",
    .settings = kSettings,
    .saveOrder = kSaveOrder,
    .cropId = IDC_MONOCHROME_CROP,
    // The only bar: a scroll message belongs to it whoever sent it.
    .defaultBarId = IDC_MONOCHROME_RANGE_BAR,
    // TRUE only for WM_INITDIALOG, OK and Cancel.
    .cropResult = FALSE,
};

void RunMonochrome(const ImageJob* job) {
    const MonochromeSettings& s = g_dialog.settings;
    MonochromeBitmap(job->image, job->left, job->top, job->right, job->bottom, s.colorTable, s.enable, s.range,
                     s.ramp);
}

}  // namespace

extern "C" INT_PTR CALLBACK MonochromeProcess(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogMessage(kDialog, dialog, message, wParam, lParam);
}

const PluginDescriptor kPlugin = {
    .menuLabel = "Monochrome...",
    .dialogTemplate = "MonochromeProcess",
    .dialogProcedure = MonochromeProcess,
    .runFilter = RunMonochrome,
    .dialogParameter = &g_dialog.settings,
};
