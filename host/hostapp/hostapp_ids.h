// How hostapp can be driven from outside, as a user would drive it: the
// menu command ids (send them as WM_COMMAND to the main window), the window
// classes and child ids to find its windows by, and the one hook that skips
// the file dialogs.
//
//   hostapp.exe [--plugins FOLDER] [PICTURE]
//
// Plug-ins are the DLLs beside hostapp.exe and in its "plugins" folder, or
// with --plugins only those in FOLDER. The Filters menu lists them sorted by
// their labels; the first has command kFilterCommandFirst, the next one more.
//
// Environment: HOSTAPP_SETTINGS names hostapp's own settings file (the
// Recent list and the JPEG quality; default %APPDATA%\hostapp\hostapp.ini); HOSTAPP_UNDO_MEMORY
// is how many bytes of undo steps stay in memory (default 256 MB) before the
// oldest go to temporary files.
#pragma once

#include "host/hostapp/core/recent_files.h"

// Top-level window and its children.
#define HOSTAPP_MAIN_CLASS "HostAppMain"
#define HOSTAPP_VIEW_CLASS "HostAppView"   // shows the picture zoomed; takes the mouse drags and keys
enum HostAppChild : int {
    kViewId = 10,     // the picture view (a child of the main window)
    kStatusId = 11,   // the status bar: size | zoom | pointer | selection | last message
};
// The view's timer that scrolls on while a drag is held past its edge; it
// runs only while the drag does.
constexpr unsigned kViewEdgeTimer = 1;

// Menu commands.
enum HostAppCommand : int {
    kCommandOpen = 100,        // File > Open... (file dialog)
    kCommandSaveAs = 101,      // File > Save As... (file dialog)
    kCommandExit = 102,        // File > Exit (asks to save changes)
    kCommandSave = 103,        // File > Save: back to the picture's own file
    kCommandRevert = 104,      // File > Revert (asks): the picture as its file holds it, one undo step
    kCommandRecentFirst = 110, // File > Recent > the n-th picture, newest first
    kCommandRecentLimit = kCommandRecentFirst + static_cast<int>(kMostRecent),   // one per picture the list keeps
    kCommandUndo = 200,        // Edit > Undo: the last filter run or crop
    kCommandSelectAll = 201,   // Edit > Select All
    kCommandSelectNone = 202,  // Edit > Select None
    kCommandRedo = 203,        // Edit > Redo
    kCommandRepeat = 204,      // Edit > Repeat (the last filter, without its dialog)
    kCommandCut = 205,         // Edit > Cut: the selection (or picture) to the clipboard, left transparent or white
    kCommandCopy = 206,        // Edit > Copy: the selection (or picture) to the clipboard
    kCommandPaste = 207,       // Edit > Paste: the clipboard's picture floats as the selection until placed
    kCommandPasteAsNew = 208,  // Edit > Paste as New Picture
    kCommandCrop = 400,             // Image > Crop to Selection
    kCommandRotateLeft = 401,       // Image > Rotate 90° Left
    kCommandRotateRight = 402,      // Image > Rotate 90° Right
    kCommandRotate180 = 403,        // Image > Rotate 180°
    kCommandFlipHorizontal = 404,   // Image > Flip Horizontal (left and right change places)
    kCommandFlipVertical = 405,     // Image > Flip Vertical
    kCommandResize = 406,           // Image > Resize... (dialog below)
    kCommandZoomIn = 300,      // View > Zoom In
    kCommandZoomOut = 301,     // View > Zoom Out
    kCommandActualSize = 302,  // View > Actual Size
    kCommandFit = 303,         // View > Fit to Window
    kCommandShowTransparency = 304,   // View > Show Transparency (checked: alpha over a checkerboard)
    kCommandZoomToSelection = 305,    // View > Zoom to Selection: the largest zoom that shows it whole, centred
    kFilterCommandFirst = 1000,
    kFilterCommandLimit = 1200,  // at most 200 plug-ins are listed
};

// The Resize dialog's controls.
enum HostAppResizeControl : int {
    kResizeWidthId = 100,       // edit box, pixels
    kResizeHeightId = 101,      // edit box, pixels
    kResizeKeepAspectId = 102,  // check box: a new width sets the height and a new height the width
    kResizeFilterId = 103,      // the text naming the resampling filter and what it does
    kResizeBoxId = 104,         // radio button: the box filter (the default for reductions)
    kResizeBicubicId = 105,     // radio button: bicubic (the default for enlargements)
    kResizePercentId = 106,     // edit box: both sides as a percentage of the picture's
};

// The JPEG options dialog that Save As shows for a JPEG file.
enum HostAppJpegControl : int {
    kJpegQualityId = 110,   // edit box, 1 to 100
};

// Status bar parts (SB_GETTEXT index).
enum HostAppStatusPart : int {
    kStatusSize = 0,
    kStatusZoom = 1,
    kStatusPointer = 2,     // the picture pixel under the mouse pointer
    kStatusSelection = 3,
    kStatusMessage = 4,
};

// The test hook: WM_COPYDATA to the main window with dwData one of these and
// lpData a NUL-terminated file path (UTF-8) does what File > Open or File > Save As
// does once the user has picked that file in the dialog (Open asks first
// whether to save changes). The message's result is 1 when the file was read
// or written, else 0 (after the same message box the user would see).
enum HostAppCopyData : unsigned long {
    kCopyDataOpen = 1,
    kCopyDataSaveAs = 2,
};
