// A full disk, for real: full_disk_test.sh mounts a small tmpfs and names it
// in FULL_DISK_FOLDER; each test fills it and runs the programs a user would
// against it. The settings store, a picture written there and hostapp's undo
// steps must each say "the disk is full", lose nothing that was there, and
// leave no temporary file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/common/files.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/remote.h"
#include "tests/common/soften_reference.h"
#include "tests/win32/hostapp_process.h"
#include "tests/win32/plugin_runs.h"

namespace {

std::string DiskFolder() { return EnvironmentValue("FULL_DISK_FOLDER"); }

// Grows one file until the disk refuses, so that not even one more byte
// fits; removed when the object goes, which frees the disk again.
struct DiskFiller {
    std::string path;
    explicit DiskFiller(const std::string& folder) : path(folder + "\\filler.bin") {
        HANDLE file = OpenFileHandle(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
        if (file == INVALID_HANDLE_VALUE) return;
        std::string chunk(64 * 1024, 'f');
        for (size_t size = chunk.size(); size > 0; size /= 2) {
            DWORD written = 0;
            while (WriteFile(file, chunk.data(), static_cast<DWORD>(size), &written, nullptr) && written == size) {
            }
        }
        CloseHandle(file);
    }
    ~DiskFiller() { RemoveFile(path.c_str()); }
    DiskFiller(const DiskFiller&) = delete;
    DiskFiller& operator=(const DiskFiller&) = delete;
};

// Whether the disk takes not one more byte in a new file.
bool DiskIsFull(const std::string& folder) {
    const std::string probe = folder + "\\probe";
    HANDLE file = OpenFileHandle(probe.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    DWORD written = 0;
    const bool refused = file == INVALID_HANDLE_VALUE || !WriteFile(file, "x", 1, &written, nullptr) || written != 1 ||
                         !FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    RemoveFile(probe.c_str());
    return refused;
}

class FullDisk : public ::testing::Test {
protected:
    std::string disk = DiskFolder();
    ScratchFolder elsewhere;   // on a disk with room
    void SetUp() override {
        ASSERT_FALSE(disk.empty()) << "run through full_disk_test.sh, which mounts the disk";
        for (const FolderEntry& entry : ListFolder(disk, "*"))
            if (!entry.folder) RemoveFile((disk + "\\" + entry.name).c_str());
    }
    bool NoTemporaryFile() { return ListFolder(disk, kTemporaryFilePattern).empty(); }
};

}  // namespace

// The store on a full disk: a --set and a dialog's save each end with exit
// 5 and "the disk is full"; a failed --set runs nothing, a failed save still
// writes the picture; the store keeps every line it had.
TEST_F(FullDisk, SettingsThatCannotBeSavedGiveExit5AndTheReason) {
    const std::string store = disk + "\\store.ini", input = elsewhere.File("in.bmp");
    const std::string before = "[MONOCHROME]\r\nRANGE=40\r\n[CONTRAST]\r\nSTRETCH=120\r\n";
    WriteFileBytes(store, before);
    TestImage picture(10, 7);
    picture.FillRandom(6);
    WriteBmp(input, picture);
    DiskFiller filler(disk);
    ASSERT_TRUE(DiskIsFull(disk));
    struct Case {
        const char* what;
        std::string arguments;
        bool outWritten;
    };
    const Case cases[] = {
        {"--set", Quoted(InBinaryFolder("contrast.dll")) + " --set CONTRAST.SHIFT=-20", false},
        {"a dialog's save", Quoted(InBinaryFolder("monochrome.dll")), true},
        {"--dialog cancel saves nothing", Quoted(InBinaryFolder("monochrome.dll")) + " --dialog cancel", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = elsewhere.File("out.bmp");
        const std::string plugin = c.arguments.substr(0, c.arguments.find(".dll\"") + 5);
        const bool cancel = c.arguments.find("cancel") != std::string::npos;
        ProcessResult result = RunPlughost("run " + plugin + " " + Quoted(input) + " " + Quoted(out) +
                                           (cancel ? "" : " --dialog ok") + c.arguments.substr(plugin.size()) +
                                           " --store " + Quoted(store));
        if (cancel) {
            EXPECT_EQ(result.exitCode, 0u) << result.output;
        } else {
            EXPECT_EQ(result.exitCode, 5u) << result.output;
            const size_t line = result.output.find("plughost: ");
            ASSERT_NE(line, std::string::npos) << result.output;
            EXPECT_EQ(result.output.substr(line),
                      "plughost: the settings could not be saved to " + store + ": the disk is full\r\n");
        }
        EXPECT_EQ(FileExists(out), c.outWritten);
        RemoveFile(out.c_str());
        EXPECT_EQ(ReadFileText(store), before);
        EXPECT_TRUE(NoTemporaryFile());
    }
}

// A picture written to a full disk, in every format: exit 4 and "the disk is
// full", no OUT and no temporary file; a picture that was there stays.
TEST_F(FullDisk, APictureThatDoesNotFitGivesExit4AndTheReason) {
    const std::string input = elsewhere.File("in.bmp"), kept = disk + "\\kept.png";
    TestImage picture(300, 200);
    picture.FillRandom(8);
    WriteBmp(input, picture);
    WriteFileBytes(kept, "an earlier result");
    DiskFiller filler(disk);
    ASSERT_TRUE(DiskIsFull(disk));
    for (const char* name : {"out.bmp", "out.png", "out.tif", "out.jpg", "kept.png"}) {
        SCOPED_TRACE(name);
        const std::string out = disk + "\\" + name;
        ProcessResult result = RunPlughost("run " + Quoted(InBinaryFolder("negative.dll")) + " " + Quoted(input) +
                                           " " + Quoted(out) + " --dialog none");
        EXPECT_EQ(result.exitCode, 4u) << result.output;
        EXPECT_EQ(result.output, "plughost: cannot write " + out + ": the disk is full\r\n");
        EXPECT_TRUE(NoTemporaryFile());
    }
    EXPECT_EQ(ReadFileText(kept), "an earlier result");
    EXPECT_FALSE(FileExists(disk + "\\out.png"));
}

// hostapp with its store on a full disk: a dialog's OK runs the filter, and
// the store tells the user once, in a box over hostapp's window, that the
// settings could not be saved and why; the store keeps what it had.
TEST_F(FullDisk, HostappSaysOnceOverItsWindowThatTheSettingsCouldNotBeSaved) {
    const std::string store = disk + "\\store.ini", plugins = elsewhere.File("plugins"),
                      input = elsewhere.File("in.bmp");
    const std::string before = "[CONTRAST]\r\nSTRETCH=150\r\n";
    WriteFileBytes(store, before);
    MakeFolder(plugins.c_str());
    ASSERT_TRUE(CopyFileA(InBinaryFolder("contrast.dll").c_str(), (plugins + "\\contrast.dll").c_str(), FALSE));
    TestImage picture(20, 10);
    picture.FillRandom(13);
    WriteBmp(input, picture);
    DiskFiller filler(disk);
    ASSERT_TRUE(DiskIsFull(disk));
    ScopedEnvironment storeFile("HOSTPREFS_FILE", store), settings("HOSTAPP_SETTINGS", elsewhere.File("hostapp.ini"));
    HostAppProcess app("--plugins " + Quoted(plugins) + " " + Quoted(input));
    ASSERT_NE(app.main, nullptr);
    PostMessageA(app.main, WM_COMMAND, kFilterCommandFirst, 0);
    HWND dialog = WaitForProcessWindow(app.process.dwProcessId, "#32770", 60000);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), app.main);
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    HWND box = nullptr;
    for (int wait = 0; wait < 600 && !box; ++wait) {
        HWND shown = FindProcessWindow(app.process.dwProcessId, "#32770");
        if (shown && shown != dialog) box = shown;
        else Sleep(100);
    }
    ASSERT_NE(box, nullptr) << "no message box";
    char title[64] = "", text[512] = "";
    GetWindowTextA(box, title, sizeof title);
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    EXPECT_STREQ(title, "Settings");
    EXPECT_EQ(std::string(text), "The settings could not be saved to " + store + ": the disk is full.");
    EXPECT_EQ(GetWindow(box, GW_OWNER), app.main);
    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    for (int wait = 0; wait < 600 && IsWindow(box); ++wait) Sleep(100);
    // The filter ran: the picture is Contrast's, and only one box came.
    const std::string saved = elsewhere.File("saved.bmp");
    EXPECT_EQ(SendFileCommand(app.main, kCopyDataSaveAs, saved), 1);
    ImageBlock block;
    ASSERT_TRUE(ReadBmp(saved, &block));
    EXPECT_FALSE(std::equal(block.bytes.begin() + kImageHeaderBytes, block.bytes.end(),
                            picture.bytes.begin() + kImageHeaderBytes));
    EXPECT_EQ(FindProcessWindow(app.process.dwProcessId, "#32770"), nullptr);
    EXPECT_EQ(ReadFileText(store), before);
    EXPECT_TRUE(NoTemporaryFile());
    PostMessageA(app.main, WM_COMMAND, kCommandExit, 0);
    EXPECT_EQ(WaitForSingleObject(app.process.hProcess, 30000), WAIT_OBJECT_0);
}

// hostapp with every undo step to go to a file (a budget of nothing) where
// none can: a temporary folder on a full disk, or none at all. The step just
// made stays in memory, so every Soften can be undone and redone; the oldest
// go first, each loss said once with its cause; Undo and Redo lose nothing.
TEST_F(FullDisk, HostappKeepsTheStepJustMadeWhenUndoStepsCannotGoToDisk) {
    struct Case {
        const char* what;
        std::string temporary;
        const char* cause;
    };
    const Case cases[] = {
        {"%TEMP% on a full disk", disk + "\\temp", "the disk is full"},
        {"%TEMP% missing", elsewhere.File("no such folder"), "there is no temporary folder to keep them in"},
    };
    const std::string plugins = elsewhere.File("plugins"), input = elsewhere.File("in.bmp");
    MakeFolder(plugins.c_str());
    ASSERT_TRUE(CopyFileA(InBinaryFolder("soften.dll").c_str(), (plugins + "\\soften.dll").c_str(), FALSE));
    TestImage picture(40, 30);
    picture.FillRandom(12);
    WriteBmp(input, picture);
    std::vector<TestImage> softened = {picture};
    for (int k = 0; k < 3; ++k) {
        softened.push_back(softened.back());
        SoftenReference(softened.back(), 0, 0, 39, 29);
    }
    auto savedIs = [&](const HostAppProcess& app, const TestImage& expected) {
        const std::string saved = elsewhere.File("saved.bmp");
        RemoveFile(saved.c_str());
        EXPECT_EQ(SendFileCommand(app.main, kCopyDataSaveAs, saved), 1);
        ImageBlock block;
        if (!ReadBmp(saved, &block)) return false;
        return block.bytes.size() == expected.bytes.size() &&
               std::equal(block.bytes.begin() + kImageHeaderBytes, block.bytes.end(),
                          expected.bytes.begin() + kImageHeaderBytes);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.temporary.find(disk) == 0) MakeFolder(c.temporary.c_str());
        DiskFiller filler(disk);
        ASSERT_TRUE(DiskIsFull(disk));
        ScopedEnvironment tmp("TMP", c.temporary), temp("TEMP", c.temporary), budget("HOSTAPP_UNDO_MEMORY", "0"),
            settings("HOSTAPP_SETTINGS", elsewhere.File("hostapp.ini"));
        HostAppProcess app("--plugins " + Quoted(plugins) + " " + Quoted(input));
        ASSERT_NE(app.main, nullptr);
        ASSERT_TRUE(app.Send(WM_COMMAND, kFilterCommandFirst, 0)) << "the first step stays, with nothing to say";
        for (int k = 2; k <= 3; ++k) {
            PostMessageA(app.main, WM_COMMAND, kFilterCommandFirst, 0);
            const std::string text = app.AnswerBox(IDOK);
            EXPECT_EQ(text.find("Undo lost its 1 oldest step: "), 0u) << text;
            EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        }
        EXPECT_TRUE(savedIs(app, softened[3]));
        ASSERT_TRUE(app.Send(WM_COMMAND, kCommandUndo, 0));
        EXPECT_TRUE(savedIs(app, softened[2])) << "the step just made was kept";
        ASSERT_TRUE(app.Send(WM_COMMAND, kCommandRedo, 0));
        EXPECT_TRUE(savedIs(app, softened[3])) << "Undo kept its Redo step";
        ASSERT_TRUE(app.Send(WM_COMMAND, kCommandUndo, 0));
        ASSERT_TRUE(app.Send(WM_COMMAND, kCommandUndo, 0));   // nothing older is left: nothing to undo
        EXPECT_TRUE(savedIs(app, softened[2]));
        ASSERT_TRUE(app.Send(WM_COMMAND, kCommandRedo, 0));
        EXPECT_TRUE(savedIs(app, softened[3])) << "and again";
        PostMessageA(app.main, WM_COMMAND, kCommandExit, 0);
        EXPECT_EQ(WaitForSingleObject(app.process.hProcess, 30000), WAIT_OBJECT_0);
        EXPECT_TRUE(ListFolder(disk, kTemporaryFilePattern).empty());
    }
}
