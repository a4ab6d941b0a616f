// Driving hostapp as a user does: menu commands by WM_COMMAND, drags on the
// picture view, dialogs answered by clicking their buttons, files through
// the WM_COPYDATA hook that stands for the file dialogs (host/hostapp/remote.h).
// Most tests run the window in this process, where its menus and status bar
// can be read (the HostApp and HostAppEditor fixtures); others start
// hostapp.exe (tests/win32/hostapp_process.h).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/common/dialog_driver.h"
#include "host/common/files.h"
#include "host/common/picture.h"
#include "host/hostapp/hostapp.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/remote.h"
#include "tests/common/soften_reference.h"
#include "tests/win32/plugin_runs.h"

// ---- the window's menus and status bar ----

std::string StatusText(HWND main, int part);
void SetStatusText(HWND main, int part, const char* text);
// The menu bar's drop-down menu of that text ("&Edit"); null if there is none.
HMENU BarMenu(HWND main, const std::string& text);
// The Filters menu's labels, their Alt letters' '&' left out.
std::vector<std::string> FiltersMenu(HWND main);
std::string WithoutMnemonic(const std::string& text);
// The command of the Filters item with that label; 0 if there is none.
int FilterCommand(HWND main, const std::string& label);
void Command(HWND main, int id);
std::string Title(HWND window);

// ---- boxes and dialogs ----

// Answers the next message box or dialog of this thread with `button` and
// keeps the text it showed.
struct BoxAnswer {
    int button = IDOK;
    std::string text;
    bool seen = false;
    std::function<void()> whileUp;   // done before the button is clicked
    explicit BoxAnswer(int button = IDOK) : button(button) {}
};
void AnswerNextBox(BoxAnswer* answer);
void StopAnswering();
// Types a name into the file dialog that is up and picks the type of that
// index in its list; false when the dialog has no such boxes.
bool FillFileDialog(const std::string& path, int typeIndex);

// ---- messages, keys and drops ----

// Runs this thread's messages for a while, through hostapp's shortcuts.
void Pump(DWORD milliseconds);
// Runs this thread's messages until a timer of `period` ms of its own has
// ticked `ticks` times (at most 10 s).
void PumpTicks(UINT period, int ticks);
// A key pressed on the focused view with Ctrl and Shift held as given.
void PressKey(HWND main, UINT key, bool control = false, bool shift = false);
// The HDROP that the shell hands a window when a file is dropped on it.
HGLOBAL DropOf(const std::string& path);

// ---- pictures ----

// Equal bytes, or where the first difference is (never the whole dump).
::testing::AssertionResult Same(const std::string& actual, const std::string& expected);
::testing::AssertionResult Same(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected);
TestImage RandomPicture(int width, int height, uint32_t seed);
// The picture turned a quarter clockwise, as the test plug-in turns it.
TestImage QuarterTurn(TestImage& picture);
TestImage Cropped(TestImage& picture, int left, int top, int right, int bottom);
// The average of the picture pixels a reduced view pixel covers, rounded.
void BoxAverage(TestImage& picture, int x0, int y0, int size, uint8_t out[3]);
// Alpha through 0, partial and 255 in bands, a hidden colour under the clear pixels.
TestImage AlphaPicture(int width, int height);
// A picture file read back as hostapp reads it.
TestImage ReadBack(const std::string& path, PictureFormat* format = nullptr);

// ---- the view ----

// What the view shows, pixel by pixel (blue, green, red, unused), top row first.
struct Screen {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};
// The client area of a window as `paint` draws it into a 32-bit bitmap.
Screen Captured(HWND window, const std::function<void(HDC)>& paint);
Screen ShownInView(HWND main);
int ScrollPosition(HWND main, int bar);
// Whether the view pixel shows that colour.
bool ShowsColour(const Screen& screen, int x, int y, COLORREF colour);
// Where the picture's top-left corner shows in the view: past the workspace
// and the picture's edge.
POINT ShownCorner(HWND main);
std::vector<POINT> Shifted(std::vector<POINT> points, POINT by);
// A drag on the view, the points counted from the picture's top-left corner
// where it shows (a picture smaller than the view is centred in it).
void DragOnPicture(HWND main, const std::vector<POINT>& points);

// ---- a session of the test's own ----

// A desktop of this process's own, in a window station of its own with
// `station` (which has a clipboard of its own but takes no pointer), made
// current for it and its thread while the object lives: what the tests
// beside it do with their windows, or to the clipboard, does not reach it.
// Made before the test's first window (a thread with windows cannot change
// desktops).
struct PrivateDesktop {
    HWINSTA station = nullptr, oldStation = nullptr;
    HDESK desktop = nullptr, oldDesktop = nullptr;
    bool ok = false;
    explicit PrivateDesktop(bool station);
    ~PrivateDesktop();
};

// ---- the fixtures ----

class HostApp : public ::testing::Test {
protected:
    ScratchFolder folder;
    std::string plugins = folder.File("plugins");
    std::string input = folder.File("in.bmp");
    std::string output = folder.File("out.bmp");
    ScopedEnvironment store{"HOSTPREFS_FILE", folder.File("store.ini")};
    ScopedEnvironment settings{"HOSTAPP_SETTINGS", folder.File("hostapp.ini")};
    HWND main = nullptr;

    void SetUp() override { CreateDirectoryA(plugins.c_str(), nullptr); }

    void TearDown() override {
        StopAnswering();
        StopDrivingDialogs();
        if (main) DestroyWindow(main);
    }

    // Puts a DLL of the binary folder into the plug-in folder.
    void AddPlugin(const std::string& name, const std::string& as = "") {
        std::string target = plugins + "\\" + (as.empty() ? name.substr(name.find_last_of('\\') + 1) : as);
        ASSERT_TRUE(CopyFileA(InBinaryFolder(name).c_str(), target.c_str(), FALSE)) << name;
    }

    // Starts hostapp on `picture` (written to in.bmp) with the plug-ins of
    // the plug-in folder, or of the binary folder when `pluginFolder` is null.
    void Start(TestImage* picture, const char* pluginFolder) {
        if (picture) WriteBmp(input, *picture);
        HostAppStart start;
        start.picture = picture ? input.c_str() : nullptr;
        start.pluginFolder = pluginFolder;
        start.quitOnClose = false;
        start.show = SW_SHOWNORMAL;
        main = CreateHostApp(GetModuleHandleA(nullptr), start);
        ASSERT_NE(main, nullptr);
    }
    void Start(TestImage* picture) { Start(picture, plugins.c_str()); }

    // Picks a Filters item and answers the dialog or message box it shows.
    void RunFilter(const std::string& label, BoxAnswer* answer = nullptr) {
        int id = FilterCommand(main, label);
        ASSERT_NE(id, 0) << label << " is not in the Filters menu";
        if (answer) AnswerNextBox(answer);
        Command(main, id);
        StopAnswering();
    }

    // Saves through the hook and reads the file back.
    TestImage Saved() {
        DeleteFileA(output.c_str());
        EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, output), 1);
        ImageBlock block;
        EXPECT_TRUE(ReadBmp(output, &block));
        TestImage picture(0, 0);
        picture.bytes = block.bytes;
        return picture;
    }

    std::string Size() { return StatusText(main, kStatusSize); }
    std::string Selected() { return StatusText(main, kStatusSelection); }
    std::string Message() { return StatusText(main, kStatusMessage); }
};

const char kNoSelection[] = "No selection: filters take the whole picture";

class HostAppEditor : public HostApp {
protected:
    TestImage picture = RandomPicture(40, 30, 21);
    TestImage other = RandomPicture(12, 8, 22);
    std::string otherFile = folder.File("other.bmp");
    TestImage softened = picture;

    // hostapp on in.bmp with Soften run once over the whole picture.
    void StartChanged() {
        AddPlugin("soften.dll");
        WriteBmp(otherFile, other);
        Start(&picture);
        RunFilter("Soften");
        softened = picture;
        SoftenReference(softened, 0, 0, 39, 29);
        ASSERT_EQ(Title(main), "*in.bmp - hostapp");
    }

    // hostapp with `picture` opened from a PNG of that name, alpha and all.
    void StartOnPng(TestImage& picture, const std::string& name) {
        const std::string png = folder.File(name);
        std::string error;
        ASSERT_TRUE(WritePictureFile(png.c_str(), picture.image(), PictureWriteOptions(), &error)) << error;
        Start(nullptr);
        ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, png), 1);
    }

    // hostapp on a 2000 x 1500 picture (larger than the window, so it opens
    // fitted) shown at actual size from its top-left corner.
    void StartLargeAtItsCorner(TestImage* large, uint32_t seed) {
        *large = RandomPicture(2000, 1500, seed);
        Start(large);
        Command(main, kCommandActualSize);
        PressKey(main, VK_HOME);
    }

    TestImage OnDisk(const std::string& path) {
        ImageBlock block;
        EXPECT_TRUE(ReadBmp(path, &block)) << path;
        TestImage read(0, 0);
        read.bytes = block.bytes;
        return read;
    }
};
