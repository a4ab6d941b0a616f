// Faults injected under Wine through the real DLLs and programs: refused
// scratch memory and progress windows, damaged or locked settings stores,
// broken and oversized pictures, and settings saves killed half-way. Each
// case must end with the plug-in's own message or its silent skip, and leave
// the picture and the store sound.
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filters/flip/flip_ids.h"
#include "frame/host.h"
#include "host/common/files.h"
#include "host/hostapp/hostapp.h"
#include "host/hostapp/remote.h"
#include "host/hostprefs/ini_text.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/plugin_runs.h"

namespace {

// The selection of every run: inside the picture, off all its edges.
constexpr int kLeft = 1, kTop = 2, kRight = 20, kBottom = 14;

// One plug-in and the settings its runs use.
struct PluginCase {
    const char* dll;
    bool hasDialog;
    std::string store;        // the store the dialog loads
    int click;                // a control clicked before OK, 0 for none
    // The settings that give what a refused scratch block should leave:
    // Emboss without its texture, Flip without its turn.
    std::string storeWithoutScratch;
    int clickWithoutScratch;
    size_t failureBoxes;      // "General Failure" boxes for a refused progress window
};

const PluginCase kPlugins[] = {
    {"emboss.dll", true, "[EMBOSS]\nSTONE=3\nDEPTH=4\n", 0, "[EMBOSS]\nSTONE=0\nDEPTH=4\n", 0, 2},
    {"monochrome.dll", true, "[MONOCHROME]\nRANGE=40\nENABLE0=1\n", 0, "", 0, 1},
    {"negative.dll", true, "", 0, "", 0, 0},
    {"contrast.dll", true, "[CONTRAST]\nSTRETCH=150\nSHIFT=-20\n", 0, "", 0, 0},
    {"pixelize.dll", true, "[PIXELIZE]\nGRAIN=5\n", 0, "", 0, 0},
    {"posterize.dll", true, "[POSTERIZE]\nCOLORS=3\n", 0, "", 0, 0},
    {"flip.dll", true, "[FLIP]\nTOPBOTTOM=1\n", IDC_FLIP_DEGREES_90, "[FLIP]\nTOPBOTTOM=1\n", 0, 0},
    {"soften.dll", false, "", 0, "", 0, 0},
};

struct Outcome {
    TestImage picture{24, 16};
    std::vector<std::string> boxTitles;
    int blocksGranted = 0, blocksFreed = 0;
};

// Loads the plug-in afresh, runs its dialog on `store` (clicking `click`,
// then OK) and then DoImageProcess on a fixed random picture, with the
// environment variable `fault` set to `value` for the filter's run only.
Outcome RunPlugin(const PluginCase& c, const std::string& storeText, int click, const char* fault,
                  const char* value) {
    ScopedEnvironment stopped("PLUGIN_CLOCK_SECONDS", "4242");
    PluginDll dll(c.dll);
    SettingsStore store(storeText);
    if (c.hasDialog) {
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            if (click) PressButton(dialog, click);
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(run.result, 1);
    }
    Outcome outcome;
    outcome.picture.FillRandom(77);
    {
        ScopedEnvironment injected(fault ? fault : "FAULTS_TEST_UNUSED", value ? value : "");
        TraceCapture trace;
        MessageBoxWatch boxes;
        ImageJob job = {};
        job.left = kLeft, job.top = kTop, job.right = kRight, job.bottom = kBottom;
        job.image = outcome.picture.image();
        EXPECT_EQ(dll.doImageProcess(&job), 1);
        for (const ShownMessageBox& box : boxes.seen) outcome.boxTitles.push_back(box.title);
        for (const std::string& line : trace.Lines("hostcore TevMem")) {
            outcome.blocksGranted += line.find("-> block") != std::string::npos;
            outcome.blocksFreed += line == "hostcore TevMemFree block";
        }
    }
    return outcome;
}

// Refused scratch memory: Emboss draws the relief without the texture, Flip
// mirrors without turning, the others need no block and do their whole work;
// no message is shown and every granted block is given back.
TEST(FaultsThroughTheDlls, RefusedScratchMemoryIsASilentSkipOfTheWorkThatNeededIt) {
    for (const PluginCase& c : kPlugins) {
        for (const char* limit : {"0", "1"}) {
            SCOPED_TRACE(std::string(c.dll) + " HOSTCORE_ALLOC_LIMIT=" + limit);
            Outcome refused = RunPlugin(c, c.store, c.click, "HOSTCORE_ALLOC_LIMIT", limit);
            // Emboss takes two tables, so one granted block still skips the
            // texture; Flip's single block is its turn.
            const bool skips = std::string(c.dll) == "emboss.dll" || (std::string(limit) == "0");
            Outcome expected = skips ? RunPlugin(c, c.storeWithoutScratch.empty() ? c.store : c.storeWithoutScratch,
                                                 c.storeWithoutScratch.empty() ? c.click : c.clickWithoutScratch,
                                                 nullptr, nullptr)
                                     : RunPlugin(c, c.store, c.click, nullptr, nullptr);
            EXPECT_EQ(refused.picture.bytes, expected.picture.bytes);
            EXPECT_TRUE(refused.boxTitles.empty());
            EXPECT_EQ(refused.blocksFreed, refused.blocksGranted);
        }
    }
}

// A refused progress window: Emboss (twice, texture and relief) and
// Monochrome show the "General Failure" box, the others go on silently; the
// picture comes out as with the window.
TEST(FaultsThroughTheDlls, ARefusedProgressWindowChangesNothingInThePicture) {
    for (const PluginCase& c : kPlugins) {
        SCOPED_TRACE(c.dll);
        Outcome refused = RunPlugin(c, c.store, c.click, "HOSTCTLS_REFUSE_PROGRESS", "1400");
        Outcome expected = RunPlugin(c, c.store, c.click, nullptr, nullptr);
        EXPECT_EQ(refused.picture.bytes, expected.picture.bytes);
        EXPECT_EQ(refused.boxTitles, std::vector<std::string>(c.failureBoxes, "General Failure"));
        EXPECT_TRUE(expected.boxTitles.empty());
    }
}

// --- the settings store -------------------------------------------------------

// The keys a plug-in's dialog loads, in order, read from the trace of one
// opening with an empty store.
std::vector<std::pair<std::string, std::string>> LoadedKeys(const PluginCase& c) {
    PluginDll dll(c.dll);
    SettingsStore store;
    TraceCapture trace;
    RunDialog(dll, [](HWND dialog) { PressButton(dialog, IDCANCEL); });
    std::vector<std::pair<std::string, std::string>> keys;
    for (const std::string& line : trace.Lines("hostprefs GetProInt ")) {
        char section[64], key[64];
        if (std::sscanf(line.c_str(), "hostprefs GetProInt %63s %63s", section, key) == 2) keys.push_back({section, key});
    }
    return keys;
}

std::string StoreWithEveryKey(const std::vector<std::pair<std::string, std::string>>& keys, long long value) {
    std::string text;
    for (const auto& [section, key] : keys) {
        if (text.find("[" + section + "]") == std::string::npos) text += "[" + section + "]\n";
        text += key + "=" + std::to_string(value) + "\n";
    }
    return text;
}

// Opens the dialog with the store as the fault made it, presses OK and runs
// the filter on a small picture; the dialog must come up and end with 1.
TestImage OpenOkAndRun(const PluginCase& c) {
    ScopedEnvironment stopped("PLUGIN_CLOCK_SECONDS", "4242");   // the stone texture follows the clock
    PluginDll dll(c.dll);
    DialogRun run = RunDialog(dll, [&](HWND dialog) { PressButton(dialog, IDOK); });
    EXPECT_TRUE(run.scriptRan);
    EXPECT_EQ(run.result, 1);
    TestImage picture(24, 16);
    picture.FillRandom(5);
    ImageJob job = {};
    job.left = kLeft, job.top = kTop, job.right = kRight, job.bottom = kBottom;
    job.image = picture.image();
    EXPECT_EQ(dll.doImageProcess(&job), 1);
    return picture;
}

TestImage DefaultsRun(const PluginCase& c) {
    SettingsStore empty;
    return OpenOkAndRun(c);
}

bool StoreHoldsEveryKey(const std::string& text, const std::vector<std::pair<std::string, std::string>>& keys) {
    for (const auto& [section, key] : keys) {
        int32_t value;
        if (!IniLookup(text, section.c_str(), key.c_str(), &value)) return false;
    }
    return true;
}

// A store that cannot be read (a folder in its place, a file another program
// holds without sharing) or that the user made read-only: the dialog opens on
// what it can see, OK writes nothing, and the store stays as it was, byte for
// byte. A locked or unreadable store gives the compiled-in defaults. The
// user is told once, in a box over the host's window, why the settings were
// not saved.
TEST(FaultsInTheStore, AStoreThatCannotBeReadOrWrittenIsLeftExactlyAsItWas) {
    auto toldOnce = [](const MessageBoxWatch& boxes, const SettingsStore& store, const char* reason) {
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "Settings");
        EXPECT_EQ(boxes.seen[0].text, "The settings could not be saved to " + store.path + ": " + reason + ".");
        EXPECT_EQ(boxes.seen[0].owner, DialogOwner());
    };
    for (const PluginCase& c : kPlugins) {
        if (!c.hasDialog) continue;
        SCOPED_TRACE(c.dll);
        const TestImage defaults = DefaultsRun(c);
        const std::string text = c.store.empty() ? StoreWithEveryKey(LoadedKeys(c), 1) : c.store;
        {
            SCOPED_TRACE("a folder in the store's place");
            SettingsStore store;
            ASSERT_TRUE(CreateDirectoryA(store.path.c_str(), nullptr));
            MessageBoxWatch boxes;
            EXPECT_EQ(OpenOkAndRun(c).bytes, defaults.bytes);
            toldOnce(boxes, store, "a folder has that name");
            EXPECT_TRUE(GetFileAttributesA(store.path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
            RemoveDirectoryA(store.path.c_str());
        }
        {
            SCOPED_TRACE("held without sharing");
            SettingsStore store(text);
            HANDLE held = CreateFileA(store.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
            MessageBoxWatch boxes;
            TestImage picture = OpenOkAndRun(c);
            CloseHandle(held);
            EXPECT_EQ(picture.bytes, defaults.bytes);
            EXPECT_EQ(store.Text(), text);
            toldOnce(boxes, store, "another program has the file open");
        }
        {
            SCOPED_TRACE("read-only");
            TestImage writable(1, 1);
            {
                SettingsStore store(text);
                MessageBoxWatch boxes;
                writable = OpenOkAndRun(c);
                EXPECT_TRUE(boxes.seen.empty());
            }
            SettingsStore store(text);
            ASSERT_TRUE(SetFileAttributesA(store.path.c_str(), FILE_ATTRIBUTE_READONLY));
            MessageBoxWatch boxes;
            EXPECT_EQ(OpenOkAndRun(c).bytes, writable.bytes);
            EXPECT_EQ(store.Text(), text);
            toldOnce(boxes, store, "the file is read-only");
            // Not replaced by a copy with the same bytes either.
            EXPECT_TRUE(GetFileAttributesA(store.path.c_str()) & FILE_ATTRIBUTE_READONLY);
            SetFileAttributesA(store.path.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
}

// A missing or damaged store: the dialog opens, OK saves, and afterwards the
// store reads back every key the dialog saved. A store over the size limit is
// not a settings store and is never rewritten.
TEST(FaultsInTheStore, AMissingOrCorruptStoreOpensTheDialogAndIsSoundAfterOk) {
    std::string garbage;
    for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    std::string huge(4u << 20, '\n');
    for (const PluginCase& c : kPlugins) {
        if (!c.hasDialog) continue;
        SCOPED_TRACE(c.dll);
        const auto keys = LoadedKeys(c);
        ASSERT_FALSE(keys.empty());
        const std::string section = "[" + keys[0].first + "]";
        const std::string damaged[] = {
            garbage,
            section + "\n" + garbage,
            section + "\n" + keys[0].second,                       // a line cut before its '='
            section + "\n" + keys[0].second + "=",                 // cut after it
            section + "\n" + keys[0].second + "=12\r\n" + keys.back().second + "=-",
            section.substr(0, 3),                                   // a cut section name
            std::string("\xEF\xBB\xBF") + section + "\r\n" + keys[0].second + "=99999999999999999999\r\n",
            std::string(1, '\0') + section + "\n",
        };
        {
            SCOPED_TRACE("missing, in a folder not yet made");
            ScratchFolder folder;
            ScopedEnvironment file("HOSTPREFS_FILE", folder.File("new\\store.ini"));
            OpenOkAndRun(c);
            EXPECT_TRUE(StoreHoldsEveryKey(ReadFileText(folder.File("new\\store.ini")), keys));
            DeleteFileA(folder.File("new\\store.ini").c_str());
            RemoveDirectoryA(folder.File("new").c_str());
        }
        for (size_t i = 0; i < sizeof damaged / sizeof damaged[0]; ++i) {
            SCOPED_TRACE("damaged store " + std::to_string(i));
            SettingsStore store(damaged[i]);
            OpenOkAndRun(c);
            EXPECT_TRUE(StoreHoldsEveryKey(store.Text(), keys));
        }
        {
            SCOPED_TRACE("over the size limit");
            SettingsStore store(section + "\n" + keys[0].second + "=1\n" + huge);
            const std::string before = store.Text();
            MessageBoxWatch boxes;
            OpenOkAndRun(c);
            EXPECT_TRUE(store.Text() == before);
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].text, "The settings could not be saved to " + store.path + ": the file is too large.");
        }
    }
}

// Every key holding a value far outside the dialog's range: the dialog opens
// and OK saves, the filter runs to its end without a crash, and the store
// reads back afterwards with the values the filter used.
TEST(FaultsInTheStore, OutOfRangeValuesOpenTheDialogAndRunTheFilter) {
    for (const PluginCase& c : kPlugins) {
        if (!c.hasDialog) continue;
        const auto keys = LoadedKeys(c);
        for (long long value : {static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX), 65535LL, 65536LL,
                                -1LL, -65536LL}) {
            SCOPED_TRACE(std::string(c.dll) + " every key " + std::to_string(value));
            SettingsStore store(StoreWithEveryKey(keys, value));
            const TestImage first = OpenOkAndRun(c);
            const std::string saved = store.Text();
            EXPECT_TRUE(StoreHoldsEveryKey(saved, keys));
            // What OK saved is what the filter ran with: the next opening
            // of the saved store gives the same picture and saves the same.
            EXPECT_EQ(OpenOkAndRun(c).bytes, first.bytes);
            EXPECT_EQ(store.Text(), saved);
        }
    }
}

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

// --- broken and oversized pictures ------------------------------------------

void Put32(std::string* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// A BMP header (file and version-3 info header) for width x height at `bits`
// per pixel whose sizes claim every pixel byte; only `present` of them follow.
std::string BmpHeader(int32_t width, int32_t height, int bits, size_t present) {
    std::string bytes(54, '\0');
    const uint64_t stride = (static_cast<uint64_t>(width < 0 ? 0 : width) * bits + 31) / 32 * 4;
    const uint64_t pixels = stride * static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    bytes[0] = 'B', bytes[1] = 'M';
    Put32(&bytes, 2, static_cast<uint32_t>(54 + pixels));
    Put32(&bytes, 10, 54);
    Put32(&bytes, 14, 40);
    Put32(&bytes, 18, static_cast<uint32_t>(width));
    Put32(&bytes, 22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = static_cast<char>(bits);
    Put32(&bytes, 34, static_cast<uint32_t>(pixels));
    bytes.append(present, '\x5A');
    return bytes;
}

struct BadPicture {
    const char* what;
    std::string bytes;     // empty with `sparseBytes`: a file of that size, all zeros but a header
    uint64_t sparseBytes = 0;
};

std::vector<BadPicture> BadPictures() {
    const std::string good = BmpHeader(6, 4, 32, 6 * 4 * 4);
    auto with = [&](size_t at, uint32_t value) {
        std::string bytes = good;
        Put32(&bytes, at, value);
        return bytes;
    };
    std::string twelve = good;
    twelve[14] = 12;   // an OS/2 header
    std::string planes = good;
    planes[26] = 0;
    std::string masks = with(30, 3);   // BI_BITFIELDS without the masks
    masks.resize(54);
    return {
        {"empty", ""},
        {"not a BMP", "hello, this is text and not a picture at all, not even close........"},
        {"cut inside the file header", good.substr(0, 9)},
        {"cut inside the info header", good.substr(0, 40)},
        {"header only", good.substr(0, 54)},
        {"cut in the last row", good.substr(0, good.size() - 5)},
        {"30000 x 30000 claimed, 1000 bytes present", BmpHeader(30000, 30000, 32, 1000)},
        {"30000 x 30000 top-down claimed", BmpHeader(30000, -30000, 24, 1000)},
        {"32769 pixels wide", BmpHeader(32769, 1, 32, 1000)},
        {"within the limits, its pixels missing", BmpHeader(10000, 9000, 32, 4096)},
        {"width 0", with(18, 0)},
        {"negative width", with(18, 0xFFFFFFF6u)},
        {"height 0", with(22, 0)},
        {"height INT_MIN", with(22, 0x80000000u)},
        {"width INT_MAX", with(18, 0x7FFFFFFFu)},
        {"33 bits a pixel", with(28, 33)},
        {"run-length compressed", with(30, 1)},
        {"colour masks missing", masks},
        {"planes 0", planes},
        {"OS/2 header", twelve},
        {"info header larger than the file", with(14, 0xFFFFFFF0u)},
        {"pixels beyond the end", with(10, 0x7FFFFFF0u)},
        {"pixels inside the header", with(10, 20)},
        {"over 1 GB", "", (1ull << 30) + 100},
    };
}

void WritePicture(const std::string& path, const BadPicture& picture) {
    if (picture.sparseBytes == 0) {
        WriteFileBytes(path, picture.bytes);
        return;
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A picture within the limits (64 million pixels): only its file's size
    // or the memory left can refuse it.
    const std::string header = BmpHeader(8000, 8000, 32, 0);
    DWORD written = 0;
    WriteFile(file, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(picture.sparseBytes);
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
}

// Every broken picture: one line on stderr, exit 2, IN as it was, and no OUT;
// an OUT that was there before is left alone.
TEST(BadPictures, PlughostRefusesEachWithOneLineAndWritesNothing) {
    ScratchFolder folder;
    const std::string input = folder.File("in.bmp"), output = folder.File("out.bmp"),
                      kept = folder.File("kept.bmp");
    WriteFileBytes(kept, "an earlier result");
    for (const BadPicture& picture : BadPictures()) {
        SCOPED_TRACE(picture.what);
        WritePicture(input, picture);
        WIN32_FILE_ATTRIBUTE_DATA before = {};
        GetFileAttributesExA(input.c_str(), GetFileExInfoStandard, &before);
        for (const std::string& out : {output, kept}) {
            ProcessResult result = RunPlughost("run " + Quoted(InBinaryFolder("negative.dll")) + " " + Quoted(input) +
                                               " " + Quoted(out) + " --dialog none");
            EXPECT_EQ(result.exitCode, 2u) << result.output;
            EXPECT_EQ(result.output.find("plughost: "), 0u) << result.output;
            EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
        }
        EXPECT_FALSE(FileExists(output));
        EXPECT_EQ(ReadFileText(kept), "an earlier result");
        WIN32_FILE_ATTRIBUTE_DATA after = {};
        GetFileAttributesExA(input.c_str(), GetFileExInfoStandard, &after);
        EXPECT_EQ(after.nFileSizeLow, before.nFileSizeLow);
        EXPECT_EQ(after.nFileSizeHigh, before.nFileSizeHigh);
        if (!picture.sparseBytes) {
            EXPECT_EQ(ReadFileText(input), picture.bytes);
        }
        DeleteFileA(input.c_str());
    }
}

// hostapp given the same pictures, on its command line and through Open:
// a message box that names the file, and the picture it had stays.
TEST(BadPictures, HostappShowsAMessageAndKeepsItsPicture) {
    ScratchFolder folder;
    const std::string plugins = folder.File("plugins"), good = folder.File("good.bmp"), bad = folder.File("bad.bmp"),
                      saved = folder.File("saved.bmp");
    CreateDirectoryA(plugins.c_str(), nullptr);
    TestImage picture(7, 5);
    picture.FillRandom(8);
    WriteBmp(good, picture);
    const std::string goodBytes = ReadFileText(good);
    const std::vector<BadPicture> pictures = BadPictures();

    HostAppStart start;
    start.pluginFolder = plugins.c_str();
    start.quitOnClose = false;
    start.show = SW_SHOWNORMAL;
    {
        SCOPED_TRACE("on the command line");
        WritePicture(bad, pictures[6]);   // the 30000 x 30000 claim
        start.picture = bad.c_str();
        MessageBoxWatch boxes;
        HWND main = CreateHostApp(GetModuleHandleA(nullptr), start);
        ASSERT_NE(main, nullptr);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_NE(boxes.seen[0].text.find("Cannot open " + bad), std::string::npos) << boxes.seen[0].text;
        DestroyWindow(main);
    }
    start.picture = good.c_str();
    HWND main = CreateHostApp(GetModuleHandleA(nullptr), start);
    ASSERT_NE(main, nullptr);
    for (const BadPicture& c : pictures) {
        SCOPED_TRACE(c.what);
        WritePicture(bad, c);
        MessageBoxWatch boxes;
        EXPECT_EQ(SendFileCommand(main, kCopyDataOpen, bad), 0);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_NE(boxes.seen[0].text.find("Cannot open " + bad), std::string::npos) << boxes.seen[0].text;
        if (!c.sparseBytes) {
            EXPECT_EQ(ReadFileText(bad), c.bytes);
        }
    }
    DeleteFileA(bad.c_str());
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, saved), 1);
    EXPECT_EQ(ReadFileText(saved), goodBytes);
    DestroyWindow(main);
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

// While the object lives, the process's free address space is taken up but
// for scattered 16 MB holes, so no block much larger than that can be had.
struct AddressSpaceHog {
    std::vector<void*> reserved;
    AddressSpaceHog() {
        constexpr SIZE_T kChunk = 16u << 20;
        for (void* at; (at = VirtualAlloc(nullptr, kChunk, MEM_RESERVE, PAGE_NOACCESS)) != nullptr;)
            reserved.push_back(at);
        for (SIZE_T size = kChunk / 2; size >= 64 * 1024; size /= 2)
            for (void* at; (at = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) != nullptr;)
                reserved.push_back(at);
        // Holes for the work that must still go on: heaps, the message box.
        for (size_t i = 0; i < 12 && i * 2 < reserved.size(); ++i) {
            VirtualFree(reserved[i * 2], 0, MEM_RELEASE);
            reserved[i * 2] = nullptr;
        }
    }
    ~AddressSpaceHog() {
        for (void* at : reserved)
            if (at) VirtualFree(at, 0, MEM_RELEASE);
    }
    AddressSpaceHog(const AddressSpaceHog&) = delete;
    AddressSpaceHog& operator=(const AddressSpaceHog&) = delete;
};

// A picture well inside the size limits that the process has no room for:
// hostapp says so and keeps the picture it had.
TEST(BadPictures, HostappSaysSoWhenAPictureWithinTheLimitsDoesNotFitInMemory) {
    ScratchFolder folder;
    const std::string plugins = folder.File("plugins"), good = folder.File("good.bmp"), big = folder.File("big.bmp"),
                      saved = folder.File("saved.bmp");
    CreateDirectoryA(plugins.c_str(), nullptr);
    TestImage picture(7, 5);
    picture.FillRandom(9);
    WriteBmp(good, picture);
    const std::string goodBytes = ReadFileText(good);
    // 8000 x 8000 at 32 bits: a 256 MB file and a 256 MB image block.
    BadPicture large{"large", "", 54 + 8000ull * 8000 * 4};
    WritePicture(big, large);

    HostAppStart start;
    start.pluginFolder = plugins.c_str();
    start.quitOnClose = false;
    start.show = SW_SHOWNORMAL;
    start.picture = good.c_str();
    HWND main = CreateHostApp(GetModuleHandleA(nullptr), start);
    ASSERT_NE(main, nullptr);
    std::vector<ShownMessageBox> seen;
    LRESULT opened = -1;
    {
        AddressSpaceHog hog;
        MessageBoxWatch boxes;
        opened = SendFileCommand(main, kCopyDataOpen, big);
        seen = boxes.seen;
    }
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].text.find("Cannot open " + big), std::string::npos) << seen[0].text;
    EXPECT_NE(seen[0].text.find("memory"), std::string::npos) << seen[0].text;
    EXPECT_EQ(SendFileCommand(main, kCopyDataSaveAs, saved), 1);
    EXPECT_EQ(ReadFileText(saved), goodBytes);
    DestroyWindow(main);
}

// plughost started suspended with its address space taken up in chunks of
// 64 MB and more, but for a hole of `hole` bytes, so it starts and runs in
// what is left, then let run: its exit code and what it said.
ProcessResult RunPlughostInLittleRoom(const std::string& arguments, SIZE_T hole) {
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    std::string line = Quoted(InBinaryFolder("plughost.exe")) + " " + arguments;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start " << line;
        return result;
    }
    CloseHandle(writeEnd);
    void* kept = hole ? VirtualAllocEx(process.hProcess, nullptr, hole, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    EXPECT_EQ(kept != nullptr, hole != 0);
    int chunks = 0;
    for (SIZE_T size = 256u << 20; size >= (64u << 20); size /= 2)
        while (VirtualAllocEx(process.hProcess, nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) ++chunks;
    EXPECT_GT(chunks, 0);
    if (kept) VirtualFreeEx(process.hProcess, kept, 0, MEM_RELEASE);
    ResumeThread(process.hThread);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    char buffer[4096];
    DWORD got = 0, available = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
           ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        result.output.append(buffer, got);
    CloseHandle(readEnd);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return result;
}

// A file of `size` bytes, all zeros after the header (sparse: it costs no
// disk).
void WriteSparsePicture(const std::string& path, const std::string& header, long long size) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = size;
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
}

// A picture within the limits that plughost has no room for: one line, exit
// 2, no OUT. With a hole left for the file's bytes, it is the image block
// that finds no room.
TEST(BadPictures, PlughostSaysSoWhenAPictureWithinTheLimitsDoesNotFitInMemory) {
    struct Case {
        int bits;
        SIZE_T hole;         // left free for the file's bytes
        const char* words;
    };
    const Case cases[] = {
        {32, 0, "not enough memory to read it"},
        // Room for the 192 MB of the file but not for the 256 MB block beside it.
        {24, 400u << 20, "not enough memory for the picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        ScratchFolder folder;
        const std::string big = folder.File("big.bmp"), output = folder.File("out.bmp");
        // 8000 x 8000, its sizes claiming every pixel byte, all there.
        WriteSparsePicture(big, BmpHeader(8000, 8000, c.bits, 0), 54 + 8000ll * 8000 * (c.bits / 8));
        const ProcessResult result = RunPlughostInLittleRoom(
            "run " + Quoted(InBinaryFolder("negative.dll")) + " " + Quoted(big) + " " + Quoted(output) +
                " --dialog none",
            c.hole);
        EXPECT_EQ(result.exitCode, 2u) << result.output;
        EXPECT_EQ(result.output.find("plughost: "), 0u) << result.output;
        EXPECT_NE(result.output.find(c.words), std::string::npos) << result.output;
        EXPECT_FALSE(FileExists(output));
    }
}

// A sparse file of `size` bytes holding `pieces` (offset, bytes), zeros elsewhere.
void WriteSparsePieces(const std::string& path, long long size, const std::vector<std::pair<long long, std::string>>& pieces) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    for (const auto& piece : pieces) {
        LARGE_INTEGER at;
        at.QuadPart = piece.first;
        DWORD written = 0;
        EXPECT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                    WriteFile(file, piece.second.data(), static_cast<DWORD>(piece.second.size()), &written, nullptr));
    }
    LARGE_INTEGER end;
    end.QuadPart = size;
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
}

std::string Little16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Little32(uint32_t v) { return Little16(v) + Little16(v >> 16); }
std::string Big16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// 700 MB: a TIFF header, and its directory (40000 x 40000) at the very end.
std::vector<std::pair<long long, std::string>> TiffWithItsDirectoryAtTheEnd(long long size) {
    const long long directory = size - 64;
    auto entry = [](uint32_t tag, uint32_t value) { return Little16(tag) + Little16(4) + Little32(1) + Little32(value); };
    return {{0, std::string("II*\0", 4) + Little32(static_cast<uint32_t>(directory))},
            {directory, Little16(3) + entry(256, 40000) + entry(257, 40000) + entry(259, 1) + Little32(0)}};
}

// A JPEG whose frame header (50000 x 50000) follows 308 MB of APP1 segments
// (their contents zeros).
std::vector<std::pair<long long, std::string>> JpegAfterAppSegments(long long* size) {
    std::vector<std::pair<long long, std::string>> pieces = {{0, std::string("\xFF\xD8", 2)}};
    const long long segments = (308ll << 20) / 65537;
    for (long long i = 0; i < segments; ++i) pieces.push_back({2 + i * 65537, std::string("\xFF\xE1\xFF\xFF", 4)});
    const long long frame = 2 + segments * 65537;
    pieces.push_back({frame, std::string("\xFF\xC0", 2) + Big16(11) + "\x08" + Big16(50000) + Big16(50000) +
                                 std::string("\x01\x01\x11\x00", 4)});
    *size = frame + 4096;
    return pieces;
}

// A file of hundreds of megabytes whose header claims more than the limits
// is refused from the few pieces its size needs, without being read whole:
// plughost is left 48 MB of room, which reading the file would need many
// times over (and then say "not enough memory").
TEST(BadPictures, AFileOverTheLimitsIsRefusedWithoutBeingRead) {
    ScratchFolder folder;
    const std::string output = folder.File("out.bmp");
    long long jpegBytes = 0;
    const auto jpegPieces = JpegAfterAppSegments(&jpegBytes);
    struct Case {
        const char* name;
        long long size;
        std::vector<std::pair<long long, std::string>> pieces;
        const char* words;
    };
    const Case cases[] = {
        {"big.bmp", 700ll << 20, {{0, BmpHeader(40000, 40000, 32, 0)}}, "too large: 40000 x 40000"},
        {"big.tif", 700ll << 20, TiffWithItsDirectoryAtTheEnd(700ll << 20), "too large: 40000 x 40000"},
        {"big.jpg", jpegBytes, jpegPieces, "too large: 50000 x 50000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string big = folder.File(c.name);
        WriteSparsePieces(big, c.size, c.pieces);
        const ProcessResult result = RunPlughostInLittleRoom(
            "run " + Quoted(InBinaryFolder("negative.dll")) + " " + Quoted(big) + " " + Quoted(output) + " --dialog none",
            48u << 20);
        EXPECT_EQ(result.exitCode, 2u) << result.output;
        EXPECT_EQ(result.output.find("plughost: " + big + ": " + c.words), 0u) << result.output;
        EXPECT_FALSE(FileExists(output));
        DeleteFileA(big.c_str());
    }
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
