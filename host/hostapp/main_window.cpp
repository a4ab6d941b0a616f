// The main window: menus and commands, files and the questions before
// changes are lost, the status bar, and the runs of the plug-ins. The
// picture view is in view.cpp.
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/common/files.h"
#include "host/common/image_edit.h"
#include "host/common/picture.h"
#include "host/hostapp/app_state.h"
#include "host/hostapp/hostapp.h"
#include "host/hostapp/file_types.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/recent_files.h"
#include "host/hostapp/undo_files.h"

App g_app;

namespace {

const char kTitle[] = "hostapp";
constexpr LONG kLeastWidth = 700, kLeastHeight = 360;   // the first window's least size

std::string FileName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

void ShowProblem(const std::string& text) { MessageBoxA(g_app.main, text.c_str(), kTitle, MB_OK | MB_ICONEXCLAMATION); }

std::string PictureName() { return g_app.document.path.empty() ? "untitled" : FileName(g_app.document.path); }

void ShowTitle() {
    std::string title = kTitle;
    if (HasPicture(g_app.document)) title = (IsModified(g_app.document) ? "*" : "") + PictureName() + " - " + kTitle;
    SetWindowTextA(g_app.main, title.c_str());
}

// Everything that shows the document, after it changed.
void ShowDocument() {
    UpdateScrollBars();
    RedrawPicture();
    ShowSizeAndSelection();
    ShowZoom();
    ShowTitle();
}

// Steps that could not be written to their temporary files are gone: said
// once, when it happens.
void ReportDroppedSteps(unsigned droppedBefore) {
    const unsigned lost = g_app.document.history.dropped - droppedBefore;
    if (lost == 0) return;
    const std::string why = g_app.undoFolder.empty()
                                ? "there is no temporary folder to keep them in beyond the memory for Undo"
                                : "they could not be written to " + g_app.undoFolder + " (the disk may be full)";
    ShowProblem(Format("Undo lost its %u oldest step%s: %s.", lost, lost == 1 ? "" : "s", why.c_str()));
}

// ---- hostapp's own settings: the Recent list ------------------------------

// The process's environment as it is now (the C runtime's copy is taken at start).
std::string Environment(const char* name) {
    char value[MAX_PATH * 2] = "";
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? value : "";
}

std::string SettingsPath() {
    if (std::string named = Environment("HOSTAPP_SETTINGS"); !named.empty()) return named;
    char folder[MAX_PATH] = "";
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, folder) != S_OK) return "";
    return std::string(folder) + "\\hostapp\\hostapp.ini";
}

std::vector<std::string> ReadRecent() {
    std::string text;
    if (g_app.settingsPath.empty() ||
        ReadWholeFile(g_app.settingsPath.c_str(), size_t{1} << 20, &text) != ReadResult::kOk)
        return {};
    return ParseRecent(text);
}

// Another hostapp may have changed the list meanwhile: it is read again,
// changed and written back whole.
void ChangeRecent(const std::string& path, bool add) {
    std::vector<std::string> recent = ReadRecent();
    recent = add ? WithRecent(recent, path) : WithoutRecent(recent, path);
    g_app.recent = recent;
    if (g_app.settingsPath.empty()) return;
    const std::string text = FormatRecent(recent);
    CreateParentFolders(g_app.settingsPath.c_str());
    WriteFileAtomically(g_app.settingsPath.c_str(), text.data(), text.size());
}

void FillRecentMenu() {
    g_app.recent = ReadRecent();
    while (GetMenuItemCount(g_app.recentMenu) > 0) DeleteMenu(g_app.recentMenu, 0, MF_BYPOSITION);
    for (size_t i = 0; i < g_app.recent.size(); ++i) {
        std::string text = "&" + std::to_string(i + 1) + " ";
        for (char c : g_app.recent[i]) text += c == '&' ? std::string("&&") : std::string(1, c);
        AppendMenuA(g_app.recentMenu, MF_STRING, kCommandRecentFirst + i, text.c_str());
    }
    if (g_app.recent.empty()) AppendMenuA(g_app.recentMenu, MF_STRING | MF_GRAYED, 0, "(none)");
}

// ---- files ----------------------------------------------------------------

bool ReadPicture(const char* path, ImageBlock* block, PictureFormat* format, std::string* error) {
    if (!ReadPictureFile(path, block, format, error)) {
        if (!error->empty()) (*error)[0] = static_cast<char>(std::toupper(static_cast<unsigned char>((*error)[0])));
        *error += ".";
        return false;
    }
    return true;
}

void ShowOpenFailure(const std::string& path, const std::string& error) {
    ShowProblem("Cannot open " + path + ":\n" + error);
}

bool SaveFile(const std::string& path) {
    if (!HasPicture(g_app.document)) {
        SetMessage("There is no picture to save");
        return false;
    }
    std::string error;
    PictureWriteOptions options;
    options.metadata = &g_app.document.block.metadata;
    if (!WritePictureFile(path.c_str(), g_app.document.block.image(), options, &error)) {
        error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
        ShowProblem("Cannot write " + path + ":\n" + error + ".");
        return false;
    }
    MarkSaved(&g_app.document, path);
    g_app.fileFormat = WritableFormatForPath(path.c_str());
    ChangeRecent(path, true);
    ShowTitle();
    SetMessage("Saved " + FileName(path));
    return true;
}

// A file dialog's filter: pairs of a shown name and its patterns, each
// ending in a NUL, the whole in a second one.
void AddFilter(std::string* filter, const std::string& name, const std::string& patterns) {
    *filter += name + " (" + patterns + ")";
    filter->push_back('\0');
    *filter += patterns;
    filter->push_back('\0');
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// File > Save As: false when the dialog was cancelled or the file could not
// be written. The dialog offers the types that are written, the picture's
// own first chosen where it can hold the picture.
bool SaveAs() {
    if (!HasPicture(g_app.document)) return false;
    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    std::string filter;
    for (size_t i = 0; i < count; ++i) AddFilter(&filter, types[i].name, types[i].patterns);
    const bool ownHolds = FormatHoldsPicture(g_app.fileFormat, g_app.document.block.image());
    const size_t type = SaveTypeFor(ownHolds ? g_app.fileFormat : PictureFormat::kPng);
    const std::string proposed = ownHolds ? g_app.document.path : ProposedSavePath(g_app.document.path, type);
    char path[MAX_PATH] = "";
    if (proposed.size() < sizeof path) lstrcpyA(path, proposed.c_str());
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = g_app.main;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(type + 1);
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetSaveFileNameA(&dialog)) return false;
    // The file's type follows its extension; a name without one of the
    // written types gets the chosen type's, and the dialog did not ask
    // about replacing a file of that name.
    const std::string chosen = PathForSaveType(path, dialog.nFilterIndex > 0 ? dialog.nFilterIndex - 1 : 0);
    if (chosen != path && FileExists(chosen) &&
        MessageBoxA(g_app.main, (FileName(chosen) + " already exists.\nDo you want to replace it?").c_str(), kTitle,
                    MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    return SaveFile(chosen);
}

// File > Save: back to the picture's own file in its own format; Save As
// when it has no file, or its format is only read or cannot hold it.
bool Save() {
    if (!HasPicture(g_app.document)) return false;
    const std::string& path = g_app.document.path;
    if (path.empty() || WritableFormatForPath(path.c_str()) != g_app.fileFormat ||
        !FormatHoldsPicture(g_app.fileFormat, g_app.document.block.image()))
        return SaveAs();
    return SaveFile(path);
}

// Gives the question's buttons their names while it is up.
HHOOK g_questionHook;
LRESULT CALLBACK NameQuestionButtons(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        SetDlgItemTextA(box, IDYES, "&Save");
        SetDlgItemTextA(box, IDNO, "Do&n't Save");
    }
    return CallNextHookEx(g_questionHook, code, wParam, lParam);
}

// Before the picture is closed: true when it may go (no changes, they were
// saved, or the user let them go); false keeps everything as it was.
bool MayClosePicture() {
    if (!IsModified(g_app.document)) return true;
    // The question's modal loop dispatches messages: commands from outside
    // wait until it is answered.
    const bool wasBusy = g_app.busy;
    g_app.busy = true;
    g_questionHook = SetWindowsHookExA(WH_CBT, NameQuestionButtons, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxA(g_app.main, ("Save changes to " + PictureName() + "?").c_str(), kTitle,
                                   MB_YESNOCANCEL | MB_ICONWARNING);
    if (g_questionHook) UnhookWindowsHookEx(g_questionHook);
    g_questionHook = nullptr;
    const bool mayClose = answer == IDYES ? Save() : answer == IDNO;
    g_app.busy = wasBusy;
    return mayClose;
}

void TakePicture(ImageBlock&& block, PictureFormat format, const std::string& path) {
    ReplacePicture(&g_app.document, std::move(block), path);
    g_app.fileFormat = format;
    ViewNewPicture();
    ShowDocument();
    SetMessage("Opened " + FileName(path));
}

// Reads the picture, and only then asks whether the changes of the one
// open may go: a file that cannot be read loses nothing.
bool OpenFile(const std::string& path) {
    ImageBlock block;
    PictureFormat format = PictureFormat::kUnknown;
    std::string error;
    if (!ReadPicture(path.c_str(), &block, &format, &error)) {
        ShowOpenFailure(path, error);
        return false;
    }
    if (!MayClosePicture()) return false;
    TakePicture(std::move(block), format, path);
    ChangeRecent(path, true);
    return true;
}

void CommandOpen() {
    std::string filter;
    AddFilter(&filter, "Pictures", ReadablePicturePatterns());
    AddFilter(&filter, "All files", "*.*");
    char path[MAX_PATH] = "";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = g_app.main;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameA(&dialog)) OpenFile(path);
}

void CommandRecent(size_t index) {
    if (index >= g_app.recent.size()) return;
    const std::string path = g_app.recent[index];
    if (!FileExists(path)) {
        ChangeRecent(path, false);
        ShowProblem("Cannot open " + path + ":\nThe file is no longer there, so it was taken off the Recent list.");
        return;
    }
    OpenFile(path);
}

void DropFiles(HDROP drop) {
    char path[MAX_PATH] = "";
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    const bool named = count > 0 && DragQueryFileA(drop, 0, path, sizeof path) > 0;
    DragFinish(drop);
    if (!named || g_app.busy) return;
    SetForegroundWindow(g_app.main);
    OpenFile(path);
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

// Runs the plug-in's filter on the selection with the settings its dialog
// last ended with, keeping what it changes for Undo.
void ApplyFilter(size_t index) {
    const LoadedPlugin& plugin = g_app.plugins.plugins[index];
    const std::string name = CommandName(plugin.label);
    Document& document = g_app.document;
    Pieces snapshot;
    if (!BeginEdit(document, &snapshot)) {
        ShowProblem("There is not enough memory to keep a copy of the picture for Undo, so " + name + " was not run.");
        return;
    }
    const Selection before = document.selection;
    const Selection rectangle = JobRectangle(document);
    const int32_t width = PictureWidth(document), height = PictureHeight(document);
    ImageJob job = {};
    job.left = rectangle.left;
    job.top = rectangle.top;
    job.right = rectangle.right;
    job.bottom = rectangle.bottom;
    job.image = document.block.image();
    plugin.entry.doImageProcess(&job);
    g_app.lastFilter = static_cast<int>(index);

    if (!HeaderFitsBlock(document.block)) {
        RestoreSnapshot(snapshot, &document.block);
        ShowDocument();
        SetMessage(name + " left a picture size that does not fit its pixels; the picture is as it was");
        return;
    }
    if (PictureWidth(document) != width || PictureHeight(document) != height) document.selection = Selection{};
    const unsigned dropped = document.history.dropped;
    const bool kept = EndEdit(&document, std::move(snapshot), before, name);
    if (PictureWidth(document) != width || PictureHeight(document) != height) ViewNewPicture();
    ShowDocument();
    SetMessage(name + " done");
    if (!kept) ShowProblem("There was not enough memory to keep " + name + " for Undo, so it cannot be undone.");
    ReportDroppedSteps(dropped);
}

void CropToTheSelection(const std::string& name) {
    Document& document = g_app.document;
    if (!document.selection.active) {
        SetMessage(name + ": nothing is selected, so the picture is kept whole");
        return;
    }
    std::string error;
    const unsigned dropped = document.history.dropped;
    if (!CropToSelection(&document, &error)) {
        ShowProblem("Cannot crop the picture: " + error + ".");
        return;
    }
    ViewNewPicture();
    ShowDocument();
    SetMessage(Format("Cropped to %d x %d", PictureWidth(document), PictureHeight(document)));
    ReportDroppedSteps(dropped);
}

void StopDrag() {
    if (g_app.dragging) {
        g_app.dragging = false;
        ReleaseCapture();
    }
}

void RunPlugin(size_t index) {
    if (index >= g_app.plugins.plugins.size()) return;
    const LoadedPlugin& plugin = g_app.plugins.plugins[index];
    const std::string name = CommandName(plugin.label);
    if (!HasPicture(g_app.document)) {
        SetMessage("Open a picture first");
        return;
    }
    StopDrag();
    g_app.windowCameUp = false;
    g_app.busy = true;
    HHOOK hook = SetWindowsHookExA(WH_CBT, WatchForDialog, nullptr, GetCurrentThreadId());
    const int result = plugin.entry.imageProcessDialog(g_app.main);
    if (hook) UnhookWindowsHookEx(hook);
    // The filter dispatches no messages: repaint what the dialog covered now,
    // so its progress window shows over the picture.
    RedrawWindow(g_app.main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);

    if (result == 1) {
        ApplyFilter(index);
    } else if (result == -1 && (g_app.windowCameUp || !hook)) {
        CropToTheSelection(name);
    } else if (result == 0) {
        SetMessage(name + " cancelled");
    } else {
        SetMessage(Format("%s: its dialog could not be shown (result %d)", name.c_str(), result));
    }
    g_app.busy = false;
}

// Edit > Repeat: the last filter again on the selection, without its dialog.
// The plug-in keeps the settings its dialog ended with.
void RepeatFilter() {
    if (g_app.lastFilter < 0 || !HasPicture(g_app.document)) {
        SetMessage("No filter to repeat");
        return;
    }
    StopDrag();
    g_app.busy = true;
    ApplyFilter(static_cast<size_t>(g_app.lastFilter));
    g_app.busy = false;
}

// ---- menus and commands ---------------------------------------------------

HMENU BuildMenus() {
    HMENU bar = CreateMenu();
    g_app.fileMenu = CreatePopupMenu();
    g_app.recentMenu = CreatePopupMenu();
    AppendMenuA(g_app.fileMenu, MF_STRING, kCommandOpen, "&Open...\tCtrl+O");
    AppendMenuA(g_app.fileMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(g_app.recentMenu), "&Recent");
    AppendMenuA(g_app.fileMenu, MF_STRING, kCommandSave, "&Save\tCtrl+S");
    AppendMenuA(g_app.fileMenu, MF_STRING, kCommandSaveAs, "Save &As...\tCtrl+Shift+S");
    AppendMenuA(g_app.fileMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(g_app.fileMenu, MF_STRING, kCommandExit, "E&xit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(g_app.fileMenu), "&File");
    FillRecentMenu();

    g_app.editMenu = CreatePopupMenu();
    AppendMenuA(g_app.editMenu, MF_STRING, kCommandUndo, "&Undo\tCtrl+Z");
    AppendMenuA(g_app.editMenu, MF_STRING, kCommandRedo, "&Redo\tCtrl+Y");
    AppendMenuA(g_app.editMenu, MF_STRING, kCommandRepeat, "Re&peat Last Filter\tCtrl+F");
    AppendMenuA(g_app.editMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(g_app.editMenu, MF_STRING, kCommandSelectAll, "Select &All\tCtrl+A");
    AppendMenuA(g_app.editMenu, MF_STRING, kCommandSelectNone, "Select &None\tCtrl+D");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(g_app.editMenu), "&Edit");

    HMENU view = CreatePopupMenu();
    AppendMenuA(view, MF_STRING, kCommandZoomIn, "Zoom &In\tCtrl++");
    AppendMenuA(view, MF_STRING, kCommandZoomOut, "Zoom &Out\tCtrl+-");
    AppendMenuA(view, MF_STRING, kCommandActualSize, "&Actual Size\tCtrl+1");
    AppendMenuA(view, MF_STRING, kCommandFit, "&Fit to Window\tCtrl+0");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");

    g_app.filtersMenu = CreatePopupMenu();
    for (size_t i = 0; i < g_app.plugins.plugins.size(); ++i)
        AppendMenuA(g_app.filtersMenu, MF_STRING, kFilterCommandFirst + i,
                    MenuItemText(g_app.plugins.plugins[i].label).c_str());
    if (g_app.plugins.plugins.empty()) AppendMenuA(g_app.filtersMenu, MF_STRING | MF_GRAYED, 0, "(no plug-ins)");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(g_app.filtersMenu), "Fi&lters");
    return bar;
}

void NameItem(HMENU menu, int id, bool enabled, const std::string& text) {
    ModifyMenuA(menu, id, MF_BYCOMMAND | MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, text.c_str());
}

// Greys what cannot be done now and names the steps Undo, Redo and Repeat would take.
void PrepareMenu(HMENU menu) {
    const bool picture = HasPicture(g_app.document);
    const UINT enabled = picture ? MF_ENABLED : MF_GRAYED;
    for (int id : {kCommandSave, kCommandSaveAs, kCommandSelectAll, kCommandSelectNone, kCommandZoomIn,
                   kCommandZoomOut, kCommandActualSize, kCommandFit})
        EnableMenuItem(menu, id, MF_BYCOMMAND | enabled);
    for (size_t i = 0; i < g_app.plugins.plugins.size(); ++i)
        EnableMenuItem(menu, kFilterCommandFirst + i, MF_BYCOMMAND | enabled);
    if (menu == g_app.recentMenu) FillRecentMenu();
    if (menu == g_app.editMenu) {
        const UndoHistory& history = g_app.document.history;
        NameItem(menu, kCommandUndo, !history.undo.empty(),
                 history.undo.empty() ? "&Undo\tCtrl+Z" : "&Undo " + MenuItemText(history.undo.back().what) + "\tCtrl+Z");
        NameItem(menu, kCommandRedo, !history.redo.empty(),
                 history.redo.empty() ? "&Redo\tCtrl+Y" : "&Redo " + MenuItemText(history.redo.back().what) + "\tCtrl+Y");
        const bool repeat = picture && g_app.lastFilter >= 0;
        NameItem(menu, kCommandRepeat, repeat,
                 g_app.lastFilter < 0
                     ? "Re&peat Last Filter\tCtrl+F"
                     : "Re&peat " + MenuItemText(CommandName(g_app.plugins.plugins[g_app.lastFilter].label)) + "\tCtrl+F");
    }
}

void CommandUndoOrRedo(bool undo) {
    const std::vector<UndoStep>& from = undo ? g_app.document.history.undo : g_app.document.history.redo;
    if (from.empty()) {
        SetMessage(undo ? "Nothing to undo" : "Nothing to redo");
        return;
    }
    const std::string what = from.back().what;
    const int32_t width = PictureWidth(g_app.document), height = PictureHeight(g_app.document);
    std::string error;
    const unsigned dropped = g_app.document.history.dropped;
    if (!(undo ? UndoStepBack(&g_app.document, &error) : RedoStep(&g_app.document, &error))) {
        ShowProblem(std::string(undo ? "Cannot undo " : "Cannot redo ") + what + ": " + error + ".");
        return;
    }
    if (PictureWidth(g_app.document) != width || PictureHeight(g_app.document) != height) ViewNewPicture();
    ShowDocument();
    SetMessage((undo ? "Undone: " : "Redone: ") + what);
    ReportDroppedSteps(dropped);
}

void Exit() {
    if (MayClosePicture()) DestroyWindow(g_app.main);
}

void Command(int id) {
    if (g_app.busy) return;
    const bool picture = HasPicture(g_app.document);
    switch (id) {
    case kCommandOpen: CommandOpen(); return;
    case kCommandSave: Save(); return;
    case kCommandSaveAs: SaveAs(); return;
    case kCommandExit: Exit(); return;
    case kCommandUndo: CommandUndoOrRedo(true); return;
    case kCommandRedo: CommandUndoOrRedo(false); return;
    case kCommandRepeat: RepeatFilter(); return;
    case kCommandSelectAll:
        if (picture) SetSelection(SpanBetween(0, 0, PictureWidth(g_app.document) - 1, PictureHeight(g_app.document) - 1));
        return;
    case kCommandSelectNone: SetSelection(Selection{}); return;
    case kCommandZoomIn:
        if (picture) SetZoom(ZoomStepIn(g_app.zoom), nullptr);
        return;
    case kCommandZoomOut:
        if (picture) SetZoom(ZoomStepOut(g_app.zoom), nullptr);
        return;
    case kCommandActualSize:
        if (picture) SetZoom(kActualSize, nullptr);
        return;
    case kCommandFit:
        if (picture) FitToWindow();
        return;
    }
    if (id >= kCommandRecentFirst && id < kCommandRecentLimit) CommandRecent(static_cast<size_t>(id - kCommandRecentFirst));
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
    const int parts[5] = {115, 170, 250, 500, -1};
    SendMessageA(g_app.status, SB_SETPARTS, 5, reinterpret_cast<LPARAM>(parts));
    MoveWindow(g_app.view, 0, 0, client.right, std::max<int>(client.bottom - barHeight, 0), TRUE);
}

void ReleaseApp() {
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
        g_app.status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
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
    case WM_CLOSE:
        if (!g_app.busy) Exit();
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
    const BYTE control = FCONTROL | FVIRTKEY, shifted = FCONTROL | FSHIFT | FVIRTKEY;
    ACCEL keys[] = {
        {control, 'O', kCommandOpen},          {control, 'S', kCommandSave},
        {shifted, 'S', kCommandSaveAs},        {control, 'Z', kCommandUndo},
        {control, 'Y', kCommandRedo},          {shifted, 'Z', kCommandRedo},
        {control, 'F', kCommandRepeat},        {control, 'A', kCommandSelectAll},
        {control, 'D', kCommandSelectNone},    {control, VK_OEM_PLUS, kCommandZoomIn},
        {shifted, VK_OEM_PLUS, kCommandZoomIn}, {control, VK_ADD, kCommandZoomIn},
        {control, VK_OEM_MINUS, kCommandZoomOut}, {control, VK_SUBTRACT, kCommandZoomOut},
        {control, '1', kCommandActualSize},    {control, VK_NUMPAD1, kCommandActualSize},
        {control, '0', kCommandFit},           {control, VK_NUMPAD0, kCommandFit},
    };
    return CreateAcceleratorTableA(keys, sizeof keys / sizeof keys[0]);
}

// A window that shows the picture whole where the screen allows: the
// picture, the view's edge and scroll bars, and the status bar, frame,
// caption and menu bar at the heights the made window has them (they differ
// between systems and versions of Wine).
SIZE WindowSizeFor(HWND window, int32_t width, int32_t height) {
    RECT work, outer, inner, bar;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(window, &outer);
    GetClientRect(window, &inner);
    GetWindowRect(g_app.status, &bar);
    const int edges = 2 * GetSystemMetrics(SM_CXEDGE);
    const LONG wide = (width > 0 ? width : 640) + edges + GetSystemMetrics(SM_CXVSCROLL) +
                      (outer.right - outer.left) - (inner.right - inner.left);
    const LONG high = (height > 0 ? height : 480) + edges + GetSystemMetrics(SM_CYHSCROLL) + (bar.bottom - bar.top) +
                      (outer.bottom - outer.top) - (inner.bottom - inner.top);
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
    const std::string named = Environment("HOSTAPP_UNDO_MEMORY");
    if (named.empty()) return UndoHistory{}.memoryBudget;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(named.c_str(), &end, 10);
    return *end == '\0' ? static_cast<size_t>(std::min<unsigned long long>(bytes, SIZE_MAX)) : UndoHistory{}.memoryBudget;
}

}  // namespace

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

void SetSelection(const Selection& selection) {
    g_app.document.selection = selection;
    InvalidateRect(g_app.view, nullptr, FALSE);
    ShowSizeAndSelection();
}

HWND CreateHostApp(HINSTANCE instance, const HostAppStart& start) {
    if (g_app.main) return nullptr;
    g_app.instance = instance;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    if (!RegisterClasses(instance)) return nullptr;
    RemoveLeftUndoFolders();

    // The picture is read first so the window can be sized to it; a failure
    // is shown once the window is up.
    ImageBlock picture;
    PictureFormat format = PictureFormat::kUnknown;
    std::string openError;
    const bool opened = start.picture && ReadPicture(start.picture, &picture, &format, &openError);

    g_app.settingsPath = SettingsPath();
    LoadPlugins(start.pluginFolder ? std::vector<std::string>{start.pluginFolder} : DefaultPluginFolders(),
                &g_app.plugins);
    HMENU menus = BuildMenus();
    // Made at its least size first, then sized to the picture from what the
    // bars and the frame turned out to take.
    HWND window = CreateWindowExA(WS_EX_ACCEPTFILES, HOSTAPP_MAIN_CLASS, kTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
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
    if (opened) {
        TakePicture(std::move(picture), format, start.picture);
        ChangeRecent(start.picture, true);
    }
    SetMessage(LeftOutMessage(g_app.plugins));
    if (start.picture && !opened) ShowOpenFailure(start.picture, openError);
    return window;
}

bool TranslateHostAppMessage(MSG* message) {
    return g_app.main && g_app.accelerators && TranslateAcceleratorA(g_app.main, g_app.accelerators, message);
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
