// What hostapp tells the user: the status bar's parts, the title, and the
// message boxes.
//
// Where a failure goes, decided once: a message box when something the user
// asked for was refused or lost and they must know before going on (a file
// that cannot be read or written, a crop, Undo or Redo that could not be
// done, undo steps lost, a filter that could not be run or kept for Undo);
// the status bar for everything else: what a command did, that it was
// cancelled or had nothing to work on, a plug-in that failed but left the
// picture as it was, and hostapp's own settings that could not be written
// (the picture is not at stake).
#include <windows.h>
#include <commctrl.h>

#include <cstdarg>
#include <cstdio>

#include "host/common/files.h"
#include "host/hostapp/app_state.h"
#include "host/hostapp/core/shown_path.h"
#include "host/hostapp/dialog_template.h"
#include "host/hostapp/hostapp_ids.h"

std::string Format(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

std::string FileName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Shown(const std::string& path) { return ShownPath(path, g_app.unixNames); }

std::string PictureName() { return g_app.document.path.empty() ? "untitled" : FileName(g_app.document.path); }

// Texts are UTF-8 (they hold file names) and reach the windows as UTF-16.
void SetStatusPart(int part, const std::string& text) {
    SendMessageW(g_app.status, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(WideFromUtf8(text).c_str()));
}

int ShowBox(const std::string& text, UINT type) {
    return MessageBoxW(g_app.main, WideFromUtf8(text).c_str(), WideFromUtf8(kAppName).c_str(), type);
}

void SetMessage(const std::string& text) {
    g_app.message = text;
    SetStatusPart(kStatusMessage, text);
    // Also as the part's tooltip, for when the window is too narrow for it.
    SendMessageW(g_app.status, SB_SETTIPTEXTW, kStatusMessage, reinterpret_cast<LPARAM>(WideFromUtf8(text).c_str()));
}

void ShowHint(const std::string& text) { SetStatusPart(kStatusMessage, text); }

void ShowLastMessage() { SetStatusPart(kStatusMessage, g_app.message); }

// The box takes the keyboard even when the window was not active (a file
// dropped from another program), and while it is up its modal loop takes
// no command, drop or file from outside.
void ReportFailure(const std::string& text) {
    const bool wasBusy = g_app.busy;
    g_app.busy = true;
    ShowBox(text, MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    g_app.busy = wasBusy;
}

namespace {
// The names the next question box gives its Yes and No buttons, set while it
// is being activated.
HHOOK g_buttonNamesHook;
const char* g_yesName;
const char* g_noName;

LRESULT CALLBACK NameQuestionButtons(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        SetDlgItemTextA(box, IDYES, g_yesName);
        SetDlgItemTextA(box, IDNO, g_noName);
    }
    return CallNextHookEx(g_buttonNamesHook, code, wParam, lParam);
}
}  // namespace

int AskWithButtonNames(const std::string& question, UINT type, const char* yesName, const char* noName) {
    g_yesName = yesName;
    g_noName = noName;
    g_buttonNamesHook = SetWindowsHookExA(WH_CBT, NameQuestionButtons, nullptr, GetCurrentThreadId());
    const int answer = ShowBox(question, type);
    if (g_buttonNamesHook) UnhookWindowsHookEx(g_buttonNamesHook);
    g_buttonNamesHook = nullptr;
    return answer;
}

INT_PTR RunOwnDialog(const DialogTemplate& dialog, DLGPROC procedure, LPARAM parameter) {
    const bool wasBusy = g_app.busy;
    g_app.busy = true;   // its modal loop takes no command from outside
    const INT_PTR result =
        DialogBoxIndirectParamA(g_app.instance, reinterpret_cast<const DLGTEMPLATE*>(dialog.words.data()), g_app.main,
                                procedure, parameter);
    g_app.busy = wasBusy;
    return result;
}

bool AskYesNo(const std::string& question) {
    const bool wasBusy = g_app.busy;
    g_app.busy = true;
    const int answer = ShowBox(question, MB_YESNO | MB_ICONQUESTION);
    g_app.busy = wasBusy;
    return answer == IDYES;
}

// Steps that could not be written to their temporary files are gone: said
// once, when it happens.
void ReportDroppedSteps(unsigned droppedBefore) {
    const unsigned lost = g_app.document.history.dropped - droppedBefore;
    if (lost == 0) return;
    ReportFailure(Format("Undo lost its %u oldest step%s: %s.", lost, lost == 1 ? "" : "s",
                         g_app.document.history.dropCause.c_str()));
}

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
    if (IsPasting()) RedrawPicture();   // the paste is drawn into the kept picture, where the selection is
    InvalidateRect(g_app.view, nullptr, FALSE);
    ShowSizeAndSelection();
}

void ShowTitle() {
    std::string title = kAppName;
    if (HasPicture(g_app.document)) title = (IsModified(g_app.document) ? "*" : "") + PictureName() + " - " + kAppName;
    SetWindowTextW(g_app.main, WideFromUtf8(title).c_str());
}

void ShowDocument() {
    UpdateScrollBars();
    RedrawPicture();
    ShowSizeAndSelection();
    ShowZoom();
    ShowTitle();
}
