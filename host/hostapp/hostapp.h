// hostapp's main window, for its WinMain and for the tests that drive it in
// their own process.
#pragma once

#include <windows.h>

// File names here and everywhere in hostapp are UTF-8.
struct HostAppStart {
    const char* picture = nullptr;        // opened at start; a bad file gets a message box
    const char* pluginFolder = nullptr;   // null: beside the program and its "plugins" folder
    bool quitOnClose = true;              // post WM_QUIT when the main window goes
    int show = SW_SHOWDEFAULT;
};

// Loads the plug-ins, makes and shows the main window and opens the picture.
// Null when it cannot (one main window per process at a time).
HWND CreateHostApp(HINSTANCE instance, const HostAppStart& start);

// What the message loop does with a message before dispatching it: the
// keyboard shortcuts. True when it was taken.
bool TranslateHostAppMessage(MSG* message);

// The message loop, with the keyboard shortcuts, until WM_QUIT.
int RunHostApp(HWND main);
