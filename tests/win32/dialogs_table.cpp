// The rows of the seven dialogs' table, and what builds them.
#include "tests/win32/dialogs_table.h"

#include "filters/contrast/contrast_ids.h"
#include "filters/emboss/emboss_ids.h"
#include "filters/flip/flip_ids.h"
#include "filters/monochrome/monochrome_ids.h"
#include "filters/negative/negative_ids.h"
#include "filters/pixelize/pixelize_ids.h"
#include "filters/posterize/posterize_ids.h"
#include "tests/common/contrast_reference.h"
#include "tests/common/emboss_reference.h"
#include "tests/common/monochrome_reference.h"
#include "tests/common/negative_reference.h"
#include "tests/common/pixelize_reference.h"
#include "tests/common/posterize_reference.h"
#include "tests/common/selections.h"
#include "tests/win32/dialog_harness.h"

namespace {


// The store's reads and writes of the given keys and values, in order,
// reads answered as missing unless `answers` says otherwise.
void AddReads(std::vector<std::string>* calls, const char* section, const std::vector<std::string>& keys,
              const KeyValues& answers = {}) {
    calls->push_back("hostprefs SetPublic 0");
    for (const std::string& key : keys) {
        int answer = 65535;
        for (const auto& [answered, value] : answers)
            if (answered == key) answer = value;
        calls->push_back("hostprefs GetProInt " + std::string(section) + " " + key + " -> " + std::to_string(answer));
    }
}
void AddWrites(std::vector<std::string>* calls, const char* section, const KeyValues& writes) {
    calls->push_back("hostprefs SetPublic 0");
    for (const auto& [key, value] : writes)
        calls->push_back("hostprefs WriteProInt " + std::string(section) + " " + key + " " + std::to_string(value) +
                         " 1");
}

const uint32_t kMonochromeColours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                        0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
const uint32_t kNegativeColours[8] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00,
                                      0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF};

// Colour keys "RCOLORk", "GCOLORk", "BCOLORk" with the bytes of `colour`.
KeyValues ColourKeys(int index, uint32_t colour) {
    return {{Indexed("RCOLOR", index), static_cast<int>(colour & 255)},
            {Indexed("GCOLOR", index), static_cast<int>(colour >> 8 & 255)},
            {Indexed("BCOLOR", index), static_cast<int>(colour >> 16 & 255)}};
}
void Append(KeyValues* to, const KeyValues& more) { to->insert(to->end(), more.begin(), more.end()); }

// DoImageProcess on `picture` and selection `s` gives what `reference` makes
// of it, and shows no message box.
void ExpectFilterRuns(const PluginDll& dll, TestImage picture, const Selection& s,
                      const std::function<void(TestImage& picture)>& reference) {
    TestImage expected = picture;
    reference(expected);
    ImageJob job = {};
    job.left = s.left, job.top = s.top, job.right = s.right, job.bottom = s.bottom;
    job.image = picture.image();
    MessageBoxWatch watch;
    EXPECT_EQ(dll.doImageProcess(&job), 1);
    for (const ShownMessageBox& box : watch.seen) ADD_FAILURE() << box.title << ": " << box.text;
    EXPECT_TRUE(picture.SamePixels(expected)) << "the filter did not run with the expected settings";
}

TestImage RandomPicture(int width, int height, uint32_t seed) {
    TestImage picture(width, height);
    picture.FillRandom(seed);
    return picture;
}

void ExpectBarAt(HWND dialog, int bar, int label, int position, const std::string& shown) {
    EXPECT_EQ(ScrollPosition(dialog, bar), position) << "bar " << bar;
    if (label) {
        EXPECT_EQ(ControlText(dialog, label), shown) << "label " << label;
    }
}

void ExpectRange(HWND dialog, int bar, int low, int high) {
    int shownLow = -1, shownHigh = -1;
    ScrollRange(dialog, bar, &shownLow, &shownHigh);
    EXPECT_EQ(shownLow, low) << "bar " << bar;
    EXPECT_EQ(shownHigh, high) << "bar " << bar;
}

struct EmbossValues {
    int depth, stone, angle, useColor;
    uint32_t color;
};

// The texture (STONE above 0, the clock standing still) and then the relief.
FilterCheck EmbossRunsWith(const EmbossValues& v) {
    return [v](const PluginDll& dll) {
        const int32_t clock = 1000;
        ScopedEnvironment stopped("PLUGIN_CLOCK_SECONDS", std::to_string(clock));
        const Selection s = {1, 2, 20, 14};
        ExpectFilterRuns(dll, RandomPicture(24, 16, 31), s, [&](TestImage& picture) {
            if (v.stone > 0) StoneReference(picture, s.left, s.top, s.right, s.bottom, v.stone, clock);
            ReliefReference(picture, s.left, s.top, s.right, s.bottom, v.depth, v.angle, v.useColor, v.color);
        });
    };
}

// The whole of a picture with pixels near each default colour, the colour
// table the default one.
FilterCheck NegativeRunsWith(uint32_t seed, int32_t colors, int32_t ramp, int32_t distance) {
    return [=](const PluginDll& dll) {
        TestImage picture = NearColoursPicture(kNegativeColours, 8, seed);
        ExpectFilterRuns(dll, picture, {0, 0, picture.width() - 1, picture.height() - 1}, [&](TestImage& expected) {
            NegativeReference(expected, 0, 0, expected.width() - 1, expected.height() - 1, colors, kNegativeColours,
                              ramp, distance);
        });
    };
}

// The whole of a picture with pixels near each default colour.
FilterCheck MonochromeRunsWith(uint32_t seed, std::vector<uint32_t> colours, std::vector<int32_t> enable, int range,
                               int ramp) {
    return [=](const PluginDll& dll) {
        TestImage picture = NearColoursPicture(kMonochromeColours, 8, seed);
        ExpectFilterRuns(dll, picture, {0, 0, picture.width() - 1, picture.height() - 1}, [&](TestImage& expected) {
            MonochromeReference(expected, 0, 0, expected.width() - 1, expected.height() - 1, colours.data(),
                                enable.data(), range, ramp);
        });
    };
}

SharedDialog Emboss() {
    SharedDialog d = {
        .facts = &PluginOf("emboss.dll"),
        .cropId = IDC_EMBOSS_CROP,
        .showsDefaults = [](HWND dialog) {
            ExpectRange(dialog, IDC_EMBOSS_DEPTH_BAR, 1, 20);
            ExpectRange(dialog, IDC_EMBOSS_STONE_BAR, 0, 10);
            ExpectRange(dialog, IDC_EMBOSS_ANGLE_BAR, 0, 360);
            ExpectBarAt(dialog, IDC_EMBOSS_DEPTH_BAR, IDC_EMBOSS_DEPTH_LABEL, 2, "2");
            ExpectBarAt(dialog, IDC_EMBOSS_STONE_BAR, IDC_EMBOSS_STONE_LABEL, 0, "0");
            ExpectBarAt(dialog, IDC_EMBOSS_ANGLE_BAR, IDC_EMBOSS_ANGLE_LABEL, 45, "45");
            EXPECT_TRUE(IsBoxChecked(dialog, IDC_EMBOSS_USE_COLOR));
            EXPECT_TRUE(IsControlEnabled(dialog, IDC_EMBOSS_COLOR_CHIP));
            EXPECT_EQ(ChipOf(dialog, IDC_EMBOSS_COLOR_CHIP).colour, 0x7F7F7Fu);
        },
        .change = [](HWND dialog) {
            Scroll(dialog, IDC_EMBOSS_DEPTH_BAR, SB_THUMBPOSITION, 9);
            Scroll(dialog, IDC_EMBOSS_STONE_BAR, SB_PAGERIGHT);
            Scroll(dialog, IDC_EMBOSS_ANGLE_BAR, SB_PAGELEFT);
            PressButton(dialog, IDC_EMBOSS_USE_COLOR);
        },
        .saved = {{"DEPTH", 9}, {"STONE", 1}, {"ANGLE", 35}, {"USECOLOR", 0},
                  {"RCOLOR", 127}, {"GCOLOR", 127}, {"BCOLOR", 127}},
        .stored = "[EMBOSS]\nDEPTH=5\nSTONE=2\nANGLE=90\nUSECOLOR=0\nRCOLOR=9\nGCOLOR=8\nBCOLOR=7\n",
        .cancelChange = [](HWND dialog) {
            Scroll(dialog, IDC_EMBOSS_DEPTH_BAR, SB_LINERIGHT);
            Scroll(dialog, IDC_EMBOSS_STONE_BAR, SB_LINELEFT);
            Scroll(dialog, IDC_EMBOSS_ANGLE_BAR, SB_PAGERIGHT);
            PressButton(dialog, IDC_EMBOSS_USE_COLOR);
            PickColourInNextColourDialog(RGB(200, 100, 0));
            ClickChip(dialog, IDC_EMBOSS_COLOR_CHIP);
            EXPECT_TRUE(ColourDialogAnswered());
        },
        .showsStored = [](HWND dialog) {
            EXPECT_EQ(ScrollPosition(dialog, IDC_EMBOSS_DEPTH_BAR), 5);
            EXPECT_EQ(ControlText(dialog, IDC_EMBOSS_DEPTH_LABEL), "5");
            EXPECT_EQ(ScrollPosition(dialog, IDC_EMBOSS_STONE_BAR), 2);
            EXPECT_EQ(ControlText(dialog, IDC_EMBOSS_STONE_LABEL), "2");
            EXPECT_EQ(ScrollPosition(dialog, IDC_EMBOSS_ANGLE_BAR), 90);
            EXPECT_EQ(ControlText(dialog, IDC_EMBOSS_ANGLE_LABEL), "90");
            EXPECT_FALSE(IsBoxChecked(dialog, IDC_EMBOSS_USE_COLOR));
            EXPECT_EQ(ChipOf(dialog, IDC_EMBOSS_COLOR_CHIP).colour, 0x070809u);
        },
        .runsStored = EmbossRunsWith({5, 2, 90, 0, 0x070809}),
        .runsChanged = EmbossRunsWith({9, 1, 35, 0, 0x7F7F7F}),
        .traceStore = "[EMBOSS]\nSTONE=4\nGCOLOR=66\n",
        .calls = [](const std::string& window) {
            std::vector<std::string> calls = {"hostctls CenterWindow"};
            AddReads(&calls, "EMBOSS", {"DEPTH", "STONE", "ANGLE", "USECOLOR", "RCOLOR", "GCOLOR", "BCOLOR"},
                     {{"STONE", 4}, {"GCOLOR", 66}});
            AddWrites(&calls, "EMBOSS", {{"DEPTH", 2}, {"STONE", 4}, {"ANGLE", 45}, {"USECOLOR", 1},
                                         {"RCOLOR", 127}, {"GCOLOR", 127}, {"BCOLOR", 127}});
            calls.push_back("hostcore TevRemoveHandle " + window + " 0");
            return calls;
        },
        .bars = {{"DEPTH", IDC_EMBOSS_DEPTH_BAR, IDC_EMBOSS_DEPTH_LABEL, 0, "%d", {3, 10, 19}, 7},
                 {"STONE", IDC_EMBOSS_STONE_BAR, IDC_EMBOSS_STONE_LABEL, 0, "%d", {1, 5, 9}, 10},
                 {"ANGLE", IDC_EMBOSS_ANGLE_BAR, IDC_EMBOSS_ANGLE_LABEL, 0, "%d", {46, 100, 250, 359}, 270}},
        .walks = {
            // Page steps: 1 on depth and stone, 10 on angle.
            {"", "DEPTH", {{kFromBar, SB_PAGERIGHT, 0, 3}}},
            {"", "DEPTH", {{kFromBar, SB_PAGELEFT, 0, 1}}},
            {"", "STONE", {{kFromBar, SB_PAGERIGHT, 0, 1}}},
            {"", "ANGLE", {{kFromBar, SB_PAGERIGHT, 0, 55}}},
            {"", "ANGLE", {{kFromBar, SB_PAGELEFT, 0, 35}}},
            {"", "ANGLE", {{kFromBar, SB_LINELEFT, 0, 44}}},
            {"ANGLE=355", "ANGLE", {{kFromBar, SB_PAGERIGHT, 0, 360}}},
            {"ANGLE=360", "ANGLE", {{kFromBar, SB_PAGERIGHT, 0, 360}}},
            {"ANGLE=4", "ANGLE", {{kFromBar, SB_PAGELEFT, 0, 0}}},
            // At the ends of the ranges.
            {"DEPTH=1", "DEPTH", {{kFromBar, SB_LINELEFT, 0, 1}}},
            {"DEPTH=20", "DEPTH", {{kFromBar, SB_LINERIGHT, 0, 20}}},
            {"", "STONE", {{kFromBar, SB_PAGELEFT, 0, 0}}},
            {"STONE=10", "STONE", {{kFromBar, SB_LINERIGHT, 0, 10}}},
            // A stored value outside the range is held within it by its
            // first scroll message, whatever the code.
            {"DEPTH=50", "DEPTH", {{kFromBar, SB_LINERIGHT, 0, 20}}},
            {"DEPTH=50", "DEPTH", {{kFromBar, SB_LINELEFT, 0, 20}}},
            {"DEPTH=50", "DEPTH", {{kFromBar, SB_ENDSCROLL, 0, 20}}},
            {"DEPTH=-3", "DEPTH", {{kFromBar, SB_ENDSCROLL, 0, 1}}},
            {"STONE=-4", "STONE", {{kFromBar, SB_LINERIGHT, 0, 0}}},
            {"ANGLE=-1000", "ANGLE", {{kFromBar, SB_PAGERIGHT, 0, 0}}},
            // The thumb position is an unsigned 16-bit number.
            {"", "ANGLE", {{kFromBar, SB_THUMBPOSITION, 65535, 360}}},
            {"", "DEPTH", {{kFromBar, SB_THUMBPOSITION, 0, 1}}},
            {"", "STONE", {{kFromBar, SB_THUMBTRACK, 7, 7}}},
        },
        .firstChip = IDC_EMBOSS_COLOR_CHIP,
        .defaultColours = {0x7F7F7F},
        .colourIndices = {-1},
    };
    return d;
}

SharedDialog Monochrome() {
    SharedDialog d = {
        .facts = &PluginOf("monochrome.dll"),
        .cropId = IDC_MONOCHROME_CROP,
        .showsDefaults = [](HWND dialog) {
            for (int k = 0; k < 8; ++k) {
                const ChipRecord chip = ChipOf(dialog, IDC_MONOCHROME_FIRST_CHIP + k);
                EXPECT_EQ(chip.state, k == 0 ? 1 : 0) << "chip " << IDC_MONOCHROME_FIRST_CHIP + k;
                EXPECT_EQ(chip.colour, kMonochromeColours[k]) << "chip " << IDC_MONOCHROME_FIRST_CHIP + k;
            }
            ExpectRange(dialog, IDC_MONOCHROME_RANGE_BAR, 0, 255);
            EXPECT_EQ(ScrollPosition(dialog, IDC_MONOCHROME_RANGE_BAR), 10);
            EXPECT_FALSE(IsBoxChecked(dialog, IDC_MONOCHROME_RAMP));
            EXPECT_TRUE(IsControlEnabled(dialog, IDC_MONOCHROME_RANGE_BAR));
            EXPECT_TRUE(IsControlEnabled(dialog, IDC_MONOCHROME_RAMP));
        },
        .change = [](HWND dialog) {
            SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 4);
            PressButton(dialog, IDC_MONOCHROME_RAMP);
            EXPECT_TRUE(IsBoxChecked(dialog, IDC_MONOCHROME_RAMP));
            Scroll(dialog, IDC_MONOCHROME_RANGE_BAR, SB_THUMBPOSITION, 60);
            PickColourInNextColourDialog(RGB(10, 20, 30));
            ClickChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 1);
        },
        .saved = {{"RANGE", 60}, {"RAMP", 1}},
        .stored = "[MONOCHROME]\nRANGE=40\nRAMP=1\nENABLE0=0\nENABLE3=1\nRCOLOR3=0\nGCOLOR3=200\nBCOLOR3=100\n",
        .cancelChange = [](HWND dialog) {
            SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 3);
            SwitchChip(dialog, IDC_MONOCHROME_FIRST_CHIP);
            PressButton(dialog, IDC_MONOCHROME_RAMP);
            Scroll(dialog, IDC_MONOCHROME_RANGE_BAR, SB_PAGERIGHT);
            PickColourInNextColourDialog(RGB(1, 2, 3));
            ClickChip(dialog, IDC_MONOCHROME_FIRST_CHIP + 3);
        },
        .showsStored = [](HWND dialog) {
            EXPECT_EQ(ChipOf(dialog, IDC_MONOCHROME_FIRST_CHIP).state, 0);
            EXPECT_EQ(ChipOf(dialog, IDC_MONOCHROME_FIRST_CHIP + 3).state, 1);
            EXPECT_EQ(ChipOf(dialog, IDC_MONOCHROME_FIRST_CHIP + 3).colour, 0x64C800u);
            EXPECT_EQ(ScrollPosition(dialog, IDC_MONOCHROME_RANGE_BAR), 40);
            EXPECT_TRUE(IsBoxChecked(dialog, IDC_MONOCHROME_RAMP));
            EXPECT_TRUE(IsControlEnabled(dialog, IDC_MONOCHROME_RANGE_BAR));
            EXPECT_TRUE(IsControlEnabled(dialog, IDC_MONOCHROME_RAMP));
        },
        .runsStored = MonochromeRunsWith(7,
                                         {0x000000, 0xFFFFFF, 0xFF0000, 0x64C800, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00},
                                         {0, 0, 0, 1, 0, 0, 0, 0}, 40, 1),
        .runsChanged = MonochromeRunsWith(5,
                                          {0x000000, 0x1E140A, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00},
                                          {1, 0, 0, 0, 1, 0, 0, 0}, 60, 1),
        .traceStore = "",
        .calls = [](const std::string& window) {
            // Loaded with the ENABLE key of colour k before its colour keys,
            // saved after them.
            std::vector<std::string> keys = {"RANGE", "RAMP"};
            KeyValues writes = {{"RANGE", 10}, {"RAMP", 0}};
            for (int k = 0; k < 8; ++k) {
                keys.push_back(Indexed("ENABLE", k));
                for (const auto& [key, value] : ColourKeys(k, 0)) keys.push_back(key);
                Append(&writes, ColourKeys(k, kMonochromeColours[k]));
                writes.push_back({Indexed("ENABLE", k), k == 0 ? 1 : 0});
            }
            std::vector<std::string> calls = {"hostctls CenterWindow"};
            AddReads(&calls, "MONOCHROME", keys);
            AddWrites(&calls, "MONOCHROME", writes);
            calls.push_back("hostcore TevRemoveHandle " + window + " 0");
            return calls;
        },
        .bars = {{"RANGE", IDC_MONOCHROME_RANGE_BAR, 0, 0, "%d", {1, 128, 254, 200}, 200}},
        // Steps of 1 and pages of 16 within 0..255; the only bar, so a
        // scroll message moves it whoever sent it.
        .walks = {
            {"RANGE=250", "RANGE", {{kFromBar, SB_PAGERIGHT, 0, 255}}},
            {"RANGE=0", "RANGE", {{kFromBar, SB_LINELEFT, 0, 0}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_PAGERIGHT, 0, 26}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_PAGELEFT, 0, 0}}},
            {"RANGE=40", "RANGE", {{kFromBar, SB_PAGELEFT, 0, 24}}},
            {"RANGE=254", "RANGE", {{kFromBar, SB_LINERIGHT, 0, 255}}},
            {"RANGE=255", "RANGE", {{kFromBar, SB_LINERIGHT, 0, 255}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_LINELEFT, 0, 9}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_THUMBTRACK, 200, 200}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_THUMBPOSITION, 0, 0}}},
            {"RANGE=10", "RANGE", {{kFromBar, SB_ENDSCROLL, 0, 10}}},
            {"RANGE=10", "RANGE", {{kNoSender, SB_LINERIGHT, 0, 11}}},
        },
        .firstChip = IDC_MONOCHROME_FIRST_CHIP,
        .defaultColours = {std::begin(kMonochromeColours), std::end(kMonochromeColours)},
        .colourIndices = {1, 7},
    };
    // Colour 1 picked, colour 4 switched on; each colour's keys before its flag.
    for (int k = 0; k < 8; ++k) {
        Append(&d.saved, ColourKeys(k, k == 1 ? 0x1E140A : kMonochromeColours[k]));
        d.saved.push_back({Indexed("ENABLE", k), k == 0 || k == 4 ? 1 : 0});
    }
    return d;
}

SharedDialog Negative() {
    SharedDialog d = {
        .facts = &PluginOf("negative.dll"),
        .cropId = IDC_NEGATIVE_CROP,
        .showsDefaults = [](HWND dialog) {
            for (int k = 0; k < 8; ++k) {
                const ChipRecord chip = ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + k);
                EXPECT_EQ(chip.state, 0) << "chip " << k;
                EXPECT_EQ(chip.colour, kNegativeColours[k]) << "chip " << k;
                EXPECT_TRUE(IsControlEnabled(dialog, IDC_NEGATIVE_FIRST_CHIP + k));
            }
            EXPECT_FALSE(IsBoxChecked(dialog, IDC_NEGATIVE_RAMP));
            EXPECT_EQ(ControlText(dialog, IDC_NEGATIVE_DISTANCE_EDIT), "25");
            const SpinRecord spin = SpinOf(dialog, IDC_NEGATIVE_DISTANCE_SPIN);
            EXPECT_EQ((std::vector<int>{spin.value, spin.low, spin.high, spin.step}), (std::vector<int>{25, 0, 100, 1}));
            for (int id : {IDC_NEGATIVE_RAMP, IDC_NEGATIVE_DISTANCE_LABEL, IDC_NEGATIVE_DISTANCE_EDIT,
                           IDC_NEGATIVE_DISTANCE_SPIN})
                EXPECT_FALSE(IsControlEnabled(dialog, id)) << "control " << id;
            // The spin control stands right beside the edit.
            const RECT edit = ControlBox(dialog, IDC_NEGATIVE_DISTANCE_EDIT),
                       spinBox = ControlBox(dialog, IDC_NEGATIVE_DISTANCE_SPIN);
            EXPECT_EQ(spinBox.left, edit.right);
            EXPECT_EQ(spinBox.top, edit.top);
        },
        .change = [](HWND dialog) {
            SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP);
            SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 5);
            PressButton(dialog, IDC_NEGATIVE_RAMP);
            ClickSpinArrow(dialog, IDC_NEGATIVE_DISTANCE_SPIN, true);
        },
        .saved = {{"COLORS", 33}, {"RAMP", 1}, {"DISTANCE", 26}},
        .stored = "[NEGATIVE]\nCOLORS=1\nRAMP=1\nDISTANCE=40\n",
        .cancelChange = [](HWND dialog) {
            SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP);
            SwitchChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 1);
            PressButton(dialog, IDC_NEGATIVE_RAMP);
            ClickSpinArrow(dialog, IDC_NEGATIVE_DISTANCE_SPIN, false);
            PickColourInNextColourDialog(RGB(1, 2, 3));
            ClickChip(dialog, IDC_NEGATIVE_FIRST_CHIP + 3);
        },
        .showsStored = [](HWND dialog) {
            EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP).state, 1);
            EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + 1).state, 0);
            EXPECT_EQ(ChipOf(dialog, IDC_NEGATIVE_FIRST_CHIP + 3).colour, 0x00FF00u);
            EXPECT_TRUE(IsBoxChecked(dialog, IDC_NEGATIVE_RAMP));
            EXPECT_EQ(ControlText(dialog, IDC_NEGATIVE_DISTANCE_EDIT), "40");
            for (int id : {IDC_NEGATIVE_RAMP, IDC_NEGATIVE_DISTANCE_LABEL, IDC_NEGATIVE_DISTANCE_EDIT,
                           IDC_NEGATIVE_DISTANCE_SPIN})
                EXPECT_TRUE(IsControlEnabled(dialog, id)) << "control " << id;
        },
        .runsStored = NegativeRunsWith(7, 1, 1, 40),
        .runsChanged = NegativeRunsWith(5, 33, 1, 26),
        .traceStore = "",
        .calls = [](const std::string& window) {
            std::vector<std::string> keys = {"COLORS", "RAMP", "DISTANCE"};
            KeyValues writes = {{"COLORS", 0}, {"RAMP", 0}, {"DISTANCE", 25}};
            for (int k = 0; k < 8; ++k) {
                for (const auto& [key, value] : ColourKeys(k, 0)) keys.push_back(key);
                Append(&writes, ColourKeys(k, kNegativeColours[k]));
            }
            std::vector<std::string> calls = {"hostctls CenterWindow"};
            AddReads(&calls, "NEGATIVE", keys);
            calls.push_back("hostctls AlignItemsHorz");
            AddWrites(&calls, "NEGATIVE", writes);
            calls.push_back("hostcore TevRemoveHandle " + window + " 0");
            return calls;
        },
        .firstChip = IDC_NEGATIVE_FIRST_CHIP,
        .defaultColours = {std::begin(kNegativeColours), std::end(kNegativeColours)},
        .colourIndices = {3},
    };
    for (int k = 0; k < 8; ++k) Append(&d.saved, ColourKeys(k, kNegativeColours[k]));
    return d;
}

// The cases of a dialog of one or two bars: each bar two steps to the right
// of what the store held, then OK, "Crop Image..." or Cancel, and the filter
// (`reference` from the bars' values) running with what they left; and the
// keys with their defaults, shown, read and saved by a dialog opened on an
// empty store.
struct BarSetting {
    const char* key;
    int bar, label;
    int32_t stored, offset;
    const char* format;
    int32_t low, high;
};
using BarReference = void (*)(TestImage& picture, const Selection& s, const std::vector<int32_t>& values);
FilterCheck BarFilterRunsWith(BarReference reference, std::vector<int32_t> values, uint32_t seed) {
    return [=](const PluginDll& dll) {
        const Selection s = {3, 2, 9, 7};
        ExpectFilterRuns(dll, RandomPicture(13, 11, seed), s,
                         [&](TestImage& picture) { reference(picture, s, values); });
    };
}
void AddBarCases(SharedDialog* d, const std::vector<BarSetting>& settings, const KeyValues& defaults,
                 BarReference reference) {
    d->showsDefaults = [settings, defaults](HWND dialog) {
        for (size_t i = 0; i < settings.size(); ++i) {
            const BarSetting& s = settings[i];
            ExpectRange(dialog, s.bar, s.low + s.offset, s.high + s.offset);
            ExpectBarAt(dialog, s.bar, s.label, defaults[i].second + s.offset, Formatted(s.format, defaults[i].second));
        }
    };
    std::vector<int32_t> storedValues, changedValues;
    for (const BarSetting& s : settings) {
        storedValues.push_back(s.stored);
        changedValues.push_back(s.stored + 2);
    }
    d->runsStored = BarFilterRunsWith(reference, storedValues, 2);
    d->runsChanged = BarFilterRunsWith(reference, changedValues, 3);
    std::string stored = "[" + std::string(d->facts->section) + "]\n";
    for (const BarSetting& s : settings) stored += std::string(s.key) + "=" + std::to_string(s.stored) + "\n";
    d->stored = stored;
    d->cancelChange = [settings](HWND dialog) {
        for (const BarSetting& s : settings) {
            Scroll(dialog, s.bar, SB_LINERIGHT);
            Scroll(dialog, s.bar, SB_LINERIGHT);
        }
    };
    d->showsStored = [settings](HWND dialog) {
        for (const BarSetting& s : settings) {
            EXPECT_EQ(ScrollPosition(dialog, s.bar), s.stored + s.offset) << s.key;
            EXPECT_EQ(ControlText(dialog, s.label), Formatted(s.format, s.stored)) << s.key;
        }
    };
    d->confirmStore = stored;
    d->change = d->cancelChange;
    for (const BarSetting& s : settings) d->saved.push_back({s.key, s.stored + 2});
    d->traceStore = "";
    const std::string section = d->facts->section;
    d->calls = [section, defaults](const std::string& window) {
        std::vector<std::string> keys, calls = {"hostctls CenterWindow"};
        for (const auto& [key, value] : defaults) keys.push_back(key);
        AddReads(&calls, section.c_str(), keys);
        AddWrites(&calls, section.c_str(), defaults);
        calls.push_back("hostcore TevRemoveHandle " + window + " 0");
        return calls;
    };
}

SharedDialog Contrast() {
    SharedDialog d = {
        .facts = &PluginOf("contrast.dll"),
        .cropId = IDC_CONTRAST_CROP,
        .bars = {{"STRETCH", IDC_CONTRAST_STRETCH_BAR, IDC_CONTRAST_STRETCH_LABEL, 0, "Stretch: %d%%",
                  {60, 150, 199}, 120},
                 {"SHIFT", IDC_CONTRAST_SHIFT_BAR, IDC_CONTRAST_SHIFT_LABEL, 100, "Lum Shift: %d%%", {0, 37, 200},
                  80}},
        .walks = {
            {"", "STRETCH",
             {{kKeyOnBar, VK_RIGHT, 0, 101}, {kKeyOnBar, VK_NEXT, 0, 111}, {kKeyOnBar, VK_PRIOR, 0, 101},
              {kKeyOnBar, VK_LEFT, 0, 100}, {kKeyOnBar, VK_HOME, 0, 100}, {kKeyOnBar, VK_END, 0, 100},
              {kFromBar, SB_TOP, 0, 100}, {kFromBar, SB_BOTTOM, 0, 100},
              {kFromBar, SB_THUMBTRACK, 195, 195}, {kFromBar, SB_PAGERIGHT, 0, 200},
              {kFromBar, SB_LINERIGHT, 0, 200}, {kFromBar, SB_THUMBPOSITION, 50, 50},
              {kFromBar, SB_PAGELEFT, 0, 50}, {kFromBar, SB_LINELEFT, 0, 50},
              {kFromBar, SB_THUMBTRACK, 40000, 200}, {kFromBar, SB_THUMBTRACK, 150, 150},
              {kFromBar, SB_ENDSCROLL, 0, 150}}},
            // The shift bar's position is the shift + 100; a message from any
            // window but the stretch bar belongs to the shift.
            {"", "SHIFT",
             {{kKeyOnBar, VK_LEFT, 0, -1}, {kKeyOnBar, VK_PRIOR, 0, -11}, {kFromBar, SB_THUMBTRACK, 30, -70},
              {kNoSender, SB_PAGELEFT, 0, -80}, {kFromBar, SB_THUMBPOSITION, 5, -95},
              {kFromBar, SB_PAGELEFT, 0, -100}, {kKeyOnBar, VK_LEFT, 0, -100}, {kKeyOnBar, VK_HOME, 0, -100},
              {kKeyOnBar, VK_END, 0, -100}, {kNoSender, SB_THUMBTRACK, 200, 100},
              {kFromBar, SB_PAGERIGHT, 0, 100}, {kFromBar, SB_LINERIGHT, 0, 100},
              {kFromBar, SB_THUMBTRACK, 80, -20}, {kFromBar, SB_ENDSCROLL, 0, -20}}},
        },
    };
    AddBarCases(&d,
                {{"STRETCH", IDC_CONTRAST_STRETCH_BAR, IDC_CONTRAST_STRETCH_LABEL, 120, 0, "Stretch: %d%%", 50, 200},
                 {"SHIFT", IDC_CONTRAST_SHIFT_BAR, IDC_CONTRAST_SHIFT_LABEL, 10, 100, "Lum Shift: %d%%", -100, 100}},
                {{"STRETCH", 100}, {"SHIFT", 0}}, [](TestImage& picture, const Selection& s, const std::vector<int32_t>& v) {
                    ContrastReference(picture, s.left, s.top, s.right, s.bottom, v[0], v[1]);
                });
    return d;
}

SharedDialog Pixelize() {
    SharedDialog d = {
        .facts = &PluginOf("pixelize.dll"),
        .cropId = IDC_PIXELIZE_CROP,
        .bars = {{"GRAIN", IDC_PIXELIZE_GRAIN_BAR, IDC_PIXELIZE_GRAIN_LABEL, 0, "%d", {3, 20, 31}, 9}},
        .walks = {{"", "GRAIN",
                   {{kKeyOnBar, VK_RIGHT, 0, 17}, {kKeyOnBar, VK_NEXT, 0, 19}, {kKeyOnBar, VK_PRIOR, 0, 17},
                    {kKeyOnBar, VK_LEFT, 0, 16}, {kKeyOnBar, VK_HOME, 0, 16}, {kKeyOnBar, VK_END, 0, 16},
                    {kFromBar, SB_TOP, 0, 16}, {kFromBar, SB_BOTTOM, 0, 16},
                    {kFromBar, SB_THUMBTRACK, 31, 31}, {kFromBar, SB_PAGERIGHT, 0, 32},
                    {kFromBar, SB_LINERIGHT, 0, 32}, {kFromBar, SB_THUMBPOSITION, 3, 3},
                    {kFromBar, SB_PAGELEFT, 0, 2}, {kFromBar, SB_LINELEFT, 0, 2},
                    // The only bar: a message without a sender moves it too.
                    {kNoSender, SB_PAGERIGHT, 0, 4}, {kNoSender, SB_THUMBTRACK, 9, 9},
                    {kFromBar, SB_ENDSCROLL, 0, 9}}}},
    };
    AddBarCases(&d, {{"GRAIN", IDC_PIXELIZE_GRAIN_BAR, IDC_PIXELIZE_GRAIN_LABEL, 4, 0, "%d", 2, 32}}, {{"GRAIN", 16}},
                [](TestImage& picture, const Selection& s, const std::vector<int32_t>& v) {
                    PixelizeReference(picture, s.left, s.top, s.right, s.bottom, v[0]);
                });
    return d;
}

SharedDialog Posterize() {
    SharedDialog d = {
        .facts = &PluginOf("posterize.dll"),
        .cropId = IDC_POSTERIZE_CROP,
        .bars = {{"COLORS", IDC_POSTERIZE_COLORS_BAR, IDC_POSTERIZE_COLORS_LABEL, 0, "%d", {2, 9, 15}, 7}},
        // The page step is 1, as the line step.
        .walks = {{"", "COLORS",
                   {{kKeyOnBar, VK_RIGHT, 0, 16}, {kKeyOnBar, VK_NEXT, 0, 16}, {kKeyOnBar, VK_LEFT, 0, 15},
                    {kKeyOnBar, VK_PRIOR, 0, 14}, {kKeyOnBar, VK_NEXT, 0, 15}, {kKeyOnBar, VK_HOME, 0, 15},
                    {kKeyOnBar, VK_END, 0, 15}, {kFromBar, SB_TOP, 0, 15}, {kFromBar, SB_BOTTOM, 0, 15},
                    {kFromBar, SB_THUMBTRACK, 9, 9}, {kFromBar, SB_THUMBPOSITION, 2, 2},
                    {kFromBar, SB_PAGELEFT, 0, 2}, {kFromBar, SB_LINELEFT, 0, 2},
                    {kNoSender, SB_LINERIGHT, 0, 3}, {kNoSender, SB_THUMBTRACK, 7, 7},
                    {kFromBar, SB_ENDSCROLL, 0, 7}}}},
    };
    AddBarCases(&d, {{"COLORS", IDC_POSTERIZE_COLORS_BAR, IDC_POSTERIZE_COLORS_LABEL, 4, 0, "%d", 2, 16}},
                {{"COLORS", 16}}, [](TestImage& picture, const Selection& s, const std::vector<int32_t>& v) {
                    PosterizeReference(picture, s.left, s.top, s.right, s.bottom, v[0]);
                });
    return d;
}

SharedDialog Flip() {
    // No control starts a group: the four radio buttons exclude one another.
    SharedDialog d = {
        .facts = &PluginOf("flip.dll"),
        .cropId = 0,
        .traceStore = "[FLIP]\nTOPBOTTOM=65537\nLEFTRIGHT=2\nFLIPDEG=90\n",
        .traceChange = [](HWND dialog) { PressButton(dialog, IDC_FLIP_DEGREES_270); },
        .calls = [](const std::string& window) {
            // Read and written by their low 16 bits.
            std::vector<std::string> calls = {"hostctls CenterWindow"};
            AddReads(&calls, "FLIP", {"TOPBOTTOM", "LEFTRIGHT", "FLIPDEG"},
                     {{"TOPBOTTOM", 65537}, {"LEFTRIGHT", 2}, {"FLIPDEG", 90}});
            AddWrites(&calls, "FLIP", {{"TOPBOTTOM", 1}, {"LEFTRIGHT", 2}, {"FLIPDEG", 270}});
            calls.push_back("hostcore TevRemoveHandle " + window + " 0");
            return calls;
        },
    };
    return d;
}

}  // namespace

const std::vector<SharedDialog>& Dialogs() {
    static const std::vector<SharedDialog> dialogs = {Emboss(),   Monochrome(), Negative(), Contrast(),
                                                      Pixelize(), Posterize(),  Flip()};
    return dialogs;
}

std::vector<SharedDialog> DialogsWhere(const std::function<bool(const SharedDialog&)>& keep) {
    std::vector<SharedDialog> kept;
    for (const SharedDialog& d : Dialogs())
        if (keep(d)) kept.push_back(d);
    return kept;
}

std::string NameOf(const testing::TestParamInfo<SharedDialog>& info) {
    const std::string name = info.param.facts->dll;
    return name.substr(0, name.find('.'));
}
