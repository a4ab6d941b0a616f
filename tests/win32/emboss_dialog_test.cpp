// The "Emboss" dialog through the real emboss.dll, its template and the
// stand-in controls, driven as a user would; DoImageProcess's binding of the
// texture and the relief, their failure reports and refused tables; and
// emboss.dll end to end through plughost, with the clock stopped so that the
// stone texture can be drawn again in the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filters/emboss/emboss_ids.h"
#include "tests/common/emboss_reference.h"
#include "tests/common/selections.h"
#include "tests/common/test_image.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/plugin_runs.h"

namespace {

constexpr uint32_t kDefaultColour = 0x7F7F7F;
// The clock second the stopped clock shows in these tests.
const char kClockVariable[] = "PLUGIN_CLOCK_SECONDS";

struct EmbossValues {
    int depth, stone, angle, useColor;
    uint32_t color;
};

// What DoImageProcess should make of `picture`: the texture (STONE above 0,
// drawn at the clock second `clock`), then the relief.
TestImage Expected(TestImage picture, const Selection& s, const EmbossValues& v, int32_t clock) {
    if (v.stone > 0) StoneReference(picture, s.left, s.top, s.right, s.bottom, v.stone, clock);
    ReliefReference(picture, s.left, s.top, s.right, s.bottom, v.depth, v.angle, v.useColor, v.color);
    return picture;
}

int DifferingBytes(const TestImage& a, const TestImage& b) {
    if (a.bytes.size() != b.bytes.size()) return -1;
    int differing = 0;
    for (size_t i = kImageHeaderBytes; i < a.bytes.size(); ++i) differing += a.bytes[i] != b.bytes[i];
    return differing;
}

void RunJob(const PluginDll& dll, TestImage& picture, const Selection& s) {
    ImageJob job = {};
    job.left = s.left, job.top = s.top, job.right = s.right, job.bottom = s.bottom;
    job.image = picture.image();
    EXPECT_EQ(dll.doImageProcess(&job), 1);
}

// DoImageProcess on a random picture gives the expected result for `v`.
void ExpectDoImageProcessUses(const PluginDll& dll, const EmbossValues& v, const Selection& s = {1, 2, 20, 14},
                              int32_t clock = 1000) {
    ScopedEnvironment stopped(kClockVariable, std::to_string(clock));
    TestImage picture(24, 16);
    picture.FillRandom(31);
    const TestImage expected = Expected(picture, s, v, clock);
    RunJob(dll, picture, s);
    EXPECT_EQ(DifferingBytes(picture, expected), 0)
        << "depth " << v.depth << " stone " << v.stone << " angle " << v.angle << " useColor " << v.useColor
        << " color " << std::hex << v.color;
}

// Opens the dialog on `dll` and presses a button without changing anything.
DialogRun Press(const PluginDll& dll, int button) {
    return RunDialog(dll, [&](HWND dialog) { PressButton(dialog, button); });
}

// Opens the dialog, lets `act` work it, presses `button` and then runs
// `after` while the dialog's owner window still exists: the progress windows
// of DoImageProcess belong to it, and the harness destroys it after the run.
DialogRun PressThen(const PluginDll& dll, int button, const std::function<void()>& after,
                    const std::function<void(HWND)>& act = nullptr) {
    return RunDialog(dll, [&](HWND dialog) {
        if (act) act(dialog);
        PressButton(dialog, button);
        after();
    });
}

// The filters' calls of the stand-ins, less the centring that every new
// progress window does of itself.
std::vector<std::string> FilterCalls(const TraceCapture& trace, const std::string& prefix) {
    std::vector<std::string> calls;
    for (const std::string& line : trace.Lines(prefix))
        if (line != "hostctls CenterWindow") calls.push_back(line);
    return calls;
}

void ExpectBar(HWND dialog, int bar, int label, int position, const std::string& shown) {
    EXPECT_EQ(ScrollPosition(dialog, bar), position) << "bar " << bar;
    EXPECT_EQ(ControlText(dialog, label), shown) << "label " << label;
}

// Loaded values are shown, saved and used as they are until their bar moves.
TEST(EmbossDialog, AStoredDepthAboveTheBarIsShownSavedAndUsedUnclamped) {
    PluginDll dll("emboss.dll");
    SettingsStore store("[EMBOSS]\nDEPTH=50\nANGLE=30\n");
    DialogRun run = PressThen(
        dll, IDOK, [&] { ExpectDoImageProcessUses(dll, {50, 0, 30, 1, kDefaultColour}); },
        [&](HWND dialog) {
            // The thumb stands at the end of its bar; the label shows 50.
            ExpectBar(dialog, IDC_EMBOSS_DEPTH_BAR, IDC_EMBOSS_DEPTH_LABEL, 20, "50");
        });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(store.Value("EMBOSS", "DEPTH"), 50);
}

// The depth label is written signed, the angle label unsigned.
TEST(EmbossDialog, StoredValuesOutsideTheRangesAreShownAsTheyAre) {
    PluginDll dll("emboss.dll");
    SettingsStore store("[EMBOSS]\nDEPTH=-3\nANGLE=400\n");
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        ExpectBar(dialog, IDC_EMBOSS_DEPTH_BAR, IDC_EMBOSS_DEPTH_LABEL, 1, "-3");
        ExpectBar(dialog, IDC_EMBOSS_ANGLE_BAR, IDC_EMBOSS_ANGLE_LABEL, 360, "400");
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(store.Value("EMBOSS", "DEPTH"), -3);
    EXPECT_EQ(store.Value("EMBOSS", "ANGLE"), 400);
}

// The dialog has no bar for scroll messages of unknown senders.
TEST(EmbossDialog, AScrollMessageFromAControlThatIsNoBarChangesNothing) {
    PluginDll dll("emboss.dll");
    SettingsStore store;
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        Scroll(dialog, IDC_EMBOSS_ANGLE_BAR, SB_THUMBPOSITION, 270);
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_EMBOSS_USE_COLOR)));
        ExpectBar(dialog, IDC_EMBOSS_ANGLE_BAR, IDC_EMBOSS_ANGLE_LABEL, 270, "270");
        ExpectBar(dialog, IDC_EMBOSS_DEPTH_BAR, IDC_EMBOSS_DEPTH_LABEL, 2, "2");
        ExpectBar(dialog, IDC_EMBOSS_STONE_BAR, IDC_EMBOSS_STONE_LABEL, 0, "0");
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(store.Value("EMBOSS", "ANGLE"), 270);
}

TEST(EmbossDialog, TheUseBoxEnablesTheChip) {
    PluginDll dll("emboss.dll");
    SettingsStore store;
    RunDialog(dll, [&](HWND dialog) {
        PressButton(dialog, IDC_EMBOSS_USE_COLOR);
        EXPECT_FALSE(IsBoxChecked(dialog, IDC_EMBOSS_USE_COLOR));
        EXPECT_FALSE(IsControlEnabled(dialog, IDC_EMBOSS_COLOR_CHIP));
        // A disabled chip opens no colour dialog.
        PickColourInNextColourDialog(RGB(1, 2, 3));
        ClickChip(dialog, IDC_EMBOSS_COLOR_CHIP);
        EXPECT_FALSE(ColourDialogAnswered());
        StopPickingColours();
        PressButton(dialog, IDC_EMBOSS_USE_COLOR);
        EXPECT_TRUE(IsBoxChecked(dialog, IDC_EMBOSS_USE_COLOR));
        EXPECT_TRUE(IsControlEnabled(dialog, IDC_EMBOSS_COLOR_CHIP));
        PressButton(dialog, IDCANCEL);
    });
    SettingsStore withoutColour("[EMBOSS]\nUSECOLOR=0\n");
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        EXPECT_FALSE(IsBoxChecked(dialog, IDC_EMBOSS_USE_COLOR));
        EXPECT_FALSE(IsControlEnabled(dialog, IDC_EMBOSS_COLOR_CHIP));
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_TRUE(run.scriptRan);
}

// The colour 153/102/51 (red, green, blue) goes into the store byte by byte
// and comes back whole; the relief shades in it, and a flat picture takes it
// exactly.
TEST(EmbossDialog, APickedColourIsSavedByteByByteAndLoadsBackWhole) {
    SettingsStore store;
    {
        PluginDll dll("emboss.dll");
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            PickColourInNextColourDialog(RGB(153, 102, 51));
            ClickChip(dialog, IDC_EMBOSS_COLOR_CHIP);
            EXPECT_TRUE(ColourDialogAnswered());
            EXPECT_EQ(ChipOf(dialog, IDC_EMBOSS_COLOR_CHIP).colour, 0x336699u);
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(run.result, 1);
    }
    EXPECT_EQ(store.Value("EMBOSS", "RCOLOR"), 153);
    EXPECT_EQ(store.Value("EMBOSS", "GCOLOR"), 102);
    EXPECT_EQ(store.Value("EMBOSS", "BCOLOR"), 51);

    PluginDll dll("emboss.dll");   // a fresh load: the colour comes from the store
    TestImage flat(6, 5);
    flat.Fill(200, 10, 90, 77);
    DialogRun run = PressThen(
        dll, IDOK,
        [&] {
            RunJob(dll, flat, {0, 0, 5, 4});
            ExpectDoImageProcessUses(dll, {2, 0, 45, 1, 0x336699});
        },
        [&](HWND dialog) { EXPECT_EQ(ChipOf(dialog, IDC_EMBOSS_COLOR_CHIP).colour, 0x336699u); });
    EXPECT_EQ(run.result, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // The bottom-left corner has no neighbour in the image.
            if (x == 0 && y == 4) continue;
            const uint8_t* pixel = flat.at(x, y);
            EXPECT_EQ((std::vector<int>{pixel[kRed], pixel[kGreen], pixel[kBlue], pixel[kFourth]}),
                      (std::vector<int>{153, 102, 51, 77}))
                << x << "," << y;
        }
}

TEST(EmbossDialog, OkWithTheUseBoxEmptySavesUseColorZeroAndTheColour) {
    PluginDll dll("emboss.dll");
    SettingsStore store;
    DialogRun run = PressThen(
        dll, IDOK, [&] { ExpectDoImageProcessUses(dll, {2, 0, 45, 0, 0x1E140A}); },
        [&](HWND dialog) {
            PickColourInNextColourDialog(RGB(10, 20, 30));
            ClickChip(dialog, IDC_EMBOSS_COLOR_CHIP);
            PressButton(dialog, IDC_EMBOSS_USE_COLOR);
        });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(store.Text(), "[EMBOSS]\r\nDEPTH=2\r\nSTONE=0\r\nANGLE=45\r\nUSECOLOR=0\r\nRCOLOR=10\r\nGCOLOR=20\r\nBCOLOR=30\r\n");
}

// STONE above 0, a signed comparison, runs the texture before the relief;
// otherwise only the relief runs. Before any dialog the defaults apply and
// the progress windows have no owner.
TEST(EmbossFilters, DoImageProcessRunsTheTextureFirstOnlyForStoneAboveZero) {
    // Three rows: updates at 33 and 66 %; one stone: one update at 100 %.
    auto progress = [](int stone, HWND owner) {
        std::vector<std::string> lines;
        if (stone > 0)
            lines = {"hostctls CreateTimerDialog Emboss - Stone Effect|Setting Up|0|owner " + TraceHandle(owner),
                     "hostcore TevMemAlloc 4292 -> block",
                     "hostcore TevMemAlloc 4292 -> block",
                     "hostctls TDM_SETPROGRESS 100 100% Done",
                     "hostcore TevMemFree block",
                     "hostcore TevMemFree block",
                     "hostctls TDM_CLOSE"};
        for (const std::string& line : {"hostctls CreateTimerDialog Emboss|Setting Up|0|owner " + TraceHandle(owner),
                                        std::string("hostctls TDM_SETPROGRESS 33 33% Done"),
                                        std::string("hostctls TDM_SETPROGRESS 66 66% Done"),
                                        std::string("hostctls TDM_CLOSE")})
            lines.push_back(line);
        return lines;
    };
    struct Case {
        const char* stored;   // null: no dialog before DoImageProcess
        int stone;
    };
    for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{"STONE=-3", -3}, Case{"STONE=1", 1},
                          Case{"STONE=10", 10}}) {
        SCOPED_TRACE(c.stored ? c.stored : "no dialog");
        PluginDll dll("emboss.dll");
        SettingsStore store(std::string("[EMBOSS]\n") + (c.stored ? c.stored : "") + "\n");
        auto run = [&] {
            {
                ScopedEnvironment stopped(kClockVariable, "77");
                TraceCapture trace;
                TestImage picture(5, 3);
                picture.FillRandom(5);
                RunJob(dll, picture, {0, 0, 4, 2});
                EXPECT_EQ(FilterCalls(trace, "host"), progress(c.stone, DialogOwner()));
            }
            ExpectDoImageProcessUses(dll, {2, c.stone, 45, 1, kDefaultColour}, {0, 0, 23, 15}, 123456789);
        };
        if (c.stored)
            EXPECT_EQ(PressThen(dll, IDOK, run).result, 1);
        else
            run();
    }
}

// Without a progress window each filter reports the failure in the real
// message box and, once the user has closed it, does its work all the same.
TEST(EmbossFilters, ARefusedProgressWindowIsReportedAsAGeneralFailureByBothFilters) {
    for (const char* code : {"1400", "4294967295"}) {
        SCOPED_TRACE(code);
        PluginDll dll("emboss.dll");
        SettingsStore store("[EMBOSS]\nSTONE=3\nDEPTH=4\n");
        EXPECT_EQ(Press(dll, IDOK).result, 1);

        ScopedEnvironment refuse("HOSTCTLS_REFUSE_PROGRESS", code);
        TraceCapture trace;
        MessageBoxWatch boxes;
        ExpectDoImageProcessUses(dll, {4, 3, 45, 1, kDefaultColour}, {0, 0, 23, 15}, 4242);
        ASSERT_EQ(boxes.seen.size(), 2u);
        const std::string functions[2] = {"EmbossStoneBitmap(): 457", "EmbossBitmap(): 610"};
        for (int i = 0; i < 2; ++i) {
            const ShownMessageBox& box = boxes.seen[i];
            EXPECT_EQ(box.title, "General Failure");
            EXPECT_EQ(box.text, "EMBOSS - " + functions[i] + "\nCreateTimerDialog\nErrno = " + code);
            EXPECT_LT(box.text.size(), 80u);
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
            EXPECT_EQ(box.icon, LoadIconA(nullptr, IDI_EXCLAMATION));
        }
        // Nothing is sent to the windows that never came.
        EXPECT_EQ(trace.Lines("hostctls"),
                  (std::vector<std::string>{"hostctls CreateTimerDialog Emboss - Stone Effect -> refused " +
                                                std::string(code),
                                            "hostctls CreateTimerDialog Emboss -> refused " + std::string(code)}));
    }
}

// A refused grey or size table leaves the picture to the relief alone; a
// granted grey table is given back.
TEST(EmbossFilters, RefusedTablesLeaveThePictureUnchangedByTheTexture) {
    struct Case {
        const char* limit;
        std::vector<std::string> memory;
    };
    const Case cases[] = {
        {"0", {"hostcore TevMemAlloc 4292 -> null"}},
        {"1", {"hostcore TevMemAlloc 4292 -> block", "hostcore TevMemAlloc 4292 -> null", "hostcore TevMemFree block"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("limit ") + c.limit);
        PluginDll dll("emboss.dll");
        SettingsStore store("[EMBOSS]\nSTONE=10\n");
        DialogRun run = PressThen(dll, IDOK, [&] {
            ScopedEnvironment limit("HOSTCORE_ALLOC_LIMIT", c.limit);
            TraceCapture trace;
            // As if STONE were 0: the relief only.
            ExpectDoImageProcessUses(dll, {2, 0, 45, 1, kDefaultColour}, {0, 0, 23, 15});
            EXPECT_EQ(trace.Lines("hostcore"), c.memory);
            // The texture's window opens and closes with no update between.
            std::vector<std::string> texture = FilterCalls(trace, "hostctls");
            ASSERT_GE(texture.size(), 2u);
            EXPECT_EQ(texture[0].find("hostctls CreateTimerDialog Emboss - Stone Effect|"), 0u);
            EXPECT_EQ(texture[1], "hostctls TDM_CLOSE");
        });
        EXPECT_EQ(run.result, 1);
    }
}

// plughost on a picture written as a BMP, with the clock stopped: the
// picture it writes matches the texture drawn in the test with the same C
// runtime generator and then the relief, pixel for pixel.
TEST(EmbossEndToEnd, PlughostRunsMatchTheTextureAndTheRelief) {
    struct Case {
        const char* name;
        std::string store, options;
        int32_t clock;
        Selection selection;
        EmbossValues values;
    };
    const Case cases[] = {
        {"compiled-in defaults, no dialog", "", " --dialog none", 5, {0, 0, 63, 47}, {2, 0, 45, 1, kDefaultColour}},
        {"stones of density 6 in part of the picture", "[EMBOSS]\nSTONE=6\nDEPTH=3\nANGLE=30\n",
         " --dialog ok --rect 5,4,50,40", 1234567, {5, 4, 50, 40}, {3, 6, 30, 1, kDefaultColour}},
        {"full stones, the Use box cleared in the dialog, a stored colour",
         "[EMBOSS]\nSTONE=10\nDEPTH=7\nANGLE=200\nRCOLOR=153\nGCOLOR=102\nBCOLOR=51\n",
         " --dialog ok --click " + std::to_string(IDC_EMBOSS_USE_COLOR),
         987654321, {0, 0, 63, 47}, {7, 10, 200, 0, 0x336699}},
        {"stones in the stored colour, a depth set before the dialog, a clock before 1970",
         "[EMBOSS]\nSTONE=2\nANGLE=300\nRCOLOR=153\nGCOLOR=102\nBCOLOR=51\n", " --dialog ok --rect 0,10,63,47 --set EMBOSS.DEPTH=12",
         -8, {0, 10, 63, 47}, {12, 2, 300, 1, 0x336699}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        TestImage picture(64, 48);
        picture.FillRandom(static_cast<uint32_t>(c.clock));
        WriteBmp(folder.File("in.bmp"), picture);
        WriteFileBytes(folder.File("store.ini"), c.store);

        ScopedEnvironment stopped(kClockVariable, std::to_string(c.clock));
        ProcessResult result = RunPlughost("run " + Quoted(InBinaryFolder("emboss.dll")) + " " +
                                           Quoted(folder.File("in.bmp")) + " " + Quoted(folder.File("out.bmp")) +
                                           " --store " + Quoted(folder.File("store.ini")) + c.options);
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        ImageBlock out;
        ASSERT_TRUE(ReadBmp(folder.File("out.bmp"), &out));
        TestImage written(64, 48);
        ASSERT_EQ(out.bytes.size(), written.bytes.size());
        written.bytes = out.bytes;

        const TestImage expected = Expected(picture, c.selection, c.values, c.clock);
        EXPECT_EQ(DifferingBytes(written, expected), 0);
        if (c.values.stone > 0) {
            // The stones are there: the relief alone gives another picture.
            EmbossValues flat = c.values;
            flat.stone = 0;
            EXPECT_GT(DifferingBytes(Expected(picture, c.selection, flat, c.clock), expected), 0);
        }
    }
}

}  // namespace
