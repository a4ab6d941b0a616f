// The "Monochrome" dialog through the real monochrome.dll, its template and
// the stand-in controls, driven as a user would; the filter's progress window
// and failure report through the real hostctls; and monochrome.dll end to end
// through plughost, checked against the reference transform.
#include <gtest/gtest.h>

#include <cstdio>

#include "filters/monochrome/monochrome_ids.h"
#include "tests/common/monochrome_reference.h"
#include "tests/common/selections.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/plugin_runs.h"

namespace {

const uint32_t kDefaultColours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                     0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
const int32_t kDefaultEnable[8] = {1, 0, 0, 0, 0, 0, 0, 0};

typedef INT_PTR(CALLBACK* DialogProcedureFn)(HWND, UINT, WPARAM, LPARAM);

std::string Key(const char* format, int k) {
    char key[16];
    std::snprintf(key, sizeof key, format, k);
    return key;
}

void SetRgb(uint8_t* pixel, int red, int green, int blue) {
    pixel[kRed] = static_cast<uint8_t>(red);
    pixel[kGreen] = static_cast<uint8_t>(green);
    pixel[kBlue] = static_cast<uint8_t>(blue);
}

void ExpectRangeControlsEnabled(HWND dialog, bool enabled) {
    EXPECT_EQ(IsControlEnabled(dialog, IDC_MONOCHROME_RANGE_BAR), enabled) << "range bar";
    EXPECT_EQ(IsControlEnabled(dialog, IDC_MONOCHROME_RAMP), enabled) << "Ramp box";
}

// Runs DoImageProcess on a copy of `picture` (whole picture selected) and
// compares it with the reference transform for the given settings. The
// message boxes that come up meanwhile are read into `boxes` and answered;
// without `boxes` none may come. Inside a dialog script the progress
// window's owner, the harness's owner window, still exists.
void ExpectDoImageProcessUses(const PluginDll& dll, const TestImage& picture, const uint32_t* colours,
                              const int32_t* enable, int range, int ramp,
                              std::vector<ShownMessageBox>* boxes = nullptr) {
    TestImage actual = picture, expected = picture;
    ImageJob job = {};
    job.left = 0, job.top = 0, job.right = picture.width() - 1, job.bottom = picture.height() - 1;
    job.image = actual.image();
    {
        MessageBoxWatch watch;
        EXPECT_EQ(dll.doImageProcess(&job), 1);
        if (boxes) {
            *boxes = watch.seen;
        } else {
            for (const ShownMessageBox& box : watch.seen) ADD_FAILURE() << box.title << ": " << box.text;
        }
    }
    MonochromeReference(expected, 0, 0, picture.width() - 1, picture.height() - 1, colours, enable, range, ramp);
    EXPECT_TRUE(actual.SamePixels(expected));
}

// A picture with pixels near each of the eight default colours.
TestImage NearColoursPicture(uint32_t seed) { return ::NearColoursPicture(kDefaultColours, 8, seed); }

TEST(MonochromeDialog, TheLastChipOffDisablesRangeAndRampAndAnyChipOnEnablesThem) {
    PluginDll dll("monochrome.dll");
    SettingsStore store;
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP);
        EXPECT_EQ(ChipOf(dialog, IDC_MONOCHROME_FIRST_CHIP).state, 0);
        ExpectRangeControlsEnabled(dialog, false);
        // Labels, marks and chips stay enabled.
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            const int id = GetDlgCtrlID(child);
            if (id != IDC_MONOCHROME_RANGE_BAR && id != IDC_MONOCHROME_RAMP) {
                EXPECT_TRUE(IsWindowEnabled(child)) << "control " << id;
            }
        }
        for (int chip : {IDC_MONOCHROME_FIRST_CHIP + 7, IDC_MONOCHROME_FIRST_CHIP + 3}) {
            SwitchChip(dialog, chip);
            EXPECT_EQ(ChipOf(dialog, chip).state, 1);
            ExpectRangeControlsEnabled(dialog, true);
            SwitchChip(dialog, chip);
            ExpectRangeControlsEnabled(dialog, false);
        }
        SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 1);
        SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 6);
        SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 1);
        ExpectRangeControlsEnabled(dialog, true);   // colour 6 is still on
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(store.Value("MONOCHROME", Key("ENABLE%d", k).c_str()), k == 6 ? 1 : 0);
}

// Only a flag of exactly 1 counts for the enabling rule; a stored 2 is kept
// and saved as it is.
TEST(MonochromeDialog, AStoredFlagOfTwoAloneLeavesRangeAndRampDisabled) {
    PluginDll dll("monochrome.dll");
    SettingsStore store("[MONOCHROME]\nENABLE0=2\n");
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        ExpectRangeControlsEnabled(dialog, false);
        SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 2);
        ExpectRangeControlsEnabled(dialog, true);
        SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 2);
        ExpectRangeControlsEnabled(dialog, false);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(store.Value("MONOCHROME", "ENABLE0"), 2);
    EXPECT_EQ(store.Value("MONOCHROME", "ENABLE2"), 0);
}

// A stored range outside the bar is kept until the bar is first moved, and
// the filter holds it to 0..255 meanwhile.
TEST(MonochromeDialog, AStoredRangeOutsideTheBarStaysUntilTheBarIsUsed) {
    struct Case {
        int stored;
        bool scroll;   // one line left
        int saved, filtered;
    };
    const Case cases[] = {{300, false, 300, 255}, {300, true, 255, 255}, {-5, false, -5, 0}, {-5, true, 0, 0}};
    const TestImage picture = NearColoursPicture(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << (c.scroll ? ", scrolled" : ""));
        PluginDll dll("monochrome.dll");
        SettingsStore store("[MONOCHROME]\nRANGE=" + std::to_string(c.stored) + "\n");
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            if (c.scroll) Scroll(dialog, IDC_MONOCHROME_RANGE_BAR, SB_LINELEFT);
            PressButton(dialog, IDOK);
            ExpectDoImageProcessUses(dll, picture, kDefaultColours, kDefaultEnable, c.filtered, 0);
        });
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(store.Value("MONOCHROME", "RANGE"), c.saved);
    }
}

TEST(MonochromeDialog, OkAfterAPageStepStoresTheSteppedRangeAndEveryKey) {
    PluginDll dll("monochrome.dll");
    SettingsStore store;
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        Scroll(dialog, IDC_MONOCHROME_RANGE_BAR, SB_PAGERIGHT);
        PressButton(dialog, IDOK);
        // The settings record holds the committed values.
        ExpectDoImageProcessUses(dll, NearColoursPicture(3), kDefaultColours, kDefaultEnable, 26, 0);
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(store.Value("MONOCHROME", "RANGE"), 26);
    EXPECT_EQ(store.Value("MONOCHROME", "RAMP"), 0);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(store.Value("MONOCHROME", Key("ENABLE%d", k).c_str()), k == 0 ? 1 : 0) << k;
        EXPECT_EQ(store.Value("MONOCHROME", Key("RCOLOR%d", k).c_str()), int(kDefaultColours[k] & 255)) << k;
        EXPECT_EQ(store.Value("MONOCHROME", Key("GCOLOR%d", k).c_str()), int(kDefaultColours[k] >> 8 & 255)) << k;
        EXPECT_EQ(store.Value("MONOCHROME", Key("BCOLOR%d", k).c_str()), int(kDefaultColours[k] >> 16 & 255)) << k;
    }
}

TEST(MonochromeDialog, RampBoxTogglesWithEveryClick) {
    for (int clicks = 0; clicks <= 3; ++clicks) {
        PluginDll dll("monochrome.dll");
        SettingsStore store;
        RunDialog(dll, [&](HWND dialog) {
            for (int i = 0; i < clicks; ++i) PressButton(dialog, IDC_MONOCHROME_RAMP);
            EXPECT_EQ(IsBoxChecked(dialog, IDC_MONOCHROME_RAMP), clicks % 2 == 1);
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(store.Value("MONOCHROME", "RAMP"), clicks % 2) << clicks << " clicks";
    }
}

// Chip messages name their chip by id; one from an id outside the eight
// chips' has no working colour or flag to change and is passed over.
TEST(MonochromeDialog, ChipMessagesFromOtherIdsChangeNothing) {
    PluginDll dll("monochrome.dll");
    SettingsStore store;
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        for (WPARAM id : {WPARAM{IDC_MONOCHROME_FIRST_CHIP - 1}, WPARAM{IDC_MONOCHROME_FIRST_CHIP + 8}, WPARAM{0},
                          WPARAM{0xFFFFFFFF}}) {
            SendMessageA(dialog, CCN_COLORCHANGED, id, 0x123456);
            SendMessageA(dialog, CCN_STATECHANGED, id, 1);
            SendMessageA(dialog, CCN_STATECHANGED, id, 0);
        }
        ExpectRangeControlsEnabled(dialog, true);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(store.Value("MONOCHROME", Key("ENABLE%d", k).c_str()), kDefaultEnable[k]) << k;
        EXPECT_EQ(store.Value("MONOCHROME", Key("RCOLOR%d", k).c_str()), int(kDefaultColours[k] & 255)) << k;
    }
    EXPECT_EQ(store.Value("MONOCHROME", "RANGE"), 10);
}

// The procedure answers TRUE for WM_INITDIALOG, OK and Cancel only, also for
// the messages it handles.
TEST(MonochromeDialog, ProcedureAnswersTrueOnlyForTheOpeningOkAndCancel) {
    struct Ending {
        int command;
        INT_PTR answer;
        int result;
    };
    for (const Ending& ending :
         {Ending{IDOK, TRUE, 1}, Ending{IDCANCEL, TRUE, 0}, Ending{IDC_MONOCHROME_CROP, FALSE, -1}}) {
        PluginDll dll("monochrome.dll");
        auto procedure = reinterpret_cast<DialogProcedureFn>(reinterpret_cast<void*>(dll.Export("MonochromeProcess")));
        ASSERT_NE(procedure, nullptr);
        SettingsStore store;
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            HWND bar = GetDlgItem(dialog, IDC_MONOCHROME_RANGE_BAR);
            EXPECT_EQ(procedure(dialog, WM_INITDIALOG, 0, 0), TRUE);
            EXPECT_EQ(procedure(dialog, WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(bar)), FALSE);
            EXPECT_EQ(procedure(dialog, CCN_STATECHANGED, IDC_MONOCHROME_FIRST_CHIP + 2, 1), FALSE);
            EXPECT_EQ(procedure(dialog, CCN_COLORCHANGED, IDC_MONOCHROME_FIRST_CHIP + 2, 0x010203), FALSE);
            EXPECT_EQ(procedure(dialog, WM_COMMAND, IDC_MONOCHROME_RAMP, 0), FALSE);
            EXPECT_EQ(procedure(dialog, WM_COMMAND, 999, 0), FALSE);
            EXPECT_EQ(procedure(dialog, WM_TIMER, 1, 0), FALSE);
            EXPECT_EQ(procedure(dialog, WM_COMMAND, static_cast<WPARAM>(ending.command), 0), ending.answer);
        });
        EXPECT_EQ(run.result, ending.result) << "command " << ending.command;
        if (ending.command == IDCANCEL) continue;
        EXPECT_EQ(store.Value("MONOCHROME", "RANGE"), 11);
        EXPECT_EQ(store.Value("MONOCHROME", "RAMP"), 1);
        EXPECT_EQ(store.Value("MONOCHROME", "ENABLE2"), 1);
        EXPECT_EQ(store.Value("MONOCHROME", "BCOLOR2"), 1);
    }
}

// The dialog is created with the address of the settings record.
HHOOK g_hook;
LPARAM g_initParameter;
LRESULT CALLBACK SeeInitDialog(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_INITDIALOG) g_initParameter = message->lParam;
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST(MonochromeDialog, IsCreatedWithTheSettingsRecordAsParameter) {
    PluginDll dll("monochrome.dll");
    SettingsStore store("[MONOCHROME]\nRANGE=77\n");
    g_initParameter = 0;
    DialogRun run = RunDialogWith(
        [&](HWND owner) {
            g_hook = SetWindowsHookExA(WH_CALLWNDPROC, SeeInitDialog, nullptr, GetCurrentThreadId());
            const int result = dll.imageProcessDialog(owner);
            UnhookWindowsHookEx(g_hook);
            return result;
        },
        [](HWND dialog) { PressButton(dialog, IDOK); });
    EXPECT_EQ(run.result, 1);
    ASSERT_NE(g_initParameter, 0);
    // colorTable, enable, range, ramp: as committed by OK.
    const auto* record = reinterpret_cast<const uint32_t*>(g_initParameter);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(record[k], kDefaultColours[k]) << k;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(static_cast<int32_t>(record[8 + k]), kDefaultEnable[k]) << k;
    EXPECT_EQ(record[16], 77u);
    EXPECT_EQ(record[17], 0u);
}

// --- the filter through monochrome.dll and the real hostctls ----------------

TEST(MonochromeFilter, ProgressWindowIsOwnedByTheLastDialogsOwnerAndCountsTo90) {
    PluginDll dll("monochrome.dll");
    SettingsStore store;
    TestImage picture(3, 10);
    ImageJob job = {};
    job.left = 0, job.top = 0, job.right = 2, job.bottom = 9;
    job.image = picture.image();
    // What the filter sent (the window's own placement left out).
    auto sent = [](const TraceCapture& trace) {
        std::vector<std::string> lines;
        for (const std::string& line : trace.Lines("hostctls"))
            if (line != "hostctls CenterWindow") lines.push_back(line);
        return lines;
    };
    auto progressLines = [&](const std::string& owner) {
        return std::vector<std::string>{"hostctls CreateTimerDialog MonoChrome|Setting Up|0|owner " + owner,
                                        "hostctls TDM_SETPROGRESS 30 30% Done",
                                        "hostctls TDM_SETPROGRESS 60 60% Done",
                                        "hostctls TDM_SETPROGRESS 90 90% Done", "hostctls TDM_CLOSE"};
    };
    {
        // Before any dialog: no owner.
        TraceCapture trace;
        EXPECT_EQ(dll.doImageProcess(&job), 1);
        EXPECT_EQ(sent(trace), progressLines("00000000"));
    }
    // Run while the owner window still exists: the harness destroys it after
    // the dialog.
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        PressButton(dialog, IDCANCEL);
        TraceCapture trace;
        EXPECT_EQ(dll.doImageProcess(&job), 1);
        EXPECT_EQ(sent(trace), progressLines(TraceHandle(DialogOwner())));
    });
    EXPECT_EQ(run.result, 0);
}

// Without a progress window the filter reports the failure in a message box
// and, once the user has closed it, transforms the picture all the same.
TEST(MonochromeFilter, ARefusedProgressWindowIsReportedAsAGeneralFailure) {
    for (const char* code : {"1400", "4294967295"}) {
        SCOPED_TRACE(code);
        PluginDll dll("monochrome.dll");
        ScopedEnvironment refuse("HOSTCTLS_REFUSE_PROGRESS", code);
        TraceCapture trace;
        const TestImage picture = NearColoursPicture(13);
        std::vector<ShownMessageBox> boxes;
        ExpectDoImageProcessUses(dll, picture, kDefaultColours, kDefaultEnable, 10, 0, &boxes);
        ASSERT_EQ(boxes.size(), 1u);
        const ShownMessageBox& box = boxes[0];
        EXPECT_EQ(box.title, "General Failure");
        EXPECT_EQ(box.text, std::string("MONOCHRM - MonochromeBitmap(): 407\nCreateTimerDialog\nErrno = ") + code);
        EXPECT_LT(box.text.size(), 80u);
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(box.icon, LoadIconA(nullptr, IDI_EXCLAMATION));
        // Nothing is sent to the window that never came.
        EXPECT_EQ(trace.Lines("hostctls"),
                  std::vector<std::string>{std::string("hostctls CreateTimerDialog MonoChrome -> refused ") + code});
    }
}

// plughost on a picture written as a BMP: the dialog opened with the store
// and driven by clicks, then OK; the picture it writes matches the reference
// transform for the settings that result, pixel for pixel (the fourth byte
// included, which the filter leaves alone).
TEST(MonochromeEndToEnd, PlughostRunsMatchTheReference) {
    struct Case {
        const char* name;
        std::string store, options;
        Selection selection;
        uint32_t colours[8];
        int32_t enable[8];
        int range, ramp;
    };
    const Case cases[] = {
        {"defaults", "", "", {0, 0, 23, 11},
         {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00},
         {1, 0, 0, 0, 0, 0, 0, 0}, 10, 0},
        {"red within 60, ramp on, part of the picture",
         "[MONOCHROME]\nRANGE=60\nRAMP=1\nENABLE0=0\nENABLE4=1\n", " --rect 3,2,17,9", {3, 2, 17, 9},
         {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00},
         {0, 0, 0, 0, 1, 0, 0, 0}, 60, 1},
        {"three colours, Ramp clicked in the dialog, a colour of the store",
         "[MONOCHROME]\nENABLE1=1\nENABLE6=1\nRCOLOR6=200\nGCOLOR6=40\nBCOLOR6=90\n",
         " --set MONOCHROME.RANGE=40 --click " + std::to_string(IDC_MONOCHROME_RAMP), {0, 0, 23, 11},
         {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0x5A28C8, 0xFFFF00},
         {1, 1, 0, 0, 0, 0, 1, 0}, 40, 1},
        {"nothing preserved", "[MONOCHROME]\nENABLE0=0\nRANGE=255\n", " --rect 0,0,0,0", {0, 0, 0, 0},
         {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00},
         {0, 0, 0, 0, 0, 0, 0, 0}, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        TestImage picture = NearColoursPicture(17);
        // The colour of the store, and pixels near it.
        for (int x = 0; x < picture.width(); x += 3) SetRgb(picture.at(x, 5), 200 - x, 40 + x, 90);
        WriteBmp(folder.File("in.bmp"), picture);
        WriteFileBytes(folder.File("store.ini"), c.store);

        ProcessResult result = RunPlughost("run " + Quoted(InBinaryFolder("monochrome.dll")) + " " +
                                           Quoted(folder.File("in.bmp")) + " " + Quoted(folder.File("out.bmp")) +
                                           " --dialog ok --store " + Quoted(folder.File("store.ini")) + c.options);
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        ImageBlock out;
        ASSERT_TRUE(ReadBmp(folder.File("out.bmp"), &out));
        MonochromeReference(picture, c.selection.left, c.selection.top, c.selection.right, c.selection.bottom,
                            c.colours, c.enable, c.range, c.ramp);
        ASSERT_EQ(out.bytes.size(), picture.bytes.size());
        int differing = 0;
        for (size_t i = kImageHeaderBytes; i < out.bytes.size(); ++i) differing += out.bytes[i] != picture.bytes[i];
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
