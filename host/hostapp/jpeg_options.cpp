// Save As's JPEG quality: asked once the file is chosen, kept in hostapp's
// settings file ([Save] JpegQuality=N) for the next run and for Save.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "host/common/files.h"
#include "host/hostapp/app_state.h"
#include "host/hostapp/dialog_template.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostprefs/ini_text.h"

namespace {

int BoxQuality(HWND dialog) {
    char text[16] = "";
    GetDlgItemTextA(dialog, kJpegQualityId, text, sizeof text);
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return text[0] && *end == '\0' && value >= 1 && value <= 100 ? static_cast<int>(value) : 0;
}

INT_PTR CALLBACK JpegProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    int* quality = reinterpret_cast<int*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        quality = reinterpret_cast<int*>(lParam);
        HWND box = GetDlgItem(dialog, kJpegQualityId);
        HWND spin = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT |
                                    UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0, dialog, nullptr, g_app.instance, nullptr);
        if (spin) {
            SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(box), 0);
            SendMessageA(spin, UDM_SETRANGE32, 1, 100);
        }
        SetDlgItemTextA(dialog, kJpegQualityId, std::to_string(*quality).c_str());
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const int value = BoxQuality(dialog);
            if (value == 0) {
                MessageBoxA(dialog, "The quality is a whole number from 1 to 100.", kAppName, MB_OK | MB_ICONWARNING);
                SetFocus(GetDlgItem(dialog, kJpegQualityId));
                return TRUE;
            }
            *quality = value;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

int StoredJpegQuality() {
    std::string text;
    int32_t quality = 0;
    if (g_app.settingsPath.empty() ||
        ReadWholeFile(g_app.settingsPath.c_str(), size_t{1} << 20, &text) != ReadResult::kOk ||
        !IniLookup(text, "Save", "JpegQuality", &quality) || quality < 1 || quality > 100)
        return kDefaultJpegQuality;
    return quality;
}

bool AskJpegQuality() {
    DialogTemplate dialog;
    dialog.Header("JPEG Options", 200, 70, 5);
    dialog.Item(kStatic, SS_LEFT, 8, 10, 70, 9, 0xFFFF, "JPEG &quality:");
    dialog.Item(kEdit, WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 80, 8, 40, 12, kJpegQualityId, "");
    dialog.Item(kStatic, SS_LEFT, 8, 28, 184, 18, 0xFFFF,
                "1 to 100: higher keeps more of the picture in a larger file.");
    dialog.Item(kButton, BS_DEFPUSHBUTTON | WS_TABSTOP, 86, 50, 50, 14, IDOK, "OK");
    dialog.Item(kButton, BS_PUSHBUTTON | WS_TABSTOP, 142, 50, 50, 14, IDCANCEL, "Cancel");
    dialog.Align();
    int quality = g_app.jpegQuality;
    const INT_PTR result = RunOwnDialog(dialog, JpegProc, reinterpret_cast<LPARAM>(&quality));
    if (result != IDOK) return false;
    g_app.jpegQuality = quality;
    // Kept for the next run; a file that cannot be written is said, the save goes on.
    std::string text;
    if (ReadWholeFile(g_app.settingsPath.c_str(), size_t{1} << 20, &text) != ReadResult::kOk) text.clear();
    text = IniUpdate(text, "Save", "JpegQuality", quality);
    CreateParentFolders(g_app.settingsPath.c_str());
    if (g_app.settingsPath.empty() || !WriteFileAtomically(g_app.settingsPath.c_str(), text.data(), text.size()))
        SetMessage("The JPEG quality could not be kept in " + g_app.settingsPath);
    return true;
}
