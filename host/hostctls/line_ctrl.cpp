// "QAV Line Ctrl": the small tick drawn under each end of a scroll bar.
#include "host/hostctls/hostctls.h"

namespace {

const char kClassName[] = "QAV Line Ctrl";

LRESULT CALLBACK LineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        RECT tick = {(client.right - 1) / 2, 0, (client.right - 1) / 2 + 1, client.bottom};
        FillRect(dc, &tick, GetSysColorBrush(COLOR_BTNTEXT));
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

const ControlClass kLineClass = {kClassName, LineProc, 0, IDC_ARROW};
