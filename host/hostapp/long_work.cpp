// What an open or a save shows while it works: the work runs on a thread of
// its own while the window goes on painting; past half a second the busy
// cursor and a status text show, past two seconds a progress bar. And the
// question before a picture with transparency goes to a format without it.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "host/common/files.h"
#include "host/hostapp/app_state.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/core/transparency.h"

namespace {

constexpr DWORD kBusyAfterMs = 500, kProgressAfterMs = 2000;

// One worker thread for the window's whole life, made with it while memory
// is plenty: under Wine a thread's end needs memory of its own, which an
// open that found too little would not leave, so it is not ended per job.
struct Worker {
    HANDLE thread = nullptr, start = nullptr, done = nullptr;   // the events reset themselves
    const std::function<bool()>* work = nullptr;   // null with `start` set: the thread ends
    bool result = false;
};
Worker g_worker;

// For tests: HOSTAPP_WORK_DELAY_MS=N makes every open and save take at least
// N ms longer, so that each stage of its feedback is seen on any machine.
DWORD WorkDelay() {
    const std::string named = EnvironmentValue("HOSTAPP_WORK_DELAY_MS");
    return named.empty() ? 0 : static_cast<DWORD>(std::min(std::strtoul(named.c_str(), nullptr, 10), 60000ul));
}

DWORD WINAPI WorkerLoop(void*) {
    for (;;) {
        WaitForSingleObject(g_worker.start, INFINITE);
        if (!g_worker.work) return 0;
        if (const DWORD delay = WorkDelay()) Sleep(delay);
        g_worker.result = (*g_worker.work)();
        SetEvent(g_worker.done);
    }
}

// Keyboard and mouse input for hostapp's windows waits out the work (the
// picture is being read or written); painting and everything else goes on.
bool IsInputForUs(const MSG& message) {
    const bool input = (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) ||
                       (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST &&
                        message.message != WM_MOUSEMOVE) ||
                       (message.message >= WM_NCLBUTTONDOWN && message.message <= WM_NCMBUTTONDBLCLK);
    return input && message.hwnd && (message.hwnd == g_app.main || IsChild(g_app.main, message.hwnd));
}

// A progress bar over the status bar's message part, moving on its own, as
// the readers and writers say nothing of how far they are.
HWND ShowProgressBar() {
    RECT part;
    if (!SendMessageA(g_app.status, SB_GETRECT, kStatusMessage, reinterpret_cast<LPARAM>(&part))) return nullptr;
    const int width = std::min<int>(200, part.right - part.left - 4);
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | PBS_MARQUEE, part.right - width - 2,
                               part.top + 2, width, part.bottom - part.top - 4, g_app.status, nullptr, g_app.instance,
                               nullptr);
    if (bar) SendMessageA(bar, PBM_SETMARQUEE, TRUE, 50);
    return bar;
}

// The colour first in the list of the last ones chosen, once.
void KeepRecentColour(COLORREF colour) {
    COLORREF* list = g_app.recentColours;
    COLORREF* end = std::find(list, list + 15, colour);
    std::copy_backward(list, end, end + 1);
    list[0] = colour;
}

bool KeepsTransparency(PictureFormat format) {
    return format == PictureFormat::kPng || format == PictureFormat::kTiff || format == PictureFormat::kWebp;
}

}  // namespace

void StartWorker() {
    if (g_worker.thread) return;
    g_worker.start = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_worker.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (g_worker.start && g_worker.done) g_worker.thread = CreateThread(nullptr, 0, WorkerLoop, nullptr, 0, nullptr);
    if (!g_worker.thread) StopWorker();
}

void StopWorker() {
    if (g_worker.thread) {
        g_worker.work = nullptr;
        SetEvent(g_worker.start);
        WaitForSingleObject(g_worker.thread, INFINITE);
        CloseHandle(g_worker.thread);
    }
    if (g_worker.start) CloseHandle(g_worker.start);
    if (g_worker.done) CloseHandle(g_worker.done);
    g_worker = Worker{};
}

bool RunLongWork(const std::string& text, const std::function<bool()>& work) {
    // What the last dialog covered is painted before the work starts.
    RedrawWindow(g_app.main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (!g_worker.thread) return work();   // no worker: on this thread, without the feedback
    g_worker.work = &work;
    SetEvent(g_worker.start);
    HANDLE done = g_worker.done;
    const bool wasBusy = g_app.busy;
    g_app.busy = true;
    const DWORD start = GetTickCount();
    const std::string before = g_app.message;
    HWND bar = nullptr;
    bool quit = false;
    int quitCode = 0;
    for (;;) {
        const DWORD waited = MsgWaitForMultipleObjects(1, &done, FALSE, 50, QS_ALLINPUT);
        if (waited == WAIT_OBJECT_0) break;
        const DWORD elapsed = GetTickCount() - start;
        if (!g_app.waiting && elapsed >= kBusyAfterMs) {
            g_app.waiting = true;
            SetCursor(LoadCursor(nullptr, IDC_WAIT));
            SetMessage(text);
        }
        if (!bar && elapsed >= kProgressAfterMs) bar = ShowProgressBar();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true, quitCode = static_cast<int>(message.wParam);
                continue;
            }
            if (IsInputForUs(message)) continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (bar) DestroyWindow(bar);
    if (g_app.waiting) {
        g_app.waiting = false;
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        ShowPointerOfWindowUnderIt();
        SetMessage(before);
    }
    g_app.busy = wasBusy;
    if (quit) PostQuitMessage(quitCode);
    return g_worker.result;
}

// The window is asked as a move over it would ask it.
void ShowPointerOfWindowUnderIt() {
    POINT at;
    if (!GetCursorPos(&at)) return;
    HWND under = WindowFromPoint(at);
    if (!under || (under != g_app.main && !IsChild(g_app.main, under))) return;
    const LRESULT hit = SendMessageA(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    SendMessageA(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
}

bool ShowBusyCursor() {
    if (!g_app.waiting) return false;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    return true;
}

bool FlattenForFormat(PictureFormat format, const ImageBlock& block, ImageBlock* flattened, std::string* onto) {
    onto->clear();
    if (KeepsTransparency(format) || !HasTransparency(block)) return true;
    const bool wasBusy = g_app.busy;
    g_app.busy = true;
    const std::string question = std::string(PictureFormatName(format)) + " has no transparency: flatten onto white?";
    const int answer = AskWithButtonNames(question, MB_YESNOCANCEL | MB_ICONQUESTION, "&White", "&Colour...");
    COLORREF colour = RGB(255, 255, 255);
    if (answer == IDNO) {
        CHOOSECOLORA choose = {};
        choose.lStructSize = sizeof choose;
        choose.hwndOwner = g_app.main;
        choose.rgbResult = g_app.flattenColour;
        COLORREF offered[16];   // the dialog may change its custom colours; hostapp keeps its own list
        std::copy(std::begin(g_app.recentColours), std::end(g_app.recentColours), offered);
        choose.lpCustColors = offered;
        choose.Flags = CC_RGBINIT | CC_FULLOPEN;
        if (!ChooseColorA(&choose)) {
            g_app.busy = wasBusy;
            SetMessage("Save cancelled");
            return false;
        }
        colour = g_app.flattenColour = choose.rgbResult;
        KeepRecentColour(colour);
    }
    g_app.busy = wasBusy;
    if (answer == IDCANCEL) {
        SetMessage("Save cancelled");
        return false;
    }
    try {
        flattened->bytes = block.bytes;
        flattened->metadata = block.metadata;
    } catch (const std::bad_alloc&) {
        ReportFailure("There is not enough memory to flatten the picture for " + std::string(PictureFormatName(format)) +
                      ", so it was not saved.");
        return false;
    }
    FlattenOnto(flattened->image(), GetBValue(colour), GetGValue(colour), GetRValue(colour));
    flattened->metadata.alpha = false;
    *onto = colour == RGB(255, 255, 255) ? "white" : Format("the colour %d, %d, %d", GetRValue(colour),
                                                               GetGValue(colour), GetBValue(colour));
    return true;
}
