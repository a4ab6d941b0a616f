// hostapp as a user drives it: menu commands by WM_COMMAND, drags on the
// picture view, dialogs answered by clicking their buttons, files through
// the WM_COPYDATA hook that stands for the file dialogs (host/hostapp/remote.h). Most tests run the
// window in this process, where its menus and status bar can be read; the
// last ones start hostapp.exe and compare its saved picture with plughost's.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/common/dialog_driver.h"
#include "host/hostapp/hostapp.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/remote.h"
#include "tests/common/soften_reference.h"
#include "tests/win32/plugin_runs.h"

namespace {

// ---- driving a window of this process -------------------------------------

std::string StatusText(HWND main, int part) {
    HWND status = GetDlgItem(main, kStatusId);
    char text[512] = "";
    if (LOWORD(SendMessageA(status, SB_GETTEXTLENGTHA, part, 0)) < sizeof text)
        SendMessageA(status, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<std::string> FiltersMenu(HWND main) {
    HMENU filters = GetSubMenu(GetMenu(main), 2);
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
    HMENU filters = GetSubMenu(GetMenu(main), 2);
    std::vector<std::string> labels = FiltersMenu(main);
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == label) return static_cast<int>(GetMenuItemID(filters, static_cast<int>(i)));
    return 0;
}

void Command(HWND main, int id) { SendMessageA(main, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// Answers the next message box or dialog of this thread with `button` and
// keeps the text it showed.
struct BoxAnswer {
    int button = IDOK;
    std::string text;
    bool seen = false;
    std::function<void()> whileUp;   // done before the button is clicked
    explicit BoxAnswer(int button = IDOK) : button(button) {}
};
BoxAnswer* g_answer;
UINT_PTR g_answerTimer;

void CALLBACK AnswerBox(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindThreadDialog();
    if (!box || !g_answer) return;
    KillTimer(nullptr, g_answerTimer);
    g_answerTimer = 0;
    char text[1024] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);   // a message box's text
    g_answer->text = text;
    g_answer->seen = true;
    if (g_answer->whileUp) g_answer->whileUp();
    SendMessageA(GetDlgItem(box, g_answer->button), BM_CLICK, 0, 0);
}

void AnswerNextBox(BoxAnswer* answer) {
    g_answer = answer;
    g_answerTimer = SetTimer(nullptr, 0, 10, AnswerBox);
}

void StopAnswering() {
    if (g_answerTimer) KillTimer(nullptr, g_answerTimer);
    g_answerTimer = 0;
    g_answer = nullptr;
}

// Equal bytes, or where the first difference is (never the whole dump).
::testing::AssertionResult Same(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at;
}
::testing::AssertionResult Same(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
    return Same(std::string(actual.begin(), actual.end()), std::string(expected.begin(), expected.end()));
}

TestImage RandomPicture(int width, int height, uint32_t seed) {
    TestImage picture(width, height);
    picture.FillRandom(seed);
    return picture;
}

// The picture turned a quarter clockwise, as the test plug-in turns it.
TestImage QuarterTurn(TestImage& picture) {
    TestImage turned(picture.height(), picture.width());
    for (int y = 0; y < turned.height(); ++y)
        for (int x = 0; x < turned.width(); ++x)
            std::memcpy(turned.at(x, y), picture.at(y, picture.height() - 1 - x), 4);
    return turned;
}

TestImage Cropped(TestImage& picture, int left, int top, int right, int bottom) {
    TestImage part(right - left + 1, bottom - top + 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) std::memcpy(part.at(x - left, y - top), picture.at(x, y), 4);
    return part;
}

class HostApp : public ::testing::Test {
protected:
    ScratchFolder folder;
    std::string plugins = folder.File("plugins");
    std::string input = folder.File("in.bmp");
    std::string output = folder.File("out.bmp");
    ScopedEnvironment store{"HOSTPREFS_FILE", folder.File("store.ini")};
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

}  // namespace

TEST_F(HostApp, FiltersMenuListsThePlugInsByLabelAndLeavesOutBrokenDlls) {
    AddPlugin("soften.dll");
    AddPlugin("testplugins\\testturn.dll");
    AddPlugin("hostcore.dll", "notaplugin.dll");   // a real DLL without the contract
    WriteFileBytes(plugins + "\\broken.dll", "not a library at all");
    Start(nullptr);
    EXPECT_EQ(FiltersMenu(main), (std::vector<std::string>{"Quarter Turn...", "Soften"}));
    EXPECT_EQ(GetMenuItemID(GetSubMenu(GetMenu(main), 2), 0), static_cast<UINT>(kFilterCommandFirst));
    EXPECT_EQ(Message(), "Left out of Filters: broken.dll (cannot be loaded), notaplugin.dll (not a plug-in)");
    EXPECT_EQ(Size(), "No picture");
    Command(main, FilterCommand(main, "Soften"));
    EXPECT_EQ(Message(), "Open a picture first");
}

TEST_F(HostApp, TakesThePlugInsBesideTheProgramButNotTheHostLibraries) {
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
    struct Case { std::vector<POINT> points; const char* selection; };
    const Case cases[] = {
        {{{5, 4}, {12, 9}, {20, 12}}, "Selection 5,4 - 20,12 (16 x 9)"},
        {{{20, 12}, {5, 4}}, "Selection 5,4 - 20,12 (16 x 9)"},            // either corner first
        {{{30, 25}, {200, -50}}, "Selection 30,0 - 39,25 (10 x 26)"},       // outside: the nearest pixels
        {{{7, 7}}, kNoSelection},                                           // a click drops the selection
        {{{7, 7}, {9, 8}, {7, 7}}, "Selection 7,7 - 7,7 (1 x 1)"},          // away and back: one pixel
        {{{0, 0}, {39, 29}}, "Selection 0,0 - 39,29 (40 x 30)"},
    };
    for (const Case& c : cases) {
        DragOnView(main, c.points);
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
    HWND view = GetDlgItem(main, kViewId);
    SendMessageA(view, WM_HSCROLL, SB_LINEDOWN, 0);
    SendMessageA(view, WM_HSCROLL, SB_LINEDOWN, 0);
    SendMessageA(view, WM_VSCROLL, SB_LINEDOWN, 0);
    const int scrollX = 32, scrollY = 16;   // 16 pixels an arrow click
    DragOnView(main, {{10, 10}, {50, 40}});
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
            if (onSide || onEdge) continue;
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
    DragOnView(main, {{5, 4}, {30, 20}});
    RunFilter("Soften");
    EXPECT_EQ(Message(), "Soften done");
    EXPECT_EQ(Selected(), "Selection 5,4 - 30,20 (26 x 17)") << "the selection stays";
    TestImage expected = picture;
    SoftenReference(expected, 5, 4, 30, 20);
    EXPECT_TRUE(Same(Saved().bytes, expected.bytes));

    char owner[16];
    std::snprintf(owner, sizeof owner, "owner %08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(main)));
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
    std::vector<TestImage> states(1, picture);   // states[k]: after k runs
    for (int run = 1; run <= 20; ++run) {
        RunFilter("Soften");
        states.push_back(states.back());
        SoftenReference(states.back(), 0, 0, 11, 9);
    }
    for (int step = 1; step <= 16; ++step) {
        Command(main, kCommandUndo);
        EXPECT_EQ(Message(), "Undone: Soften") << step;
    }
    Command(main, kCommandUndo);
    EXPECT_EQ(Message(), "Nothing to undo");
    EXPECT_TRUE(Same(Saved().bytes, states[4].bytes));
}

TEST_F(HostApp, TakesUpTheSizeAQuarterTurnWritesAndUndoesStepByStep) {
    AddPlugin("soften.dll");
    AddPlugin("testplugins\\testturn.dll");
    TestImage picture = RandomPicture(40, 30, 4);
    Start(&picture);
    DragOnView(main, {{2, 3}, {20, 10}});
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

    HMENU edit = GetSubMenu(GetMenu(main), 1);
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
        if (c.select) DragOnView(main, {{5, 4}, {20, 12}});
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
    LRESULT opened = -2;
    BoxAnswer cancel(IDCANCEL);
    cancel.whileUp = [&] {
        Command(main, FilterCommand(main, "Soften"));
        Command(main, kCommandSelectAll);
        opened = SendFileCommand(main, kCopyDataOpen, folder.File("other.bmp"));
        SendMessageA(main, WM_CLOSE, 0, 0);
        Command(main, kCommandExit);
    };
    RunFilter("Quarter Turn...", &cancel);
    ASSERT_TRUE(cancel.seen);
    ASSERT_TRUE(IsWindow(main));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(Size(), "40 x 30 pixels");
    EXPECT_EQ(Selected(), kNoSelection);
    EXPECT_TRUE(trace.Lines("hostctls CreateTimerDialog").empty()) << "Soften did not run";
    EXPECT_EQ(Message(), "Quarter Turn cancelled");
    EXPECT_TRUE(Same(Saved().bytes, picture.bytes));
}

TEST_F(HostApp, BadFilesGetAMessageBoxAndThePictureStays) {
    TestImage picture = RandomPicture(8, 6, 6);
    WriteBmp(input, picture);
    const std::string good = ReadFileText(input);
    WriteFileBytes(folder.File("hello.bmp"), "hello");
    WriteFileBytes(folder.File("truncated.bmp"), good.substr(0, good.size() - 9));
    std::string jpegInside = good;
    jpegInside[30] = 4;   // compression: a JPEG stream
    WriteFileBytes(folder.File("jpeg-inside.bmp"), jpegInside);

    {   // on the command line: a box, then an empty window
        BoxAnswer answer;
        AnswerNextBox(&answer);
        HostAppStart start;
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
        EXPECT_EQ(SendFileCommand(main, kCopyDataOpen, c.file), 0);
        StopAnswering();
        EXPECT_TRUE(answer.seen) << c.file;
        EXPECT_NE(answer.text.find("Cannot open " + c.file), std::string::npos) << answer.text;
        EXPECT_NE(answer.text.find(c.words), std::string::npos) << answer.text;
        EXPECT_EQ(Size(), "8 x 6 pixels");
    }
    BoxAnswer answer;
    AnswerNextBox(&answer);
    const std::string nowhere = folder.File("no folder\\out.bmp");
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, nowhere), 0);
    StopAnswering();
    EXPECT_NE(answer.text.find("Cannot write"), std::string::npos) << answer.text;
    EXPECT_FALSE(FileExists(nowhere));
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
        DragOnView(main, {{3, 2}, {40, 30}});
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

namespace {

struct HostAppProcess {
    PROCESS_INFORMATION process = {};
    HWND main = nullptr;

    explicit HostAppProcess(const std::string& arguments) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::string line = Quoted(InBinaryFolder("hostapp.exe")) + " " + arguments;
        if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return;
        main = WaitForProcessWindow(process.dwProcessId, HOSTAPP_MAIN_CLASS, 20000);
    }

    ~HostAppProcess() {
        if (!process.hProcess) return;
        if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }

    HWND WaitForWindow(const char* className) const {
        return WaitForProcessWindow(process.dwProcessId, className, 20000);
    }

    bool Send(UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result = nullptr) const {
        DWORD_PTR ignored;
        return SendMessageTimeoutA(main, message, wParam, lParam, SMTO_NORMAL, 30000, result ? result : &ignored) != 0;
    }

    // Exit from the menu; the exit status, or 99 if it does not end.
    DWORD Exit() const {
        PostMessageA(main, WM_COMMAND, kCommandExit, 0);
        if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) return 99;
        DWORD code = 99;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
};

}  // namespace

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
    DragOnView(app.main, {{6, 5}, {20, 15}, {40, 30}});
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
    WriteFileBytes(folder.File("bad.bmp"), "BM but nothing else");
    HostAppProcess app("--plugins " + Quoted(folder.path) + " " + Quoted(folder.File("bad.bmp")));
    ASSERT_NE(app.main, nullptr);
    HWND box = app.WaitForWindow("#32770");
    ASSERT_NE(box, nullptr) << "no message box";
    char text[512] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    EXPECT_NE(std::string(text).find("Cannot open"), std::string::npos) << text;
    SendMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    EXPECT_EQ(app.Exit(), 0u);
}
