// The main window: its window classes, its children and their layout, the
// window's first size, and the message loop. The commands are in
// commands.cpp, the files in picture_files.cpp, the plug-in runs in
// plugin_runs.cpp and the picture view in view.cpp.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "host/common/files.h"
#include "host/hostapp/app_state.h"
#include "host/hostapp/hostapp.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/undo_files.h"

App g_app;

namespace {

constexpr LONG kLeastWidth = 700, kLeastHeight = 360;   // the first window's least size

void LayOut() {
    RECT client, bar;
    GetClientRect(g_app.main, &client);
    SendMessageA(g_app.status, WM_SIZE, 0, 0);
    GetWindowRect(g_app.status, &bar);
    const int barHeight = bar.bottom - bar.top;
    const int parts[5] = {115, 170, 250, 500, -1};
    SendMessageA(g_app.status, SB_SETPARTS, 5, reinterpret_cast<LPARAM>(parts));
    // The bar repaints only what it gained; its size grip, drawn at the old
    // corner, would stay in the middle of it.
    InvalidateRect(g_app.status, nullptr, TRUE);
    MoveWindow(g_app.view, 0, 0, client.right, std::max<int>(client.bottom - barHeight, 0), TRUE);
}

void ReleaseApp() {
    StopWorker();
    ClearHistory(&g_app.document.history);
    RemoveUndoFolder(g_app.undoFolder, &g_app.undoLock);
    FreeView();
    FreePlugins(&g_app.plugins);
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        g_app.main = window;
        g_app.view = CreateWindowExA(WS_EX_CLIENTEDGE, HOSTAPP_VIEW_CLASS, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL |
                                     WS_VSCROLL | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 0, 0, window,
                                     reinterpret_cast<HMENU>(kViewId), g_app.instance, nullptr);
        // SBT_TOOLTIPS: a message cut off by a narrow window can still be read.
        g_app.status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | SBT_TOOLTIPS, 0, 0, 0, 0,
                                       window, reinterpret_cast<HMENU>(kStatusId), g_app.instance, nullptr);
        DragAcceptFiles(window, TRUE);
        return g_app.view && g_app.status ? 0 : -1;
    case WM_SIZE:
        LayOut();
        return 0;
    case WM_SETFOCUS:
        if (g_app.view) SetFocus(g_app.view);
        return 0;
    case WM_INITMENUPOPUP:
        PrepareMenu(reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_COMMAND:
        Command(LOWORD(wParam));
        return 0;
    case WM_MENUSELECT:
        ShowMenuHint(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return 0;
    case WM_EXITMENULOOP:
        ShowLastMessage();
        return 0;
    case WM_SETCURSOR:
        if (ShowBusyCursor()) return TRUE;
        break;
    case WM_CLOSE:
        if (!g_app.busy) CommandExit();
        return 0;
    case WM_DROPFILES:
        DropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_COPYDATA:
        return CopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        Wheel(wParam, lParam, message == WM_MOUSEHWHEEL);
        return 0;
    case WM_DESTROY:
        if (g_app.accelerators) DestroyAcceleratorTable(g_app.accelerators);
        g_app.accelerators = nullptr;
        if (g_app.quitOnClose) PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        // The plug-ins and the undo files go with the window; a later window starts afresh.
        ReleaseApp();
        const HINSTANCE instance = g_app.instance;
        g_app = App{};
        g_app.instance = instance;
        break;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The main window is a Unicode window, so that its title shows any file name.
bool RegisterClasses(HINSTANCE instance) {
    const std::wstring mainClass = WideFromUtf8(HOSTAPP_MAIN_CLASS);
    WNDCLASSW main = {};
    main.lpfnWndProc = MainProc;
    main.hInstance = instance;
    main.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    main.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    main.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    main.lpszClassName = mainClass.c_str();
    WNDCLASSA view = {};
    view.lpfnWndProc = ViewProc;
    view.hInstance = instance;
    view.hCursor = LoadCursorA(nullptr, IDC_CROSS);
    view.lpszClassName = HOSTAPP_VIEW_CLASS;
    WNDCLASSW knownMain;
    WNDCLASSA known;
    return (GetClassInfoW(instance, mainClass.c_str(), &knownMain) || RegisterClassW(&main)) &&
           (GetClassInfoA(instance, HOSTAPP_VIEW_CLASS, &known) || RegisterClassA(&view));
}

// A window that shows the picture whole where the screen allows: the
// picture (which then needs no scroll bars), the view's edge, and the status bar, frame,
// caption and menu bar at the heights the made window has them (they differ
// between systems and versions of Wine).
SIZE WindowSizeFor(HWND window, int32_t width, int32_t height) {
    RECT work, outer, inner, bar;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(window, &outer);
    GetClientRect(window, &inner);
    GetWindowRect(g_app.status, &bar);
    const int edges = 2 * GetSystemMetrics(SM_CXEDGE);
    const LONG wide = (width > 0 ? width : 640) + edges + (outer.right - outer.left) - (inner.right - inner.left);
    const LONG high = (height > 0 ? height : 480) + edges + (bar.bottom - bar.top) + (outer.bottom - outer.top) -
                      (inner.bottom - inner.top);
    const LONG most[2] = {(work.right - work.left) * 9 / 10, (work.bottom - work.top) * 9 / 10};
    // At least wide enough for the status bar's parts and a short message.
    return {std::max<LONG>(kLeastWidth, std::min(wide, most[0])), std::max<LONG>(kLeastHeight, std::min(high, most[1]))};
}

std::string LeftOutMessage(const PluginSet& plugins) {
    if (plugins.leftOut.empty())
        return plugins.plugins.empty() ? "No plug-ins were found"
               : plugins.plugins.size() == 1 ? "1 plug-in loaded"
                                             : Format("%u plug-ins loaded", unsigned(plugins.plugins.size()));
    std::string text = "Left out of Filters:";
    for (size_t i = 0; i < plugins.leftOut.size(); ++i) text += (i ? ", " : " ") + plugins.leftOut[i];
    return text;
}

size_t UndoMemoryBudget() {
    const std::string named = EnvironmentValue("HOSTAPP_UNDO_MEMORY");
    if (named.empty()) return UndoHistory{}.memoryBudget;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(named.c_str(), &end, 10);
    return *end == '\0' ? static_cast<size_t>(std::min<unsigned long long>(bytes, SIZE_MAX)) : UndoHistory{}.memoryBudget;
}

}  // namespace

HWND CreateHostApp(HINSTANCE instance, const HostAppStart& start) {
    if (g_app.main) return nullptr;
    g_app.instance = instance;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    if (!RegisterClasses(instance)) return nullptr;
    StartWorker();
    RemoveLeftUndoFolders();

    // The picture is read first so the window can be sized to it; a failure
    // is shown once the window is up.
    ImageBlock picture;
    PictureFormat format = PictureFormat::kUnknown;
    std::string openError;
    const bool opened = start.picture && ReadPicture(start.picture, &picture, &format, &openError);

    g_app.settingsPath = SettingsPath();
    g_app.unixNames = EnvironmentValue("HOSTAPP_UNIX_NAMES") == "1";
    std::fill(std::begin(g_app.recentColours), std::end(g_app.recentColours), RGB(255, 255, 255));
    g_app.jpegQuality = StoredJpegQuality();
    LoadPlugins(start.pluginFolder ? std::vector<std::string>{start.pluginFolder} : DefaultPluginFolders(),
                &g_app.plugins);
    HMENU menus = BuildMenus();
    // Made at its least size first, then sized to the picture from what the
    // bars and the frame turned out to take.
    HWND window = CreateWindowExW(WS_EX_ACCEPTFILES, WideFromUtf8(HOSTAPP_MAIN_CLASS).c_str(),
                                  WideFromUtf8(kAppName).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                  CW_USEDEFAULT, CW_USEDEFAULT, kLeastWidth, kLeastHeight, nullptr, menus, instance,
                                  nullptr);
    if (!window) {
        DestroyMenu(menus);
        FreePlugins(&g_app.plugins);
        g_app = App{};
        return nullptr;
    }
    g_app.undoFolder = MakeUndoFolder(&g_app.undoLock);
    g_app.document.history.folder = g_app.undoFolder;
    g_app.document.history.memoryBudget = UndoMemoryBudget();
    g_app.quitOnClose = start.quitOnClose;
    g_app.accelerators = MakeAccelerators();
    LayOut();
    const SIZE size = WindowSizeFor(window, opened ? picture.image()->width : 0, opened ? picture.image()->height : 0);
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    LayOut();
    ShowDocument();
    ShowWindow(window, start.show);
    UpdateWindow(window);
    SetFocus(g_app.view);
    if (opened) TakePicture(std::move(picture), format, start.picture);
    SetMessage(LeftOutMessage(g_app.plugins));
    if (opened) ChangeRecent(start.picture, true);
    if (start.picture && !opened) ShowOpenFailure(start.picture, openError);
    return window;
}

bool TranslateHostAppMessage(MSG* message) {
    if (!g_app.main || !g_app.accelerators) return false;
    const bool ours = message->hwnd && (message->hwnd == g_app.main || IsChild(g_app.main, message->hwnd));
    if (ours && SayNothingToUndoOrRedo(message)) return true;
    return TranslateAcceleratorA(g_app.main, g_app.accelerators, message);
}

int RunHostApp(HWND) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!TranslateHostAppMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
