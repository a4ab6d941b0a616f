// The settings store's faults among programs, under Wine: saves killed
// half-way, two writers at once, and a store held or written by other
// programs while the plug-ins run. The store must end as the old or the new
// one, never half-written, and lose no write.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/host.h"
#include "host/common/files.h"
#include "host/hostprefs/ini_text.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/plugin_runs.h"

namespace {

// --- a save killed half-way -------------------------------------------------

// Lines of the store that the writer never touches; they must survive every
// interrupted write byte for byte.
const char kKeptLines[] = "; kept by every write\r\n[OTHER]\r\nVALUE=-12345\r\nWIDE=2147483647\r\n";

std::vector<std::string> TemporaryFiles(const ScratchFolder& folder) {
    std::vector<std::string> names;
    for (const FolderEntry& entry : ListFolder(folder.path, kTemporaryFilePattern)) names.push_back(entry.name);
    return names;
}

// store_writer.exe is killed with TerminateProcess after a varying time, over
// and over. Every time the store parses, keeps the lines no write touched,
// and holds for A to E what the writer's WriteProInt calls left: each call
// complete or not begun, so the keys read n, ..., n, n-1, ..., n-1 for some
// round n, and never less than before. The temporary files of killed writers
// are cleared by the next write.
TEST(InterruptedSave, AKilledWriterLeavesTheOldOrTheNewStoreAndNoTemporaryFile) {
    SettingsStore store(std::string(kKeptLines) + "[TORN]\r\nA=0\r\nB=0\r\nC=0\r\nD=0\r\nE=0\r\n");
    const char* const keys[] = {"A", "B", "C", "D", "E"};
    const std::string eventName = "faults_test_writer_" + std::to_string(GetCurrentProcessId());
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(started, nullptr);
    // The round the last writer was in: it goes on from there.
    int32_t highest = 0;
    int killedMidway = 0, leftTemporaries = 0;
    for (int attempt = 0; attempt < 60; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        ResetEvent(started);
        std::string line = Quoted(InBinaryFolder("store_writer.exe")) + " " + std::to_string(highest) + " " +
                           eventName;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
        EXPECT_EQ(WaitForSingleObject(started, 20000), WAIT_OBJECT_0);
        // From the start of the writer's second round to a few dozen writes
        // in: every phase of a save.
        Sleep(static_cast<DWORD>((attempt * 7) % 23));
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);

        const std::string text = store.Text();
        ASSERT_EQ(text.find(kKeptLines), 0u) << text;
        int32_t values[5];
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(IniLookup(text, "TORN", keys[k], &values[k])) << text;
        for (int k = 1; k < 5; ++k) {
            EXPECT_TRUE(values[k] == values[0] || values[k] == values[0] - 1) << text;
            EXPECT_LE(values[k], values[k - 1]) << text;
        }
        EXPECT_GE(values[0], highest) << text;
        killedMidway += values[0] != values[4];
        highest = values[0];
        leftTemporaries += !TemporaryFiles(store.folder).empty();
    }
    CloseHandle(started);
    // The kills reached into the saves, not only between them.
    EXPECT_GT(killedMidway, 0);
    std::printf("%d of 60 kills between two keys of one round, %d left a temporary file\n", killedMidway,
                leftTemporaries);
    // One more write, as the next plug-in's save would make: it succeeds and
    // clears what the killed writers left.
    SetEnvironmentVariableA("HOST_TRACE", nullptr);
    WriteProInt("TORN", "A", highest + 1, 1);
    EXPECT_EQ(store.Value("TORN", "A"), highest + 1);
    EXPECT_EQ(store.Text().find(kKeptLines), 0u);
    EXPECT_EQ(TemporaryFiles(store.folder), std::vector<std::string>{});
}

// Two writers at once, each on its own section: every change of each lands,
// none is lost to the other's replacing the file with what it read before.
TEST(InterruptedSave, TwoWritersAtOnceLoseNoneOfEachOthersChanges) {
    SettingsStore store(kKeptLines);
    const std::string eventName = "faults_test_pair_" + std::to_string(GetCurrentProcessId());
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    PROCESS_INFORMATION writers[2] = {};
    const char* const sections[2] = {"ONE", "TWO"};
    for (int w = 0; w < 2; ++w) {
        std::string line = Quoted(InBinaryFolder("store_writer.exe")) + " 1 " + eventName + " " + sections[w] + " 40";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &writers[w]));
    }
    for (PROCESS_INFORMATION& writer : writers) {
        EXPECT_EQ(WaitForSingleObject(writer.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(writer.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(writer.hProcess);
        CloseHandle(writer.hThread);
    }
    CloseHandle(started);
    const std::string text = store.Text();
    EXPECT_EQ(text.find(kKeptLines), 0u) << text;
    for (const char* section : sections)
        for (const char* key : {"A", "B", "C", "D", "E"}) EXPECT_EQ(store.Value(section, key), 40) << text;
}

// --- the store while other programs use it ---------------------------------

// What one run's trace says of its WriteProInt calls.
struct TracedWrites {
    std::map<std::string, std::vector<int32_t>> values;   // "SECTION.KEY": every value written
    int landed = 0, refused = 0;
};

TracedWrites WritesInTrace(const std::string& traceFile) {
    TracedWrites writes;
    std::istringstream lines(ReadFileText(traceFile));
    for (std::string line; std::getline(lines, line);) {
        char section[64], key[64];
        int value = 0, flag = 0;
        if (std::sscanf(line.c_str(), "hostprefs WriteProInt %63s %63s %d %d", section, key, &value, &flag) != 4)
            continue;
        if (line.find("(not written)") != std::string::npos) {
            ++writes.refused;
            continue;
        }
        ++writes.landed;
        writes.values[std::string(section) + "." + key].push_back(value);
    }
    return writes;
}

std::string StoreKeyValue(const std::string& text, const std::string& sectionKey, bool* found) {
    const size_t dot = sectionKey.find('.');
    int32_t value = 0;
    *found = IniLookup(text, sectionKey.substr(0, dot).c_str(), sectionKey.substr(dot + 1).c_str(), &value);
    return std::to_string(value);
}

// A second program holds the store open, sharing read and write, while
// plughost runs a --set and a dialog saves. One that reads it now and then
// (as an editor or a viewer would) only delays the writes: every one lands
// and plughost exits 0. One that holds it the whole time lets no write land:
// plughost says why, exits 5, runs nothing after a --set that failed, and the
// store is as it was.
TEST(StoreInUse, AStoreHeldByAnotherProgramWhileRunsWriteIt) {
    struct Case {
        const char* what;
        unsigned holdMs, gapMs;
        bool shareDelete;
        bool lands;
    };
    const Case cases[] = {
        {"read now and then", 20, 40, false, true},
        {"read now and then, sharing delete too", 20, 40, true, true},
        {"held the whole time", 0, 0, false, false},
        {"held the whole time, sharing delete too", 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string store = folder.File("store.ini"), input = folder.File("in.bmp");
        const std::string before = "[OTHER]\r\nKEPT=7\r\n";
        WriteFileBytes(store, before);
        TestImage picture(10, 8);
        picture.FillRandom(3);
        WriteBmp(input, picture);
        HeldFile holder(store, c.holdMs, c.gapMs, c.shareDelete);
        ASSERT_TRUE(holder.held);
        struct Run {
            std::string arguments;
            const char* out;
        };
        const Run runs[] = {
            {Quoted(InBinaryFolder("contrast.dll")) + " --set CONTRAST.STRETCH=150 --set CONTRAST.SHIFT=-20", "set.bmp"},
            {Quoted(InBinaryFolder("monochrome.dll")), "dialog.bmp"},
        };
        for (const Run& run : runs) {
            SCOPED_TRACE(run.arguments);
            const std::string out = folder.File(run.out), trace = folder.File(std::string(run.out) + ".trace");
            const bool setFirst = run.arguments.find("--set") != std::string::npos;
            std::string plugin = run.arguments.substr(0, run.arguments.find(".dll\"") + 5);
            std::string rest = run.arguments.substr(plugin.size());
            StartedProcess started(Quoted(InBinaryFolder("plughost.exe")) + " run " + plugin + " " + Quoted(input) +
                                       " " + Quoted(out) + " --dialog ok --store " + Quoted(store) + rest,
                                   folder.File(std::string(run.out) + ".txt"), "HOST_TRACE", trace);
            const ProcessResult result = started.Finish();
            const TracedWrites writes = WritesInTrace(trace);
            if (c.lands) {
                EXPECT_EQ(result.exitCode, 0u) << result.output;
                EXPECT_EQ(writes.refused, 0);
                EXPECT_GT(writes.landed, setFirst ? 2 : 20);
                const std::string text = ReadFileText(store);
                for (const auto& [key, values] : writes.values) {
                    bool found = false;
                    EXPECT_EQ(StoreKeyValue(text, key, &found), std::to_string(values.back())) << key;
                    EXPECT_TRUE(found) << key;
                }
                EXPECT_EQ(text.find(before), 0u) << text;
                EXPECT_TRUE(FileExists(out));
            } else {
                EXPECT_EQ(result.exitCode, 5u) << result.output;
                EXPECT_EQ(result.output.substr(result.output.find("plughost: ")),
                          "plughost: the settings could not be saved to " + store +
                              ": another program has the file open\r\n");
                EXPECT_EQ(writes.landed, 0);
                EXPECT_EQ(FileExists(out), !setFirst) << "a failed --set runs nothing";
                EXPECT_EQ(ReadFileText(store), before);
            }
        }
        if (c.lands) {
            bool found = false;
            EXPECT_EQ(StoreKeyValue(ReadFileText(store), "CONTRAST.STRETCH", &found), "150");
        }
        EXPECT_TRUE(ListFolder(folder.path, kTemporaryFilePattern).empty());
    }
}

// Twenty plughost runs at once on one store, every dialog saving with OK,
// half of them with --set first (each its own key, and Contrast's SHIFT).
// Every run exits 0, its trace shows every one of its writes landed, and the
// store holds each run's own key as that run wrote it and, for each shared
// key, a value some run wrote.
TEST(StoreInUse, TwentyRunsAtOnceOnOneStoreLoseNoWrite) {
    ScratchFolder folder;
    const std::string store = folder.File("store.ini"), input = folder.File("in.bmp");
    TestImage picture(12, 9);
    picture.FillRandom(4);
    WriteBmp(input, picture);
    const char* const plugins[] = {"contrast.dll", "emboss.dll", "monochrome.dll", "negative.dll"};
    constexpr int kRuns = 20;
    std::vector<std::unique_ptr<StartedProcess>> started;
    for (int i = 0; i < kRuns; ++i) {
        std::string line = Quoted(InBinaryFolder("plughost.exe")) + " run " +
                           Quoted(InBinaryFolder(plugins[i % 4])) + " " + Quoted(input) + " " +
                           Quoted(folder.File("out" + std::to_string(i) + ".bmp")) + " --dialog ok --store " +
                           Quoted(store);
        if (i % 2 == 0)
            line += " --set RUNS.K" + std::to_string(i) + "=" + std::to_string(1000 + i) + " --set CONTRAST.SHIFT=" +
                    std::to_string(i - 10);
        started.push_back(std::make_unique<StartedProcess>(line, folder.File("run" + std::to_string(i) + ".txt"),
                                                           "HOST_TRACE",
                                                           folder.File("trace" + std::to_string(i) + ".txt")));
    }
    std::map<std::string, std::vector<int32_t>> everyValue;
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i) + " " + plugins[i % 4]);
        const ProcessResult result = started[i]->Finish(240000);
        EXPECT_EQ(result.exitCode, 0u) << result.output;
        const TracedWrites writes = WritesInTrace(folder.File("trace" + std::to_string(i) + ".txt"));
        EXPECT_EQ(writes.refused, 0);
        EXPECT_GE(writes.landed, (i % 2 == 0 ? 2 : 0) + 2);
        for (const auto& [key, values] : writes.values)
            everyValue[key].insert(everyValue[key].end(), values.begin(), values.end());
    }
    const std::string text = ReadFileText(store);
    for (int i = 0; i < kRuns; i += 2) {
        bool found = false;
        EXPECT_EQ(StoreKeyValue(text, "RUNS.K" + std::to_string(i), &found), std::to_string(1000 + i));
        EXPECT_TRUE(found) << i;
    }
    for (const auto& [key, values] : everyValue) {
        bool found = false;
        const std::string stored = StoreKeyValue(text, key, &found);
        EXPECT_TRUE(found) << key;
        bool someRunWroteIt = false;
        for (int32_t value : values) someRunWroteIt = someRunWroteIt || std::to_string(value) == stored;
        EXPECT_TRUE(someRunWroteIt) << key << "=" << stored;
    }
    EXPECT_GT(everyValue.size(), 40u);
    EXPECT_TRUE(ListFolder(folder.path, kTemporaryFilePattern).empty());
}

}  // namespace
