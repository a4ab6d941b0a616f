// Image > Resize...: the dialog that asks for the new width and height.
// hostapp has no resource file, so the template is made in memory.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/hostapp/app_state.h"
#include "host/hostapp/dialog_template.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/core/picture_edits.h"

namespace {

struct Sizes {
    int32_t width, height;   // the picture's now
    int32_t newWidth, newHeight;
    bool following;          // one box is being set from the other
    bool filterChosen;       // by the user: the sizes no longer pick it
    ResizeFilter filter;
};

int32_t BoxValue(HWND dialog, int id);

const char* FilterText(ResizeFilter filter) {
    return filter == ResizeFilter::kBicubic
               ? "Resampling: bicubic. A smooth curve through the pixels: enlarges without blocks."
               : "Resampling: box filter. Each new pixel is the average of the part of the picture it covers.";
}

void ShowFilter(HWND dialog, ResizeFilter filter) {
    CheckRadioButton(dialog, kResizeBoxId, kResizeBicubicId,
                     filter == ResizeFilter::kBicubic ? kResizeBicubicId : kResizeBoxId);
    SetDlgItemTextA(dialog, kResizeFilterId, FilterText(filter));
}

// Until the user picks a filter, the new size picks it: box for reductions,
// bicubic for enlargements.
void FollowSize(HWND dialog, Sizes* sizes) {
    const int32_t width = BoxValue(dialog, kResizeWidthId), height = BoxValue(dialog, kResizeHeightId);
    if (sizes->filterChosen || width == 0 || height == 0) return;
    sizes->filter = DefaultResizeFilter(sizes->width, sizes->height, width, height);
    ShowFilter(dialog, sizes->filter);
}

int32_t BoxValue(HWND dialog, int id) {
    char text[16] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return text[0] && *end == '\0' && value > 0 && value <= kMaxPictureSide ? static_cast<int32_t>(value) : 0;
}

void SetBoxValue(HWND dialog, int id, int32_t value) { SetDlgItemTextA(dialog, id, std::to_string(value).c_str()); }

// A percentage sets both sides from the picture's.
void FollowPercent(HWND dialog, Sizes* sizes) {
    if (sizes->following) return;
    const int32_t percent = BoxValue(dialog, kResizePercentId);
    if (percent == 0) return;
    sizes->following = true;
    auto side = [&](int32_t old) {
        return static_cast<int32_t>(std::max<int64_t>(1, (int64_t(old) * percent + 50) / 100));
    };
    SetBoxValue(dialog, kResizeWidthId, side(sizes->width));
    SetBoxValue(dialog, kResizeHeightId, side(sizes->height));
    sizes->following = false;
    FollowSize(dialog, sizes);
}

// With Keep aspect ratio, a new width sets the height and a new height the width.
void Follow(HWND dialog, Sizes* sizes, int changed) {
    if (sizes->following || IsDlgButtonChecked(dialog, kResizeKeepAspectId) != BST_CHECKED) return;
    const int32_t value = BoxValue(dialog, changed);
    if (value == 0) return;
    sizes->following = true;
    if (changed == kResizeWidthId)
        SetBoxValue(dialog, kResizeHeightId, ProportionalSide(value, sizes->width, sizes->height));
    else
        SetBoxValue(dialog, kResizeWidthId, ProportionalSide(value, sizes->height, sizes->width));
    sizes->following = false;
}

INT_PTR CALLBACK ResizeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Sizes* sizes = reinterpret_cast<Sizes*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        sizes = reinterpret_cast<Sizes*>(lParam);
        sizes->following = true;
        SetBoxValue(dialog, kResizeWidthId, sizes->width);
        SetBoxValue(dialog, kResizeHeightId, sizes->height);
        SetBoxValue(dialog, kResizePercentId, 100);
        sizes->following = false;
        CheckDlgButton(dialog, kResizeKeepAspectId, BST_CHECKED);
        ShowFilter(dialog, sizes->filter);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kResizeWidthId:
        case kResizeHeightId:
            if (HIWORD(wParam) == EN_CHANGE) {
                Follow(dialog, sizes, LOWORD(wParam));
                FollowSize(dialog, sizes);
            }
            return TRUE;
        case kResizePercentId:
            if (HIWORD(wParam) == EN_CHANGE) FollowPercent(dialog, sizes);
            return TRUE;
        case kResizeBoxId:
        case kResizeBicubicId:
            sizes->filterChosen = true;
            sizes->filter = IsDlgButtonChecked(dialog, kResizeBicubicId) == BST_CHECKED ? ResizeFilter::kBicubic
                                                                                         : ResizeFilter::kBox;
            SetDlgItemTextA(dialog, kResizeFilterId, FilterText(sizes->filter));
            return TRUE;
        case kResizeKeepAspectId:
            if (IsDlgButtonChecked(dialog, kResizeKeepAspectId) == BST_CHECKED) Follow(dialog, sizes, kResizeWidthId);
            return TRUE;
        case IDOK: {
            const int32_t width = BoxValue(dialog, kResizeWidthId), height = BoxValue(dialog, kResizeHeightId);
            if (!WithinPictureLimits(width, height)) {
                MessageBoxA(dialog,
                            ("The width and the height are whole numbers of pixels, at least 1 and at most " +
                             PictureLimitsText() + ".")
                                .c_str(),
                            "Resize", MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
            }
            sizes->newWidth = width, sizes->newHeight = height;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

bool AskNewSize(int32_t* width, int32_t* height, ResizeFilter* filter) {
    DialogTemplate dialog;
    dialog.Header("Resize", 220, 146, 15);
    dialog.Item(kStatic, SS_LEFT, 8, 10, 40, 9, 0xFFFF, "&Width:");
    dialog.Item(kEdit, WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 52, 8, 50, 12, kResizeWidthId, "");
    dialog.Item(kStatic, SS_LEFT, 106, 10, 40, 9, 0xFFFF, "pixels");
    dialog.Item(kStatic, SS_LEFT, 8, 28, 40, 9, 0xFFFF, "&Height:");
    dialog.Item(kEdit, WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 52, 26, 50, 12, kResizeHeightId, "");
    dialog.Item(kStatic, SS_LEFT, 106, 28, 40, 9, 0xFFFF, "pixels");
    dialog.Item(kStatic, SS_LEFT, 8, 46, 40, 9, 0xFFFF, "&Percent:");
    dialog.Item(kEdit, WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 52, 44, 50, 12, kResizePercentId, "");
    dialog.Item(kStatic, SS_LEFT, 106, 46, 60, 9, 0xFFFF, "% of both sides");
    dialog.Item(kButton, BS_AUTOCHECKBOX | WS_TABSTOP, 8, 62, 150, 10, kResizeKeepAspectId, "&Keep aspect ratio");
    dialog.Item(kButton, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 8, 78, 90, 10, kResizeBoxId, "&Box filter");
    dialog.Item(kButton, BS_AUTORADIOBUTTON, 106, 78, 90, 10, kResizeBicubicId, "Bi&cubic");
    dialog.Item(kStatic, SS_LEFT | WS_GROUP, 8, 94, 204, 26, kResizeFilterId, "");
    dialog.Item(kButton, BS_DEFPUSHBUTTON | WS_TABSTOP, 106, 126, 50, 14, IDOK, "OK");
    dialog.Item(kButton, BS_PUSHBUTTON | WS_TABSTOP, 162, 126, 50, 14, IDCANCEL, "Cancel");
    dialog.Align();
    Sizes sizes = {*width, *height, *width, *height, false, false, ResizeFilter::kBox};
    const INT_PTR result = RunOwnDialog(dialog, ResizeProc, reinterpret_cast<LPARAM>(&sizes));
    if (result != IDOK) return false;
    *width = sizes.newWidth, *height = sizes.newHeight;
    *filter = sizes.filter;
    return true;
}
