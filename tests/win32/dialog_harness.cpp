#include "tests/win32/dialog_harness.h"

#include <colordlg.h>

#include <cstdio>

#include "host/common/module_exports.h"
#include "host/hostprefs/ini_text.h"

namespace {

const char kOwnerClass[] = "dialog harness owner";
constexpr UINT kPollMs = 10;

HWND g_owner;
HWND g_dialog;   // the dialog under test, once it came up
const std::function<void(HWND)>* g_script;
DialogRun* g_run;
UINT_PTR g_dialogTimer;

COLORREF g_pickColour;
bool g_pickCancel;
bool g_pickAnswered;
UINT_PTR g_pickTimer;

bool IsDialogWindow(HWND window) {
    char className[16];
    return GetClassNameA(window, className, sizeof className) && lstrcmpA(className, "#32770") == 0;
}

struct DialogSearch {
    HWND owner;   // the window the wanted dialog belongs to
    HWND found;
};

BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<DialogSearch*>(context);
    if (IsWindowVisible(window) && IsDialogWindow(window) && GetWindow(window, GW_OWNER) == search->owner) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The visible dialog of this thread owned by `owner`.
HWND OwnedDialog(HWND owner) {
    DialogSearch search = {owner, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindOwnedDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void CALLBACK OnDialogTimer(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = OwnedDialog(g_owner);
    if (!dialog) return;
    KillTimer(nullptr, g_dialogTimer);
    g_dialogTimer = 0;
    g_dialog = dialog;
    g_run->scriptRan = true;
    (*g_script)(dialog);
    // An ending dialog is hidden by EndDialog; one still showing was left open.
    if (IsWindow(dialog) && IsWindowVisible(dialog)) {
        g_run->leftOpen = true;
        EndDialog(dialog, 0);
    }
}

BOOL CALLBACK FindColourDialog(HWND window, LPARAM found) {
    if (IsWindowVisible(window) && IsDialogWindow(window) && GetDlgItem(window, COLOR_RED)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK OnColourTimer(HWND, UINT, UINT_PTR, DWORD) {
    HWND colours = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindColourDialog, reinterpret_cast<LPARAM>(&colours));
    if (!colours) return;
    KillTimer(nullptr, g_pickTimer);
    g_pickTimer = 0;
    g_pickAnswered = true;
    if (g_pickCancel) {
        SendMessageA(GetDlgItem(colours, IDCANCEL), BM_CLICK, 0, 0);
        return;
    }
    // The red, green and blue fields of the opened-out colour dialog.
    SetDlgItemInt(colours, COLOR_RED, GetRValue(g_pickColour), FALSE);
    SetDlgItemInt(colours, COLOR_GREEN, GetGValue(g_pickColour), FALSE);
    SetDlgItemInt(colours, COLOR_BLUE, GetBValue(g_pickColour), FALSE);
    SendMessageA(GetDlgItem(colours, IDOK), BM_CLICK, 0, 0);
}

// The watch that is reading message boxes, if any.
MessageBoxWatch* g_boxWatch;

// The platform gives a message box's text the control id 0xFFFF.
constexpr int kMessageBoxText = 0xFFFF;

BOOL CALLBACK FindMessageBox(HWND window, LPARAM found) {
    // The dialog under test may have static texts of the same id; a box the
    // host library shows over the owner window while the dialog closes is a
    // message box like any other.
    if (IsWindowVisible(window) && IsDialogWindow(window) && window != g_dialog &&
        !(g_dialogTimer && GetWindow(window, GW_OWNER) == g_owner) && !GetDlgItem(window, COLOR_RED) &&
        GetDlgItem(window, kMessageBoxText)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK ReadMessageBoxChild(HWND child, LPARAM context) {
    auto* shown = reinterpret_cast<ShownMessageBox*>(context);
    char className[16], text[256];
    GetClassNameA(child, className, sizeof className);
    GetWindowTextA(child, text, sizeof text);
    if (lstrcmpiA(className, "Button") == 0) shown->buttons.push_back(text);
    if (lstrcmpiA(className, "Static") == 0 && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        shown->icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    return TRUE;
}

void CALLBACK OnMessageBoxTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_boxWatch) return;
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMessageBox, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    ShownMessageBox shown;
    char text[512];
    GetWindowTextA(box, text, sizeof text);
    shown.title = text;
    GetDlgItemTextA(box, kMessageBoxText, text, sizeof text);
    shown.text = text;
    shown.owner = GetWindow(box, GW_OWNER);
    EnumChildWindows(box, ReadMessageBoxChild, reinterpret_cast<LPARAM>(&shown));
    g_boxWatch->seen.push_back(shown);
    // The box is gone once its button is pressed, so it is read only once.
    SendMessageA(GetDlgItem(box, GetDlgItem(box, IDOK) ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
}

// One owner window for the whole test program, as a host's main window
// outlives its plug-ins' dialogs: the plug-in keeps it as the owner of the
// progress windows of later DoImageProcess calls.
HWND HarnessOwner() {
    static HWND owner;
    if (owner && IsWindow(owner)) return owner;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kOwnerClass;
    RegisterClassA(&windowClass);   // fails harmlessly once registered
    owner = CreateWindowExA(0, kOwnerClass, "dialog harness", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                            windowClass.hInstance, nullptr);
    return owner;
}

void SendClick(HWND control, UINT down, UINT up, WPARAM buttons, POINT at) {
    const LPARAM point = MAKELPARAM(at.x, at.y);
    SendMessageA(control, down, buttons, point);
    SendMessageA(control, up, 0, point);
}

POINT Centre(HWND control, bool upperHalf, bool lowerHalf) {
    RECT box;
    GetClientRect(control, &box);
    POINT at = {(box.right - box.left) / 2, (box.bottom - box.top) / 2};
    if (upperHalf) at.y = (box.bottom - box.top) / 4;
    if (lowerHalf) at.y = (box.bottom - box.top) * 3 / 4;
    return at;
}

}  // namespace

PluginDll::PluginDll(const char* fileName) {
    module = LoadLibraryA(InBinaryFolder(fileName).c_str());
    imageProcessDialog = ExportOf<ImageProcessDialogFn>(module, "ImageProcessDialog");
    doImageProcess = ExportOf<DoImageProcessFn>(module, "DoImageProcess");
}

PluginDll::~PluginDll() {
    if (module) FreeLibrary(module);
}

DialogRun RunDialog(const PluginDll& dll, const std::function<void(HWND)>& script) {
    if (!dll.imageProcessDialog) return DialogRun{};
    return RunDialogWith(dll.imageProcessDialog, script);
}

DialogRun RunDialogWith(const std::function<int(HWND)>& open, const std::function<void(HWND)>& script) {
    DialogRun run;
    g_owner = HarnessOwner();
    g_script = &script;
    g_run = &run;
    g_dialogTimer = SetTimer(nullptr, 0, kPollMs, OnDialogTimer);
    run.result = open(g_owner);
    if (g_dialogTimer) KillTimer(nullptr, g_dialogTimer);
    g_dialogTimer = 0;
    g_dialog = nullptr;
    StopPickingColours();
    g_script = nullptr;
    g_run = nullptr;
    return run;
}

HWND DialogOwner() { return g_owner; }

void PressButton(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void Scroll(HWND dialog, int barId, int code, int thumb) {
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(code, thumb), reinterpret_cast<LPARAM>(GetDlgItem(dialog, barId)));
}

void ClickChip(HWND dialog, int id) {
    HWND chip = GetDlgItem(dialog, id);
    SendClick(chip, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, Centre(chip, false, false));
}

void SwitchChip(HWND dialog, int id) {
    HWND chip = GetDlgItem(dialog, id);
    SendClick(chip, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, Centre(chip, false, false));
}

void ClickSpinArrow(HWND dialog, int id, bool up) {
    HWND spin = GetDlgItem(dialog, id);
    SendClick(spin, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, Centre(spin, up, !up));
}

void FocusControl(HWND dialog, int id) {
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
}

void SelectAllText(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, EM_SETSEL, 0, -1); }

void TypeText(HWND dialog, int id, const char* text) {
    HWND control = GetDlgItem(dialog, id);
    for (const char* c = text; *c; ++c) SendMessageA(control, WM_CHAR, static_cast<unsigned char>(*c), 1);
}

void PressKeys(HWND dialog, const std::vector<UINT>& keys) {
    for (UINT key : keys) {
        const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)) << 16;
        HWND focus = GetFocus();
        PostMessageA(focus, WM_KEYDOWN, key, scan | 1);
        PostMessageA(focus, WM_KEYUP, key, scan | 0xC0000001);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (IsDialogMessageA(dialog, &message)) continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void PickColourInNextColourDialog(COLORREF colour, bool cancel) {
    g_pickColour = colour;
    g_pickCancel = cancel;
    g_pickAnswered = false;
    if (g_pickTimer) KillTimer(nullptr, g_pickTimer);
    g_pickTimer = SetTimer(nullptr, 0, kPollMs, OnColourTimer);
}

bool ColourDialogAnswered() { return g_pickAnswered; }

void StopPickingColours() {
    if (g_pickTimer) KillTimer(nullptr, g_pickTimer);
    g_pickTimer = 0;
}

MessageBoxWatch::MessageBoxWatch() {
    g_boxWatch = this;
    timer = SetTimer(nullptr, 0, kPollMs, OnMessageBoxTimer);
}

MessageBoxWatch::~MessageBoxWatch() {
    if (timer) KillTimer(nullptr, timer);
    if (g_boxWatch == this) g_boxWatch = nullptr;
}

bool IsControlEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

bool IsBoxChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

int ScrollPosition(HWND dialog, int barId) { return GetScrollPos(GetDlgItem(dialog, barId), SB_CTL); }

void ScrollRange(HWND dialog, int barId, int* low, int* high) {
    GetScrollRange(GetDlgItem(dialog, barId), SB_CTL, low, high);
}

std::string ControlText(HWND dialog, int id) {
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

ChipRecord ChipOf(HWND dialog, int id) {
    ChipRecord chip = {-1, 0xFFFFFFFFu};
    SendDlgItemMessageA(dialog, id, CCM_GETCHIP, 0, reinterpret_cast<LPARAM>(&chip));
    return chip;
}

SpinRecord SpinOf(HWND dialog, int id) {
    SpinRecord spin = {-1, -1, -1, -1};
    SendDlgItemMessageA(dialog, id, SCM_GETSPIN, 0, reinterpret_cast<LPARAM>(&spin));
    return spin;
}

RECT ControlBox(HWND dialog, int id) {
    RECT box = {};
    HWND control = GetDlgItem(dialog, id);
    GetWindowRect(control, &box);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
    return box;
}

SettingsStore::SettingsStore(const std::string& initialText)
    : path(folder.File("store.ini")), environment("HOSTPREFS_FILE", path) {
    if (!initialText.empty()) WriteFileBytes(path, initialText);
}

std::string SettingsStore::Text() const { return ReadFileText(path); }

bool SettingsStore::Has(const char* section, const char* key) const {
    int32_t value;
    return IniLookup(Text(), section, key, &value);
}

int SettingsStore::Value(const char* section, const char* key) const {
    int32_t value;
    return IniLookup(Text(), section, key, &value) ? value : 0xFFFF;
}
