// Faults injected under Wine through the real DLLs: refused scratch memory
// and progress windows, and damaged, locked or out-of-range settings
// stores. Each case must end with the plug-in's own message or its silent
// skip, and leave the picture and the store sound. The same program holds
// the store's faults among programs (store_faults_test.cpp) and the
// pictures' (picture_faults_test.cpp).
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "host/hostprefs/ini_text.h"
#include "tests/common/plugins.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/plugin_runs.h"

namespace {

// The selection of every run: inside the picture, off all its edges.
constexpr int kLeft = 1, kTop = 2, kRight = 20, kBottom = 14;

// A store's text from the table, where null is an empty store.
std::string TextOf(const char* store) { return store ? store : ""; }

struct Outcome {
    TestImage picture{24, 16};
    std::vector<std::string> boxTitles;
    int blocksGranted = 0, blocksFreed = 0;
};

// Loads the plug-in afresh, runs its dialog on `store` (clicking `click`,
// then OK) and then DoImageProcess on a fixed random picture, with the
// environment variable `fault` set to `value` for the filter's run only.
Outcome RunPlugin(const PluginFacts& c, const std::string& storeText, int click, const char* fault,
                  const char* value) {
    ScopedEnvironment stopped("PLUGIN_CLOCK_SECONDS", "4242");
    PluginDll dll(c.dll);
    SettingsStore store(storeText);
    if (c.dialog) {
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
    for (const PluginFacts& c : Plugins()) {
        for (const char* limit : {"0", "1"}) {
            SCOPED_TRACE(std::string(c.dll) + " HOSTCORE_ALLOC_LIMIT=" + limit);
            Outcome refused = RunPlugin(c, TextOf(c.store), c.click, "HOSTCORE_ALLOC_LIMIT", limit);
            // Emboss takes two tables, so one granted block still skips the
            // texture; Flip's single block is its turn.
            const bool skips = std::string(c.dll) == "emboss.dll" || (std::string(limit) == "0");
            Outcome expected = skips ? RunPlugin(c, TextOf(c.storeWithoutScratch ? c.storeWithoutScratch : c.store),
                                                 c.storeWithoutScratch ? c.clickWithoutScratch : c.click,
                                                 nullptr, nullptr)
                                     : RunPlugin(c, TextOf(c.store), c.click, nullptr, nullptr);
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
    for (const PluginFacts& c : Plugins()) {
        SCOPED_TRACE(c.dll);
        Outcome refused = RunPlugin(c, TextOf(c.store), c.click, "HOSTCTLS_REFUSE_PROGRESS", "1400");
        Outcome expected = RunPlugin(c, TextOf(c.store), c.click, nullptr, nullptr);
        EXPECT_EQ(refused.picture.bytes, expected.picture.bytes);
        EXPECT_EQ(refused.boxTitles, std::vector<std::string>(c.refusedProgressBoxes, "General Failure"));
        EXPECT_TRUE(expected.boxTitles.empty());
    }
}

// --- the settings store -------------------------------------------------------

// The keys a plug-in's dialog loads, in order, read from the trace of one
// opening with an empty store.
std::vector<std::pair<std::string, std::string>> LoadedKeys(const PluginFacts& c) {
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
TestImage OpenOkAndRun(const PluginFacts& c) {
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

TestImage DefaultsRun(const PluginFacts& c) {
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
    for (const PluginFacts& c : Plugins()) {
        if (!c.dialog) continue;
        SCOPED_TRACE(c.dll);
        const TestImage defaults = DefaultsRun(c);
        const std::string text = c.store ? c.store : StoreWithEveryKey(LoadedKeys(c), 1);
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
    for (const PluginFacts& c : Plugins()) {
        if (!c.dialog) continue;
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
    for (const PluginFacts& c : Plugins()) {
        if (!c.dialog) continue;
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

}  // namespace
