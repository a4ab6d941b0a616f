// The undo history: Repeat and Redo, steps beyond the memory budget in
// temporary files, and those files' end.
#include "tests/win32/hostapp_driver.h"

#include "tests/win32/hostapp_process.h"

// Repeat runs the last filter again on the new selection without its
// dialog, with the settings its dialog ended with; Ctrl+F and the Redo keys.
TEST_F(HostAppEditor, RepeatRunsTheLastFilterWithoutItsDialogAndRedoTakesItsKeys) {
    AddPlugin("negative.dll");
    Start(&picture);
    HMENU edit = BarMenu(main, "&Edit");
    auto itemText = [&](int id) {
        SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1);
        char text[64] = "";
        GetMenuStringA(edit, id, text, sizeof text, MF_BYCOMMAND);
        return std::string(text) + ((GetMenuState(edit, id, MF_BYCOMMAND) & MF_GRAYED) ? " (greyed)" : "");
    };
    EXPECT_EQ(itemText(kCommandRepeat), "Re&peat Last Filter   \tCtrl+F (greyed)");
    DragOnPicture(main, {{2, 2}, {10, 8}});
    DriveNextDialog({}, IDOK);
    Command(main, FilterCommand(main, "Negative..."));
    StopDrivingDialogs();
    EXPECT_EQ(itemText(kCommandRepeat), "Re&peat Negative   \tCtrl+F");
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
    EXPECT_EQ(itemText(kCommandUndo), "&Undo Negative   \tCtrl+Z");

    PressKey(main, 'Z', true);
    EXPECT_EQ(Selected(), "Selection 20,10 - 35,25 (16 x 16)");
    EXPECT_TRUE(Same(Saved().bytes, once.bytes));
    EXPECT_EQ(itemText(kCommandRedo), "&Redo Negative   \tCtrl+Y");
    PressKey(main, 'Y', true);
    EXPECT_TRUE(Same(Saved().bytes, twice.bytes));
    PressKey(main, 'Z', true);
    PressKey(main, 'Z', true, true);   // Ctrl+Shift+Z
    EXPECT_TRUE(Same(Saved().bytes, twice.bytes));
    EXPECT_EQ(itemText(kCommandRedo), "&Redo   \tCtrl+Y (greyed)");
}

namespace {

// The undo folders of hostapps under a temporary folder, and the files in them.
int UndoFolders(const std::string& temporary, int* files = nullptr) {
    int folders = 0;
    if (files) *files = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((temporary + "\\hostapp-undo-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        ++folders;
        if (!files) continue;
        WIN32_FIND_DATAA inside;
        HANDLE each = FindFirstFileA((temporary + "\\" + found.cFileName + "\\*.undo").c_str(), &inside);
        if (each == INVALID_HANDLE_VALUE) continue;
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
    if (!box) return "(no box)";
    char text[512] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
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
        EXPECT_EQ(files, 2);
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
        TerminateProcess(app.process.hProcess, 9);
        WaitForSingleObject(app.process.hProcess, 30000);
        EXPECT_EQ(UndoFolders(temporary, &files), 1) << "a killed run leaves its files";
        EXPECT_EQ(files, 1);
    }
    {
        HostAppProcess app(arguments);
        ASSERT_NE(app.main, nullptr);
        EXPECT_EQ(UndoFolders(temporary), 1) << "only the new run's own folder";
        ASSERT_TRUE(app.Send(WM_COMMAND, kFilterCommandFirst, 0));
        int files = 0;
        UndoFolders(temporary, &files);
        EXPECT_EQ(files, 1);
        PostMessageA(app.main, WM_SYSCOMMAND, SC_CLOSE, 0);
        AnswerProcessBox(app, IDNO);
        ASSERT_EQ(WaitForSingleObject(app.process.hProcess, 30000), WAIT_OBJECT_0);
    }
    EXPECT_EQ(UndoFolders(temporary), 0);
}
