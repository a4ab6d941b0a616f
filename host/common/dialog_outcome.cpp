#include "host/common/dialog_outcome.h"

namespace {

bool g_windowCameUp;

// Notes any top-level window made while the dialog call runs.
LRESULT CALLBACK WatchForWindows(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const auto* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
        if (create && create->lpcs && !(create->lpcs->style & WS_CHILD)) g_windowCameUp = true;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

DialogOutcome DialogOutcomeOf(int result, bool windowCameUp) {
    switch (result) {
    case 1: return DialogOutcome::kRun;
    case 0: return DialogOutcome::kCancelled;
    case -1: return windowCameUp ? DialogOutcome::kCrop : DialogOutcome::kNotShown;
    default: return DialogOutcome::kNotShown;
    }
}

DialogOutcome ShowPluginDialog(const PluginModule& plugin, HWND owner, int* result) {
    g_windowCameUp = false;
    HHOOK hook = SetWindowsHookExA(WH_CBT, WatchForWindows, nullptr, GetCurrentThreadId());
    *result = plugin.imageProcessDialog(owner);
    if (hook) UnhookWindowsHookEx(hook);
    // Without the hook nothing tells the two -1s apart: the user's crop is
    // the likelier one.
    return DialogOutcomeOf(*result, g_windowCameUp || !hook);
}
