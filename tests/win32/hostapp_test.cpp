// hostapp as a user drives it: menu commands by WM_COMMAND, drags on the
// picture view, dialogs answered by clicking their buttons, files through
// the WM_COPYDATA hook that stands for the file dialogs (host/hostapp/remote.h). Most tests run the
// window in this process, where its menus and status bar can be read; the
// last ones start hostapp.exe and compare its saved picture with plughost's.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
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
#include "host/hostprefs/ini_text.h"
#include "tests/common/soften_reference.h"
#include "tests/win32/hostapp_process.h"
#include "tests/win32/plugin_runs.h"

namespace {

// ---- driving a window of this process -------------------------------------

std::string StatusText(HWND main, int part) {
    // `part` is the index of a status bar part, one of the kStatus constants that the fixture's
    // readers pass.
    HWND status = GetDlgItem(main, kStatusId);
    char text[512] = "";
    // SB_GETTEXT takes no buffer size, so the length is asked for first; it is in the low word of
    // the answer. A text that would not fit is returned as an empty string.
    if (LOWORD(SendMessageA(status, SB_GETTEXTLENGTHA, part, 0)) < sizeof text)
        SendMessageA(status, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(text));
    return text;
}

// The menu bar's drop-down menu of that text ("&Edit"); null if there is none.
HMENU BarMenu(HWND main, const std::string& text) {
    HMENU bar = GetMenu(main);
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        char shown[64] = "";
        GetMenuStringA(bar, i, shown, sizeof shown, MF_BYPOSITION);
        if (text == shown) return GetSubMenu(bar, i);
    }
    return nullptr;
}

void SetStatusText(HWND main, int part, const char* text) {
    SendMessageA(GetDlgItem(main, kStatusId), SB_SETTEXTA, part, reinterpret_cast<LPARAM>(text));
}

std::vector<std::string> FiltersMenu(HWND main) {
    HMENU filters = BarMenu(main, "Filte&rs");
    std::vector<std::string> labels;
    for (int i = 0; i < GetMenuItemCount(filters); ++i) {
        char text[256] = "";
        GetMenuStringA(filters, i, text, sizeof text, MF_BYPOSITION);
        labels.push_back(text);
    }
    return labels;
}

// The command of the Filters item with that label; 0 if there is none.
int FilterCommand(HWND main, const std::string& label) {
    HMENU filters = BarMenu(main, "Filte&rs");
    std::vector<std::string> labels = FiltersMenu(main);
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == label) return static_cast<int>(GetMenuItemID(filters, static_cast<int>(i)));
    return 0;
}

// Sends rather than posts: when this returns, the command has been handled, including a modal
// dialog that it ran, and the status bar can be read at once.
void Command(HWND main, int id) { SendMessageA(main, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// Answers the next message box or dialog of this thread with `button` and
// keeps the text it showed.
struct BoxAnswer {
    // The control id of the button to click, such as IDYES. It has to exist in the box that comes
    // up.
    int button = IDOK;
    std::string text;
    // Stays false when no box came up, which is how tests prove that nothing was asked.
    bool seen = false;
    std::function<void()> whileUp;   // done before the button is clicked
    explicit BoxAnswer(int button = IDOK) : button(button) {}
};
// Borrowed from the test, usually a local variable there. StopAnswering has to run before that
// variable goes out of scope.
BoxAnswer* g_answer;
// Nonzero while an answer is armed and waiting for its box.
UINT_PTR g_answerTimer;

// Timer callback that runs on the thread which is blocked in the box: the box's own modal loop
// dispatches the timer message. When no box is up yet, the timer is left running and looks again
// at its next tick.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindThreadDialog();
    if (!box || !g_answer) return;
    // The timer ends before whileUp runs. whileUp may arm another answer, and killing the timer
    // afterwards would stop the new one instead.
    KillTimer(nullptr, g_answerTimer);
    g_answerTimer = 0;
    char text[1024] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);   // a message box's text
    // A copy of the pointer, because a whileUp that calls AnswerNextBox replaces g_answer while
    // this call still needs the old answer for its button.
    BoxAnswer* answer = g_answer;
    answer->text = text;
    answer->seen = true;
    // whileUp may arm the answer to a box that this one's button brings up.
    if (answer->whileUp) answer->whileUp();
    SendMessageA(GetDlgItem(box, answer->button), BM_CLICK, 0, 0);
}

// Has to be called before the action that brings up the box, since that action does not return
// until the box is closed. One answer can be armed at a time.
void AnswerNextBox(BoxAnswer* answer) {
    g_answer = answer;
    g_answerTimer = SetTimer(nullptr, 0, 10, AnswerBox);
}

// Also needed when no box came up: a timer left running would click away a box of a later step.
void StopAnswering() {
    if (g_answerTimer) KillTimer(nullptr, g_answerTimer);
    g_answerTimer = 0;
    g_answer = nullptr;
}

// Types a name into the file dialog that is up and picks the type of that
// index in its list; false when the dialog has no such boxes.
bool FillFileDialog(const std::string& path, int typeIndex) {
    HWND dialog = FindThreadDialog();
    HWND name = GetDlgItem(dialog, 1148);   // the file name box (cmb13), or edt1 in the old style
    if (!name) name = GetDlgItem(dialog, 1152);
    HWND type = GetDlgItem(dialog, 1136);   // the type list (cmb1)
    if (!name || !type) return false;
    SendMessageA(type, CB_SETCURSEL, typeIndex, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1136, CBN_SELENDOK), reinterpret_cast<LPARAM>(type));
    SetWindowTextA(name, path.c_str());
    return true;
}

// Equal bytes, or where the first difference is (never the whole dump).
::testing::AssertionResult Same(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    // Stops at the end of the shorter text, so for "abc" against "abcd" the reported byte is 3.
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at;
}
::testing::AssertionResult Same(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
    // Goes through the string version so that both kinds of data get the same short failure
    // message.
    return Same(std::string(actual.begin(), actual.end()), std::string(expected.begin(), expected.end()));
}

TestImage RandomPicture(int width, int height, uint32_t seed) {
    TestImage picture(width, height);
    picture.FillRandom(seed);
    return picture;
}

// The picture turned a quarter clockwise, as the test plug-in turns it.
TestImage QuarterTurn(TestImage& picture) {
    // Width and height change places. For a 40 x 30 picture the turned one is 30 x 40; its top
    // left pixel 0,0 comes from 0,29, the bottom left, and its top right pixel 29,0 comes from
    // 0,0.
    TestImage turned(picture.height(), picture.width());
    for (int y = 0; y < turned.height(); ++y)
        for (int x = 0; x < turned.width(); ++x)
            std::memcpy(turned.at(x, y), picture.at(y, picture.height() - 1 - x), 4);
    return turned;
}

// Both corners are inclusive, as in hostapp's selections: 5,4 to 20,12 gives 16 x 9 pixels.
TestImage Cropped(TestImage& picture, int left, int top, int right, int bottom) {
    TestImage part(right - left + 1, bottom - top + 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) std::memcpy(part.at(x - left, y - top), picture.at(x, y), 4);
    return part;
}

// What the view shows, pixel by pixel (blue, green, red, unused), top row first.
struct Screen {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    // Does not check its arguments; callers stay within width and height.
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// Has the view draw into a memory bitmap and returns a copy of the pixels, so the result does not
// depend on what covers the window on the screen.
Screen ShownInView(HWND main) {
    HWND view = GetDlgItem(main, kViewId);
    RECT client;
    GetClientRect(view, &client);
    Screen screen;
    screen.width = client.right, screen.height = client.bottom;
    BITMAPINFO info = {};
    // A negative height again, so that row 0 is the top row, as Screen::at expects.
    info.bmiHeader = {sizeof info.bmiHeader, client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageA(view, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    GdiFlush();
    const uint8_t* from = static_cast<const uint8_t*>(bits);
    // Has to be copied before the bitmap is deleted, because `bits` points into the bitmap's own
    // memory.
    screen.pixels.assign(from, from + size_t(screen.width) * screen.height * 4);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return screen;
}

int ScrollPosition(HWND main, int bar) { return GetScrollPos(GetDlgItem(main, kViewId), bar); }

// Where the picture's top-left corner shows in the view: the first pixel of
// the middle row and column that is not the workspace beside the picture.
POINT ShownCorner(HWND main) {
    const Screen screen = ShownInView(main);
    const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE);
    auto beside = [&](int x, int y) {
        const uint8_t* pixel = screen.at(x, y);
        return pixel[0] == GetBValue(workspace) && pixel[1] == GetGValue(workspace) && pixel[2] == GetRValue(workspace);
    };
    POINT corner = {0, 0};
    while (corner.x < screen.width - 1 && beside(corner.x, screen.height / 2)) ++corner.x;
    while (corner.y < screen.height - 1 && beside(screen.width / 2, corner.y)) ++corner.y;
    return corner;
}

std::vector<POINT> Shifted(std::vector<POINT> points, POINT by) {
    for (POINT& point : points) point.x += by.x, point.y += by.y;
    return points;
}

// A drag on the view, the points counted from the picture's top-left corner
// where it shows (a picture smaller than the view is centred in it).
void DragOnPicture(HWND main, const std::vector<POINT>& points) { DragOnView(main, Shifted(points, ShownCorner(main))); }

// Runs hostapp's window on the test's own thread, in a scratch folder with its own plug-ins,
// settings and settings store. A test adds plug-ins, calls Start, sends commands and then reads
// the status bar or saves the picture and compares its bytes.
class HostApp : public ::testing::Test {
protected:
    // Has to stay the first member: the paths and environment values below are built from it, and
    // members are initialized in the order of declaration.
    ScratchFolder folder;
    std::string plugins = folder.File("plugins");
    std::string input = folder.File("in.bmp");
    std::string output = folder.File("out.bmp");
    // Set before a test can call Start, so a window created there already sees the scratch paths
    // and not those of the user's account.
    ScopedEnvironment store{"HOSTPREFS_FILE", folder.File("store.ini")};
    ScopedEnvironment settings{"HOSTAPP_SETTINGS", folder.File("hostapp.ini")};
    // Null until Start has run. A test in which the window closes has to set it back to null, or
    // TearDown would destroy a handle that is no longer valid.
    HWND main = nullptr;

    void SetUp() override { CreateDirectoryA(plugins.c_str(), nullptr); }

    void TearDown() override {
        // The timers stop before anything else: a test that ended early at an ASSERT may have left
        // g_answer pointing at a local variable that is gone.
        StopAnswering();
        StopDrivingDialogs();
        if (main) DestroyWindow(main);
    }

    // Puts a DLL of the binary folder into the plug-in folder.
    void AddPlugin(const std::string& name, const std::string& as = "") {
        // Without another name the part after the last backslash is used:
        // "testplugins\testturn.dll" becomes "testturn.dll". In "soften.dll" there is no
        // backslash, npos + 1 wraps to 0 and the whole name stays.
        std::string target = plugins + "\\" + (as.empty() ? name.substr(name.find_last_of('\\') + 1) : as);
        // An ASSERT in a helper leaves the helper, not the test, so the test goes on after a
        // failure here and its later checks may fail as well.
        ASSERT_TRUE(CopyFileA(InBinaryFolder(name).c_str(), target.c_str(), FALSE)) << name;
    }

    // Starts hostapp on `picture` (written to in.bmp) with the plug-ins of
    // the plug-in folder, or of the binary folder when `pluginFolder` is null.
    void Start(TestImage* picture, const char* pluginFolder) {
        // A null picture starts an empty window.
        if (picture) WriteBmp(input, *picture);
        HostAppStart start;
        start.picture = picture ? input.c_str() : nullptr;
        start.pluginFolder = pluginFolder;
        // The test process outlives this window, and further tests run on the same thread after it
        // has closed.
        start.quitOnClose = false;
        start.show = SW_SHOWNORMAL;
        main = CreateHostApp(GetModuleHandleA(nullptr), start);
        ASSERT_NE(main, nullptr);
    }
    void Start(TestImage* picture) { Start(picture, plugins.c_str()); }

    // Picks a Filters item and answers the dialog or message box it shows.
    void RunFilter(const std::string& label, BoxAnswer* answer = nullptr) {
        // The menu is read after Start, so the plug-in has to be in the folder before the window
        // is created.
        int id = FilterCommand(main, label);
        ASSERT_NE(id, 0) << label << " is not in the Filters menu";
        // Armed first, because the command below stays inside the plug-in's dialog until it is
        // answered.
        if (answer) AnswerNextBox(answer);
        Command(main, id);
        // Ends the wait even if no dialog appeared, so the answer cannot reach a box of a later
        // step.
        StopAnswering();
    }

    // Saves through the hook and reads the file back.
    TestImage Saved() {
        // Removes the file of an earlier call; otherwise a save that failed could pass with the
        // old contents.
        DeleteFileA(output.c_str());
        EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, output), 1);
        ImageBlock block;
        EXPECT_TRUE(ReadBmp(output, &block));
        // The size given here does not matter: the bytes read from the file replace the whole
        // buffer. They start with the image header, so comparing them compares the dimensions as
        // well as the pixels.
        TestImage picture(0, 0);
        picture.bytes = block.bytes;
        return picture;
    }

    std::string Size() { return StatusText(main, kStatusSize); }
    std::string Selected() { return StatusText(main, kStatusSelection); }
    std::string Message() { return StatusText(main, kStatusMessage); }
};

// The tests compare the status bar with this text exactly, so a change of the wording in hostapp
// has to be made here too.
const char kNoSelection[] = "No selection: filters take the whole picture";

}  // namespace

TEST_F(HostApp, FiltersMenuListsThePlugInsByLabelAndLeavesOutBrokenDlls) {
    AddPlugin("soften.dll");
    AddPlugin("testplugins\\testturn.dll");
    AddPlugin("hostcore.dll", "notaplugin.dll");   // a real DLL without the contract
    WriteFileBytes(plugins + "\\broken.dll", "not a library at all");
    Start(nullptr);
    EXPECT_EQ(FiltersMenu(main), (std::vector<std::string>{"Quarter Turn...", "Soften"}));
    EXPECT_EQ(GetMenuItemID(BarMenu(main, "Filte&rs"), 0), static_cast<UINT>(kFilterCommandFirst));
    EXPECT_EQ(Message(), "Left out of Filters: broken.dll (cannot be loaded), notaplugin.dll (not a plug-in)");
    EXPECT_EQ(Size(), "No picture");
    Command(main, FilterCommand(main, "Soften"));
    EXPECT_EQ(Message(), "Open a picture first");
}

TEST_F(HostApp, TakesThePlugInsBesideTheProgramButNotTheHostLibraries) {
    // A null plug-in folder means the folder of the binaries, where host libraries lie beside the
    // plug-ins. They must not be named in the message as left out.
    Start(nullptr, nullptr);
    std::vector<std::string> labels = FiltersMenu(main);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Soften"), labels.end());
    EXPECT_EQ(Message().find("Left out"), std::string::npos) << Message();
}

TEST_F(HostApp, DragsSelectInPictureCoordinatesShownInTheStatusBar) {
    TestImage picture = RandomPicture(40, 30, 1);
    Start(&picture);
    EXPECT_EQ(Size(), "40 x 30 pixels");
    EXPECT_EQ(Selected(), kNoSelection);
    // Each drag starts with nothing selected (a press on a selection moves or
    // resizes it), but the click, which starts inside the whole picture.
    struct Case { std::vector<POINT> points; const char* selection; int before; };
    const Case cases[] = {
        {{{5, 4}, {12, 9}, {20, 12}}, "Selection 5,4 - 20,12 (16 x 9)", kCommandSelectNone},
        {{{20, 12}, {5, 4}}, "Selection 5,4 - 20,12 (16 x 9)", kCommandSelectNone},     // either corner first
        {{{30, 25}, {200, -50}}, "Selection 30,0 - 39,25 (10 x 26)", kCommandSelectNone}, // outside: the nearest pixels
        {{{7, 7}}, kNoSelection, kCommandSelectAll},                                     // a click drops the selection
        {{{7, 7}, {9, 8}, {7, 7}}, "Selection 7,7 - 7,7 (1 x 1)", kCommandSelectNone},   // away and back: one pixel
        {{{0, 0}, {39, 29}}, "Selection 0,0 - 39,29 (40 x 30)", kCommandSelectNone},
    };
    for (const Case& c : cases) {
        Command(main, c.before);
        DragOnPicture(main, c.points);
        EXPECT_EQ(Selected(), c.selection);
    }
    Command(main, kCommandSelectNone);
    EXPECT_EQ(Selected(), kNoSelection);
    Command(main, kCommandSelectAll);
    EXPECT_EQ(Selected(), "Selection 0,0 - 39,29 (40 x 30)");
}

TEST_F(HostApp, ShowsThePictureOneToOneAtTheScrollPositionWithTheBandOverIt) {
    TestImage picture = RandomPicture(2000, 1500, 2);
    Start(&picture);
    Command(main, kCommandActualSize);   // larger than the window, it opened fitted
    HWND view = GetDlgItem(main, kViewId);
    SendMessageA(view, WM_KEYDOWN, VK_HOME, 0);
    SendMessageA(view, WM_HSCROLL, SB_LINEDOWN, 0);
    SendMessageA(view, WM_HSCROLL, SB_LINEDOWN, 0);
    SendMessageA(view, WM_VSCROLL, SB_LINEDOWN, 0);
    const int scrollX = 32, scrollY = 16;   // 16 pixels an arrow click
    DragOnPicture(main, {{10, 10}, {50, 40}});
    EXPECT_EQ(Selected(), "Selection 42,26 - 82,56 (41 x 31)");

    RECT client;
    GetClientRect(view, &client);
    ASSERT_GT(client.right, 100);
    ASSERT_GT(client.bottom, 100);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof info.bmiHeader, client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageA(view, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    GdiFlush();
    auto shown = [&](int x, int y) { return static_cast<const uint8_t*>(bits) + (y * client.right + x) * 4; };
    int mismatches = 0;
    for (int y = 0; y < client.bottom; y += 7)
        for (int x = 0; x < client.right; x += 5) {
            const bool onSide = (x == 10 || x == 50) && y >= 10 && y <= 40;
            const bool onEdge = (y == 10 || y == 40) && x >= 10 && x <= 50;
            // the handles at the corners and the middles of the edges
            const bool onHandle = (std::abs(x - 10) <= 3 || std::abs(x - 30) <= 3 || std::abs(x - 50) <= 3) &&
                                  (std::abs(y - 10) <= 3 || std::abs(y - 25) <= 3 || std::abs(y - 40) <= 3);
            if (onSide || onEdge || onHandle) continue;
            mismatches += std::memcmp(shown(x, y), picture.at(x + scrollX, y + scrollY), 3) != 0;
        }
    EXPECT_EQ(mismatches, 0);
    for (POINT band : {POINT{10, 20}, POINT{50, 33}, POINT{30, 10}, POINT{30, 40}}) {
        const uint8_t* pixel = shown(band.x, band.y);
        const bool blackOrWhite = (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) ||
                                  (pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255);
        EXPECT_TRUE(blackOrWhite) << band.x << "," << band.y;
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(HostApp, SoftenRunsOnTheSelectionWithItsProgressOverTheMainWindowAndUndoes) {
    AddPlugin("soften.dll");
    TestImage picture = RandomPicture(48, 36, 3);
    Start(&picture);
    TraceCapture trace;
    DragOnPicture(main, {{5, 4}, {30, 20}});
    RunFilter("Soften");
    EXPECT_EQ(Message(), "Soften done");
    EXPECT_EQ(Selected(), "Selection 5,4 - 30,20 (26 x 17)") << "the selection stays";
    TestImage expected = picture;
    SoftenReference(expected, 5, 4, 30, 20);
    EXPECT_TRUE(Same(Saved().bytes, expected.bytes));

    const std::string owner = "owner " + TraceHandle(main);
    std::vector<std::string> progress = trace.Lines("hostctls CreateTimerDialog Soften");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_NE(progress[0].find(owner), std::string::npos) << progress[0];

    Command(main, kCommandUndo);
    EXPECT_EQ(Message(), "Undone: Soften");
    EXPECT_TRUE(Same(Saved().bytes, picture.bytes));
    Command(main, kCommandUndo);
    EXPECT_EQ(Message(), "Nothing to undo");
}

TEST_F(HostApp, UndoKeepsTheLastSixteenSteps) {
    AddPlugin("soften.dll");
    TestImage picture = RandomPicture(12, 10, 11);
    Start(&picture);
    // The entry at index 0 is the untouched picture, so after the loop there are 21 states.
    std::vector<TestImage> states(1, picture);   // states[k]: after k runs
    for (int run = 1; run <= 20; ++run) {
        RunFilter("Soften");
        states.push_back(states.back());
        // The whole 12 x 10 picture, since nothing is selected.
        SoftenReference(states.back(), 0, 0, 11, 9);
    }
    for (int step = 1; step <= 16; ++step) {
        Command(main, kCommandUndo);
        EXPECT_EQ(Message(), "Undone: Soften") << step;
    }
    // Twenty steps were made and sixteen undone, yet the history is empty: the four oldest steps
    // were dropped.
    Command(main, kCommandUndo);
    EXPECT_EQ(Message(), "Nothing to undo");
    // 20 - 16 = 4, so the picture is the one after the fourth run and not the one that was opened.
    EXPECT_TRUE(Same(Saved().bytes, states[4].bytes));
}

TEST_F(HostApp, TakesUpTheSizeAQuarterTurnWritesAndUndoesStepByStep) {
    AddPlugin("soften.dll");
    AddPlugin("testplugins\\testturn.dll");
    TestImage picture = RandomPicture(40, 30, 4);
    Start(&picture);
    DragOnPicture(main, {{2, 3}, {20, 10}});
    BoxAnswer yes(IDYES);
    RunFilter("Quarter Turn...", &yes);
    ASSERT_TRUE(yes.seen);
    EXPECT_EQ(Size(), "30 x 40 pixels");
    EXPECT_EQ(Selected(), kNoSelection) << "the old selection no longer fits";
    TestImage turned = QuarterTurn(picture);
    EXPECT_TRUE(Same(Saved().bytes, turned.bytes));

    RunFilter("Soften");
    TestImage softened = turned;
    SoftenReference(softened, 0, 0, 29, 39);
    EXPECT_TRUE(Same(Saved().bytes, softened.bytes));

    HMENU edit = BarMenu(main, "&Edit");
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1);
    char undo[64] = "";
    GetMenuStringA(edit, kCommandUndo, undo, sizeof undo, MF_BYCOMMAND);
    EXPECT_STREQ(undo, "&Undo Soften\tCtrl+Z");

    Command(main, kCommandUndo);
    EXPECT_TRUE(Same(Saved().bytes, turned.bytes));
    Command(main, kCommandUndo);
    EXPECT_EQ(Size(), "40 x 30 pixels");
    EXPECT_EQ(Selected(), "Selection 2,3 - 20,10 (19 x 8)") << "undo brings the selection back";
    EXPECT_TRUE(Same(Saved().bytes, picture.bytes));
}

TEST_F(HostApp, CropsOnlyWhenTheDialogAsksForItAndRefusesABrokenSize) {
    AddPlugin("testplugins\\testturn.dll");
    TestImage picture = RandomPicture(40, 30, 5);
    struct Case {
        const char* what;
        int button;           // 0: the plug-in shows no dialog
        const char* setting;  // environment switch of the test plug-in
        bool select;
        const char* size;
        const char* message;
    };
    const Case cases[] = {
        {"crop", IDNO, nullptr, true, "16 x 9 pixels", "Cropped to 16 x 9"},
        {"crop, nothing selected", IDNO, nullptr, false, "40 x 30 pixels",
         "Quarter Turn: nothing is selected, so the picture is kept whole"},
        {"cancel", IDCANCEL, nullptr, true, "40 x 30 pixels", "Quarter Turn cancelled"},
        {"no dialog came up", 0, "TESTTURN_NO_DIALOG", true, "40 x 30 pixels",
         "Quarter Turn: its dialog could not be shown (result -1)"},
        {"size that does not fit", IDYES, "TESTTURN_BAD_SIZE", true, "40 x 30 pixels",
         "Quarter Turn left a picture size that does not fit its pixels; the picture is as it was"},
    };
    Start(&picture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, input), 1);
        ScopedEnvironment setting(c.setting ? c.setting : "TESTTURN_UNUSED", "1");
        if (c.select) DragOnPicture(main, {{5, 4}, {20, 12}});
        BoxAnswer answer(c.button);
        RunFilter("Quarter Turn...", c.button ? &answer : nullptr);
        EXPECT_EQ(answer.seen, c.button != 0);
        EXPECT_EQ(Size(), c.size);
        EXPECT_EQ(Message(), c.message);
        TestImage saved = Saved();
        if (std::string(c.size) == "16 x 9 pixels") {
            EXPECT_TRUE(Same(saved.bytes, Cropped(picture, 5, 4, 20, 12).bytes));
            EXPECT_EQ(Selected(), kNoSelection);
            Command(main, kCommandUndo);
            EXPECT_TRUE(Same(Saved().bytes, picture.bytes));
            EXPECT_EQ(Selected(), "Selection 5,4 - 20,12 (16 x 9)");
        } else {
            EXPECT_TRUE(Same(saved.bytes, picture.bytes));
        }
    }
}

// While a plug-in's dialog is up its modal loop dispatches messages, so a
// command from outside could start a second plug-in call or close the window
// under the running one; hostapp takes none until the plug-in returns.
TEST_F(HostApp, TakesNoCommandWhileAPlugInsDialogIsUp) {
    AddPlugin("soften.dll");
    AddPlugin("testplugins\\testturn.dll");
    TestImage picture = RandomPicture(40, 30, 9);
    Start(&picture);
    TestImage other = RandomPicture(10, 10, 10);
    WriteBmp(folder.File("other.bmp"), other);
    TraceCapture trace;
    // Neither of the hook's answers 0 and 1, so the check below shows that the call was really
    // made and refused.
    LRESULT opened = -2;
    BoxAnswer cancel(IDCANCEL);
    // Runs inside the plug-in's modal loop. The messages are sent, and a sent message reaches the
    // window procedure even while the dialog keeps the main window disabled.
    cancel.whileUp = [&] {
        Command(main, FilterCommand(main, "Soften"));
        Command(main, kCommandSelectAll);
        opened = SendFileCommand(main, kCopyDataOpen, folder.File("other.bmp"));
        SendMessageA(main, WM_CLOSE, 0, 0);
        Command(main, kCommandExit);
    };
    RunFilter("Quarter Turn...", &cancel);
    ASSERT_TRUE(cancel.seen);
    // Both WM_CLOSE and Exit were sent while the dialog was up; the window has to have survived
    // them.
    ASSERT_TRUE(IsWindow(main));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(Size(), "40 x 30 pixels");
    // Select All was refused too, or the whole picture would be selected now.
    EXPECT_EQ(Selected(), kNoSelection);
    // Soften creates a timer dialog for its progress whenever it runs, so a missing trace line
    // means that it was not started.
    EXPECT_TRUE(trace.Lines("hostctls CreateTimerDialog").empty()) << "Soften did not run";
    EXPECT_EQ(Message(), "Quarter Turn cancelled");
    EXPECT_TRUE(Same(Saved().bytes, picture.bytes));
}

TEST_F(HostApp, BadFilesGetAMessageBoxAndThePictureStays) {
    TestImage picture = RandomPicture(8, 6, 6);
    WriteBmp(input, picture);
    const std::string good = ReadFileText(input);
    WriteFileBytes(folder.File("hello.bmp"), "hello");
    // Nine bytes short of what the headers announce; the headers themselves are whole.
    WriteFileBytes(folder.File("truncated.bmp"), good.substr(0, good.size() - 9));
    std::string jpegInside = good;
    // Byte 30 is the low byte of the compression field: 14 bytes of file header and 16 bytes into
    // the info header. The value 4 is BI_JPEG.
    jpegInside[30] = 4;   // compression: a JPEG stream
    WriteFileBytes(folder.File("jpeg-inside.bmp"), jpegInside);

    {   // on the command line: a box, then an empty window
        BoxAnswer answer;
        // The box comes up inside CreateHostApp, so the answer has to be armed before that call.
        AnswerNextBox(&answer);
        HostAppStart start;
        // A named string, because start.picture keeps just the pointer and the text has to live
        // until CreateHostApp returns.
        const std::string bad = folder.File("hello.bmp");
        start.picture = bad.c_str();
        start.pluginFolder = plugins.c_str();
        start.quitOnClose = false;
        main = CreateHostApp(GetModuleHandleA(nullptr), start);
        StopAnswering();
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(answer.seen);
        EXPECT_NE(answer.text.find("Not a picture file"), std::string::npos) << answer.text;
        EXPECT_EQ(Size(), "No picture");
    }
    // Opens a good picture first, so that the loop can check that a refused file leaves it in
    // place.
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, input), 1);
    struct Case { std::string file; const char* words; };
    const Case cases[] = {
        {folder.File("missing.bmp"), "There is no such file."},
        {folder.File("hello.bmp"), "Not a picture file."},
        {folder.File("truncated.bmp"), "Truncated"},
        {folder.File("jpeg-inside.bmp"), "A BMP holding a JPEG stream is not supported."},
    };
    for (const Case& c : cases) {
        BoxAnswer answer;
        AnswerNextBox(&answer);
        // The hook reports 0 for a refused file, and the call returns after the message box has
        // been closed.
        EXPECT_EQ(SendFileCommand(main, kCopyDataOpen, c.file), 0);
        StopAnswering();
        EXPECT_TRUE(answer.seen) << c.file;
        EXPECT_NE(answer.text.find("Cannot open " + c.file), std::string::npos) << answer.text;
        EXPECT_NE(answer.text.find(c.words), std::string::npos) << answer.text;
        // Still the 8 x 6 picture that was opened before the loop.
        EXPECT_EQ(Size(), "8 x 6 pixels");
    }
    BoxAnswer answer;
    AnswerNextBox(&answer);
    // The folder does not exist, so the file cannot be created.
    const std::string nowhere = folder.File("no folder\\out.bmp");
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, nowhere), 0);
    StopAnswering();
    EXPECT_NE(answer.text.find("Cannot write"), std::string::npos) << answer.text;
    EXPECT_FALSE(FileExists(nowhere));
    // After five refused files and a failed save the picture still has its original bytes.
    EXPECT_TRUE(Same(Saved().bytes, picture.bytes));
}

// Every plug-in with a settings dialog that is built: picked from the menu,
// its dialog confirmed with OK, the result the same as plughost's for the
// same rectangle and store.
TEST_F(HostApp, EveryDialogPlugInGivesWhatPlughostGivesAfterOk) {
    struct Entry { const char* dll; const char* label; };
    const Entry entries[] = {{"negative.dll", "Negative..."},     {"emboss.dll", "Emboss..."},
                             {"monochrome.dll", "Monochrome..."}, {"contrast.dll", "Contrast..."},
                             {"pixelize.dll", "Pixelize..."},     {"posterize.dll", "Posterize..."},
                             {"flip.dll", "Flip..."}};
    TestImage picture = RandomPicture(48, 36, 7);
    Start(&picture, nullptr);
    int ran = 0;
    for (const Entry& entry : entries) {
        if (!FileExists(InBinaryFolder(entry.dll))) continue;
        SCOPED_TRACE(entry.dll);
        ++ran;
        const std::string hostStore = folder.File(std::string(entry.dll) + ".host.ini");
        const std::string batchStore = folder.File(std::string(entry.dll) + ".batch.ini");
        const std::string batchOutput = folder.File(std::string(entry.dll) + ".bmp");
        ScopedEnvironment environment("HOSTPREFS_FILE", hostStore);
        ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, input), 1);
        DragOnPicture(main, {{3, 2}, {40, 30}});
        DriveNextDialog({}, IDOK);
        Command(main, FilterCommand(main, entry.label));
        StopDrivingDialogs();
        ProcessResult batch = RunPlughost("run " + Quoted(InBinaryFolder(entry.dll)) + " " + Quoted(input) + " " +
                                          Quoted(batchOutput) + " --rect 3,2,40,30 --dialog ok --store " +
                                          Quoted(batchStore));
        ASSERT_EQ(batch.exitCode, 0u) << batch.output;
        ImageBlock expected;
        ASSERT_TRUE(ReadBmp(batchOutput, &expected));
        EXPECT_TRUE(Same(Saved().bytes, expected.bytes));
        EXPECT_EQ(ReadFileText(hostStore), ReadFileText(batchStore)) << "the same settings were saved";
    }
    if (ran == 0) GTEST_SKIP() << "no plug-in with a dialog is built yet";
}

// ---- hostapp.exe in its own process ---------------------------------------

TEST(HostAppProgram, OpensDragsSoftensAndSavesWhatPlughostMakes) {
    ScratchFolder folder;
    const std::string plugins = folder.File("plugins"), input = folder.File("in.bmp");
    const std::string output = folder.File("out.bmp"), expected = folder.File("plughost.bmp");
    CreateDirectoryA(plugins.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(InBinaryFolder("soften.dll").c_str(), (plugins + "\\soften.dll").c_str(), FALSE));
    TestImage picture = RandomPicture(64, 48, 8);
    WriteBmp(input, picture);

    HostAppProcess app("--plugins " + Quoted(plugins));
    ASSERT_NE(app.main, nullptr) << "no main window";
    ASSERT_EQ(SendFileCommand(app.main, kCopyDataOpen, input), 1);
    // The 64 x 48 picture shows 1:1 in the middle of the view.
    RECT client;
    GetClientRect(GetDlgItem(app.main, kViewId), &client);
    DragOnView(app.main, Shifted({{6, 5}, {20, 15}, {40, 30}}, {(client.right - 64) / 2, (client.bottom - 48) / 2}));
    ASSERT_TRUE(app.Send(WM_COMMAND, kFilterCommandFirst, 0));   // Soften, the only plug-in
    ASSERT_EQ(SendFileCommand(app.main, kCopyDataSaveAs, output), 1);
    EXPECT_EQ(app.Exit(), 0u);

    ProcessResult batch = RunPlughost("run " + Quoted(InBinaryFolder("soften.dll")) + " " + Quoted(input) + " " +
                                      Quoted(expected) + " --rect 6,5,40,30");
    ASSERT_EQ(batch.exitCode, 0u) << batch.output;
    const std::string saved = ReadFileText(output);
    EXPECT_TRUE(Same(saved, ReadFileText(expected)));
    EXPECT_FALSE(saved == ReadFileText(input)) << "Soften changed the picture";
}

TEST(HostAppProgram, ABadPictureOnTheCommandLineGetsAMessageBoxNotACrash) {
    ScratchFolder folder;
    // Begins with the BMP signature, so the file looks like a picture until its headers are read.
    WriteFileBytes(folder.File("bad.bmp"), "BM but nothing else");
    HostAppProcess app("--plugins " + Quoted(folder.path) + " " + Quoted(folder.File("bad.bmp")));
    ASSERT_NE(app.main, nullptr);
    // #32770 is the window class of Windows dialogs, message boxes included.
    HWND box = app.WaitForWindow("#32770");
    ASSERT_NE(box, nullptr) << "no message box";
    char text[512] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    EXPECT_NE(std::string(text).find("Cannot open"), std::string::npos) << text;
    SendMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    // Once the box is gone the empty window still has to work and end normally.
    EXPECT_EQ(app.Exit(), 0u);
}

// A plug-in folder named outside the ANSI code page, given on the command
// line: its plug-in is found, loaded by that name and runs.
TEST(HostAppProgram, APlugInFolderNamedOutsideTheAnsiCodePageIsListedAndRuns) {
    ScratchFolder folder;
    const std::string plugins = folder.File("プラグイン"), input = folder.File("in.bmp");
    ASSERT_TRUE(MakeFolder(plugins.c_str()));
    ASSERT_TRUE(CopyFileW(WideFromUtf8(InBinaryFolder("soften.dll")).c_str(),
                          WideFromUtf8(plugins + "\\soften.dll").c_str(), FALSE));
    TestImage picture = RandomPicture(30, 20, 14);
    WriteBmp(input, picture);
    HostAppProcess app("--plugins " + Quoted(plugins) + " " + Quoted(input));
    ASSERT_NE(app.main, nullptr);
    EXPECT_EQ(FindProcessWindow(app.process.dwProcessId, "#32770"), nullptr) << "no message box";
    const std::string saved = folder.File("saved.bmp");
    ASSERT_EQ(SendFileCommand(app.main, kCopyDataSaveAs, saved), 1);
    ImageBlock block;
    ASSERT_TRUE(ReadBmp(saved, &block));
    EXPECT_TRUE(Same(block.bytes, picture.bytes));
    ASSERT_TRUE(app.Send(WM_COMMAND, kFilterCommandFirst, 0));   // Soften, the folder's only plug-in
    ASSERT_EQ(SendFileCommand(app.main, kCopyDataSaveAs, saved), 1);
    ASSERT_TRUE(ReadBmp(saved, &block));
    SoftenReference(picture, 0, 0, 29, 19);
    EXPECT_TRUE(Same(block.bytes, picture.bytes));
    EXPECT_EQ(app.Exit(), 0u);
}

// ---- editing as in other editors: questions, files, zoom, keys, history ---

namespace {

std::string Title(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Runs this thread's messages for a while, through hostapp's shortcuts as
// its own message loop does, sleeping until the next message or the end.
void Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!TranslateHostAppMessage(&message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        const DWORD passed = GetTickCount() - start;
        if (passed >= milliseconds) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - passed, QS_ALLINPUT);
    }
}

int g_ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

// Runs this thread's messages until a timer of `period` ms of its own has
// ticked `ticks` times (at most 10 s): any other timer of this thread as fast
// has had its turns by then, however slow the machine.
void PumpTicks(UINT period, int ticks) {
    g_ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, period, CountTick);
    for (const DWORD start = GetTickCount(); g_ticks < ticks && GetTickCount() - start < 10000;) Pump(period);
    KillTimer(nullptr, timer);
    EXPECT_GE(g_ticks, ticks) << "the timer never ticked";
}

// A key pressed on the focused view with Ctrl and Shift held as given.
void PressKey(HWND main, UINT key, bool control = false, bool shift = false) {
    // The state set here belongs to the calling thread, which is also the window's thread, so
    // hostapp sees Ctrl and Shift as held. 0x80 is the bit for a key that is down.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = control ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    HWND view = GetDlgItem(main, kViewId);
    // Posted, because shortcuts are recognized in the message loop; a sent message would go past
    // it straight to the view.
    PostMessageA(view, WM_KEYDOWN, key, 1);
    // The two top bits say that the key was down before and is now being released.
    PostMessageA(view, WM_KEYUP, key, 0xC0000001);
    // The messages are handled in here, so the modifier keys may be released only afterwards.
    Pump(30);
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}


// The HDROP that the shell hands a window when a file is dropped on it.
HGLOBAL DropOf(const std::string& path) {
    // GHND fills the block with zeros. That leaves the flag for wide characters off and already
    // provides the second zero that ends the list of files; the + 2 makes room for both.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + path.size() + 2);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset from the start of the block to the first path, which follows directly after the
    // structure.
    drop->pFiles = sizeof(DROPFILES);
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(), path.size() + 1);
    GlobalUnlock(memory);
    // Still allocated: by the shell's rules the window that gets WM_DROPFILES frees it with
    // DragFinish.
    return memory;
}

// The average of the picture pixels a reduced view pixel covers, rounded.
void BoxAverage(TestImage& picture, int x0, int y0, int size, uint8_t out[3]) {
    // The square of size x size pixels has to lie within the picture.
    for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x) sum += picture.at(x, y)[c];
        // Adding half the divisor rounds to the nearest value: for size 4 and a sum of 40, (40 +
        // 8) / 16 is 3, the rounded 2.5.
        out[c] = static_cast<uint8_t>((sum + size * size / 2) / (size * size));
    }
}

// Adds a second picture file and a start with an unsaved change, which the tests of saving,
// closing and history build on.
class HostAppEditor : public HostApp {
protected:
    // The two pictures differ in size, so the size in the status bar tells which one is open.
    TestImage picture = RandomPicture(40, 30, 21);
    TestImage other = RandomPicture(12, 8, 22);
    std::string otherFile = folder.File("other.bmp");
    // A copy of `picture` and therefore declared after it; StartChanged turns it into the expected
    // result.
    TestImage softened = picture;

    // hostapp on in.bmp with Soften run once over the whole picture.
    void StartChanged() {
        // Plug-ins and files come before Start, which reads the plug-in folder.
        AddPlugin("soften.dll");
        WriteBmp(otherFile, other);
        Start(&picture);
        RunFilter("Soften");
        // Copied afresh, because a test may call this in a loop and a second softening of the same
        // image would give the wrong expectation.
        softened = picture;
        SoftenReference(softened, 0, 0, 39, 29);
        // The star in the title marks changes that are not in the file.
        ASSERT_EQ(Title(main), "*in.bmp - hostapp");
    }

    // Reads a file as it lies on disk, without asking hostapp, while Saved() makes hostapp write
    // its current picture first.
    TestImage OnDisk(const std::string& path) {
        ImageBlock block;
        EXPECT_TRUE(ReadBmp(path, &block)) << path;
        TestImage read(0, 0);
        read.bytes = block.bytes;
        return read;
    }
};

}  // namespace

// Each way a changed picture can be closed asks first; each answer leaves
// the file on disk and the window as it says.
TEST_F(HostAppEditor, ClosingAChangedPictureAsksToSaveAndEachAnswerDoesWhatItSays) {
    enum How { kExit, kCloseBox, kOpen, kRecent, kDrop };
    const char* names[] = {"Exit", "close box", "Open", "Recent", "dropped file"};
    // Five ways times three answers, each with a window of its own.
    for (How how : {kExit, kCloseBox, kOpen, kRecent, kDrop})
        for (int button : {IDYES, IDNO, IDCANCEL}) {
            SCOPED_TRACE(std::string(names[how]) + (button == IDYES ? ", Save" : button == IDNO ? ", Don't Save" : ", Cancel"));
            // Written before the start so that the new window finds other.bmp on its Recent list.
            // Opening in.bmp then pushes it to the second place, which is index 1.
            WriteFileBytes(folder.File("hostapp.ini"), "[Recent]\r\nFile1=" + otherFile + "\r\n");
            StartChanged();
            BoxAnswer answer(button);
            std::string saveText, dontSaveText;
            // The labels can be read only while the box is up, so they are copied out here and
            // compared later.
            answer.whileUp = [&] {
                HWND box = FindThreadDialog();
                char text[64] = "";
                GetDlgItemTextA(box, IDYES, text, sizeof text);
                saveText = text;
                GetDlgItemTextA(box, IDNO, text, sizeof text);
                dontSaveText = text;
            };
            AnswerNextBox(&answer);
            switch (how) {
            case kExit: Command(main, kCommandExit); break;
            // The system command that a click on the close box produces.
            case kCloseBox: SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0); break;
            case kOpen: SendFileCommand(main, kCopyDataOpen, otherFile); break;
            case kRecent: Command(main, kCommandRecentFirst + 1); break;   // in.bmp is now first
            case kDrop: SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(otherFile)), 0); break;
            }
            StopAnswering();
            ASSERT_TRUE(answer.seen);
            EXPECT_EQ(answer.text, "Save changes to in.bmp?");
            EXPECT_EQ(saveText, "&Save");
            EXPECT_EQ(dontSaveText, "Do&n't Save");
            // Save alone changes the file on disk; after the two other answers it still holds the
            // original picture.
            EXPECT_TRUE(Same(OnDisk(input).bytes, (button == IDYES ? softened : picture).bytes));
            const bool closes = how == kExit || how == kCloseBox;
            if (button == IDCANCEL) {
                // A later check needs the window, so the test stops here if Cancel closed it.
                ASSERT_TRUE(IsWindow(main));
                EXPECT_EQ(Title(main), "*in.bmp - hostapp");
                EXPECT_EQ(Size(), "40 x 30 pixels");
            } else if (closes) {
                EXPECT_FALSE(IsWindow(main));
            } else {
                // The star is absent because the newly opened picture has no changes.
                EXPECT_EQ(Title(main), "other.bmp - hostapp");
                EXPECT_EQ(Size(), "12 x 8 pixels");
            }
            // The window is already gone after a completed Exit or close. Clearing the handle
            // keeps TearDown from using it and lets the next pass start its own.
            if (IsWindow(main)) DestroyWindow(main);
            main = nullptr;
        }
}

// Save that fails (a read-only file) or whose file dialog is cancelled
// keeps the picture open with its changes.
TEST_F(HostAppEditor, ASaveThatFailsKeepsThePictureAndItsChanges) {
    StartChanged();
    SetFileAttributesA(input.c_str(), FILE_ATTRIBUTE_READONLY);
    // Two boxes follow one another: the question, answered with Save, and then the message that
    // the file could not be written.
    BoxAnswer save(IDYES), failed(IDOK);
    // The second answer is armed while the first box is still up, because the click on Save runs
    // straight into the second box.
    save.whileUp = [&] { AnswerNextBox(&failed); };
    AnswerNextBox(&save);
    Command(main, kCommandExit);
    StopAnswering();
    // Reset before the first ASSERT, since Windows refuses to delete a read-only file and the
    // scratch folder could not be removed.
    SetFileAttributesA(input.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(failed.seen);
    EXPECT_NE(failed.text.find("Cannot write " + input), std::string::npos) << failed.text;
    ASSERT_TRUE(IsWindow(main));
    EXPECT_EQ(Title(main), "*in.bmp - hostapp");
    EXPECT_TRUE(Same(OnDisk(input).bytes, picture.bytes));
    // Saving to another file shows that the changes survived in memory.
    EXPECT_TRUE(Same(Saved().bytes, softened.bytes));
}

TEST_F(HostAppEditor, NothingIsAskedWithoutChangesAndTheStarFollowsUndoRedoAndSave) {
    StartChanged();
    Command(main, kCommandUndo);
    // The star depends on the step that matches the file, not on whether something was ever
    // changed.
    EXPECT_EQ(Title(main), "in.bmp - hostapp") << "undone back to the file";
    Command(main, kCommandRedo);
    EXPECT_EQ(Message(), "Redone: Soften");
    EXPECT_EQ(Title(main), "*in.bmp - hostapp");
    Command(main, kCommandSave);
    EXPECT_EQ(Title(main), "in.bmp - hostapp");
    EXPECT_TRUE(Same(OnDisk(input).bytes, softened.bytes)) << "Save writes back to the picture's own file";
    // Save has moved the matching step: now the undone picture is the one that differs from the
    // file.
    Command(main, kCommandUndo);
    EXPECT_EQ(Title(main), "*in.bmp - hostapp");
    Command(main, kCommandRedo);
    EXPECT_EQ(Title(main), "in.bmp - hostapp") << "redone back to the saved picture";
    Command(main, kCommandRedo);
    EXPECT_EQ(Message(), "Nothing to redo");
    // Not expected to be used. If a question came up after all, it would be answered, so the test
    // would fail at `seen` rather than hang.
    BoxAnswer none;
    AnswerNextBox(&none);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, otherFile), 1);
    Command(main, kCommandExit);
    StopAnswering();
    EXPECT_FALSE(none.seen) << none.text;
    EXPECT_FALSE(IsWindow(main));
    // Exit has destroyed the window, so TearDown must not do it again.
    main = nullptr;
}

TEST_F(HostAppEditor, ADroppedFileOpensAndBadOnesAreRefusedWithAMessage) {
    WriteBmp(otherFile, other);
    Start(&picture);
    SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(otherFile)), 0);
    EXPECT_EQ(Size(), "12 x 8 pixels");
    EXPECT_EQ(Title(main), "other.bmp - hostapp");
    WriteFileBytes(folder.File("bad.bmp"), "not a picture");
    BoxAnswer answer;
    AnswerNextBox(&answer);
    // The picture from the first drop has to stay open after this one is refused.
    SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(folder.File("bad.bmp"))), 0);
    StopAnswering();
    EXPECT_NE(answer.text.find("Cannot open " + folder.File("bad.bmp")), std::string::npos) << answer.text;
    EXPECT_EQ(Size(), "12 x 8 pixels");
}

TEST_F(HostAppEditor, RecentListsTheLastEightAcrossRunsAndDropsAGoneFile) {
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        files.push_back(folder.File("picture" + std::to_string(i) + ".bmp"));
        TestImage small = RandomPicture(5 + i, 4, 30 + i);
        WriteBmp(files.back(), small);
    }
    Start(nullptr);
    for (const std::string& file : files) ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, file), 1);
    DestroyWindow(main);
    main = nullptr;

    Start(nullptr);   // a new run reads the list back
    HMENU recent = GetSubMenu(BarMenu(main, "&File"), 1);
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(recent), 1);
    ASSERT_EQ(GetMenuItemCount(recent), 8);
    char text[MAX_PATH + 8] = "";
    GetMenuStringA(recent, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text), "&1 " + files[9]);
    GetMenuStringA(recent, 7, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text), "&8 " + files[2]);
    Command(main, kCommandRecentFirst + 2);
    EXPECT_EQ(Size(), "12 x 4 pixels") << "picture7.bmp";

    DeleteFileA(files[5].c_str());
    BoxAnswer answer;
    AnswerNextBox(&answer);
    Command(main, kCommandRecentFirst + 4);   // 7, 9, 8, 6, 5
    StopAnswering();
    EXPECT_EQ(answer.text, "Cannot open " + files[5] + ":\nThe file is no longer there, so it was taken off the Recent list.");
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(recent), 1);
    EXPECT_EQ(GetMenuItemCount(recent), 7);
    EXPECT_EQ(ReadFileText(folder.File("hostapp.ini")).find(files[5]), std::string::npos);
    EXPECT_EQ(Size(), "12 x 4 pixels");
}

// The view shows each picture pixel as a square at 4 times, and the box
// average of 4 x 4 pixels at a quarter; a large picture opens fitted.
TEST_F(HostAppEditor, ZoomShowsTheExpectedPixelsAndALargePictureOpensFitted) {
    TestImage large = RandomPicture(3000, 2000, 23);
    Start(&large);
    EXPECT_LT(std::atof(StatusText(main, kStatusZoom).c_str()), 100.0) << StatusText(main, kStatusZoom);
    SCROLLINFO info = {sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(GetDlgItem(main, kViewId), SB_HORZ, &info);
    EXPECT_GE(static_cast<int>(info.nPage), info.nMax + 1) << "the whole width shows";
    GetScrollInfo(GetDlgItem(main, kViewId), SB_VERT, &info);
    EXPECT_GE(static_cast<int>(info.nPage), info.nMax + 1) << "the whole height shows";

    TestImage small = RandomPicture(400, 300, 24);
    WriteBmp(input, small);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, input), 1);
    EXPECT_EQ(StatusText(main, kStatusZoom), "100%");
    struct Case { int zoomIns; const char* text; int scale; bool reduced; };
    const Case cases[] = {{-4, "25%", 4, true}, {4, "400%", 4, false}, {0, "100%", 1, false}, {-6, "12.5%", 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Command(main, kCommandActualSize);
        for (int i = 0; i < std::abs(c.zoomIns); ++i) Command(main, c.zoomIns > 0 ? kCommandZoomIn : kCommandZoomOut);
        PressKey(main, VK_HOME);
        EXPECT_EQ(StatusText(main, kStatusZoom), c.text);
        Screen screen = ShownInView(main);
        const POINT corner = ShownCorner(main);
        int mismatches = 0, checked = 0;
        for (int y = 0; y < screen.height; y += 3)
            for (int x = 0; x < screen.width; x += 3) {
                uint8_t expected[3];
                if (c.reduced) {
                    if (x >= 400 / c.scale || y >= 300 / c.scale) continue;
                    BoxAverage(small, x * c.scale, y * c.scale, c.scale, expected);
                } else {
                    if (x >= 400 * c.scale || y >= 300 * c.scale) continue;
                    std::memcpy(expected, small.at(x / c.scale, y / c.scale), 3);
                }
                if (x + corner.x >= screen.width || y + corner.y >= screen.height) continue;
                ++checked;
                mismatches += std::memcmp(screen.at(x + corner.x, y + corner.y), expected, 3) != 0;
            }
        EXPECT_GT(checked, 100);
        EXPECT_EQ(mismatches, 0);
    }
}

// A picture the screen has room for opens at actual size in a window just
// large enough for it, whatever heights this system gives the caption, the
// menu bar and the status bar: the view holds the picture without scroll
// bars, not a pixel less or more in height (the width may be held to the
// window's least width).
TEST_F(HostAppEditor, TheFirstWindowHoldsAPictureTheScreenHasRoomFor) {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int width = (work.right - work.left) * 7 / 10, height = (work.bottom - work.top) * 6 / 10;
    TestImage picture = RandomPicture(width, height, 27);
    Start(&picture);
    EXPECT_EQ(StatusText(main, kStatusZoom), "100%");
    HWND viewWindow = GetDlgItem(main, kViewId);
    const LONG style = GetWindowLongA(viewWindow, GWL_STYLE);
    RECT view;
    GetClientRect(viewWindow, &view);
    EXPECT_FALSE(style & (WS_HSCROLL | WS_VSCROLL)) << "scroll bars beside a picture that fits";
    EXPECT_GE(view.right, width);
    EXPECT_EQ(view.bottom, height);
}

// At a quarter and at 4 times, a drag selects, the status bar names and a
// filter changes the picture pixels under the band.
TEST_F(HostAppEditor, SelectionAndFiltersStayInPictureCoordinatesAtAnyZoom) {
    AddPlugin("soften.dll");
    TestImage small = RandomPicture(400, 300, 25);
    Start(&small);
    struct Case { int zoomIns; const char* selection; int left, top, right, bottom; const char* pointer; };
    const Case cases[] = {
        {-4, "Selection 40,20 - 200,120 (161 x 101)", 40, 20, 200, 120, "200, 120"},
        {4, "Selection 2,1 - 12,7 (11 x 7)", 2, 1, 12, 7, "12, 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        WriteBmp(input, small);
        BoxAnswer discard(IDNO);
        AnswerNextBox(&discard);
        ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, input), 1);
        StopAnswering();
        for (int i = 0; i < std::abs(c.zoomIns); ++i) Command(main, c.zoomIns > 0 ? kCommandZoomIn : kCommandZoomOut);
        PressKey(main, VK_HOME);
        const POINT corner = ShownCorner(main);
        DragOnPicture(main, {{10, 5}, {30, 20}, {50, 30}});
        EXPECT_EQ(Selected(), c.selection);
        SendMessageA(GetDlgItem(main, kViewId), WM_MOUSEMOVE, 0, MAKELPARAM(50 + corner.x, 30 + corner.y));
        EXPECT_EQ(StatusText(main, kStatusPointer), c.pointer);
        RunFilter("Soften");
        TestImage expected = small;
        SoftenReference(expected, c.left, c.top, c.right, c.bottom);
        EXPECT_TRUE(Same(Saved().bytes, expected.bytes));
    }
}

TEST_F(HostAppEditor, KeysAndWheelsScrollZoomAndDropTheSelection) {
    TestImage large = RandomPicture(2000, 1500, 26);
    Start(&large);
    Command(main, kCommandActualSize);
    PressKey(main, VK_HOME);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 0);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 0);
    PressKey(main, VK_RIGHT);
    PressKey(main, VK_RIGHT);
    PressKey(main, VK_DOWN);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 32);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 16);
    PressKey(main, VK_LEFT);
    PressKey(main, VK_UP);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 16);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 0);
    RECT view;
    GetClientRect(GetDlgItem(main, kViewId), &view);
    PressKey(main, VK_NEXT);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), view.bottom);
    PressKey(main, VK_PRIOR);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 0);
    PressKey(main, VK_END);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 2000 - view.right);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 1500 - view.bottom);
    PressKey(main, VK_HOME);

    HWND viewWindow = GetDlgItem(main, kViewId);
    POINT screen = {100, 80};
    ClientToScreen(viewWindow, &screen);
    const LPARAM at = MAKELPARAM(screen.x, screen.y);
    SendMessageA(viewWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), at);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 48) << "a notch down: three lines";
    SendMessageA(viewWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, -WHEEL_DELTA), at);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 48) << "Shift turns the wheel sideways";
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 48);
    SendMessageA(viewWindow, WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), at);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 96) << "the tilt wheel";
    // Ctrl+wheel zooms around the pointer: the pixel under it stays there.
    SendMessageA(viewWindow, WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    const std::string under = StatusText(main, kStatusPointer);
    EXPECT_EQ(under, "196, 128");
    SendMessageA(viewWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), at);
    EXPECT_EQ(StatusText(main, kStatusZoom), "150%");
    SendMessageA(viewWindow, WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    EXPECT_EQ(StatusText(main, kStatusPointer), under);
    SendMessageA(viewWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -WHEEL_DELTA), at);
    SendMessageA(viewWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -WHEEL_DELTA), at);
    EXPECT_EQ(StatusText(main, kStatusZoom), "66.7%");
    SendMessageA(viewWindow, WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    int x = 0, y = 0;   // reduced, a view pixel shows one of one or two picture pixels
    ASSERT_EQ(std::sscanf(StatusText(main, kStatusPointer).c_str(), "%d, %d", &x, &y), 2);
    EXPECT_LE(std::abs(x - 196), 1) << x;
    EXPECT_LE(std::abs(y - 128), 1) << y;

    struct Shortcut { UINT key; bool shift; const char* zoom; };
    const Shortcut shortcuts[] = {{'1', false, "100%"}, {VK_OEM_PLUS, false, "150%"}, {VK_ADD, false, "200%"},
                                  {VK_OEM_MINUS, false, "150%"}, {VK_SUBTRACT, false, "100%"}};
    for (const Shortcut& s : shortcuts) {
        PressKey(main, s.key, true, s.shift);
        EXPECT_EQ(StatusText(main, kStatusZoom), s.zoom) << s.key;
    }
    PressKey(main, '0', true);
    EXPECT_LT(std::atof(StatusText(main, kStatusZoom).c_str()), 100.0) << "Ctrl+0 fits the picture to the window";

    DragOnPicture(main, {{5, 5}, {40, 30}});
    EXPECT_NE(Selected(), kNoSelection);
    PressKey(main, VK_ESCAPE);
    EXPECT_EQ(Selected(), kNoSelection);
}

TEST_F(HostAppEditor, ThePointersPixelFollowsAScrollOrZoomUnderAStillPointer) {
    TestImage large = RandomPicture(2000, 1500, 28);
    Start(&large);
    Command(main, kCommandActualSize);
    PressKey(main, VK_HOME);
    HWND viewWindow = GetDlgItem(main, kViewId);
    // The one move that places the pointer; the scroll and the zoom below have to update the
    // status bar without another.
    SendMessageA(viewWindow, WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    EXPECT_EQ(StatusText(main, kStatusPointer), "100, 80");
    PressKey(main, VK_DOWN);
    EXPECT_EQ(StatusText(main, kStatusPointer), "100, 96") << "scrolled 16 rows under the pointer";
    Command(main, kCommandZoomIn);
    // Kept before the next move, which makes hostapp work out the pixel anew and so gives the
    // value to compare with.
    const std::string zoomed = StatusText(main, kStatusPointer);
    SendMessageA(viewWindow, WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    EXPECT_EQ(zoomed, StatusText(main, kStatusPointer)) << "the zoom centres on the view, not the pointer";
    // The zoom has to change the pixel, or the comparison above would also pass with a status bar
    // that was not updated.
    EXPECT_NE(zoomed, "100, 96");
}

TEST_F(HostAppEditor, ADragPastTheViewsEdgeScrollsAndSelectsOn) {
    TestImage large = RandomPicture(2000, 1500, 27);
    Start(&large);
    Command(main, kCommandActualSize);
    PressKey(main, VK_HOME);
    HWND view = GetDlgItem(main, kViewId);
    RECT client;
    GetClientRect(view, &client);
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right + 40, client.bottom - 10));
    // Held there, the view goes on scrolling at the edge timer's pace, which
    // a loaded machine slows: wait for a few steps, up to 5 s.
    for (DWORD start = GetTickCount(); ScrollPosition(main, SB_HORZ) <= 40 && GetTickCount() - start < 5000;) Pump(50);
    const int scrolled = ScrollPosition(main, SB_HORZ);
    EXPECT_GT(scrolled, 40);
    SendMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(client.right + 40, client.bottom - 10));
    char expected[96];
    std::snprintf(expected, sizeof expected, "Selection 10,10 - %d,%d",
                  std::min(1999, static_cast<int>(client.right + 40 + ScrollPosition(main, SB_HORZ))),
                  static_cast<int>(client.bottom - 10));
    EXPECT_EQ(Selected().substr(0, std::strlen(expected)), expected);
    const int stopped = ScrollPosition(main, SB_HORZ);
    PumpTicks(30, 5);   // the pace of the view's edge timer
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), stopped) << "letting go stops the scrolling";
}

// Repeat runs the last filter again on the new selection without its
// dialog, with the settings its dialog ended with; Ctrl+F and the Redo keys.
TEST_F(HostAppEditor, RepeatRunsTheLastFilterWithoutItsDialogAndRedoTakesItsKeys) {
    if (!FileExists(InBinaryFolder("negative.dll"))) GTEST_SKIP() << "negative.dll is not built";
    AddPlugin("negative.dll");
    Start(&picture);
    HMENU edit = BarMenu(main, "&Edit");
    auto itemText = [&](int id) {
        SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1);
        char text[64] = "";
        GetMenuStringA(edit, id, text, sizeof text, MF_BYCOMMAND);
        return std::string(text) + ((GetMenuState(edit, id, MF_BYCOMMAND) & MF_GRAYED) ? " (greyed)" : "");
    };
    EXPECT_EQ(itemText(kCommandRepeat), "Re&peat Last Filter\tCtrl+F (greyed)");
    DragOnPicture(main, {{2, 2}, {10, 8}});
    DriveNextDialog({}, IDOK);
    Command(main, FilterCommand(main, "Negative..."));
    StopDrivingDialogs();
    EXPECT_EQ(itemText(kCommandRepeat), "Re&peat Negative\tCtrl+F");
    auto invert = [](TestImage& image, int l, int t, int r, int b) {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                for (int c = 0; c < 3; ++c) image.at(x, y)[c] ^= 0xFF;
    };
    TestImage once = picture;
    invert(once, 2, 2, 10, 8);
    TestImage twice = once;
    invert(twice, 20, 10, 35, 25);
    DragOnPicture(main, {{20, 10}, {35, 25}});
    BoxAnswer noDialog;
    AnswerNextBox(&noDialog);
    PressKey(main, 'F', true);
    StopAnswering();
    EXPECT_FALSE(noDialog.seen) << "Repeat shows no dialog";
    EXPECT_EQ(Message(), "Negative done");
    EXPECT_TRUE(Same(Saved().bytes, twice.bytes));
    EXPECT_EQ(itemText(kCommandUndo), "&Undo Negative\tCtrl+Z");

    PressKey(main, 'Z', true);
    EXPECT_EQ(Selected(), "Selection 20,10 - 35,25 (16 x 16)");
    EXPECT_TRUE(Same(Saved().bytes, once.bytes));
    EXPECT_EQ(itemText(kCommandRedo), "&Redo Negative\tCtrl+Y");
    PressKey(main, 'Y', true);
    EXPECT_TRUE(Same(Saved().bytes, twice.bytes));
    PressKey(main, 'Z', true);
    PressKey(main, 'Z', true, true);   // Ctrl+Shift+Z
    EXPECT_TRUE(Same(Saved().bytes, twice.bytes));
    EXPECT_EQ(itemText(kCommandRedo), "&Redo\tCtrl+Y (greyed)");
}

namespace {

// The undo folders of hostapps under a temporary folder, and the files in them.
int UndoFolders(const std::string& temporary, int* files = nullptr) {
    int folders = 0;
    // Set before the search, so the count is 0 and not undefined when no folder is found.
    if (files) *files = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((temporary + "\\hostapp-undo-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        ++folders;
        // In a do loop `continue` goes to the condition, so the search still moves on to the next
        // folder.
        if (!files) continue;
        WIN32_FIND_DATAA inside;
        HANDLE each = FindFirstFileA((temporary + "\\" + found.cFileName + "\\*.undo").c_str(), &inside);
        if (each == INVALID_HANDLE_VALUE) continue;
        // Counts over all folders found, not per folder.
        do ++*files; while (FindNextFileA(each, &inside));
        FindClose(each);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return folders;
}

}  // namespace

// A 6000 x 4000 picture with 1 MB of undo memory: one whole-picture step and
// fifteen on selections, most of them in temporary files, all undone and
// redone exactly.
TEST_F(HostAppEditor, SixteenUndoStepsOfALargePictureBeyondTheMemoryBudget) {
    const std::string temporary = folder.File("temp");
    CreateDirectoryA(temporary.c_str(), nullptr);
    ScopedEnvironment tmp("TMP", temporary);
    ScopedEnvironment budget("HOSTAPP_UNDO_MEMORY", "1000000");
    AddPlugin("soften.dll");
    TestImage large = RandomPicture(6000, 4000, 28);
    Start(&large);
    RunFilter("Soften");   // the whole picture: a 96 MB step
    TestImage last = large;
    SoftenReference(last, 0, 0, 5999, 3999);
    const TestImage first = last;
    Command(main, kCommandActualSize);
    PressKey(main, VK_HOME);
    for (int run = 0; run < 15; ++run) {
        Command(main, kCommandSelectNone);   // else the press would move the last selection
        DragOnPicture(main, {{10 + 7 * run, 10 + 5 * run}, {300 + 9 * run, 250 + 6 * run}});
        RunFilter("Soften");
        ASSERT_EQ(Message(), "Soften done") << run;
        SoftenReference(last, 10 + 7 * run, 10 + 5 * run, 300 + 9 * run, 250 + 6 * run);
    }
    int files = 0;
    EXPECT_EQ(UndoFolders(temporary, &files), 1);
    EXPECT_GE(files, 10) << "steps beyond the budget are in files";
    for (int step = 0; step < 15; ++step) {
        Command(main, kCommandUndo);
        ASSERT_EQ(Message(), "Undone: Soften") << step;
    }
    EXPECT_TRUE(Same(Saved().bytes, first.bytes));
    Command(main, kCommandUndo);
    EXPECT_EQ(Message(), "Undone: Soften") << "the sixteenth: the whole picture";
    EXPECT_TRUE(Same(Saved().bytes, large.bytes));
    Command(main, kCommandUndo);
    EXPECT_EQ(Message(), "Nothing to undo");
    for (int step = 0; step < 16; ++step) Command(main, kCommandRedo);
    EXPECT_EQ(Message(), "Redone: Soften");
    EXPECT_TRUE(Same(Saved().bytes, last.bytes));
    DestroyWindow(main);
    main = nullptr;
    EXPECT_EQ(UndoFolders(temporary), 0) << "the files go with the window";
}

namespace {

// Answers the next message box of another process with `button`; its text.
std::string AnswerProcessBox(const HostAppProcess& app, int button) {
    HWND box = app.WaitForWindow("#32770");
    // A text that matches no expected question, so a missing box shows up in the failure message.
    if (!box) return "(no box)";
    char text[512] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    // Posted, because the click can end the other process; this call does not wait, so callers
    // wait for the process themselves.
    PostMessageA(GetDlgItem(box, button), BM_CLICK, 0, 0);
    return text;
}

}  // namespace

TEST(HostAppProgram, UndoFilesGoAtExitAndAfterAKilledRunAtTheNextStart) {
    ScratchFolder folder;
    const std::string temporary = folder.File("temp"), plugins = folder.File("plugins");
    CreateDirectoryA(temporary.c_str(), nullptr);
    CreateDirectoryA(plugins.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(InBinaryFolder("soften.dll").c_str(), (plugins + "\\soften.dll").c_str(), FALSE));
    ScopedEnvironment tmp("TMP", temporary), settings("HOSTAPP_SETTINGS", folder.File("hostapp.ini"));
    // These variables are set in the test's process and inherited by each hostapp it starts.
    ScopedEnvironment budget("HOSTAPP_UNDO_MEMORY", "0");   // every step goes to a file
    TestImage picture = RandomPicture(64, 48, 40);
    WriteBmp(folder.File("in.bmp"), picture);
    const std::string arguments = "--plugins " + Quoted(plugins) + " " + Quoted(folder.File("in.bmp"));
    {
        HostAppProcess app(arguments);
        ASSERT_NE(app.main, nullptr);
        ASSERT_TRUE(app.Send(WM_COMMAND, kFilterCommandFirst, 0));
        ASSERT_TRUE(app.Send(WM_COMMAND, kFilterCommandFirst, 0));
        int files = 0;
        EXPECT_EQ(UndoFolders(temporary, &files), 1);
        // Two filter runs make two steps, and with a budget of 0 each has its file.
        EXPECT_EQ(files, 2);
        // Exit asks about the changes. A sent message would block here until the question is
        // answered, which is this thread's own next step.
        PostMessageA(app.main, WM_COMMAND, kCommandExit, 0);
        EXPECT_EQ(AnswerProcessBox(app, IDNO), "Save changes to in.bmp?");
        ASSERT_EQ(WaitForSingleObject(app.process.hProcess, 30000), WAIT_OBJECT_0);
        EXPECT_EQ(UndoFolders(temporary), 0) << "removed at exit";
    }
    {
        HostAppProcess app(arguments);
        ASSERT_NE(app.main, nullptr);
        ASSERT_TRUE(app.Send(WM_COMMAND, kFilterCommandFirst, 0));
        int files = 0;
        EXPECT_EQ(UndoFolders(temporary, &files), 1);
        EXPECT_EQ(files, 1);
        // Ends the process at once, without letting it run its own cleanup.
        TerminateProcess(app.process.hProcess, 9);
        // TerminateProcess returns before the process has ended, and the next start has to find it
        // gone.
        WaitForSingleObject(app.process.hProcess, 30000);
        EXPECT_EQ(UndoFolders(temporary, &files), 1) << "a killed run leaves its files";
        EXPECT_EQ(files, 1);
    }
    {
        HostAppProcess app(arguments);
        ASSERT_NE(app.main, nullptr);
        // The folder of the killed run was removed at this start; had it stayed, there would be
        // two.
        EXPECT_EQ(UndoFolders(temporary), 1) << "only the new run's own folder";
        ASSERT_TRUE(app.Send(WM_COMMAND, kFilterCommandFirst, 0));
        int files = 0;
        UndoFolders(temporary, &files);
        // One file, from this run's single step.
        EXPECT_EQ(files, 1);
        PostMessageA(app.main, WM_SYSCOMMAND, SC_CLOSE, 0);
        AnswerProcessBox(app, IDNO);
        ASSERT_EQ(WaitForSingleObject(app.process.hProcess, 30000), WAIT_OBJECT_0);
    }
    EXPECT_EQ(UndoFolders(temporary), 0);
}

TEST(HostAppProgram, RecentPicturesSurviveARestart) {
    ScratchFolder folder;
    // Both runs share this settings file, through which the list passes from one to the other.
    ScopedEnvironment settings("HOSTAPP_SETTINGS", folder.File("hostapp.ini"));
    TestImage a = RandomPicture(20, 10, 41), b = RandomPicture(10, 20, 42);
    WriteBmp(folder.File("a.bmp"), a);
    WriteBmp(folder.File("b.bmp"), b);
    {
        HostAppProcess app("--plugins " + Quoted(folder.path));
        ASSERT_NE(app.main, nullptr);
        ASSERT_EQ(SendFileCommand(app.main, kCopyDataOpen, folder.File("a.bmp")), 1);
        ASSERT_EQ(SendFileCommand(app.main, kCopyDataOpen, folder.File("b.bmp")), 1);
        // The first run has to have ended before the second one starts and reads the list.
        EXPECT_EQ(app.Exit(), 0u);
    }
    HostAppProcess app("--plugins " + Quoted(folder.path));
    ASSERT_NE(app.main, nullptr);
    // The list is b.bmp, a.bmp at this point, so index 1 is a.bmp. Opening it makes the list
    // a.bmp, b.bmp, and the same command then opens b.bmp.
    ASSERT_TRUE(app.Send(WM_COMMAND, kCommandRecentFirst + 1, 0));
    EXPECT_EQ(Title(app.main), "a.bmp - hostapp");
    ASSERT_TRUE(app.Send(WM_COMMAND, kCommandRecentFirst + 1, 0));
    EXPECT_EQ(Title(app.main), "b.bmp - hostapp") << "a.bmp went to the top";
    EXPECT_EQ(app.Exit(), 0u);
}

namespace {

// A GIF of a 4-colour palette, written as the simplest valid stream: a
// clear code before every two pixels, so the codes stay 3 bits wide.
std::string GifOf(int width, int height, const uint8_t palette[4][3], const std::vector<uint8_t>& indices) {
    // Expects width times height indices from 0 to 3. After a clear code the first new table entry
    // is 6; two pixels add just that one, so the table stays below 8 entries and the codes need no
    // fourth bit.
    std::string gif = "GIF89a";
    // GIF stores 16-bit numbers with the low byte first.
    auto put16 = [&](int value) { gif += char(value & 255), gif += char(value >> 8); };
    put16(width), put16(height);
    // The top bit of 0x81 announces the table and the low three bits, here 1, give its size as 2
    // to the power of 1 + 1. The two zeros are the background index and the aspect ratio.
    gif += char(0x81), gif += char(0), gif += char(0);   // a global table of 4 colours
    for (int i = 0; i < 4; ++i) gif += std::string(reinterpret_cast<const char*>(palette[i]), 3);
    gif += ',';
    put16(0), put16(0), put16(width), put16(height);
    // No local colour table and no interlacing.
    gif += char(0);
    gif += char(2);   // minimum code size: codes 4 (clear) and 5 (end)
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    // Packs codes of 3 bits from the lowest bit up. The codes 4, 0, 3 give 4 + 0 * 8 + 3 * 64 =
    // 196, so after nine bits the byte 196 goes out and one bit stays for the next.
    auto code = [&](uint32_t value) {
        bits |= value << count, count += 3;
        while (count >= 8) data += char(bits & 255), bits >>= 8, count -= 8;
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) code(4);
        code(indices[i]);
    }
    code(5);
    // The remaining bits go out in a last byte, filled up with zeros.
    if (count > 0) data += char(bits & 255);
    // Image data is cut into blocks of up to 255 bytes, each led by its length.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t length = std::min<size_t>(255, data.size() - at);
        gif += char(length) + data.substr(at, length);
    }
    // A block of length 0 ends the image data, and the semicolon after it ends the file.
    gif += char(0);
    gif += ';';
    return gif;
}

}  // namespace

// Save writes back to the picture's own file in its own format; a GIF,
// which is only read, goes to Save As instead, and cancelling it keeps
// everything.
TEST_F(HostAppEditor, SaveWritesEachFormatBackAndAGifGoesToSaveAs) {
    AddPlugin("soften.dll");
    // Sets the fourth byte of each pixel to 255. The picture was filled with random bytes, and a
    // JPEG has no place to keep such a value, so the comparison would fail on it.
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    for (const char* extension : {"bmp", "png", "jpg", "tif"}) {
        SCOPED_TRACE(extension);
        const std::string file = folder.File(std::string("picture.") + extension);
        ASSERT_EQ(SendFileCommand(main, kCopyDataSaveAs, file), 1);
        // Opened again, so that the changes below start from the pixels the file really holds; for
        // JPEG these differ from the ones saved.
        ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, file), 1);
        ImageBlock opened;
        PictureFormat format;
        std::string error;
        // Remembers the format found in the file, to be compared with the one that Save writes.
        ASSERT_TRUE(ReadPictureFile(file.c_str(), &opened, &format, &error)) << error;
        RunFilter("Soften");
        EXPECT_EQ(Title(main), "*picture." + std::string(extension) + " - hostapp");
        PressKey(main, 'S', true);
        EXPECT_EQ(Title(main), "picture." + std::string(extension) + " - hostapp");
        ImageBlock written;
        PictureFormat writtenFormat;
        ASSERT_TRUE(ReadPictureFile(file.c_str(), &written, &writtenFormat, &error)) << error;
        EXPECT_EQ(writtenFormat, format);
        TestImage expected(0, 0);
        expected.bytes = opened.bytes;
        // Based on the pixels read before the filter ran, over the whole 40 x 30 picture.
        SoftenReference(expected, 0, 0, 39, 29);
        if (format == PictureFormat::kJpeg) {   // lossy: what the same encoder makes of the softened picture
            const std::string reference = folder.File("reference.jpg");
            ASSERT_TRUE(WritePictureFile(reference.c_str(), expected.image(), PictureWriteOptions(), &error)) << error;
            ImageBlock encoded;
            ASSERT_TRUE(ReadPictureFile(reference.c_str(), &encoded, nullptr, &error)) << error;
            expected.bytes = encoded.bytes;
        }
        EXPECT_TRUE(Same(written.bytes, expected.bytes));
    }

    const uint8_t palette[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    std::vector<uint8_t> indices;
    // Gives rows that use all four colours and start differently: the first row is 0, 3, 2, 1, 0,
    // 3 and the second begins with 3.
    for (int i = 0; i < 6 * 5; ++i) indices.push_back(static_cast<uint8_t>((i * 7 + i / 6) % 4));
    const std::string gif = folder.File("drawing.gif");
    WriteFileBytes(gif, GifOf(6, 5, palette, indices));
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, gif), 1);
    EXPECT_EQ(Size(), "6 x 5 pixels");
    RunFilter("Soften");
    BoxAnswer cancel(IDCANCEL);
    std::string caption;
    // Read while the dialog is up, because its window no longer exists once Cancel has been
    // clicked.
    cancel.whileUp = [&] {
        char text[64] = "";
        GetWindowTextA(FindThreadDialog(), text, sizeof text);
        caption = text;
    };
    AnswerNextBox(&cancel);
    Command(main, kCommandSave);
    StopAnswering();
    ASSERT_TRUE(cancel.seen);
    EXPECT_EQ(caption, "Save As");
    // The cancelled save must not have touched the GIF.
    EXPECT_EQ(ReadFileText(gif), GifOf(6, 5, palette, indices));
    EXPECT_FALSE(FileExists(folder.File("drawing.png")));
    // The star is still there, so the change was not taken for saved.
    EXPECT_EQ(Title(main), "*drawing.gif - hostapp");
}

// The Save As dialog as a user fills it in: a name without an extension
// gets the chosen type's, a name with a written type's extension is of that
// type whatever type is chosen.
TEST_F(HostAppEditor, SaveAsGivesTheFileTheChosenTypeOrTheTypeItsNameSays) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    auto typeIndex = [&](PictureFormat format) {
        for (size_t i = 0; i < count; ++i)
            if (types[i].format == format) return static_cast<int>(i);
        return -1;
    };
    struct Case { const char* typed; PictureFormat chosen; const char* file; PictureFormat written; };
    const Case cases[] = {
        {"typed", PictureFormat::kJpeg, "typed.jpg", PictureFormat::kJpeg},
        {"dotted.v2", PictureFormat::kTiff, "dotted.v2.tif", PictureFormat::kTiff},
        {"named.png", PictureFormat::kBmp, "named.png", PictureFormat::kPng},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        BoxAnswer save(IDOK), jpegOptions(IDOK);
        bool filled = false;
        save.whileUp = [&] {
            filled = FillFileDialog(folder.File(c.typed), typeIndex(c.chosen));
            if (c.written == PictureFormat::kJpeg) AnswerNextBox(&jpegOptions);
        };
        AnswerNextBox(&save);
        Command(main, kCommandSaveAs);
        StopAnswering();
        ASSERT_TRUE(save.seen);
        EXPECT_EQ(jpegOptions.seen, c.written == PictureFormat::kJpeg) << "the JPEG options come for JPEG alone";
        ASSERT_TRUE(filled) << "the dialog's name box or type list was not found";
        ImageBlock written;
        PictureFormat format = PictureFormat::kUnknown;
        std::string error;
        ASSERT_TRUE(ReadPictureFile(folder.File(c.file).c_str(), &written, &format, &error))
            << error << "; the title is " << Title(main);
        EXPECT_EQ(format, c.written);
        EXPECT_EQ(Title(main), std::string(c.file) + " - hostapp");
    }

    // Open lists every readable picture first.
    BoxAnswer cancel(IDCANCEL);
    std::string firstType;
    cancel.whileUp = [&] {
        char text[512] = "";
        SendMessageA(GetDlgItem(FindThreadDialog(), 1136), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
        firstType = text;
    };
    AnswerNextBox(&cancel);
    Command(main, kCommandOpen);
    StopAnswering();
    EXPECT_EQ(firstType, std::string("Pictures (") + ReadablePicturePatterns() + ")");
}

// ---- the menus and their shortcuts ----------------------------------------

namespace {

// The WM_COMMANDs a main window gets, kept instead of done.
std::vector<int> g_commands;
WNDPROC g_mainProc;
LRESULT CALLBACK KeepCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        g_commands.push_back(LOWORD(wParam));
        return 0;
    }
    return CallWindowProcA(g_mainProc, window, message, wParam, lParam);
}

// The command a shortcut such as "Ctrl+Shift+S" or "Ctrl++" sends through
// hostapp's message loop; 0 when it sends none.
int CommandOfShortcut(HWND main, std::string shortcut) {
    bool control = false, shift = false;
    for (;;) {
        if (shortcut.rfind("Ctrl+", 0) == 0 && shortcut.size() > 5) {
            control = true;
            shortcut.erase(0, 5);
        } else if (shortcut.rfind("Shift+", 0) == 0 && shortcut.size() > 6) {
            shift = true;
            shortcut.erase(0, 6);
        } else {
            break;
        }
    }
    EXPECT_EQ(shortcut.size(), 1u) << shortcut;
    const UINT key = shortcut == "+" ? VK_OEM_PLUS : shortcut == "-" ? VK_OEM_MINUS : static_cast<UINT>(shortcut[0]);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = control ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    g_commands.clear();
    MSG message = {GetDlgItem(main, kViewId), WM_KEYDOWN, key, 1, 0, {0, 0}};
    TranslateHostAppMessage(&message);
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    return g_commands.size() == 1 ? g_commands[0] : 0;
}

}  // namespace

// Every drop-down menu and every item of the File, Edit, Image and View menus has
// an Alt mnemonic; an item's shortcut stands after a tab, and pressing it
// runs that item's command.
TEST_F(HostAppEditor, EveryMenuItemHasAMnemonicAndItsShortcutAfterATabRunsIt) {
    AddPlugin("soften.dll");
    Start(&picture);
    // Undo, Redo and Repeat each with something to do: a greyed item's
    // shortcut does nothing.
    RunFilter("Soften");
    RunFilter("Soften");
    Command(main, kCommandUndo);
    HMENU bar = GetMenu(main);
    std::vector<std::string> barTexts;
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        char text[64] = "";
        GetMenuStringA(bar, i, text, sizeof text, MF_BYPOSITION);
        barTexts.push_back(text);
    }
    EXPECT_EQ(barTexts, (std::vector<std::string>{"&File", "&Edit", "&Image", "&View", "Filte&rs"}));
    char saveAs[64] = "";
    GetMenuStringA(bar, kCommandSaveAs, saveAs, sizeof saveAs, MF_BYCOMMAND);
    EXPECT_STREQ(saveAs, "Save &As...\tCtrl+Shift+S");

    g_mainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeepCommands)));
    int shortcuts = 0;
    DragOnPicture(main, {{2, 2}, {10, 8}});   // Crop to Selection wants one
    for (const char* name : {"&File", "&Edit", "&Image", "&View"}) {
        HMENU menu = BarMenu(main, name);
        ASSERT_NE(menu, nullptr) << name;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[128] = "";
            if (GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION) == 0) continue;   // a separator
            const std::string item = text;
            SCOPED_TRACE(item);
            const size_t tab = item.find('\t');
            EXPECT_NE(item.substr(0, tab).find('&'), std::string::npos) << "no mnemonic";
            if (tab == std::string::npos) continue;
            EXPECT_EQ(item.find('\t', tab + 1), std::string::npos);
            EXPECT_EQ(CommandOfShortcut(main, item.substr(tab + 1)), static_cast<int>(GetMenuItemID(menu, i)));
            ++shortcuts;
        }
    }
    EXPECT_GT(shortcuts, 0);
    SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));

    // While an item is highlighted the status bar says what it does; the
    // last message comes back when the menu closes.
    const std::string before = Message();
    SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(kCommandSaveAs, MF_HILITE),
                 reinterpret_cast<LPARAM>(BarMenu(main, "&File")));
    EXPECT_EQ(Message(), "Writes the picture to a file of a name and type you choose");
    SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(FilterCommand(main, "Soften"), MF_HILITE),
                 reinterpret_cast<LPARAM>(BarMenu(main, "Filte&rs")));
    EXPECT_EQ(Message(), "Runs Soften on the selection, or on the whole picture when nothing is selected");
    SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageA(main, WM_EXITMENULOOP, 0, 0);
    EXPECT_EQ(Message(), before);
}

// A filter started while a drag is held past the view's edge ends the drag
// and the scrolling with it.
TEST_F(HostAppEditor, RepeatDuringADragPastTheEdgeStopsTheScrolling) {
    AddPlugin("soften.dll");
    TestImage large = RandomPicture(2000, 1500, 28);
    Start(&large);
    RunFilter("Soften");
    Command(main, kCommandActualSize);
    HWND view = GetDlgItem(main, kViewId);
    RECT client;
    GetClientRect(view, &client);
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right + 40, 20));
    ASSERT_EQ(GetCapture(), view);
    SetStatusText(main, kStatusMessage, "");
    Command(main, kCommandRepeat);   // Wine's accelerators take no key while the mouse is captured
    EXPECT_EQ(Message(), "Soften done");
    EXPECT_NE(GetCapture(), view);
    EXPECT_FALSE(KillTimer(view, kViewEdgeTimer)) << "the edge timer runs on after the drag";
    const int stopped = ScrollPosition(main, SB_HORZ);
    Pump(100);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), stopped);
}

// A Recent list that cannot be written is said after what the command did.
TEST_F(HostAppEditor, ARecentListThatCannotBeWrittenIsSaid) {
    const std::string settingsFolder = folder.File("settings-folder");
    ASSERT_TRUE(CreateDirectoryA(settingsFolder.c_str(), nullptr));
    ScopedEnvironment unwritable("HOSTAPP_SETTINGS", settingsFolder);
    WriteBmp(otherFile, other);
    Start(&picture);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, otherFile), 1);
    EXPECT_EQ(Message(), "Opened other.bmp; the Recent list could not be written to " + settingsFolder);
    ASSERT_EQ(SendFileCommand(main, kCopyDataSaveAs, output), 1);
    EXPECT_EQ(Message(), "Saved out.bmp; the Recent list could not be written to " + settingsFolder);
}

// What a window shows on the screen now, and what it paints afresh.
Screen OnScreen(HWND window, bool afresh) {
    RECT r;
    GetClientRect(window, &r);
    Screen screen;
    screen.width = r.right, screen.height = r.bottom;
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof info.bmiHeader, r.right, -r.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    if (afresh) {
        SendMessageA(window, WM_PRINT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT | PRF_ERASEBKGND);
    } else {
        HDC dc = GetDC(window);
        BitBlt(mem, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
        ReleaseDC(window, dc);
    }
    GdiFlush();
    const uint8_t* from = static_cast<const uint8_t*>(bits);
    screen.pixels.assign(from, from + size_t(screen.width) * screen.height * 4);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    return screen;
}

// After the window grows or shrinks, the status bar on the screen is what it
// paints afresh: no size grip left where the corner was.
TEST_F(HostAppEditor, AResizeLeavesNoStaleSizeGrip) {
    Start(&picture);
    HWND status = GetDlgItem(main, kStatusId);
    RECT box;
    GetWindowRect(main, &box);
    for (int grow : {60, 130, -40}) {
        SCOPED_TRACE(grow);
        SetWindowPos(main, nullptr, 0, 0, box.right - box.left + grow, box.bottom - box.top + grow / 3,
                     SWP_NOMOVE | SWP_NOZORDER);
        RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        const Screen shown = OnScreen(status, false), fresh = OnScreen(status, true);
        ASSERT_EQ(shown.pixels.size(), fresh.pixels.size());
        int stale = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x) stale += std::memcmp(shown.at(x, y), fresh.at(x, y), 3) != 0;
        EXPECT_EQ(stale, 0);
    }
}

// A picture smaller than the view shows in its middle without scroll bars,
// and the pointer and a drag there name its own pixels; one wider than the
// view has a horizontal bar and is centred only up and down.
TEST_F(HostAppEditor, ASmallPictureIsCentredWithoutScrollBars) {
    Start(&picture);
    HWND view = GetDlgItem(main, kViewId);
    auto bars = [&] { return GetWindowLongA(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); };
    EXPECT_EQ(bars(), 0);
    Screen screen = ShownInView(main);
    const int left = (screen.width - 40) / 2, top = (screen.height - 30) / 2;
    int mismatches = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) mismatches += std::memcmp(screen.at(left + x, top + y), picture.at(x, y), 3) != 0;
    EXPECT_EQ(mismatches, 0);
    const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE);
    for (POINT beside : {POINT{left - 1, top}, POINT{left + 40, top + 29}, POINT{left, top - 1}, POINT{left + 39, top + 30}})
        EXPECT_EQ(screen.at(beside.x, beside.y)[2], GetRValue(workspace)) << beside.x << "," << beside.y;
    SendMessageA(view, WM_MOUSEMOVE, 0, MAKELPARAM(left + 5, top + 4));
    EXPECT_EQ(StatusText(main, kStatusPointer), "5, 4");
    SendMessageA(view, WM_MOUSEMOVE, 0, MAKELPARAM(left - 1, top + 4));
    EXPECT_EQ(StatusText(main, kStatusPointer), "");
    DragOnView(main, {{left + 3, top + 2}, {left + 20, top + 12}});
    EXPECT_EQ(Selected(), "Selection 3,2 - 20,12 (18 x 11)");

    // Twice 400 is wider than the view; twice 50 is not as high.
    TestImage wide = RandomPicture(400, 50, 29);
    WriteBmp(otherFile, wide);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, otherFile), 1);
    for (int i = 0; i < 2; ++i) Command(main, kCommandZoomIn);
    ASSERT_EQ(StatusText(main, kStatusZoom), "200%");
    EXPECT_EQ(bars(), WS_HSCROLL);
    PressKey(main, VK_HOME);
    screen = ShownInView(main);
    const int below = (screen.height - 100) / 2;
    ASSERT_GT(below, 0);
    EXPECT_EQ(screen.at(0, below - 1)[2], GetRValue(workspace));
    EXPECT_EQ(std::memcmp(screen.at(0, below), wide.at(0, 0), 3), 0);
    EXPECT_EQ(std::memcmp(screen.at(1, below + 99), wide.at(0, 49), 3), 0);
    EXPECT_EQ(screen.at(0, below + 100)[2], GetRValue(workspace));
    Command(main, kCommandFit);
    EXPECT_EQ(bars(), 0);
}

// The name typed without an extension gets the chosen type's, and that file
// exists: No to replacing it goes back to Save As, Yes replaces it.
TEST_F(HostAppEditor, NoToReplacingAFileGoesBackToSaveAs) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    size_t count = 0;
    const PictureType* types = WritablePictureTypes(&count);
    int png = -1;
    for (size_t i = 0; i < count; ++i)
        if (types[i].format == PictureFormat::kPng) png = static_cast<int>(i);
    const std::string existing = folder.File("kept.png"), other = folder.File("other.png");
    WriteFileBytes(existing, "not replaced");

    BoxAnswer first(IDOK), question(IDNO), second(IDOK);
    first.whileUp = [&] {
        FillFileDialog(folder.File("kept"), png);
        AnswerNextBox(&question);
    };
    question.whileUp = [&] { AnswerNextBox(&second); };
    bool again = false;
    second.whileUp = [&] { again = FillFileDialog(other, png); };
    AnswerNextBox(&first);
    Command(main, kCommandSaveAs);
    StopAnswering();
    EXPECT_EQ(question.text, "kept.png already exists.\nDo you want to replace it?");
    EXPECT_TRUE(again) << "Save As did not come back";
    EXPECT_EQ(ReadFileText(existing), "not replaced");
    EXPECT_EQ(Title(main), "other.png - hostapp");

    BoxAnswer save(IDOK), replace(IDYES);
    save.whileUp = [&] {
        FillFileDialog(folder.File("kept"), png);
        AnswerNextBox(&replace);
    };
    AnswerNextBox(&save);
    Command(main, kCommandSaveAs);
    StopAnswering();
    EXPECT_TRUE(replace.seen);
    EXPECT_EQ(Title(main), "kept.png - hostapp");
    EXPECT_NE(ReadFileText(existing), "not replaced");
}

// The box that refuses a dropped file that is not a picture takes the
// keyboard, though another window was active when the file came; a second
// drop while it is up opens nothing behind it.
TEST_F(HostAppEditor, TheBoxForABadDropHasTheKeyboardAndASecondDropWaits) {
    WriteBmp(otherFile, other);
    WriteFileBytes(folder.File("bad.bmp"), "not a picture");
    Start(&picture);
    HWND elsewhere = CreateWindowExA(0, "STATIC", "elsewhere", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                     nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(elsewhere, nullptr);
    SetForegroundWindow(elsewhere);
    SetActiveWindow(elsewhere);
    BoxAnswer answer;
    bool focused = false, ours = false;
    answer.whileUp = [&] {
        HWND box = FindThreadDialog();
        HWND focus = GetFocus();
        focused = focus && (focus == box || IsChild(box, focus));
        // Tests beside this one start programs that may take the foreground
        // meanwhile; the keyboard is the box's only while this process has it.
        DWORD process = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &process);
        ours = process == GetCurrentProcessId();
        SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(otherFile)), 0);
    };
    AnswerNextBox(&answer);
    SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(folder.File("bad.bmp"))), 0);
    StopAnswering();
    DestroyWindow(elsewhere);
    ASSERT_TRUE(answer.seen);
    if (ours) {
        EXPECT_TRUE(focused);
    }
    EXPECT_EQ(Size(), "40 x 30 pixels") << "the second drop opened other.bmp";
    EXPECT_EQ(Title(main), "in.bmp - hostapp");
}

// ---- the Image menu and Revert ---------------------------------------------

namespace {

// The picture as each Image command should leave it, made here pixel by pixel.
TestImage TurnedBy(TestImage& picture, int command) {
    const int w = picture.width(), h = picture.height();
    const bool quarter = command == kCommandRotateLeft || command == kCommandRotateRight;
    TestImage turned(quarter ? h : w, quarter ? w : h);
    for (int y = 0; y < turned.height(); ++y)
        for (int x = 0; x < turned.width(); ++x) {
            int sx = x, sy = y;
            if (command == kCommandRotateLeft) sx = w - 1 - y, sy = x;
            if (command == kCommandRotateRight) sx = y, sy = h - 1 - x;
            if (command == kCommandRotate180) sx = w - 1 - x, sy = h - 1 - y;
            if (command == kCommandFlipHorizontal) sx = w - 1 - x;
            if (command == kCommandFlipVertical) sy = h - 1 - y;
            std::memcpy(turned.at(x, y), picture.at(sx, sy), 4);
        }
    return turned;
}

}  // namespace

// Each Image command changes the whole picture as its name says, takes the
// selection along, and is one undo step named after it.
TEST_F(HostAppEditor, EachImageCommandIsOneUndoStep) {
    Start(&picture);
    struct Case { int command; const char* step; const char* size; const char* selection; };
    const Case cases[] = {
        {kCommandRotateLeft, "Rotate 90\u00B0 Left", "30 x 40 pixels", "Selection 5,34 - 12,37 (8 x 4)"},
        {kCommandRotateRight, "Rotate 90\u00B0 Right", "30 x 40 pixels", "Selection 17,2 - 24,5 (8 x 4)"},
        {kCommandRotate180, "Rotate 180\u00B0", "40 x 30 pixels", "Selection 34,17 - 37,24 (4 x 8)"},
        {kCommandFlipHorizontal, "Flip Horizontal", "40 x 30 pixels", "Selection 34,5 - 37,12 (4 x 8)"},
        {kCommandFlipVertical, "Flip Vertical", "40 x 30 pixels", "Selection 2,17 - 5,24 (4 x 8)"},
        {kCommandCrop, "Crop", "4 x 8 pixels", kNoSelection},
    };
    HMENU edit = BarMenu(main, "&Edit");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        DragOnPicture(main, {{2, 5}, {5, 12}});
        Command(main, c.command);
        EXPECT_EQ(Size(), c.size);
        EXPECT_EQ(Selected(), c.selection);
        EXPECT_EQ(Title(main), "*in.bmp - hostapp");
        TestImage expected = c.command == kCommandCrop ? Cropped(picture, 2, 5, 5, 12) : TurnedBy(picture, c.command);
        EXPECT_TRUE(Same(Saved().bytes, expected.bytes));
        SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1);
        wchar_t undo[64] = L"";
        GetMenuStringW(edit, kCommandUndo, undo, 64, MF_BYCOMMAND);
        EXPECT_EQ(Utf8FromWide(undo), std::string("&Undo ") + c.step + "\tCtrl+Z");
        Command(main, kCommandUndo);
        EXPECT_EQ(Size(), "40 x 30 pixels");
        EXPECT_EQ(Selected(), "Selection 2,5 - 5,12 (4 x 8)");
        EXPECT_TRUE(Same(Saved().bytes, picture.bytes));
        ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, input), 1);
    }

    // Crop to Selection is greyed with nothing selected, and Ctrl+Shift+X
    // crops when something is.
    HMENU image = BarMenu(main, "&Image");
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(image), 2);
    EXPECT_TRUE(GetMenuState(image, kCommandCrop, MF_BYCOMMAND) & MF_GRAYED);
    DragOnPicture(main, {{10, 10}, {19, 14}});
    PressKey(main, 'X', true, true);
    EXPECT_EQ(Size(), "10 x 5 pixels");
    EXPECT_EQ(Message(), "Cropped to 10 x 5");
}

// Resize asks for the new size, keeps the proportions while asked to, names
// its filter, and makes each new pixel the average of those it covers.
TEST_F(HostAppEditor, ResizeAsksTheSizeAndAveragesThePixels) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    std::string height, filter;
    BoxAnswer resize(IDOK);
    resize.whileUp = [&] {
        HWND dialog = FindThreadDialog();
        char text[256] = "";
        GetDlgItemTextA(dialog, kResizeFilterId, text, sizeof text);
        filter = text;
        SetDlgItemTextA(dialog, kResizeWidthId, "20");
        GetDlgItemTextA(dialog, kResizeHeightId, text, sizeof text);
        height = text;
    };
    AnswerNextBox(&resize);
    Command(main, kCommandResize);
    StopAnswering();
    ASSERT_TRUE(resize.seen);
    EXPECT_EQ(height, "15") << "the height follows the width";
    EXPECT_NE(filter.find("box filter"), std::string::npos) << filter;
    EXPECT_EQ(Size(), "20 x 15 pixels");
    EXPECT_EQ(Message(), "Resized to 20 x 15");
    TestImage expected(20, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            uint8_t average[3];
            BoxAverage(picture, 2 * x, 2 * y, 2, average);
            std::memcpy(expected.at(x, y), average, 3);
            expected.at(x, y)[3] = 255;
        }
    EXPECT_TRUE(Same(Saved().bytes, expected.bytes));
    Command(main, kCommandUndo);
    EXPECT_EQ(Size(), "40 x 30 pixels");

    // Without the proportions both sides are as typed; a size beyond the
    // limits is refused in the dialog, which stays up.
    BoxAnswer free(IDOK), refused(IDOK), second(IDOK);
    free.whileUp = [&] {
        HWND dialog = FindThreadDialog();
        CheckDlgButton(dialog, kResizeKeepAspectId, BST_UNCHECKED);
        SetDlgItemTextA(dialog, kResizeWidthId, "99999");
        SetDlgItemTextA(dialog, kResizeHeightId, "7");
        AnswerNextBox(&refused);
    };
    refused.whileUp = [&] { AnswerNextBox(&second); };
    second.whileUp = [&] { SetDlgItemTextA(FindThreadDialog(), kResizeWidthId, "50"); };
    AnswerNextBox(&free);
    Command(main, kCommandResize);
    StopAnswering();
    EXPECT_NE(refused.text.find("at most 32768 pixels a side"), std::string::npos) << refused.text;
    EXPECT_TRUE(second.seen);
    EXPECT_EQ(Size(), "50 x 7 pixels");

    BoxAnswer cancel(IDCANCEL);
    AnswerNextBox(&cancel);
    Command(main, kCommandResize);
    StopAnswering();
    EXPECT_TRUE(cancel.seen);
    EXPECT_EQ(Size(), "50 x 7 pixels");
}

// File > Revert asks, then shows the picture as its file holds it, as one
// undo step; No keeps the changes.
TEST_F(HostAppEditor, RevertAsksAndUndoBringsTheChangesBack) {
    Start(&picture);
    Command(main, kCommandRotateRight);
    const TestImage turned = TurnedBy(picture, kCommandRotateRight);
    BoxAnswer no(IDNO);
    AnswerNextBox(&no);
    Command(main, kCommandRevert);
    StopAnswering();
    EXPECT_EQ(no.text, "Revert to in.bmp as it was last opened or saved?\nUndo brings the changes back.");
    EXPECT_EQ(Size(), "30 x 40 pixels");

    BoxAnswer yes(IDYES);
    AnswerNextBox(&yes);
    Command(main, kCommandRevert);
    StopAnswering();
    EXPECT_TRUE(yes.seen);
    EXPECT_EQ(Size(), "40 x 30 pixels");
    EXPECT_EQ(Title(main), "in.bmp - hostapp");
    EXPECT_EQ(Message(), "Reverted to in.bmp");
    Command(main, kCommandUndo);
    EXPECT_EQ(Title(main), "*in.bmp - hostapp");
    TestImage copy = turned;
    EXPECT_TRUE(Same(Saved().bytes, copy.bytes));
    HMENU file = BarMenu(main, "&File");
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    EXPECT_TRUE(GetMenuState(file, kCommandRevert, MF_BYCOMMAND) & MF_GRAYED) << "saved: nothing to revert to";
}

// ---- the editable selection -------------------------------------------------

// The selection has handles: a corner or an edge handle moves its edges, a
// press inside moves it whole, Shift keeps a corner's proportions, and Ctrl
// with an arrow nudges it one picture pixel; the status bar follows.
TEST_F(HostAppEditor, TheSelectionsHandlesResizeItADragInsideMovesItAndCtrlArrowsNudgeIt) {
    Start(&picture);
    DragOnPicture(main, {{10, 10}, {29, 19}});
    ASSERT_EQ(Selected(), "Selection 10,10 - 29,19 (20 x 10)");
    const POINT corner = ShownCorner(main);
    const Screen screen = ShownInView(main);
    const uint8_t* edge = screen.at(corner.x + 10 - 3, corner.y + 10 - 3);
    const uint8_t* inside = screen.at(corner.x + 10 - 2, corner.y + 10 - 2);
    EXPECT_EQ(std::vector<int>(edge, edge + 3), (std::vector<int>{0, 0, 0})) << "the handle's black edge";
    EXPECT_EQ(std::vector<int>(inside, inside + 3), (std::vector<int>{255, 255, 255})) << "the handle's white middle";

    // Each from 10,10 - 29,19; points in picture pixels from the picture's corner.
    struct Case { const char* what; std::vector<POINT> points; const char* selection; };
    const Case cases[] = {
        {"bottom-right handle", {{29, 19}, {34, 24}}, "Selection 10,10 - 34,24 (25 x 15)"},
        {"right edge handle", {{29, 14}, {20, 3}}, "Selection 10,10 - 20,19 (11 x 10)"},
        {"top edge handle past the bottom", {{19, 10}, {19, 25}}, "Selection 10,19 - 29,25 (20 x 7)"},
        {"top-left handle past the picture", {{10, 10}, {-5, -9}}, "Selection 0,0 - 29,19 (30 x 20)"},
        {"a drag inside", {{15, 14}, {20, 11}}, "Selection 15,7 - 34,16 (20 x 10)"},
        {"a drag inside, held to the picture", {{20, 15}, {90, 90}}, "Selection 20,20 - 39,29 (20 x 10)"},
        {"the left handle reaches out", {{7, 14}, {3, 14}}, "Selection 3,10 - 29,19 (27 x 10)"},
        {"beyond its reach, a new selection", {{5, 14}, {8, 20}}, "Selection 5,14 - 8,20 (4 x 7)"},
    };
    for (const Case& c : cases) {
        Command(main, kCommandSelectNone);
        DragOnPicture(main, {{10, 10}, {29, 19}});
        DragOnPicture(main, c.points);
        EXPECT_EQ(Selected(), c.selection) << c.what;
    }

    // Shift on a corner: the size grows by the larger factor the pointer asks.
    Command(main, kCommandSelectNone);
    DragOnPicture(main, {{10, 10}, {29, 19}});
    HWND view = GetDlgItem(main, kViewId);
    const POINT from = {corner.x + 29, corner.y + 19}, to = {corner.x + 39, corner.y + 21};
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(from.x, from.y));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(to.x, to.y));
    SendMessageA(view, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(to.x, to.y));
    EXPECT_EQ(Selected(), "Selection 10,10 - 39,24 (30 x 15)");

    PressKey(main, VK_LEFT, true);
    PressKey(main, VK_UP, true);
    EXPECT_EQ(Selected(), "Selection 9,9 - 38,23 (30 x 15)");
    for (int i = 0; i < 7; ++i) PressKey(main, VK_DOWN, true);
    EXPECT_EQ(Selected(), "Selection 9,15 - 38,29 (30 x 15)") << "the picture's edge stops it";
    PressKey(main, VK_LEFT);
    EXPECT_EQ(Selected(), "Selection 9,15 - 38,29 (30 x 15)") << "an arrow alone scrolls";
}

// ---- pictures with alpha ----------------------------------------------------

namespace {

// A picture whose alpha runs through 0, partial and 255 in bands, with a
// hidden colour under the transparent pixels, written as PNG with alpha.
TestImage AlphaPicture(int width, int height) {
    TestImage picture = RandomPicture(width, height, 31);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = picture.at(x, y);
            const int band = (x / 5 + y / 7) % 3;
            pixel[3] = band == 0 ? 0 : band == 1 ? static_cast<uint8_t>(40 + x + y) : 255;
            if (band == 0) pixel[0] = 0, pixel[1] = 255, pixel[2] = 0;   // hidden green
        }
    return picture;
}

uint8_t CheckShade(int x, int y) { return ((x / 8 + y / 8) % 2) ? 204 : 255; }

}  // namespace

// Pixels with alpha show over a checkerboard of 8-pixel squares in view
// pixels, from the picture's corner, at actual size and enlarged; View >
// Show Transparency turns it off (the colours as if opaque) and on again.
TEST_F(HostAppEditor, TransparentPixelsShowOverACheckerboardAtEachZoomUntilTurnedOff) {
    TestImage picture = AlphaPicture(60, 44);
    const std::string png = folder.File("alpha.png");
    std::string error;
    ASSERT_TRUE(WritePictureFile(png.c_str(), picture.image(), PictureWriteOptions(), &error)) << error;
    Start(nullptr);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, png), 1);
    HMENU viewMenu = BarMenu(main, "&View");
    ASSERT_NE(viewMenu, nullptr);
    // Zoom In from actual size steps to 3/2, then 2.
    struct Case { int zoomIns, numerator, denominator; bool checks; };
    for (const Case& c : {Case{0, 1, 1, true}, Case{1, 3, 2, true}, Case{2, 2, 1, true}, Case{2, 2, 1, false},
                          Case{0, 1, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator) +
                     (c.checks ? " over checks" : " without"));
        Command(main, kCommandActualSize);
        for (int i = 0; i < c.zoomIns; ++i) Command(main, kCommandZoomIn);
        SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(viewMenu), 2);
        const bool checked = (GetMenuState(viewMenu, kCommandShowTransparency, MF_BYCOMMAND) & MF_CHECKED) != 0;
        if (checked != c.checks) Command(main, kCommandShowTransparency);
        SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(viewMenu), 2);
        EXPECT_EQ((GetMenuState(viewMenu, kCommandShowTransparency, MF_BYCOMMAND) & MF_CHECKED) != 0, c.checks);
        const int shownWidth = 60 * c.numerator / c.denominator, shownHeight = 44 * c.numerator / c.denominator;
        const POINT corner = ShownCorner(main);
        const Screen screen = ShownInView(main);
        ASSERT_GE(screen.width, corner.x + shownWidth);
        ASSERT_GE(screen.height, corner.y + shownHeight);
        int mismatches = 0, seen = 0;
        for (int y = 0; y < shownHeight; ++y)
            for (int x = 0; x < shownWidth; ++x) {
                const uint8_t* pixel = picture.at(x * c.denominator / c.numerator, y * c.denominator / c.numerator);
                const uint8_t* shown = screen.at(corner.x + x, corner.y + y);
                for (int k = 0; k < 3; ++k) {
                    const int expected = c.checks ? (pixel[k] * pixel[3] + CheckShade(x, y) * (255 - pixel[3]) + 127) / 255
                                                  : pixel[k];
                    if (shown[k] != expected && ++mismatches <= 3)
                        ADD_FAILURE() << "at " << x << "," << y << " channel " << k << ": " << int(shown[k])
                                      << " instead of " << expected;
                }
                ++seen;
            }
        EXPECT_EQ(mismatches, 0) << "of " << seen << " pixels";
    }
}

// ---- file names outside the ANSI code page ----------------------------------

namespace {

std::wstring WindowTitle(HWND window) {
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return text;
}

// The HDROP of a file named in UTF-16, as the shell hands it over.
HGLOBAL WideDropOf(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

// Names no ANSI code page holds whole: CJK, Greek and Latin letters together.
const char kWideName[] = "bild-\xE6\x97\xA5\xE6\x9C\xAC-\xCE\xB1-\xC3\xBC.bmp";         // bild-日本-α-ü.bmp
const char kOtherWideName[] = "\xE5\x86\x99\xE7\x9C\x9F-\xCF\x89.bmp";                  // 写真-ω.bmp
const wchar_t kWideTitle[] = L"bild-\u65E5\u672C-\u03B1-\u00FC.bmp - hostapp";

}  // namespace

// A picture named outside the ANSI code page opens from the start, the
// Open dialog and a drop, is saved under such a name, shows its name in the
// title, and keeps it in the Recent list (UTF-8 in the settings file).
TEST_F(HostAppEditor, NamesOutsideTheAnsiCodePageOpenSaveAndStayInRecent) {
    const std::string named = folder.File(kWideName), otherNamed = folder.File(kOtherWideName);
    WriteBmp(named, picture);
    WriteBmp(otherNamed, other);
    HostAppStart start;
    start.picture = named.c_str();
    start.pluginFolder = plugins.c_str();
    start.quitOnClose = false;
    start.show = SW_SHOWNORMAL;
    main = CreateHostApp(GetModuleHandleA(nullptr), start);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Size(), "40 x 30 pixels");
    EXPECT_TRUE(WindowTitle(main) == kWideTitle);
    EXPECT_NE(ReadFileText(folder.File("hostapp.ini")).find(named), std::string::npos) << "UTF-8 in the settings";

    SendMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(WideDropOf(otherNamed)), 0);
    EXPECT_EQ(Size(), "12 x 8 pixels");

    const std::string saved = folder.File("gespeichert-\xE6\x97\xA5.bmp");
    ASSERT_EQ(SendFileCommand(main, kCopyDataSaveAs, saved), 1);
    EXPECT_TRUE(FileExists(saved));

    HMENU recent = GetSubMenu(BarMenu(main, "&File"), 1);
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(recent), 1);
    wchar_t item[MAX_PATH + 8] = L"";
    GetMenuStringW(recent, 2, item, MAX_PATH + 8, MF_BYPOSITION);
    EXPECT_TRUE(std::wstring(item) == L"&3 " + WideFromUtf8(named));
    Command(main, kCommandRecentFirst + 2);
    EXPECT_EQ(Size(), "40 x 30 pixels");

    BoxAnswer open(IDOK);
    bool typed = false;
    open.whileUp = [&] {
        HWND dialog = FindThreadDialog();
        HWND name = GetDlgItem(dialog, 1148);
        if (!name) name = GetDlgItem(dialog, 1152);
        typed = name && SetWindowTextW(name, WideFromUtf8(otherNamed).c_str());
    };
    AnswerNextBox(&open);
    Command(main, kCommandOpen);
    StopAnswering();
    EXPECT_TRUE(typed);
    EXPECT_EQ(Size(), "12 x 8 pixels");
}

// hostapp.exe takes such a name from its command line.
TEST(HostAppProgram, TakesANameOutsideTheAnsiCodePageFromItsCommandLine) {
    ScratchFolder folder;
    TestImage picture = RandomPicture(20, 10, 51);
    const std::string named = folder.File(kWideName);
    WriteBmp(named, picture);
    ScopedEnvironment settings("HOSTAPP_SETTINGS", folder.File("hostapp.ini"));
    HostAppProcess app("--plugins " + Quoted(folder.path) + " " + Quoted(named));
    ASSERT_NE(app.main, nullptr);
    ASSERT_TRUE(app.Send(WM_NULL, 0, 0)) << "hostapp is in its message loop, the picture opened";
    EXPECT_TRUE(WindowTitle(app.main) == kWideTitle) << Utf8FromWide(WindowTitle(app.main));
    EXPECT_EQ(FindProcessWindow(app.process.dwProcessId, "#32770"), nullptr) << "a message box came up";
    PostMessageA(app.main, WM_COMMAND, kCommandExit, 0);
    EXPECT_EQ(app.Exit(), 0u);
}

namespace {

// A picture file read back as hostapp reads it.
TestImage ReadBack(const std::string& path, PictureFormat* format = nullptr) {
    ImageBlock block;
    std::string error;
    PictureFormat read = PictureFormat::kUnknown;
    EXPECT_TRUE(ReadPictureFile(path.c_str(), &block, &read, &error)) << path << ": " << error;
    if (format) *format = read;
    TestImage picture(0, 0);
    picture.bytes = block.bytes;
    return picture;
}

TestImage FlattenedOnto(TestImage picture, uint8_t blue, uint8_t green, uint8_t red) {
    const uint8_t background[3] = {blue, green, red};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            uint8_t* pixel = picture.at(x, y);
            for (int k = 0; k < 3; ++k) pixel[k] = static_cast<uint8_t>((pixel[k] * pixel[3] + background[k] * (255 - pixel[3]) + 127) / 255);
            pixel[3] = 255;
        }
    return picture;
}

// The mean difference of the colour channels of two pictures of one size.
double MeanDifference(TestImage& a, TestImage& b) {
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int k = 0; k < 3; ++k) total += std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k]));
    return total / (3.0 * a.width() * a.height());
}

}  // namespace

// Saving a picture with transparency as JPEG or BMP asks first; Cancel
// writes nothing, White and a colour of the colour dialog write the picture
// flattened onto it, and the window keeps the transparency with the picture
// marked changed (the file holds less than it).
TEST_F(HostAppEditor, SavingTransparencyWhereItCannotBeKeptAsksWhatToFlattenOnto) {
    TestImage picture = AlphaPicture(60, 44);
    const std::string png = folder.File("alpha.png");
    std::string error;
    ASSERT_TRUE(WritePictureFile(png.c_str(), picture.image(), PictureWriteOptions(), &error)) << error;
    Start(nullptr);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, png), 1);
    ASSERT_EQ(Title(main), "alpha.png - hostapp");

    const std::string bmp = folder.File("flat.bmp"), jpeg = folder.File("flat.jpg");
    BoxAnswer cancel(IDCANCEL);
    AnswerNextBox(&cancel);
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, jpeg), 0);
    StopAnswering();
    EXPECT_EQ(cancel.text, "JPEG has no transparency: flatten onto white?");
    EXPECT_FALSE(FileExists(jpeg));
    EXPECT_EQ(Title(main), "alpha.png - hostapp");

    BoxAnswer white(IDYES);
    std::string whiteButton, colourButton;
    white.whileUp = [&] {
        char text[64] = "";
        GetDlgItemTextA(FindThreadDialog(), IDYES, text, sizeof text);
        whiteButton = text;
        GetDlgItemTextA(FindThreadDialog(), IDNO, text, sizeof text);
        colourButton = text;
    };
    AnswerNextBox(&white);
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, bmp), 1);
    StopAnswering();
    EXPECT_EQ(white.text, "BMP has no transparency: flatten onto white?");
    EXPECT_EQ(whiteButton, "&White");
    EXPECT_EQ(colourButton, "&Colour...");
    TestImage onWhite = FlattenedOnto(picture, 255, 255, 255);
    EXPECT_TRUE(Same(ReadBack(bmp).bytes, onWhite.bytes));
    EXPECT_EQ(Title(main), "*flat.bmp - hostapp") << "the window keeps what the file lost";

    // Colour...: the colour dialog, here given pure blue in its boxes.
    BoxAnswer colour(IDNO), dialog(IDOK);
    colour.whileUp = [&] { AnswerNextBox(&dialog); };
    dialog.whileUp = [&] {
        HWND box = FindThreadDialog();
        const struct { int id; const char* value; } boxes[] = {{706, "0"}, {707, "0"}, {708, "255"}};
        for (const auto& b : boxes) SetDlgItemTextA(box, b.id, b.value);
    };
    AnswerNextBox(&colour);
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, jpeg), 1);
    StopAnswering();
    ASSERT_TRUE(dialog.seen) << "no colour dialog";
    PictureFormat format = PictureFormat::kUnknown;
    TestImage read = ReadBack(jpeg, &format);
    EXPECT_EQ(format, PictureFormat::kJpeg);
    ASSERT_EQ(read.width(), 60);
    TestImage onBlue = FlattenedOnto(picture, 255, 0, 0), onWhiteAgain = onWhite;
    EXPECT_LT(MeanDifference(read, onBlue), 6.0) << "JPEG's loss aside, the picture over blue";
    EXPECT_GT(MeanDifference(read, onWhiteAgain), 30.0);
    EXPECT_EQ(Title(main), "*flat.jpg - hostapp");

    // The picture in the window still has its transparency: PNG keeps it, unasked.
    const std::string again = folder.File("again.png");
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, again), 1);
    EXPECT_TRUE(Same(ReadBack(again).bytes, picture.bytes));
    EXPECT_EQ(Title(main), "again.png - hostapp");
}

namespace {

// What a timer saw of hostapp while a long save went on.
struct LongSaveWatch {
    DWORD start = 0;
    bool busyCursor = false, text = false, bar = false, painted = false, invalidated = false;
    HWND main = nullptr;
};
LongSaveWatch* g_watching;

// Past 0.7 s: the cursor, the status text and a progress bar; the view is
// invalidated once, then must be painted again while the save goes on.
void CALLBACK WatchLongSave(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_watching) return;
    LongSaveWatch& s = *g_watching;
    if (GetTickCount() - s.start < 700) return;
    HWND view = GetDlgItem(s.main, kViewId);
    if (s.invalidated && !GetUpdateRect(view, nullptr, FALSE)) s.painted = true;
    if (!s.invalidated) {
        InvalidateRect(view, nullptr, FALSE);
        s.invalidated = true;
    }
    if (GetCursor() == LoadCursor(nullptr, IDC_WAIT)) s.busyCursor = true;
    if (StatusText(s.main, kStatusMessage) == "Saving large.png...") s.text = true;
    if (FindWindowExA(GetDlgItem(s.main, kStatusId), nullptr, PROGRESS_CLASSA, nullptr)) s.bar = true;
}

}  // namespace

// A save that takes a while (a large picture as PNG) shows the busy cursor
// and "Saving NAME..." once half a second has gone, a progress bar past two
// seconds, and the window goes on painting; afterwards all is as before.
TEST_F(HostAppEditor, ALongSaveShowsTheBusyCursorItsTextAndAProgressBarAndKeepsPainting) {
    TestImage large = RandomPicture(8000, 6000, 41);
    for (size_t i = kImageHeaderBytes + 3; i < large.bytes.size(); i += 4) large.bytes[i] = 255;   // PNG keeps no fourth byte that is not alpha
    Start(&large);
    const std::string png = folder.File("large.png");
    LongSaveWatch seen;
    seen.main = main;
    g_watching = &seen;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, WatchLongSave);
    seen.start = GetTickCount();
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, png), 1);
    const DWORD took = GetTickCount() - seen.start;
    KillTimer(nullptr, timer);
    g_watching = nullptr;
    if (took < 1200) GTEST_SKIP() << "the save took only " << took << " ms: too short to see its feedback";
    EXPECT_TRUE(seen.busyCursor);
    EXPECT_TRUE(seen.text);
    EXPECT_TRUE(seen.painted) << "the view was not painted while the save went on";
    if (took > 2600) EXPECT_TRUE(seen.bar) << "a save of " << took << " ms showed no progress bar";
    EXPECT_NE(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    EXPECT_EQ(Message(), "Saved large.png");
    EXPECT_FALSE(FindWindowExA(GetDlgItem(main, kStatusId), nullptr, PROGRESS_CLASSA, nullptr));
    EXPECT_EQ(Title(main), "large.png - hostapp");
    EXPECT_TRUE(Same(ReadBack(png).bytes, large.bytes));
}

namespace {

// The bytes a JPEG of the picture has at that quality, written as hostapp
// writes a picture read from a BMP (no alpha, no EXIF block).
std::string JpegBytes(TestImage& picture, int quality, const std::string& path) {
    PictureMetadata metadata;
    metadata.alpha = false;
    PictureWriteOptions options;
    options.jpegQuality = quality;
    options.metadata = &metadata;
    std::string error;
    EXPECT_TRUE(WritePictureFile(path.c_str(), picture.image(), options, &error)) << error;
    return ReadFileText(path);
}

}  // namespace

// Save As to a JPEG asks its quality (92 at first), writes with it and
// keeps it in the settings file for the next Save As, Save and run; Save of
// a JPEG unchanged since it was opened writes nothing.
TEST_F(HostAppEditor, SaveAsAsksTheJpegQualityKeepsItAndAnUnchangedJpegIsNotWrittenAgain) {
    for (size_t i = kImageHeaderBytes + 3; i < picture.bytes.size(); i += 4) picture.bytes[i] = 255;
    Start(&picture);
    size_t count = 0, jpegType = 0;
    const PictureType* types = WritablePictureTypes(&count);
    for (size_t i = 0; i < count; ++i)
        if (types[i].format == PictureFormat::kJpeg) jpegType = i;
    const std::string jpeg = folder.File("q.jpg");
    const std::string at40 = JpegBytes(picture, 40, folder.File("reference40.jpg"));
    ASSERT_NE(at40, JpegBytes(picture, 92, folder.File("reference92.jpg")));

    for (const char* shown : {"92", "40"}) {
        SCOPED_TRACE(std::string("the box showed ") + shown);
        DeleteFileA(jpeg.c_str());   // no question about replacing it
        BoxAnswer save(IDOK), options(IDOK);
        std::string quality;
        save.whileUp = [&] {
            FillFileDialog(jpeg, static_cast<int>(jpegType));
            AnswerNextBox(&options);
        };
        options.whileUp = [&] {
            char text[16] = "";
            GetDlgItemTextA(FindThreadDialog(), kJpegQualityId, text, sizeof text);
            quality = text;
            SetDlgItemTextA(FindThreadDialog(), kJpegQualityId, "40");
        };
        AnswerNextBox(&save);
        Command(main, kCommandSaveAs);
        StopAnswering();
        ASSERT_TRUE(options.seen);
        EXPECT_EQ(quality, shown);
        EXPECT_TRUE(Same(ReadFileText(jpeg), at40));
        EXPECT_EQ(Title(main), "q.jpg - hostapp");
    }
    int32_t kept = 0;
    EXPECT_TRUE(IniLookup(ReadFileText(folder.File("hostapp.ini")), "Save", "JpegQuality", &kept));
    EXPECT_EQ(kept, 40);
    EXPECT_FALSE(ParseRecent(ReadFileText(folder.File("hostapp.ini"))).empty()) << "the Recent list stays beside it";

    // Opened and saved unchanged: nothing written, though Save would write
    // other bytes (a JPEG compressed again loses more).
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, jpeg), 1);
    WriteFileBytes(jpeg, at40 + "kept");   // a JPEG with a trailer, to see that nothing replaced it
    Command(main, kCommandSave);
    EXPECT_TRUE(Same(ReadFileText(jpeg), at40 + "kept"));
    EXPECT_EQ(Message(), "q.jpg has not changed since it was opened or saved: nothing written");
    Command(main, kCommandFlipHorizontal);
    Command(main, kCommandSave);
    EXPECT_NE(ReadFileText(jpeg), at40 + "kept") << "a changed JPEG is written";
    EXPECT_EQ(Title(main), "q.jpg - hostapp");

    // A new window takes the kept quality, for a save with no dialog.
    DestroyWindow(main);
    main = nullptr;
    Start(&picture);
    const std::string other = folder.File("other.jpg");
    ASSERT_EQ(SendFileCommand(main, kCopyDataSaveAs, other), 1);
    EXPECT_TRUE(Same(ReadFileText(other), at40));
}
