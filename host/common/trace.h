// A test aid of the stand-in host libraries: when HOST_TRACE names a file,
// every call worth checking is appended to it as one line, e.g.
// "hostprefs GetProInt NEGATIVE COLORS -> 65535".
#pragma once

#include <string>

bool TraceEnabled();
void Trace(const char* format, ...);

// A window handle as the trace lines write it: eight hexadecimal digits.
std::string TraceHandle(const void* window);
