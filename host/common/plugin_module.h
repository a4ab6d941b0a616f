// Loading a plug-in DLL and finding the three contract exports a host calls.
#pragma once

#include <windows.h>

#include <string>

#include "frame/image.h"

typedef int(WINAPI* GetMenuLabelFn)(char* buffer, int length);
typedef int(WINAPI* ImageProcessDialogFn)(HWND owner);
typedef int(WINAPI* DoImageProcessFn)(ImageJob* job);

struct PluginModule {
    HMODULE module = nullptr;
    GetMenuLabelFn getMenuLabel = nullptr;
    ImageProcessDialogFn imageProcessDialog = nullptr;
    DoImageProcessFn doImageProcess = nullptr;
};

enum class PluginLoad { kLoaded, kNoFile, kNotLoadable, kNotAPlugin };

// Loads the DLL at `path` by its full path, with no system error boxes, and
// finds the exports. Anything but kLoaded comes with a message; a module
// that was loaded stays in plugin->module even then (free it with
// FreeLibrary).
PluginLoad LoadPluginModule(const char* path, PluginModule* plugin, std::string* error);

// The plug-in's menu label, always terminated.
std::string PluginMenuLabel(const PluginModule& plugin);
