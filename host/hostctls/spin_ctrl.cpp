// "QAV Spin Ctrl": an up arrow above a down arrow, set beside an edit box. A
// click on an arrow steps the value by `step` within `low`..`high` and
// reports the new value to the parent; holding the button repeats the step.
// The edit box belongs to the dialog, which writes the value into it.
#include <windows.h>

#include <cstdint>

#include "frame/controls.h"
#include "host/hostctls/hostctls.h"

namespace {

const char kClassName[] = "QAV Spin Ctrl";

enum : int {
    kValueSlot = 0,
    kLowSlot = 4,
    kHighSlot = 8,
    kStepSlot = 12,
    kPressedSlot = 16,   // the arrow held down: 0 none, +1 up, -1 down
    kExtraBytes = 20,
};
enum : UINT_PTR { kRepeatTimer = 1 };
constexpr UINT kFirstRepeatMs = 400, kRepeatMs = 80;

LONG Slot(HWND spin, int slot) { return GetWindowLongA(spin, slot); }
void SetSlot(HWND spin, int slot, LONG value) { SetWindowLongA(spin, slot, value); }

// +1 for the upper half, -1 for the lower half.
int ArrowAt(HWND spin, LPARAM point) {
    RECT box;
    GetClientRect(spin, &box);
    POINT at = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    if (!PtInRect(&box, at)) return 0;
    return at.y < (box.bottom - box.top) / 2 ? +1 : -1;
}

// One step in the given direction, kept within low..high; a value that
// changes is reported.
void Step(HWND spin, int direction) {
    const int64_t low = Slot(spin, kLowSlot);
    const int64_t high = Slot(spin, kHighSlot) < low ? low : Slot(spin, kHighSlot);
    const int64_t step = Slot(spin, kStepSlot) > 0 ? Slot(spin, kStepSlot) : 1;
    const int64_t old = Slot(spin, kValueSlot);
    int64_t value = old + direction * step;
    if (value > high) value = high;
    if (value < low) value = low;
    if (value == old) return;
    SetSlot(spin, kValueSlot, static_cast<LONG>(value));
    SendMessageA(GetParent(spin), SCN_VALUECHANGED, static_cast<WPARAM>(GetDlgCtrlID(spin)),
                 static_cast<LPARAM>(value));
}

void Paint(HWND spin) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(spin, &paint);
    RECT box;
    GetClientRect(spin, &box);
    const UINT inactive = IsWindowEnabled(spin) ? 0 : DFCS_INACTIVE;
    const LONG pressed = Slot(spin, kPressedSlot);
    RECT up = box, down = box;
    up.bottom = down.top = box.top + (box.bottom - box.top) / 2;
    DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP | inactive | (pressed > 0 ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN | inactive | (pressed < 0 ? DFCS_PUSHED : 0));
    EndPaint(spin, &paint);
}

void Release(HWND spin) {
    KillTimer(spin, kRepeatTimer);
    if (Slot(spin, kPressedSlot) != 0) {
        SetSlot(spin, kPressedSlot, 0);
        InvalidateRect(spin, nullptr, FALSE);
    }
}

LRESULT CALLBACK SpinProc(HWND spin, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint(spin);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        if (!wParam) Release(spin);
        InvalidateRect(spin, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN: {
        const int arrow = ArrowAt(spin, lParam);
        if (!IsWindowEnabled(spin) || arrow == 0) return 0;
        SetSlot(spin, kPressedSlot, arrow);
        InvalidateRect(spin, nullptr, FALSE);
        SetCapture(spin);
        SetTimer(spin, kRepeatTimer, kFirstRepeatMs, nullptr);
        Step(spin, arrow);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer) {
            // Repeats while the button is held over the arrow it went down on.
            POINT at;
            GetCursorPos(&at);
            ScreenToClient(spin, &at);
            const LONG pressed = Slot(spin, kPressedSlot);
            if (pressed != 0 && ArrowAt(spin, MAKELPARAM(at.x, at.y)) == pressed) Step(spin, pressed);
            SetTimer(spin, kRepeatTimer, kRepeatMs, nullptr);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        Release(spin);
        if (GetCapture() == spin) ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != spin) Release(spin);
        return 0;
    case SCM_SETSPIN: {
        // Copied at once: the sender's record may be a temporary.
        const auto* record = reinterpret_cast<const SpinRecord*>(lParam);
        if (!record) return 0;
        SetSlot(spin, kValueSlot, record->value);
        SetSlot(spin, kLowSlot, record->low);
        SetSlot(spin, kHighSlot, record->high);
        SetSlot(spin, kStepSlot, record->step);
        return 1;
    }
    case SCM_GETSPIN: {
        auto* record = reinterpret_cast<SpinRecord*>(lParam);
        if (!record) return 0;
        record->value = Slot(spin, kValueSlot);
        record->low = Slot(spin, kLowSlot);
        record->high = Slot(spin, kHighSlot);
        record->step = Slot(spin, kStepSlot);
        return 1;
    }
    }
    return DefWindowProcA(spin, message, wParam, lParam);
}

}  // namespace

const ControlClass kSpinClass = {kClassName, SpinProc, kExtraBytes, IDC_ARROW};
