// What hostapp's window code shares between its files: the one main
// window's state, and the functions each part offers the others.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "host/common/picture.h"
#include "host/hostapp/core/document.h"
#include "host/hostapp/core/picture_edits.h"
#include "host/hostapp/plugins.h"
#include "host/hostapp/core/zoom.h"

constexpr char kAppName[] = "hostapp";   // the title of the window and of its message boxes

struct App {
    HINSTANCE instance = nullptr;
    HWND main = nullptr, view = nullptr, status = nullptr;
    HMENU recentMenu = nullptr, filtersMenu = nullptr;
    HACCEL accelerators = nullptr;
    bool quitOnClose = true;
    Document document;
    PictureFormat fileFormat = PictureFormat::kUnknown;   // of the file it was read from or saved to
    PluginSet plugins;
    int lastFilter = -1;   // the plug-in Repeat runs; -1: none yet
    std::vector<std::string> recent;
    std::string settingsPath;
    bool unixNames = false;   // HOSTAPP_UNIX_NAMES=1: paths on Z: are shown as the Linux paths they stand for
    COLORREF recentColours[16] = {};   // the flatten colours chosen last, newest first, for the colour dialog
    std::string message;   // the status bar's last message, shown again when a menu closes
    // Where undo steps beyond the memory budget go, and the open lock file
    // that tells other hostapps the folder is in use.
    std::string undoFolder;
    HANDLE undoLock = INVALID_HANDLE_VALUE;

    bool showTransparency = true;   // View > Show Transparency: the checkerboard behind alpha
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
    // it, and where it is now (view coordinates), for scrolling past the edge;
    // the edges it moves (none: a new selection; all: the selection moves),
    // the selection it started from, and whether Shift was held last.
    bool dragging = false, moved = false;
    int32_t anchorX = 0, anchorY = 0;
    POINT dragPoint = {0, 0};
    unsigned dragEdges = 0;
    Selection dragStart;
    bool dragShift = false;
    // A plug-in is running or a question is up: their modal loops dispatch
    // messages, and the plug-ins are not reentrant, so commands from outside
    // wait their turn.
    bool busy = false;
    // An open or save has taken long enough to show the busy cursor.
    bool waiting = false;
    COLORREF flattenColour = RGB(255, 255, 255);   // the last colour picked to flatten onto
    int jpegQuality = kDefaultJpegQuality;   // what JPEG files are written with; Save As asks, the settings file keeps it
    // A paste not yet placed: its picture, floating as the selection (whose
    // corner is where it goes), and the selection before it, for Undo.
    ImageBlock pasted;
    Selection selectionBeforePaste;
};

extern App g_app;

// feedback.cpp: the status bar, the title and the message boxes.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FileName(const std::string& path);
std::string PictureName();   // the open picture's file name, or "untitled"
std::string Shown(const std::string& path);   // a path as messages and menus show it
void SetStatusPart(int part, const std::string& text);
void SetMessage(const std::string& text);
void ShowHint(const std::string& text);   // while a menu item is highlighted
void ShowLastMessage();                   // after the menu closed
int ShowBox(const std::string& text, UINT type);   // a message box over the window; its answer
void ReportFailure(const std::string& text);
bool AskYesNo(const std::string& question);   // true for Yes
// A question box whose Yes and No buttons carry these names ("&Save", "Do&n't Save"); its answer.
int AskWithButtonNames(const std::string& question, UINT type, const char* yesName, const char* noName);
struct DialogTemplate;
// One of hostapp's own dialogs, made in memory, run over the window; what it ended with.
INT_PTR RunOwnDialog(const DialogTemplate& dialog, DLGPROC procedure, LPARAM parameter);
void ReportDroppedSteps(unsigned droppedBefore);
void ShowSizeAndSelection();
void SetSelection(const Selection& selection);
void ShowTitle();
void ShowDocument();   // everything that shows the document, after it changed

// commands.cpp: the command table and what is made from it.
HMENU BuildMenus();
HACCEL MakeAccelerators();
void PrepareMenu(HMENU menu);   // before a menu drops down
// The shortcut of a greyed Undo or Redo, which the accelerators pass over,
// still says that there is nothing to take: true when it was one.
bool SayNothingToUndoOrRedo(const MSG* message);
void Command(int id);
void ShowMenuHint(UINT item, UINT flags, HMENU menu);

// clipboard.cpp: Copy, Cut, Paste and Paste as New Picture.
bool IsPasting();    // a paste floats, not yet placed
bool PlacePaste();   // writes a floating paste into the picture, one undo step; false when it could not
void DropPaste();    // the floating paste goes, the picture unchanged
void CommandCopy();
void CommandCut();
void CommandPaste();
void CommandPasteAsNew();
bool CanPaste();

// picture_files.cpp: opening, saving, and the question before changes go.
bool ReadPicture(const char* path, ImageBlock* block, PictureFormat* format, std::string* error);
void ShowOpenFailure(const std::string& path, const std::string& error);
void TakePicture(ImageBlock&& block, PictureFormat format, const std::string& path);
bool OpenFile(const std::string& path);
bool SaveFile(const std::string& path);
bool Save();
bool SaveAs();
bool MayClosePicture();
void CommandOpen();
void CommandSave();
void CommandSaveAs();
void CommandExit();
void CommandRecent(size_t index);
void DropFiles(HDROP drop);
LRESULT CopyData(const COPYDATASTRUCT* data);   // the test hook

// long_work.cpp: feedback while a picture is read or written, and the
// question before transparency is flattened away.
// Runs `work` on a thread of its own while the window stays painted and
// takes no input; past half a second with the busy cursor and `text` in the
// status bar, past two seconds with a progress bar. Its result.
bool RunLongWork(const std::string& text, const std::function<bool()>& work);
void StartWorker();   // with the window: the thread RunLongWork hands its work to
void StopWorker();
bool ShowBusyCursor();   // for WM_SETCURSOR: true when it set the busy cursor
// The pointer as the window under it wants it now, not at its next move.
void ShowPointerOfWindowUnderIt();
// Before a picture is written in `format`: where the format keeps no alpha
// and the picture has transparency, asks what to flatten it onto and makes
// `flattened`, naming the colour in `onto` (else `onto` is left empty).
// False when the user cancelled or memory is short (said).
bool FlattenForFormat(PictureFormat format, const ImageBlock& block, ImageBlock* flattened, std::string* onto);

// jpeg_options.cpp: the JPEG quality, asked by Save As and kept in the settings file.
int StoredJpegQuality();   // 92 when none is kept
bool AskJpegQuality();     // false when cancelled; else g_app.jpegQuality is the answer, and kept

// recent_menu.cpp: hostapp's own settings, the Recent list.
std::string SettingsPath();
void ChangeRecent(const std::string& path, bool add);
void FillRecentMenu();

// plugin_runs.cpp: the Filters menu's commands.
void RunPlugin(size_t index);
void RepeatFilter();
std::string RepeatText();   // the Repeat item's text for now

// image_commands.cpp: the Image menu and File > Revert.
void CropToTheSelection(const std::string& name);   // `name` for the message when nothing is selected
void CommandCropToSelection();
void CommandRotateLeft();
void CommandRotateRight();
void CommandRotateHalf();
void CommandFlipHorizontal();
void CommandFlipVertical();
void CommandResize();
void CommandRevert();
bool CanCrop();
bool CanRevert();

// resize_dialog.cpp: asks for a new size; false when cancelled.
bool AskNewSize(int32_t* width, int32_t* height, ResizeFilter* filter);

// edit_commands.cpp: Undo, Redo and the selection commands.
void CommandUndo();
void CommandRedo();
void CommandSelectAll();
void CommandSelectNone();
std::string UndoText();   // the Undo and Redo items' texts for now
std::string RedoText();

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
void CommandZoomIn();
void CommandZoomOut();
void CommandActualSize();
void CommandFit();
void CommandShowTransparency();   // turns the checkerboard on or off
void CommandZoomToSelection();
bool CanZoomToSelection();
// The picture pixel at the view's top-left corner, or the nearest one.
void VisibleTopLeft(int32_t* x, int32_t* y);
// The mouse wheel, tilt wheel and their Ctrl and Shift forms.
void Wheel(WPARAM wParam, LPARAM lParam, bool sideways);
// Ends a drag, if one is going on: the edge timer stops and the mouse is
// let go; the band stays as drawn last.
void StopDrag();
void FreeView();
