// Internals shared by the parts of the stand-in control library.
#pragma once

#include <windows.h>

// A window class of the library: registered for every module of the process
// (CS_GLOBALCLASS) while the library is loaded.
struct ControlClass {
    const char* name;
    WNDPROC procedure;
    int extraBytes;
    const char* cursor;   // a system cursor (IDC_...)
};

extern const ControlClass kProgressClass;
extern const ControlClass kLineClass;
extern const ControlClass kChipClass;
extern const ControlClass kSpinClass;

extern "C" void __cdecl CenterWindow(HWND window, HWND owner, int reserved);
