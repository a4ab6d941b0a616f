// The "Flip" dialog through the real flip.dll, its template and the stand-in
// store, driven as a user would; and flip.dll end to end through plughost.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "filters/flip/flip_ids.h"
#include "tests/common/flip_reference.h"
#include "tests/common/test_image.h"
#include "tests/win32/dialog_harness.h"
#include "tests/win32/plugin_runs.h"

namespace {

// The radio buttons that show a check, in id order.
std::vector<int> CheckedRadios(HWND dialog) {
    // Tests each id from IDC_FLIP_DEGREES_0 to IDC_FLIP_DEGREES_270, so the four ids must stay
    // consecutive with nothing else between them. Returning a list instead of one id makes no
    // check, or two checks at once, show up as a mismatch in the callers.
    std::vector<int> checked;
    for (int id = IDC_FLIP_DEGREES_0; id <= IDC_FLIP_DEGREES_270; ++id)
        if (IsBoxChecked(dialog, id)) checked.push_back(id);
    return checked;
}

// --- the dialog -------------------------------------------------------------

TEST(FlipDialog, OpeningShowsTheStoredMirroringsByTheirLow16BitsAndAlwaysZeroDegrees) {
    struct Case {
        const char* stored;
        bool topBottom, leftRight;
    };
    // Every stored rotation here is nonzero, so a dialog that took FLIPDEG from the store would
    // fail. A mirroring counts as on when its low 16 bits are not zero: -2 gives 65534 and shows a
    // check.
    const Case cases[] = {
        {"", false, false},
        {"[FLIP]\nTOPBOTTOM=1\nLEFTRIGHT=0\nFLIPDEG=270\n", true, false},
        {"[FLIP]\nTOPBOTTOM=0\nLEFTRIGHT=-2\nFLIPDEG=90\n", false, true},
        // 65536 is 0 in its low 16 bits, 65539 is 3.
        {"[FLIP]\nTOPBOTTOM=65536\nLEFTRIGHT=65539\nFLIPDEG=180\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The DLL keeps its settings between openings, as the Cancel test below shows, so each
        // case gets its own PluginDll to keep the previous case's mirrorings out.
        PluginDll dll("flip.dll");
        SettingsStore store(c.stored);
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            char caption[32];
            GetWindowTextA(dialog, caption, sizeof caption);
            EXPECT_STREQ(caption, "Flip");
            EXPECT_EQ(IsBoxChecked(dialog, IDC_FLIP_TOP_BOTTOM), c.topBottom);
            EXPECT_EQ(IsBoxChecked(dialog, IDC_FLIP_LEFT_RIGHT), c.leftRight);
            EXPECT_EQ(CheckedRadios(dialog), std::vector<int>{IDC_FLIP_DEGREES_0});
            PressButton(dialog, IDCANCEL);
        });
        // The expectations above sit inside the script, so they would prove nothing if the dialog
        // never opened. This check rules that out.
        ASSERT_TRUE(run.scriptRan);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(store.Text(), c.stored);
    }
}

TEST(FlipDialog, CheckBoxesToggleOnTheirOwnAndTheRadioButtonsExcludeOneAnother) {
    PluginDll dll("flip.dll");
    SettingsStore store;
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        PressButton(dialog, IDC_FLIP_TOP_BOTTOM);
        EXPECT_TRUE(IsBoxChecked(dialog, IDC_FLIP_TOP_BOTTOM));
        EXPECT_FALSE(IsBoxChecked(dialog, IDC_FLIP_LEFT_RIGHT));
        // One group for the whole dialog: a radio button clears the other
        // radio buttons and leaves the check boxes alone.
        for (int radio : {IDC_FLIP_DEGREES_180, IDC_FLIP_DEGREES_270, IDC_FLIP_DEGREES_0, IDC_FLIP_DEGREES_90}) {
            // The order starts away from 0 degrees, which is checked on opening, so each press is
            // a real change, including the one back to 0. It ends on 90, the value expected in the
            // store after OK.
            PressButton(dialog, radio);
            EXPECT_EQ(CheckedRadios(dialog), std::vector<int>{radio});
            EXPECT_TRUE(IsBoxChecked(dialog, IDC_FLIP_TOP_BOTTOM));
        }
        PressButton(dialog, IDC_FLIP_LEFT_RIGHT);
        // The second press on this box clears it again, while the other box and the radio button
        // keep their state.
        PressButton(dialog, IDC_FLIP_TOP_BOTTOM);
        EXPECT_FALSE(IsBoxChecked(dialog, IDC_FLIP_TOP_BOTTOM));
        EXPECT_TRUE(IsBoxChecked(dialog, IDC_FLIP_LEFT_RIGHT));
        EXPECT_EQ(CheckedRadios(dialog), std::vector<int>{IDC_FLIP_DEGREES_90});
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(store.Value("FLIP", "TOPBOTTOM"), 0);
    EXPECT_EQ(store.Value("FLIP", "LEFTRIGHT"), 1);
    EXPECT_EQ(store.Value("FLIP", "FLIPDEG"), 90);
}

TEST(FlipDialog, EachRadioButtonStoresItsDegreesOnOk) {
    const int degreesOf[][2] = {
        {IDC_FLIP_DEGREES_0, 0}, {IDC_FLIP_DEGREES_90, 90}, {IDC_FLIP_DEGREES_180, 180}, {IDC_FLIP_DEGREES_270, 270}};
    for (const auto& radio : degreesOf) {
        PluginDll dll("flip.dll");
        SettingsStore store;
        DialogRun run = RunDialog(dll, [&](HWND dialog) {
            // Another radio button goes first so that the button under test has to take the check
            // over. For 0 degrees the presses are 180, 0, OK: without the detour, the 0 stored
            // could just be the opening state.
            PressButton(dialog, radio[0] == IDC_FLIP_DEGREES_180 ? IDC_FLIP_DEGREES_90 : IDC_FLIP_DEGREES_180);
            PressButton(dialog, radio[0]);
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(store.Value("FLIP", "FLIPDEG"), radio[1]) << "radio button " << radio[0];
    }
}

TEST(FlipDialog, OkWith90DegreesStoresItButTheNextOpeningStartsAtZeroDegrees) {
    PluginDll dll("flip.dll");
    SettingsStore store;
    DialogRun first = RunDialog(dll, [&](HWND dialog) {
        PressButton(dialog, IDC_FLIP_DEGREES_90);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(first.result, 1);
    // Every key is written, also those the user left alone.
    EXPECT_EQ(store.Value("FLIP", "TOPBOTTOM"), 0);
    EXPECT_EQ(store.Value("FLIP", "LEFTRIGHT"), 0);
    EXPECT_EQ(store.Value("FLIP", "FLIPDEG"), 90);

    // Width and height differ, so a quarter turn must also change the size in the header: 3x2
    // becomes 2x3. The comparison of bytes below covers header and pixels together.
    TestImage picture(3, 2);
    picture.FillRandom(7);
    TestImage turned = picture;
    ImageJob job = {};
    job.image = turned.image();
    // No dialog runs in between: the DLL works from the settings that OK left in its memory.
    EXPECT_EQ(dll.doImageProcess(&job), 1);
    TestImage expected = picture;
    FlipReference(expected, 0, 0, 90);
    EXPECT_EQ(turned.bytes, expected.bytes);

    DialogRun second = RunDialog(dll, [&](HWND dialog) {
        EXPECT_EQ(CheckedRadios(dialog), std::vector<int>{IDC_FLIP_DEGREES_0});
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_TRUE(second.scriptRan);
    // Cancel leaves the 90 in the store, although the dialog showed 0 degrees.
    EXPECT_EQ(store.Value("FLIP", "FLIPDEG"), 90);
    // The opening set the record's rotation to 0 as well.
    TestImage untouched = picture;
    // The job is used again with only its image replaced, so a different result can only come from
    // the DLL's own settings.
    job.image = untouched.image();
    dll.doImageProcess(&job);
    EXPECT_EQ(untouched.bytes, picture.bytes);
}

TEST(FlipDialog, CancelKeepsTheChangesInMemoryButNotInTheStore) {
    PluginDll dll("flip.dll");
    // LEFTRIGHT and FLIPDEG are left out on purpose: the last part of this test depends on the
    // store lacking them.
    const std::string stored = "[FLIP]\nTOPBOTTOM=0\n";
    SettingsStore store(stored);
    DialogRun run = RunDialog(dll, [&](HWND dialog) {
        PressButton(dialog, IDC_FLIP_TOP_BOTTOM);
        PressButton(dialog, IDC_FLIP_LEFT_RIGHT);
        PressButton(dialog, IDC_FLIP_DEGREES_270);
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(store.Text(), stored);

    // A run without reopening the dialog takes what the user set, on the
    // whole image whatever the selection.
    TestImage picture(5, 3);
    picture.FillRandom(11);
    TestImage flipped = picture;
    ImageJob job = {};
    job.left = 1, job.top = 1, job.right = 1, job.bottom = 1;
    job.image = flipped.image();
    EXPECT_EQ(dll.doImageProcess(&job), 1);
    TestImage expected = picture;
    FlipReference(expected, 1, 1, 270);
    EXPECT_EQ(flipped.width(), 3);
    EXPECT_EQ(flipped.height(), 5);
    EXPECT_EQ(flipped.bytes, expected.bytes);

    // The next opening loads the stored keys over the record: only the
    // change to the key that the store lacks survives.
    RunDialog(dll, [&](HWND dialog) {
        // The stored TOPBOTTOM=0 replaces the 1 set before Cancel, and LEFTRIGHT keeps its 1 for
        // want of a key. FLIPDEG has no key either, but the rotation goes back to 0 on every
        // opening.
        EXPECT_FALSE(IsBoxChecked(dialog, IDC_FLIP_TOP_BOTTOM));
        EXPECT_TRUE(IsBoxChecked(dialog, IDC_FLIP_LEFT_RIGHT));
        EXPECT_EQ(CheckedRadios(dialog), std::vector<int>{IDC_FLIP_DEGREES_0});
        PressButton(dialog, IDCANCEL);
    });
}

// --- end to end through plughost --------------------------------------------

struct PlughostFlip {
    // Each PlughostFlip has its own folder, so the input, output and store files of one run can't
    // leak into the next.
    ScratchFolder folder;
    TestImage picture{70, 67};   // more than one 64-pixel tile each way, odd height
    PlughostFlip() {
        picture.FillRandom(2024);   // the fourth byte too: it moves with its pixel
        WriteBmp(folder.File("in.bmp"), picture);
    }
    // The clicks are passed on in the order given, which matters because the last radio button
    // wins. The small --rect is there to show that the selection doesn't limit the flip.
    ProcessResult Run(const std::vector<int>& clicks) {
        std::string arguments = "run " + Quoted(InBinaryFolder("flip.dll")) + " " + Quoted(folder.File("in.bmp")) +
                                " " + Quoted(folder.File("out.bmp")) + " --rect 1,1,3,2 --dialog ok --store " +
                                Quoted(folder.File("store.ini"));
        for (int id : clicks) arguments += " --click " + std::to_string(id);
        return RunPlughost(arguments);
    }
    // The written picture against the reference, size and every byte.
    void ExpectOutput(int topBottom, int leftRight, int degrees) {
        TestImage expected = picture;
        FlipReference(expected, topBottom, leftRight, degrees);
        ImageBlock out;
        // A failed ASSERT leaves only this helper, not the calling test. It is needed here because
        // the lines below read the loaded picture.
        ASSERT_TRUE(ReadBmp(folder.File("out.bmp"), &out));
        EXPECT_EQ(out.image()->width, expected.width());
        EXPECT_EQ(out.image()->height, expected.height());
        // The sizes must match before memcmp runs, or it could read past the end of the shorter
        // buffer. The headers are skipped, so width and height are compared separately above.
        ASSERT_EQ(out.bytes.size(), expected.bytes.size());
        EXPECT_EQ(std::memcmp(out.bytes.data() + kImageHeaderBytes, expected.bytes.data() + kImageHeaderBytes,
                              expected.bytes.size() - kImageHeaderBytes),
                  0);
    }
};

TEST(FlipEndToEnd, ClickedButtonsTurnTheWholePictureAndTheOutputHasItsNewSize) {
    struct Case {
        std::vector<int> clicks;
        int topBottom, leftRight, degrees;
    };
    // A mirroring and a quarter turn give different pictures depending on which comes first, so
    // the combined cases pin down that order too. The last case clicks 90 and then 0, and must
    // come out unturned.
    const Case cases[] = {
        {{IDC_FLIP_DEGREES_90}, 0, 0, 90},
        {{IDC_FLIP_DEGREES_270}, 0, 0, 270},
        {{IDC_FLIP_TOP_BOTTOM, IDC_FLIP_DEGREES_270}, 1, 0, 270},
        {{IDC_FLIP_TOP_BOTTOM, IDC_FLIP_LEFT_RIGHT, IDC_FLIP_DEGREES_90}, 1, 1, 90},
        {{IDC_FLIP_LEFT_RIGHT, IDC_FLIP_DEGREES_180}, 0, 1, 180},
        {{IDC_FLIP_DEGREES_90, IDC_FLIP_DEGREES_0, IDC_FLIP_TOP_BOTTOM}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "degrees " << c.degrees << ", mirrors " << c.topBottom << c.leftRight);
        PlughostFlip run;
        ProcessResult result = run.Run(c.clicks);
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        run.ExpectOutput(c.topBottom, c.leftRight, c.degrees);
        // Only quarter turns swap the sides: 70x67 becomes 67x70, while 0 and 180 degrees keep
        // 70x67.
        const bool quarter = c.degrees == 90 || c.degrees == 270;
        EXPECT_NE(result.output.find(quarter ? "(67x70)" : "(70x67)"), std::string::npos) << result.output;
    }
}

TEST(FlipEndToEnd, WithTheScratchBlockRefusedTheMirrorStaysButThePictureIsNotTurned) {
    struct Case {
        const char* limit;
        bool turned;
    };
    // Both limits run the same clicks. With 0 the picture is expected mirrored only, with 1
    // mirrored and turned, so the difference comes from the limit alone.
    for (const Case& c : {Case{"0", false}, Case{"1", true}}) {
        SCOPED_TRACE(std::string("HOSTCORE_ALLOC_LIMIT=") + c.limit);
        // The variable has to be set before Run starts plughost, because a new process gets its
        // copy of the environment when it starts.
        ScopedEnvironment limit("HOSTCORE_ALLOC_LIMIT", c.limit);
        PlughostFlip run;
        ProcessResult result = run.Run({IDC_FLIP_TOP_BOTTOM, IDC_FLIP_DEGREES_90});
        // The refused block is not reported as a failed run: exit code 0 is expected under both
        // limits.
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        run.ExpectOutput(1, 0, c.turned ? 90 : 0);
    }
}

}  // namespace
