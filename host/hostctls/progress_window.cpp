// The progress window: a small modeless popup that shows a caption, a status
// line and a bar. The filter that owns it dispatches no messages while it
// works, so the window paints itself synchronously when it is created and at
// every TDM_SETPROGRESS that changes what it shows. An update draws straight
// into the window's device context, and only what changed: the status line
// and the bar's new stretch. Going through the window's update region and a
// WM_PAINT costs far more than the drawing itself, and a filter sends an
// update every few percent.
//
// For tests, HOSTCTLS_REFUSE_PROGRESS=<code> makes CreateTimerDialog fail
// with that last-error code.
#include <cstdlib>
#include <cstring>
#include <new>

#include "frame/controls.h"
#include "host/common/trace.h"
#include "host/hostctls/hostctls.h"

namespace {

const char kClassName[] = "QAV Timer Dialog";
constexpr int kClientWidth = 260, kClientHeight = 76;
// Where the status line and the bar's frame sit in the client area.
constexpr RECT kStatusBox = {12, 10, kClientWidth - 12, 30};
constexpr RECT kBarFrame = {12, 40, kClientWidth - 12, 60};

struct ProgressState {
    char status[sizeof(ProgressRecord::status)];
    int percent;
    COLORREF backgroundColour;
    HBRUSH background;   // made once for the window's life, used by every paint
    HBRUSH bar;
    int textTop;         // where the status line's text starts, centred in its box
    int barShown;        // pixels of the bar's inside now filled on the screen
    DWORD presented;     // tick count at the end of the last WM_PAINT
    bool trace;
};

void CopyText(char* to, const char* from, size_t capacity) {
    size_t length = strnlen(from, capacity - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

int ClampPercent(int percent) { return percent < 0 ? 0 : percent > 100 ? 100 : percent; }

// Pixels of the bar's inside that `percent` fills.
int BarPixels(int percent) { return (kBarFrame.right - kBarFrame.left - 2) * ClampPercent(percent) / 100; }

// The status line's box filled with the background and the text drawn over
// it, in one call.
void DrawStatus(HDC dc, const ProgressState& state) {
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkColor(dc, state.backgroundColour);
    ExtTextOutA(dc, kStatusBox.left, state.textTop, ETO_OPAQUE | ETO_CLIPPED, &kStatusBox, state.status,
                static_cast<UINT>(strnlen(state.status, sizeof state.status)), nullptr);
}

// Brings the bar's inside from `state.barShown` filled pixels to `pixels`:
// the stretch between the two is filled with the bar's colour when it
// grows and with the background when it shrinks.
void DrawBar(HDC dc, ProgressState& state, int pixels) {
    if (pixels == state.barShown) return;
    const int inside = kBarFrame.left + 1;
    RECT stretch = {inside + (pixels < state.barShown ? pixels : state.barShown), kBarFrame.top + 1,
                    inside + (pixels < state.barShown ? state.barShown : pixels), kBarFrame.bottom - 1};
    FillRect(dc, &stretch, pixels > state.barShown ? state.bar : state.background);
    state.barShown = pixels;
}

void PaintAll(HWND window, ProgressState& state) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, state.background);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics;
    if (GetTextMetricsA(dc, &metrics))
        state.textTop = kStatusBox.top + (kStatusBox.bottom - kStatusBox.top - metrics.tmHeight) / 2;
    DrawStatus(dc, state);
    RECT frame = kBarFrame;
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    state.barShown = 0;
    DrawBar(dc, state, BarPixels(state.percent));
    EndPaint(window, &paint);
    state.presented = GetTickCount();
}

// Shows a new record: what changed is drawn straight into the window, which
// a window system that composes from the windows' own surfaces shows at once.
// Wine hands a window's surface to the display only when a paint ends (or
// when the thread's message loop idles, which a working filter's never does),
// so every kPresentMs the changing part also goes through WM_PAINT; that
// paint repairs any damage from windows moved over this one as well.
constexpr DWORD kPresentMs = 50;
constexpr RECT kChangingArea = {kStatusBox.left, kStatusBox.top, kBarFrame.right, kBarFrame.bottom};

void ShowUpdate(HWND window, ProgressState& state, const ProgressRecord& record) {
    const bool newStatus = strncmp(record.status, state.status, sizeof state.status) != 0;
    state.percent = record.percent;
    if (newStatus) CopyText(state.status, record.status, sizeof state.status);
    const int pixels = BarPixels(state.percent);
    if (!newStatus && pixels == state.barShown) return;
    if (HDC dc = GetDC(window)) {
        if (newStatus) DrawStatus(dc, state);
        DrawBar(dc, state, pixels);
        ReleaseDC(window, dc);
    }
    if (GetTickCount() - state.presented >= kPresentMs) {
        InvalidateRect(window, &kChangingArea, FALSE);
        UpdateWindow(window);
    }
}

void FreeState(ProgressState* state) {
    if (!state) return;
    if (state->background) DeleteObject(state->background);
    if (state->bar) DeleteObject(state->bar);
    delete state;
}

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<ProgressState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    case WM_PAINT:
        if (state) {
            PaintAll(window, *state);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1;
    case TDM_SETPROGRESS: {
        const auto* record = reinterpret_cast<const ProgressRecord*>(lParam);
        if (!state || !record) return 0;
        if (state->trace) Trace("hostctls TDM_SETPROGRESS %d %.30s", record->percent, record->status);
        ShowUpdate(window, *state, *record);
        return 0;
    }
    case TDM_CLOSE:
        if (state && state->trace) Trace("hostctls TDM_CLOSE");
        DestroyWindow(window);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        FreeState(state);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

const ControlClass kProgressClass = {kClassName, ProgressProc, 0, IDC_WAIT};

extern "C" HWND __cdecl CreateTimerDialog(HWND owner, ProgressRecord* record) {
    char refuse[16];
    DWORD length = GetEnvironmentVariableA("HOSTCTLS_REFUSE_PROGRESS", refuse, sizeof refuse);
    if (length > 0 && length < sizeof refuse) {
        DWORD code = std::strtoul(refuse, nullptr, 10);
        Trace("hostctls CreateTimerDialog %.30s -> refused %lu", record ? record->caption : "", code);
        SetLastError(code ? code : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!record) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* state = new (std::nothrow) ProgressState{};
    if (!state) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    CopyText(state->status, record->status, sizeof state->status);
    state->percent = record->percent;
    state->backgroundColour = record->background;
    state->textTop = kStatusBox.top;
    state->background = CreateSolidBrush(record->background);
    state->bar = CreateSolidBrush(record->bar);
    state->trace = TraceEnabled();
    char caption[sizeof(ProgressRecord::caption)];
    CopyText(caption, record->caption, sizeof caption);

    DWORD style = WS_POPUP | WS_CAPTION | WS_BORDER;
    DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME;
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    HWND window = CreateWindowExA(exStyle, kClassName, caption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                                  GetModuleHandleA("hostctls.dll"), state);
    if (!window) {
        DWORD error = GetLastError();
        FreeState(state);
        SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    CenterWindow(window, owner, 0);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    if (state->trace)
        Trace("hostctls CreateTimerDialog %s|%.30s|%d|owner %s", caption, state->status, state->percent,
              TraceHandle(owner).c_str());
    return window;
}
