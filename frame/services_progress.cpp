// The progress seam on top of hostctls.
#include <cstdio>

#include "frame/failure_text.h"
#include "frame/host.h"
#include "frame/plugin.h"
#include "frame/services.h"

ProgressWindow ProgressOpen(ProgressRecord* record, const char* caption) {
    record->owner = PluginOwnerWindow();
    lstrcpynA(record->caption, caption, sizeof record->caption);
    lstrcpynA(record->status, "Setting Up", sizeof record->status);
    record->background = GetSysColor(COLOR_BTNFACE);
    record->bar = 0x00FF00;
    record->percent = 0;
    return CreateTimerDialog(static_cast<HWND>(record->owner), record);
}

void ProgressStep(ProgressWindow window, ProgressRecord* record, int percent) {
    record->percent = percent;
    wsprintfA(record->status, "%d%% Done", percent);
    if (window) SendMessageA(static_cast<HWND>(window), TDM_SETPROGRESS, 0, reinterpret_cast<LPARAM>(record));
}

void ProgressClose(ProgressWindow window, ProgressRecord* record) {
    if (window) SendMessageA(static_cast<HWND>(window), TDM_CLOSE, 0, reinterpret_cast<LPARAM>(record));
}

void ReportProgressFailure(const char* source, const char* function, int line) {
    DWORD error = GetLastError();
    char text[80];
    FormatProgressFailure(text, sizeof text, source, function, line, "CreateTimerDialog", error);
    MessageBoxA(nullptr, text, "General Failure", MB_OK | MB_ICONEXCLAMATION);
}
