// The progress window: a small modeless popup that shows a caption, a status
// line and a bar. The filter that owns it dispatches no messages while it
// works, so the window paints itself synchronously when it is created and at
// every TDM_SETPROGRESS that changes what it shows.
//
// For tests, HOSTCTLS_REFUSE_PROGRESS=<code> makes CreateTimerDialog fail
// with that last-error code.
#include <cstdlib>
#include <cstring>
#include <new>

#include "frame/image.h"
#include "host/common/trace.h"
#include "host/hostctls/hostctls.h"

namespace {

const char kClassName[] = "QAV Timer Dialog";
constexpr int kClientWidth = 260, kClientHeight = 76;

struct ProgressState {
    char status[sizeof(ProgressRecord::status)];
    int percent;
    COLORREF background;
    COLORREF bar;
    bool trace;
};

void CopyText(char* to, const char* from, size_t capacity) {
    size_t length = strnlen(from, capacity - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

int ClampPercent(int percent) { return percent < 0 ? 0 : percent > 100 ? 100 : percent; }

void Paint(HWND window, const ProgressState& state) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH background = CreateSolidBrush(state.background);
    FillRect(dc, &client, background);
    DeleteObject(background);

    RECT text = {12, 10, client.right - 12, 30};
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextA(dc, state.status, -1, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);

    RECT frame = {12, 40, client.right - 12, 60};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT filled = {frame.left + 1, frame.top + 1, 0, frame.bottom - 1};
    filled.right = filled.left + (frame.right - frame.left - 2) * ClampPercent(state.percent) / 100;
    if (filled.right > filled.left) {
        HBRUSH bar = CreateSolidBrush(state.bar);
        FillRect(dc, &filled, bar);
        DeleteObject(bar);
    }
    EndPaint(window, &paint);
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
            Paint(window, *state);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1;
    case TDM_SETPROGRESS: {
        const auto* record = reinterpret_cast<const ProgressRecord*>(lParam);
        if (!state || !record) return 0;
        if (state->trace) Trace("hostctls TDM_SETPROGRESS %d %.30s", record->percent, record->status);
        if (record->percent == state->percent && strncmp(record->status, state->status, sizeof state->status) == 0)
            return 0;   // nothing to redraw
        state->percent = record->percent;
        CopyText(state->status, record->status, sizeof state->status);
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        return 0;
    }
    case TDM_CLOSE:
        if (state && state->trace) Trace("hostctls TDM_CLOSE");
        DestroyWindow(window);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete state;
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
    state->background = record->background;
    state->bar = record->bar;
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
        delete state;
        SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    CenterWindow(window, owner, 0);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    if (state->trace)
        Trace("hostctls CreateTimerDialog %s|%.30s|%d|owner %08lx", caption, state->status, state->percent,
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(owner)));
    return window;
}
