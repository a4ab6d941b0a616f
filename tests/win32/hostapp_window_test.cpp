// hostapp's window in this process: its Filters menu, selection drags, the
// view at 1:1, filters on the selection with their undo steps, dialogs that
// hold off other commands, bad files, and every dialog plug-in against plughost.
#include "tests/win32/hostapp_driver.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/common/plugins.h"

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
    EXPECT_STREQ(undo, "&Undo Soften   \tCtrl+Z");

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

// Every plug-in with a settings dialog (the build makes them all): picked from the menu,
// its dialog confirmed with OK, the result the same as plughost's for the
// same rectangle and store.
TEST_F(HostApp, EveryDialogPlugInGivesWhatPlughostGivesAfterOk) {
    TestImage picture = RandomPicture(48, 36, 7);
    Start(&picture, nullptr);
    for (const PluginFacts& entry : Plugins()) {
        if (!entry.dialog) continue;
        SCOPED_TRACE(entry.dll);
        ASSERT_TRUE(FileExists(InBinaryFolder(entry.dll))) << "the build makes every plug-in";
        ASSERT_NE(FilterCommand(main, entry.label), 0) << entry.label << " is not in the Filters menu";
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
}
