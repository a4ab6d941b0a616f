#include "host/common/dialog_driver.h"

namespace {

std::vector<int> g_clicks;
int g_finalButton;
UINT_PTR g_timer;
HHOOK g_hook;

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    char className[16];
    if (IsWindowVisible(window) && GetClassNameA(window, className, sizeof className) &&
        lstrcmpA(className, "#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Once the dialog is up: its clicks and final button.
void Drive() {
    HWND dialog = FindThreadDialog();
    if (!dialog) return;
    StopDrivingDialogs();
    // A click that ends the dialog ("Crop Image...") hides it at once: the
    // clicks after it would overrule the result it ended with.
    for (int id : g_clicks) {
        HWND control = GetDlgItem(dialog, id);
        if (control) SendMessageA(control, BM_CLICK, 0, 0);
        if (!IsWindowVisible(dialog)) return;
    }
    HWND button = GetDlgItem(dialog, g_finalButton);
    if (button) {
        SendMessageA(button, BM_CLICK, 0, 0);
    } else {
        // A dialog without that button still ends as the user asked.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(g_finalButton, BN_CLICKED), 0);
    }
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) { Drive(); }

// The dialog's own loop taking its first message: the dialog is made and
// shown, and is driven then rather than after the system's paint and focus
// traffic and the timer's next tick (tens of milliseconds under Wine).
LRESULT CALLBACK OnMessage(int code, WPARAM removed, LPARAM message) {
    const LRESULT next = CallNextHookEx(g_hook, code, removed, message);
    if (code == HC_ACTION && removed == PM_REMOVE) Drive();
    return next;
}

}  // namespace

HWND FindThreadDialog() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

void DriveNextDialog(const std::vector<int>& clicks, int finalButton) {
    g_clicks = clicks;
    g_finalButton = finalButton;
    g_timer = SetTimer(nullptr, 0, 10, OnTimer);
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, OnMessage, nullptr, GetCurrentThreadId());
}

void StopDrivingDialogs() {
    if (g_timer) KillTimer(nullptr, g_timer);
    g_timer = 0;
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
}
