#include "host/common/trace.h"

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "host/common/files.h"

bool TraceEnabled() { return !EnvironmentValue("HOST_TRACE").empty(); }

void Trace(const char* format, ...) {
    const std::string path = EnvironmentValue("HOST_TRACE");
    if (path.empty()) return;
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    if (length > static_cast<int>(sizeof line) - 2) length = sizeof line - 2;
    line[length++] = '\n';
    HANDLE file = OpenFileHandle(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

std::string TraceHandle(const void* window) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    return text;
}
