// What the plug-ins import from the host's three libraries. Each plug-in
// links only the import libraries of those it uses; the code is the host's.
#pragma once

#include <windows.h>

#include "frame/controls.h"

extern "C" {
// hostcore: scratch memory and the host's registry of window handles.
__declspec(dllimport) void* WINAPI TevMemAlloc(unsigned int bytes);
__declspec(dllimport) void WINAPI TevMemFree(void* block);
__declspec(dllimport) int WINAPI TevRemoveHandle(HWND window, int reserved);

// hostprefs: the settings store.
__declspec(dllimport) int WINAPI SetPublic(int part);
__declspec(dllimport) int WINAPI GetProInt(const char* section, const char* key);
__declspec(dllimport) int WINAPI WriteProInt(const char* section, const char* key, int value, int flag);

// hostctls: progress window and dialog placement (C calling convention).
__declspec(dllimport) HWND __cdecl CreateTimerDialog(HWND owner, ProgressRecord* record);
__declspec(dllimport) void __cdecl CenterWindow(HWND window, HWND owner, int reserved);
__declspec(dllimport) void __cdecl AlignItemsHorz(HWND dialog, ...);
}

// A stored key that is missing answers this.
enum : int { kStoreMissing = 0xFFFF };
