// A full disk, for real: full_disk_test.sh mounts a small tmpfs and names it
// in FULL_DISK_FOLDER; each test fills it and runs the programs a user would
// against it. The settings store, a picture written there and hostapp's undo
// steps must each say "the disk is full", lose nothing that was there, and
// leave no temporary file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "host/common/files.h"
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
