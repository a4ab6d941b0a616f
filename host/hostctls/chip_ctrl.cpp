// "QAV Chip Ctrl": a small swatch that shows a colour. A left click lets the
// user pick another colour in the standard colour dialog; with style bit 1 a
// right click switches the chip on or off, and an off chip is drawn crossed
// out. Both changes are reported to the parent dialog.
#include <windows.h>

#include <commdlg.h>

#include "frame/controls.h"
#include "host/hostctls/hostctls.h"

namespace {

const char kClassName[] = "QAV Chip Ctrl";
constexpr LONG kSwitchable = 0x0001;

// Window extra bytes: the chip keeps its whole state there, so it needs no
// allocation and nothing to free.
enum : int { kStateSlot = 0, kColourSlot = 4, kPressedSlot = 8, kExtraBytes = 12 };
enum : LONG { kLeftPressed = 1, kRightPressed = 2 };

// The custom colours of the colour dialog, shared by every chip of the
// process so that colours a user mixed are offered again.
constexpr COLORREF kWhite = RGB(255, 255, 255);
COLORREF g_customColours[16] = {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite,
                                kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite};

LONG Slot(HWND chip, int slot) { return GetWindowLongA(chip, slot); }
void SetSlot(HWND chip, int slot, LONG value) { SetWindowLongA(chip, slot, value); }

bool Switchable(HWND chip) { return (GetWindowLongA(chip, GWL_STYLE) & kSwitchable) != 0; }

void Notify(HWND chip, UINT message, LPARAM value) {
    SendMessageA(GetParent(chip), message, static_cast<WPARAM>(GetDlgCtrlID(chip)), value);
}

// Black or white, whichever stands out against the colour.
COLORREF Contrasting(COLORREF colour) {
    int luminance = 299 * GetRValue(colour) + 587 * GetGValue(colour) + 114 * GetBValue(colour);
    return luminance > 128000 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

void Paint(HWND chip) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(chip, &paint);
    RECT box;
    GetClientRect(chip, &box);
    const bool enabled = IsWindowEnabled(chip) != FALSE;
    const COLORREF colour = static_cast<COLORREF>(Slot(chip, kColourSlot));

    if (enabled) {
        DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    } else {
        FrameRect(dc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
        InflateRect(&box, -1, -1);
    }
    HBRUSH fill = CreateSolidBrush(colour);
    FillRect(dc, &box, fill);
    DeleteObject(fill);

    if (!enabled) {
        // A veil of button-face hatching over the colour.
        HBRUSH veil = CreateHatchBrush(HS_DIAGCROSS, GetSysColor(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        FillRect(dc, &box, veil);
        DeleteObject(veil);
    }
    if (Switchable(chip) && Slot(chip, kStateSlot) == 0) {
        // Off: crossed out corner to corner.
        HPEN pen = CreatePen(PS_SOLID, 1, enabled ? Contrasting(colour) : GetSysColor(COLOR_GRAYTEXT));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, box.left, box.top, nullptr);
        LineTo(dc, box.right, box.bottom);
        MoveToEx(dc, box.right - 1, box.top, nullptr);
        LineTo(dc, box.left - 1, box.bottom);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    EndPaint(chip, &paint);
}

// The colour dialog's library is loaded when a chip is first clicked, not
// with the plug-in: it brings the common controls with it, which cost every
// run that shows no dialog its load.
BOOL ChooseColourOnce(CHOOSECOLORA* choose) {
    using ChooseColorFn = BOOL(WINAPI*)(CHOOSECOLORA*);
    static ChooseColorFn choose_colour = [] {
        HMODULE library = LoadLibraryW(L"comdlg32.dll");
        return library ? reinterpret_cast<ChooseColorFn>(reinterpret_cast<void*>(GetProcAddress(library, "ChooseColorA")))
                       : nullptr;
    }();
    return choose_colour && choose_colour(choose);
}

void PickColour(HWND chip) {
    CHOOSECOLORA choose = {};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = GetAncestor(chip, GA_ROOT);
    choose.rgbResult = static_cast<COLORREF>(Slot(chip, kColourSlot));
    choose.lpCustColors = g_customColours;
    choose.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColourOnce(&choose)) return;
    const COLORREF colour = choose.rgbResult & 0x00FFFFFF;
    SetSlot(chip, kColourSlot, static_cast<LONG>(colour));
    InvalidateRect(chip, nullptr, FALSE);
    Notify(chip, CCN_COLORCHANGED, static_cast<LPARAM>(colour));
}

void Switch(HWND chip) {
    const LONG state = Slot(chip, kStateSlot) != 0 ? 0 : 1;
    SetSlot(chip, kStateSlot, state);
    InvalidateRect(chip, nullptr, FALSE);
    Notify(chip, CCN_STATECHANGED, state);
}

bool Inside(HWND chip, LPARAM point) {
    RECT box;
    GetClientRect(chip, &box);
    POINT at = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    return PtInRect(&box, at) != FALSE;
}

// A click is a press and a release inside the chip, as with a push button.
void Press(HWND chip, LONG button) {
    if (!IsWindowEnabled(chip)) return;
    SetSlot(chip, kPressedSlot, button);
    SetCapture(chip);
}

bool Release(HWND chip, LONG button, LPARAM point) {
    const bool clicked = Slot(chip, kPressedSlot) == button && Inside(chip, point) && IsWindowEnabled(chip);
    SetSlot(chip, kPressedSlot, 0);
    if (GetCapture() == chip) ReleaseCapture();
    return clicked;
}

LRESULT CALLBACK ChipProc(HWND chip, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint(chip);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        InvalidateRect(chip, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        Press(chip, kLeftPressed);
        return 0;
    case WM_LBUTTONUP:
        if (Release(chip, kLeftPressed, lParam)) PickColour(chip);
        return 0;
    case WM_RBUTTONDOWN:
        Press(chip, kRightPressed);
        return 0;
    case WM_RBUTTONUP:
        if (Release(chip, kRightPressed, lParam) && Switchable(chip)) Switch(chip);
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != chip) SetSlot(chip, kPressedSlot, 0);
        return 0;
    case CCM_SETCHIP: {
        // Copied at once: the sender's record may be a temporary.
        const auto* record = reinterpret_cast<const ChipRecord*>(lParam);
        if (!record) return 0;
        SetSlot(chip, kStateSlot, record->state);
        SetSlot(chip, kColourSlot, static_cast<LONG>(record->colour));
        InvalidateRect(chip, nullptr, FALSE);
        return 1;
    }
    case CCM_GETCHIP: {
        auto* record = reinterpret_cast<ChipRecord*>(lParam);
        if (!record) return 0;
        record->state = Slot(chip, kStateSlot);
        record->colour = static_cast<uint32_t>(Slot(chip, kColourSlot));
        return 1;
    }
    }
    return DefWindowProcA(chip, message, wParam, lParam);
}

}  // namespace

const ControlClass kChipClass = {kClassName, ChipProc, kExtraBytes, IDC_HAND};
