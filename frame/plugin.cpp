#include "frame/plugin.h"

#include <cstring>

namespace {
HINSTANCE g_module;
HWND g_ownerWindow;
}  // namespace

HINSTANCE PluginModule() { return g_module; }
HWND PluginOwnerWindow() { return g_ownerWindow; }

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}

// strncpy semantics: pads with NULs, and writes no terminator when the label
// fills the buffer exactly. A length of 0 or less writes nothing.
extern "C" int WINAPI GetMenuLabel(char* buffer, int length) {
    if (length > 0) std::strncpy(buffer, kPlugin.menuLabel, static_cast<size_t>(length));
    return 1;
}

extern "C" int WINAPI ImageProcessDialog(HWND owner) {
    g_ownerWindow = owner;
    if (kPlugin.dialogTemplate == nullptr) return 1;
    INT_PTR result = DialogBoxParamA(g_module, kPlugin.dialogTemplate, owner, kPlugin.dialogProcedure,
                                      reinterpret_cast<LPARAM>(kPlugin.dialogParameter));
    if (kPlugin.afterDialog) kPlugin.afterDialog(result);
    return static_cast<int>(result);
}

extern "C" int WINAPI DoImageProcess(const ImageJob* job) {
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    kPlugin.runFilter(job);
    SetCursor(previous);
    return 1;
}
