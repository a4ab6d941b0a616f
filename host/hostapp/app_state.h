// What hostapp's window code shares between its files: the one main
// window's state, and the functions each part offers the others.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host/common/picture.h"
#include "host/hostapp/document.h"
#include "host/hostapp/plugins.h"
#include "host/hostapp/zoom.h"

struct App {
    HINSTANCE instance = nullptr;
    HWND main = nullptr, view = nullptr, status = nullptr;
    HMENU fileMenu = nullptr, recentMenu = nullptr, editMenu = nullptr, filtersMenu = nullptr;
    HACCEL accelerators = nullptr;
    bool quitOnClose = true;
    Document document;
    PictureFormat fileFormat = PictureFormat::kUnknown;   // of the file it was read from or saved to
    PluginSet plugins;
    int lastFilter = -1;   // the plug-in Repeat runs; -1: none yet
    std::vector<std::string> recent;
    std::string settingsPath;
    // Where undo steps beyond the memory budget go, and the open lock file
    // that tells other hostapps the folder is in use.
    std::string undoFolder;
    HANDLE undoLock = INVALID_HANDLE_VALUE;

    // The view: the zoom, and the zoomed pixel at its top-left corner.
    Zoom zoom = kActualSize;
    int64_t scrollX = 0, scrollY = 0;
    // The zoomed picture as last drawn for the view, redrawn only when the
    // picture, the zoom, the scroll position or the view's size change.
    HBITMAP shown = nullptr;
    void* shownBits = nullptr;
    int shownWidth = 0, shownHeight = 0;
    bool shownValid = false;

    // The drag in progress: the pixel pressed, whether the pointer has left
    // it, and where it is now (view coordinates), for scrolling past the edge.
    bool dragging = false, moved = false;
    int32_t anchorX = 0, anchorY = 0;
    POINT dragPoint = {0, 0};
    bool windowCameUp = false;   // a top-level window was made during ImageProcessDialog
    // A plug-in is running: its modal dialog dispatches messages, and the
    // plug-ins are not reentrant, so commands from outside wait their turn.
    bool busy = false;
};

extern App g_app;

// main_window.cpp
void SetStatusPart(int part, const std::string& text);
void SetMessage(const std::string& text);
void ShowSizeAndSelection();
void SetSelection(const Selection& selection);

// view.cpp
LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void UpdateScrollBars();
void RedrawPicture();   // after the picture changed
void ShowZoom();
// A new picture: fitted when it is larger than the view, else 1:1.
void ViewNewPicture();
// The zoom, keeping the picture point under `around` (view coordinates)
// where it is; null: around the view's centre.
void SetZoom(Zoom zoom, const POINT* around);
void FitToWindow();
// The mouse wheel, tilt wheel and their Ctrl and Shift forms.
void Wheel(WPARAM wParam, LPARAM lParam, bool sideways);
void FreeView();
