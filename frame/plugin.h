// The contract exports of every plug-in (DllMain, GetMenuLabel,
// ImageProcessDialog, DoImageProcess) are written once in plugin.cpp and
// driven by the descriptor each plug-in defines.
#pragma once

#include <windows.h>

#include "frame/image.h"

struct PluginDescriptor {
    const char* menuLabel;
    const char* dialogTemplate = nullptr;   // null: the plug-in has no dialog
    DLGPROC dialogProcedure = nullptr;
    void (*runFilter)(const ImageJob* job);
    void (*afterDialog)(INT_PTR result) = nullptr;   // optional: runs before ImageProcessDialog returns
    void* dialogParameter = nullptr;      // the dialog's creation parameter (the settings record)
};

// Defined by each plug-in.
extern const PluginDescriptor kPlugin;

// The frame's statics: the module handle from DllMain and the owner window
// from the last ImageProcessDialog (null before the first).
HINSTANCE PluginModule();
HWND PluginOwnerWindow();
