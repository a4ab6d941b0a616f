// Stand-in for the host's control library: the progress window, dialog
// placement and the custom controls named in the plug-ins' dialog templates.
#include "host/hostctls/hostctls.h"

#include <cstdarg>

#include "host/common/trace.h"

namespace {

const ControlClass* const kClasses[] = {&kProgressClass, &kLineClass, &kChipClass, &kSpinClass};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    for (const ControlClass* control : kClasses) {
        if (reason == DLL_PROCESS_ATTACH) {
            WNDCLASSA windowClass = {};
            windowClass.style = CS_GLOBALCLASS;
            windowClass.lpfnWndProc = control->procedure;
            windowClass.cbWndExtra = control->extraBytes;
            windowClass.hInstance = module;
            windowClass.hCursor = LoadCursorA(nullptr, control->cursor);
            windowClass.lpszClassName = control->name;
            RegisterClassA(&windowClass);
        } else if (reason == DLL_PROCESS_DETACH) {
            UnregisterClassA(control->name, module);
        }
    }
    return TRUE;
}

// Centres `window` over `owner`, or over the work area when there is no
// visible owner, and keeps it on the screen.
extern "C" void __cdecl CenterWindow(HWND window, HWND owner, int) {
    RECT box, area, work;
    if (!GetWindowRect(window, &box)) return;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &area)) area = work;
    int width = box.right - box.left, height = box.bottom - box.top;
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    if (x + width > work.right) x = work.right - width;
    if (y + height > work.bottom) y = work.bottom - height;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Trace("hostctls CenterWindow");
}

// Lines the listed controls (ids ending with -1) up in one row: each one
// right after the one before, at the first one's top.
extern "C" void __cdecl AlignItemsHorz(HWND dialog, ...) {
    va_list ids;
    va_start(ids, dialog);
    bool first = true;
    POINT next = {0, 0};
    for (int id = va_arg(ids, int); id != -1; id = va_arg(ids, int)) {
        HWND control = GetDlgItem(dialog, id);
        RECT box;
        if (!control || !GetWindowRect(control, &box)) continue;
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
        if (first) {
            next = {box.right, box.top};
            first = false;
        } else {
            SetWindowPos(control, nullptr, next.x, next.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            next.x += box.right - box.left;
        }
    }
    va_end(ids);
    Trace("hostctls AlignItemsHorz");
}
