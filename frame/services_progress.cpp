// The progress seam on top of hostctls.
#include <cstdio>

#include "frame/failure_text.h"
#include "frame/host.h"
#include "frame/plugin.h"
#include "frame/progress_record.h"
#include "frame/services.h"

ProgressWindow ProgressOpen(ProgressRecord* record, const char* caption) {
    StartProgressRecord(record, PluginOwnerWindow(), caption, GetSysColor(COLOR_BTNFACE));
    return CreateTimerDialog(static_cast<HWND>(record->owner), record);
}

void ProgressStep(ProgressWindow window, ProgressRecord* record, int percent) {
    SetProgressPercent(record, percent);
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
