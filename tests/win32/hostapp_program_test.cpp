// hostapp.exe in its own process, driven from outside.
#include "tests/win32/hostapp_driver.h"

#include "tests/win32/hostapp_process.h"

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
