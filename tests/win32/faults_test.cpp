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
#include <string>
#include <vector>

#include "host/hostprefs/ini_text.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/plugin_runs.h"

namespace {

constexpr int kFlipNinetyDegrees = 202;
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
    {"flip.dll", true, "[FLIP]\nTOPBOTTOM=1\n", kFlipNinetyDegrees, "[FLIP]\nTOPBOTTOM=1\n", 0, 0},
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

}  // namespace
