#include "host/hostapp/remote.h"

namespace {

struct WindowSearch {
    DWORD processId;
    const char* className;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD processId = 0;
    char name[64] = "";
    GetWindowThreadProcessId(window, &processId);
    GetClassNameA(window, name, sizeof name);
    if ((search->processId == 0 || processId == search->processId) && IsWindowVisible(window) &&
        lstrcmpA(name, search->className) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindProcessWindow(DWORD processId, const char* className) {
    WindowSearch search = {processId, className, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForProcessWindow(DWORD processId, const char* className, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND window = FindProcessWindow(processId, className)) return window;
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(20);
    }
}

LRESULT SendFileCommand(HWND main, HostAppCopyData what, const std::string& path, DWORD timeoutMs) {
    COPYDATASTRUCT data = {what, static_cast<DWORD>(path.size() + 1), const_cast<char*>(path.c_str())};
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, timeoutMs, &result))
        return -1;
    return static_cast<LRESULT>(result);
}

void DragOnView(HWND main, const std::vector<POINT>& path) {
    if (path.empty()) return;
    HWND view = GetDlgItem(main, kViewId);
    const POINT first = path.front(), last = path.back();
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.x, first.y));
    for (const POINT& point : path) SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(point.x, point.y));
    SendMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(last.x, last.y));
}
