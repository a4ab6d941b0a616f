// The main window: menus, the picture view with its rubber-band selection,
// the status bar, and the runs of the plug-ins.
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/common/files.h"
#include "host/common/image_edit.h"
#include "host/common/picture.h"
#include "host/hostapp/document.h"
#include "host/hostapp/hostapp.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/plugins.h"

namespace {

const char kTitle[] = "hostapp";
constexpr size_t kMaxFileBytes = size_t{1} << 30;
constexpr int kLineStep = 16;   // pixels per scroll-bar arrow click or wheel line
constexpr int kStatusBarHeight = 24;   // about what the status bar takes; only for the first window size

struct App {
    HINSTANCE instance = nullptr;
    HWND main = nullptr, view = nullptr, status = nullptr;
    HMENU editMenu = nullptr, filtersMenu = nullptr;
    HACCEL accelerators = nullptr;
    bool quitOnClose = true;
    Document document;
    PluginSet plugins;
    int scrollX = 0, scrollY = 0;   // picture pixel at the view's top-left corner
    // The drag in progress: the pixel pressed and whether the pointer has left it.
    bool dragging = false, moved = false;
    int32_t anchorX = 0, anchorY = 0;
    bool windowCameUp = false;   // a top-level window was made during ImageProcessDialog
    // A plug-in is running: its modal dialog dispatches messages, and the
    // plug-ins are not reentrant, so commands from outside wait their turn.
    bool busy = false;
};

App g_app;

std::string FileName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

void ShowProblem(const std::string& text) { MessageBoxA(g_app.main, text.c_str(), kTitle, MB_OK | MB_ICONEXCLAMATION); }

// ---- status bar and title -------------------------------------------------

void SetStatusPart(int part, const std::string& text) {
    SendMessageA(g_app.status, SB_SETTEXTA, part, reinterpret_cast<LPARAM>(text.c_str()));
}

void SetMessage(const std::string& text) { SetStatusPart(kStatusMessage, text); }

void ShowSizeAndSelection() {
    const Document& document = g_app.document;
    if (!HasPicture(document)) {
        SetStatusPart(kStatusSize, "No picture");
        SetStatusPart(kStatusSelection, "");
        return;
    }
    SetStatusPart(kStatusSize, Format("%d x %d pixels", PictureWidth(document), PictureHeight(document)));
    const Selection& s = document.selection;
    if (!s.active) {
        SetStatusPart(kStatusSelection, "No selection: filters take the whole picture");
    } else {
        SetStatusPart(kStatusSelection, Format("Selection %d,%d - %d,%d (%d x %d)", s.left, s.top, s.right, s.bottom,
                                               s.right - s.left + 1, s.bottom - s.top + 1));
    }
}

void ShowTitle() {
    std::string title = kTitle;
    if (HasPicture(g_app.document)) {
        std::string name = g_app.document.path.empty() ? "untitled" : FileName(g_app.document.path);
        title = (g_app.document.modified ? "*" : "") + name + " - " + kTitle;
    }
    SetWindowTextA(g_app.main, title.c_str());
}

// ---- the view: scrolling and painting -------------------------------------

SIZE ViewSize() {
    RECT client;
    GetClientRect(g_app.view, &client);
    return {client.right, client.bottom};
}

// Sets both scroll bars from the picture and the view; a bar appearing or
// going resizes the view, which comes back here through WM_SIZE.
void UpdateScrollBars() {
    static bool updating;
    if (updating || !g_app.view) return;
    updating = true;
    for (int pass = 0; pass < 2; ++pass) {   // a second pass settles a bar that the first one added
        SIZE view = ViewSize();
        const int width = PictureWidth(g_app.document), height = PictureHeight(g_app.document);
        g_app.scrollX = std::max(0, std::min(g_app.scrollX, width - static_cast<int>(view.cx)));
        g_app.scrollY = std::max(0, std::min(g_app.scrollY, height - static_cast<int>(view.cy)));
        SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
        info.nMax = std::max(width - 1, 0);
        info.nPage = static_cast<UINT>(std::max<LONG>(view.cx, 0));
        info.nPos = g_app.scrollX;
        SetScrollInfo(g_app.view, SB_HORZ, &info, TRUE);
        info.nMax = std::max(height - 1, 0);
        info.nPage = static_cast<UINT>(std::max<LONG>(view.cy, 0));
        info.nPos = g_app.scrollY;
        SetScrollInfo(g_app.view, SB_VERT, &info, TRUE);
    }
    updating = false;
}

void ScrollTo(int x, int y) {
    g_app.scrollX = x;
    g_app.scrollY = y;
    UpdateScrollBars();
    InvalidateRect(g_app.view, nullptr, FALSE);
}

// The new position for a scroll-bar action on one axis.
int ScrollPosition(HWND view, int bar, int code, int position, int page) {
    switch (code) {
    case SB_LINEUP: return position - kLineStep;
    case SB_LINEDOWN: return position + kLineStep;
    case SB_PAGEUP: return position - page;
    case SB_PAGEDOWN: return position + page;
    case SB_TOP: return 0;
    case SB_BOTTOM: return INT32_MAX / 2;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info = {sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(view, bar, &info);
        return info.nTrackPos;
    }
    default: return position;
    }
}

void DrawSelectionFrame(HDC dc) {
    const Selection& s = g_app.document.selection;
    RECT frame = {s.left - g_app.scrollX, s.top - g_app.scrollY, s.right - g_app.scrollX + 1,
                  s.bottom - g_app.scrollY + 1};
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // White under black dots: the band shows on light and dark pictures alike.
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, white);
    Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    HPEN dots = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    SelectObject(dc, dots);
    SetBkMode(dc, TRANSPARENT);
    Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(white);
    DeleteObject(dots);
}

// Draws the visible part of the picture 1:1, the selection over it and the
// workspace colour beside it, through a bitmap so a drag does not flicker.
void PaintView(HDC target) {
    SIZE view = ViewSize();
    if (view.cx <= 0 || view.cy <= 0) return;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, view.cx, view.cy);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all = {0, 0, view.cx, view.cy};
    FillRect(dc, &all, GetSysColorBrush(COLOR_APPWORKSPACE));
    if (HasPicture(g_app.document)) {
        ImageBuffer* image = g_app.document.block.image();
        const int width = image->width, height = image->height;
        const int shownWidth = std::min<int>(view.cx, width - g_app.scrollX);
        const int shownHeight = std::min<int>(view.cy, height - g_app.scrollY);
        if (shownWidth > 0 && shownHeight > 0) {
            // The block is a bottom-up 32-bit DIB as it stands; source rows count from the bottom.
            BITMAPINFO info = {};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = width;
            info.bmiHeader.biHeight = height;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetDIBitsToDevice(dc, 0, 0, shownWidth, shownHeight, g_app.scrollX,
                              height - g_app.scrollY - shownHeight, 0, height, ImagePixels(image), &info,
                              DIB_RGB_COLORS);
        }
        if (g_app.document.selection.active) DrawSelectionFrame(dc);
    }
    BitBlt(target, 0, 0, view.cx, view.cy, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Everything that shows the document, after it changed.
void ShowDocument() {
    UpdateScrollBars();
    InvalidateRect(g_app.view, nullptr, FALSE);
    ShowSizeAndSelection();
    ShowTitle();
}

// ---- the rubber band ------------------------------------------------------

// The picture pixel under a point of the view, or the nearest one.
void PixelAt(LPARAM point, int32_t* x, int32_t* y) {
    *x = GET_X_LPARAM(point) + g_app.scrollX;
    *y = GET_Y_LPARAM(point) + g_app.scrollY;
    ClampToPicture(g_app.document, x, y);
}

void SetSelection(const Selection& selection) {
    g_app.document.selection = selection;
    InvalidateRect(g_app.view, nullptr, FALSE);
    ShowSizeAndSelection();
}

void DragTo(LPARAM point) {
    int32_t x, y;
    PixelAt(point, &x, &y);
    if (x != g_app.anchorX || y != g_app.anchorY) g_app.moved = true;
    if (g_app.moved) SetSelection(SpanBetween(g_app.anchorX, g_app.anchorY, x, y));
}

void StartDrag(LPARAM point) {
    if (!HasPicture(g_app.document)) return;
    PixelAt(point, &g_app.anchorX, &g_app.anchorY);
    g_app.dragging = true;
    g_app.moved = false;
    SetCapture(g_app.view);
}

void EndDrag(LPARAM point) {
    if (!g_app.dragging) return;
    DragTo(point);
    g_app.dragging = false;
    if (!g_app.moved) SetSelection(Selection{});   // a click without a drag drops the selection
    if (GetCapture() == g_app.view) ReleaseCapture();
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        PaintView(dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintView(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        UpdateScrollBars();
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_HSCROLL:
        ScrollTo(ScrollPosition(window, SB_HORZ, LOWORD(wParam), g_app.scrollX, ViewSize().cx), g_app.scrollY);
        return 0;
    case WM_VSCROLL:
        ScrollTo(g_app.scrollX, ScrollPosition(window, SB_VERT, LOWORD(wParam), g_app.scrollY, ViewSize().cy));
        return 0;
    case WM_LBUTTONDOWN:
        StartDrag(lParam);
        return 0;
    case WM_MOUSEMOVE:
        if (g_app.dragging) DragTo(lParam);
        return 0;
    case WM_LBUTTONUP:
        EndDrag(lParam);
        return 0;
    case WM_CAPTURECHANGED:
        g_app.dragging = false;   // the band stays as it was drawn last
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// ---- files ----------------------------------------------------------------

bool ReadPicture(const char* path, ImageBlock* block, std::string* error) {
    if (!ReadPictureFile(path, block, nullptr, error)) {
        if (!error->empty()) (*error)[0] = static_cast<char>(std::toupper(static_cast<unsigned char>((*error)[0])));
        *error += ".";
        return false;
    }
    return true;
}

void ShowOpenFailure(const std::string& path, const std::string& error) {
    ShowProblem("Cannot open " + path + ":\n" + error);
}

void TakePicture(ImageBlock&& block, const std::string& path) {
    ReplacePicture(&g_app.document, std::move(block), path);
    g_app.scrollX = g_app.scrollY = 0;
    ShowDocument();
    SetMessage("Opened " + FileName(path));
}

bool OpenFile(const std::string& path) {
    ImageBlock block;
    std::string error;
    if (!ReadPicture(path.c_str(), &block, &error)) {
        ShowOpenFailure(path, error);
        return false;
    }
    TakePicture(std::move(block), path);
    return true;
}

bool SaveFile(const std::string& path) {
    if (!HasPicture(g_app.document)) {
        SetMessage("There is no picture to save");
        return false;
    }
    std::string error;
    if (!WritePictureFile(path.c_str(), g_app.document.block.image(), PictureWriteOptions(), &error)) {
        error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
        ShowProblem("Cannot write " + path + ":\n" + error + ".");
        return false;
    }
    g_app.document.path = path;
    g_app.document.modified = false;
    ShowTitle();
    SetMessage("Saved " + FileName(path));
    return true;
}

const char kFileTypes[] = "BMP pictures (*.bmp)\0*.bmp\0All files (*.*)\0*.*\0";

void CommandOpen() {
    char path[MAX_PATH] = "";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = g_app.main;
    dialog.lpstrFilter = kFileTypes;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameA(&dialog)) OpenFile(path);
}

void CommandSaveAs() {
    if (!HasPicture(g_app.document)) return;
    char path[MAX_PATH] = "";
    if (g_app.document.path.size() < sizeof path) lstrcpyA(path, g_app.document.path.c_str());
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = g_app.main;
    dialog.lpstrFilter = kFileTypes;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrDefExt = "bmp";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (GetSaveFileNameA(&dialog)) SaveFile(path);
}

// ---- running the plug-ins -------------------------------------------------

// Notes any top-level window made while a plug-in's dialog call runs: a
// result of -1 means "Crop Image..." only when a dialog did come up, since
// the platform's failure to make the dialog is -1 as well.
LRESULT CALLBACK WatchForDialog(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const auto* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
        if (create && create->lpcs && !(create->lpcs->style & WS_CHILD)) g_app.windowCameUp = true;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void ApplyFilter(const LoadedPlugin& plugin, const std::string& name) {
    Document& document = g_app.document;
    const bool wasModified = document.modified;
    if (!PushUndo(&document, name)) {
        ShowProblem("There is not enough memory to keep a copy of the picture for Undo, so " + name + " was not run.");
        return;
    }
    const Selection rectangle = JobRectangle(document);
    const int32_t width = PictureWidth(document), height = PictureHeight(document);
    ImageJob job = {};
    job.left = rectangle.left;
    job.top = rectangle.top;
    job.right = rectangle.right;
    job.bottom = rectangle.bottom;
    job.image = document.block.image();
    plugin.entry.doImageProcess(&job);

    if (!HeaderFitsBlock(document.block)) {
        PopUndo(&document);
        document.modified = wasModified;
        ShowDocument();
        SetMessage(name + " left a picture size that does not fit its pixels; the picture is as it was");
        return;
    }
    if (PictureWidth(document) != width || PictureHeight(document) != height) document.selection = Selection{};
    document.modified = true;
    ShowDocument();
    SetMessage(name + " done");
}

void CropToTheSelection(const std::string& name) {
    Document& document = g_app.document;
    if (!document.selection.active) {
        SetMessage(name + ": nothing is selected, so the picture is kept whole");
        return;
    }
    const bool wasModified = document.modified;
    if (!PushUndo(&document, "Crop")) {
        ShowProblem("There is not enough memory to keep a copy of the picture for Undo, so it was not cropped.");
        return;
    }
    std::string error;
    if (!CropToSelection(&document, &error)) {
        PopUndo(&document);
        document.modified = wasModified;
        ShowProblem("Cannot crop the picture: " + error + ".");
        return;
    }
    g_app.scrollX = g_app.scrollY = 0;
    ShowDocument();
    SetMessage(Format("Cropped to %d x %d", PictureWidth(document), PictureHeight(document)));
}

void RunPlugin(size_t index) {
    if (index >= g_app.plugins.plugins.size()) return;
    const LoadedPlugin& plugin = g_app.plugins.plugins[index];
    const std::string name = CommandName(plugin.label);
    if (!HasPicture(g_app.document)) {
        SetMessage("Open a picture first");
        return;
    }
    if (g_app.dragging) {
        g_app.dragging = false;
        ReleaseCapture();
    }
    g_app.windowCameUp = false;
    g_app.busy = true;
    HHOOK hook = SetWindowsHookExA(WH_CBT, WatchForDialog, nullptr, GetCurrentThreadId());
    const int result = plugin.entry.imageProcessDialog(g_app.main);
    if (hook) UnhookWindowsHookEx(hook);
    // The filter dispatches no messages: repaint what the dialog covered now,
    // so its progress window shows over the picture.
    RedrawWindow(g_app.main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);

    if (result == 1) {
        ApplyFilter(plugin, name);
    } else if (result == -1 && (g_app.windowCameUp || !hook)) {
        CropToTheSelection(name);
    } else if (result == 0) {
        SetMessage(name + " cancelled");
    } else {
        SetMessage(Format("%s: its dialog could not be shown (result %d)", name.c_str(), result));
    }
    g_app.busy = false;
}

// ---- menus and commands ---------------------------------------------------

HMENU BuildMenus() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, kCommandOpen, "&Open...\tCtrl+O");
    AppendMenuA(file, MF_STRING, kCommandSaveAs, "Save &As...\tCtrl+S");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, kCommandExit, "E&xit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");

    g_app.editMenu = CreatePopupMenu();
    AppendMenuA(g_app.editMenu, MF_STRING, kCommandUndo, "&Undo\tCtrl+Z");
    AppendMenuA(g_app.editMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(g_app.editMenu, MF_STRING, kCommandSelectAll, "Select &All\tCtrl+A");
    AppendMenuA(g_app.editMenu, MF_STRING, kCommandSelectNone, "Select &None\tCtrl+D");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(g_app.editMenu), "&Edit");

    g_app.filtersMenu = CreatePopupMenu();
    for (size_t i = 0; i < g_app.plugins.plugins.size(); ++i)
        AppendMenuA(g_app.filtersMenu, MF_STRING, kFilterCommandFirst + i,
                    MenuItemText(g_app.plugins.plugins[i].label).c_str());
    if (g_app.plugins.plugins.empty()) AppendMenuA(g_app.filtersMenu, MF_STRING | MF_GRAYED, 0, "(no plug-ins)");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(g_app.filtersMenu), "Fi&lters");
    return bar;
}

// Greys what cannot be done now and names the step Undo would take back.
void PrepareMenu(HMENU menu) {
    const bool picture = HasPicture(g_app.document);
    const UINT enabled = picture ? MF_ENABLED : MF_GRAYED;
    EnableMenuItem(menu, kCommandSaveAs, MF_BYCOMMAND | enabled);
    EnableMenuItem(menu, kCommandSelectAll, MF_BYCOMMAND | enabled);
    EnableMenuItem(menu, kCommandSelectNone, MF_BYCOMMAND | enabled);
    for (size_t i = 0; i < g_app.plugins.plugins.size(); ++i)
        EnableMenuItem(menu, kFilterCommandFirst + i, MF_BYCOMMAND | enabled);
    if (menu == g_app.editMenu) {
        const std::vector<UndoStep>& undo = g_app.document.undo;
        std::string text = undo.empty() ? "&Undo\tCtrl+Z" : "&Undo " + MenuItemText(undo.back().what) + "\tCtrl+Z";
        ModifyMenuA(menu, kCommandUndo, MF_BYCOMMAND | MF_STRING | (undo.empty() ? MF_GRAYED : MF_ENABLED),
                    kCommandUndo, text.c_str());
    }
}

void CommandUndo() {
    if (g_app.document.undo.empty()) {
        SetMessage("Nothing to undo");
        return;
    }
    const std::string what = g_app.document.undo.back().what;
    PopUndo(&g_app.document);
    ShowDocument();
    SetMessage("Undone: " + what);
}

void Command(int id) {
    if (g_app.busy) return;
    switch (id) {
    case kCommandOpen: CommandOpen(); return;
    case kCommandSaveAs: CommandSaveAs(); return;
    case kCommandExit: DestroyWindow(g_app.main); return;
    case kCommandUndo: CommandUndo(); return;
    case kCommandSelectAll:
        if (HasPicture(g_app.document))
            SetSelection(SpanBetween(0, 0, PictureWidth(g_app.document) - 1, PictureHeight(g_app.document) - 1));
        return;
    case kCommandSelectNone: SetSelection(Selection{}); return;
    }
    if (id >= kFilterCommandFirst && id < kFilterCommandLimit) RunPlugin(static_cast<size_t>(id - kFilterCommandFirst));
}

// The test hook: File > Open or Save As with the file already picked.
LRESULT CopyData(const COPYDATASTRUCT* data) {
    if (g_app.busy || !data || !data->lpData || data->cbData == 0) return 0;
    const char* text = static_cast<const char*>(data->lpData);
    if (text[data->cbData - 1] != '\0') return 0;
    if (data->dwData == kCopyDataOpen) return OpenFile(text) ? 1 : 0;
    if (data->dwData == kCopyDataSaveAs) return SaveFile(text) ? 1 : 0;
    return 0;
}

void LayOut() {
    RECT client, bar;
    GetClientRect(g_app.main, &client);
    SendMessageA(g_app.status, WM_SIZE, 0, 0);
    GetWindowRect(g_app.status, &bar);
    const int barHeight = bar.bottom - bar.top;
    const int parts[3] = {120, 400, -1};
    SendMessageA(g_app.status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    MoveWindow(g_app.view, 0, 0, client.right, std::max<int>(client.bottom - barHeight, 0), TRUE);
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        g_app.main = window;
        g_app.view = CreateWindowExA(WS_EX_CLIENTEDGE, HOSTAPP_VIEW_CLASS, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL |
                                     WS_VSCROLL | WS_CLIPSIBLINGS, 0, 0, 0, 0, window,
                                     reinterpret_cast<HMENU>(kViewId), g_app.instance, nullptr);
        g_app.status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                       window, reinterpret_cast<HMENU>(kStatusId), g_app.instance, nullptr);
        return g_app.view && g_app.status ? 0 : -1;
    case WM_SIZE:
        LayOut();
        return 0;
    case WM_INITMENUPOPUP:
        PrepareMenu(reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_COMMAND:
        Command(LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        if (!g_app.busy) DestroyWindow(window);
        return 0;
    case WM_COPYDATA:
        return CopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_MOUSEWHEEL: {
        const int lines = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
        ScrollTo(g_app.scrollX, g_app.scrollY - lines * kLineStep);
        return 0;
    }
    case WM_DESTROY:
        if (g_app.accelerators) DestroyAcceleratorTable(g_app.accelerators);
        if (g_app.quitOnClose) PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        // The plug-ins go with the window; a later window starts afresh.
        FreePlugins(&g_app.plugins);
        const HINSTANCE instance = g_app.instance;
        g_app = App{};
        g_app.instance = instance;
        break;
    }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterClasses(HINSTANCE instance) {
    WNDCLASSA main = {};
    main.lpfnWndProc = MainProc;
    main.hInstance = instance;
    main.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    main.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    main.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    main.lpszClassName = HOSTAPP_MAIN_CLASS;
    WNDCLASSA view = {};
    view.lpfnWndProc = ViewProc;
    view.hInstance = instance;
    view.hCursor = LoadCursorA(nullptr, IDC_CROSS);
    view.lpszClassName = HOSTAPP_VIEW_CLASS;
    WNDCLASSA known;
    return (GetClassInfoA(instance, HOSTAPP_MAIN_CLASS, &known) || RegisterClassA(&main)) &&
           (GetClassInfoA(instance, HOSTAPP_VIEW_CLASS, &known) || RegisterClassA(&view));
}

HACCEL MakeAccelerators() {
    ACCEL keys[] = {
        {FCONTROL | FVIRTKEY, 'O', kCommandOpen},     {FCONTROL | FVIRTKEY, 'S', kCommandSaveAs},
        {FCONTROL | FVIRTKEY, 'Z', kCommandUndo},     {FCONTROL | FVIRTKEY, 'A', kCommandSelectAll},
        {FCONTROL | FVIRTKEY, 'D', kCommandSelectNone},
    };
    return CreateAcceleratorTableA(keys, sizeof keys / sizeof keys[0]);
}

// A window that shows the picture whole where the screen allows: the
// picture, the view's edge and scroll bars, the status bar, the frame.
SIZE WindowSizeFor(int32_t width, int32_t height) {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int edges = 2 * GetSystemMetrics(SM_CXEDGE);
    RECT frame = {0, 0, (width > 0 ? width : 640) + edges + GetSystemMetrics(SM_CXVSCROLL),
                  (height > 0 ? height : 480) + edges + GetSystemMetrics(SM_CYHSCROLL) + kStatusBarHeight};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, TRUE, 0);
    const LONG most[2] = {(work.right - work.left) * 9 / 10, (work.bottom - work.top) * 9 / 10};
    return {std::max<LONG>(480, std::min(frame.right - frame.left, most[0])),
            std::max<LONG>(360, std::min(frame.bottom - frame.top, most[1]))};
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

}  // namespace

HWND CreateHostApp(HINSTANCE instance, const HostAppStart& start) {
    if (g_app.main) return nullptr;
    g_app.instance = instance;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    if (!RegisterClasses(instance)) return nullptr;

    // The picture is read first so the window can be sized to it; a failure
    // is shown once the window is up.
    ImageBlock picture;
    std::string openError;
    const bool opened = start.picture && ReadPicture(start.picture, &picture, &openError);

    LoadPlugins(start.pluginFolder ? std::vector<std::string>{start.pluginFolder} : DefaultPluginFolders(),
                &g_app.plugins);
    HMENU menus = BuildMenus();
    const SIZE size = WindowSizeFor(opened ? picture.image()->width : 0, opened ? picture.image()->height : 0);
    HWND window = CreateWindowExA(0, HOSTAPP_MAIN_CLASS, kTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                  CW_USEDEFAULT, size.cx, size.cy, nullptr, menus, instance, nullptr);
    if (!window) {
        DestroyMenu(menus);
        FreePlugins(&g_app.plugins);
        g_app = App{};
        return nullptr;
    }
    g_app.quitOnClose = start.quitOnClose;
    g_app.accelerators = MakeAccelerators();
    LayOut();
    ShowDocument();
    ShowWindow(window, start.show);
    UpdateWindow(window);
    if (opened) TakePicture(std::move(picture), start.picture);
    SetMessage(LeftOutMessage(g_app.plugins));
    if (start.picture && !opened) ShowOpenFailure(start.picture, openError);
    return window;
}

int RunHostApp(HWND main) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!g_app.accelerators || !TranslateAcceleratorA(main, g_app.accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
