// Internals shared by the parts of the stand-in control library.
#pragma once

#include <windows.h>

void RegisterProgressClass(HINSTANCE module);
void UnregisterProgressClass(HINSTANCE module);
void RegisterLineClass(HINSTANCE module);
void UnregisterLineClass(HINSTANCE module);
void RegisterChipClass(HINSTANCE module);
void UnregisterChipClass(HINSTANCE module);
void RegisterSpinClass(HINSTANCE module);
void UnregisterSpinClass(HINSTANCE module);

extern "C" void __cdecl CenterWindow(HWND window, HWND owner, int reserved);
