// The stand-in chip and spin controls of hostctls.dll on a parent window of
// the test's own, which records what the controls report.
#include <gtest/gtest.h>

#include <vector>

#include "frame/controls.h"
#include "tests/win32/dialog_harness.h"

namespace {

// One notification as the parent received it, kept raw so that a test can check the control id in
// wParam and the new value in lParam.
struct Report {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Filled by ParentProc in the order of arrival. It is a global because a window procedure gets no
// pointer to the fixture; SetUp empties it, and a test with several phases clears it in between.
std::vector<Report> g_reports;

// Handles the three notifications of the controls and answers 0; other messages take the default
// path and leave no trace in g_reports.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CCN_COLORCHANGED || message == CCN_STATECHANGED || message == SCN_VALUECHANGED) {
        g_reports.push_back({message, wParam, lParam});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

enum : int { kChipId = 7, kSpinId = 9 };

struct HostControlsTest : testing::Test {
    HMODULE controls = nullptr;
    HWND parent = nullptr;

    void SetUp() override {
        controls = LoadLibraryA("hostctls.dll");   // registers the classes
        ASSERT_TRUE(controls);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = ParentProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "controls test parent";
        RegisterClassA(&windowClass);
        parent = CreateWindowExA(0, windowClass.lpszClassName, "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                                 200, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_TRUE(parent);
        g_reports.clear();
    }
    // The parent goes first and takes its child controls with it. Their window procedures live in
    // the DLL, so freeing it earlier would leave windows whose code is gone. Both checks matter
    // because a failed ASSERT in SetUp can leave either one null.
    void TearDown() override {
        if (parent) DestroyWindow(parent);
        if (controls) FreeLibrary(controls);
    }

    // For a child window the menu parameter carries the control id. The cast through INT_PTR
    // widens the int to pointer size first.
    HWND Make(const char* className, int id, DWORD style, int width, int height) {
        return CreateWindowExA(0, className, "text", WS_CHILD | WS_VISIBLE | style, 10, 10, width, height, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                               nullptr);
    }
    HWND MakeChip(DWORD style) { return Make("QAV Chip Ctrl", kChipId, style, 16, 18); }
    HWND MakeSpin() { return Make("QAV Spin Ctrl", kSpinId, 0x0002, 15, 21); }
};

void SetChip(HWND chip, int32_t state, uint32_t colour) {
    ChipRecord record = {state, colour};
    SendMessageA(chip, CCM_SETCHIP, 0, reinterpret_cast<LPARAM>(&record));
}

// Takes the record by value so that a test can write it in braces: value, low, high, step.
void SetSpin(HWND spin, SpinRecord record) {
    SendMessageA(spin, SCM_SETSPIN, 0, reinterpret_cast<LPARAM>(&record));
}

TEST_F(HostControlsTest, AChipKeepsItsOwnCopyOfTheRecord) {
    HWND chip = MakeChip(0x0001);
    ChipRecord record = {1, 0x123456};
    SendMessageA(chip, CCM_SETCHIP, 0, reinterpret_cast<LPARAM>(&record));
    // Overwrites the sender's record after the send. A control that had kept the pointer would now
    // show state 0 and colour 0.
    record = {0, 0};
    EXPECT_EQ(ChipOf(parent, kChipId).state, 1);
    EXPECT_EQ(ChipOf(parent, kChipId).colour, 0x123456u);
}

TEST_F(HostControlsTest, ARightClickSwitchesOnlyAChipWithTheStateBit) {
    HWND chip = MakeChip(0x0001);
    SetChip(chip, 0, 0xFF);
    SwitchChip(parent, kChipId);
    SwitchChip(parent, kChipId);
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[0].message, CCN_STATECHANGED);
    EXPECT_EQ(g_reports[0].wParam, static_cast<WPARAM>(kChipId));
    EXPECT_EQ(g_reports[0].lParam, 1);
    EXPECT_EQ(g_reports[1].lParam, 0);
    EXPECT_EQ(ChipOf(parent, kChipId).state, 0);
    // The next chip uses the same id, so this one has to go first or a lookup by id could find the
    // old control.
    DestroyWindow(chip);

    g_reports.clear();
    MakeChip(0);
    SwitchChip(parent, kChipId);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(HostControlsTest, ALeftClickPicksAColourInTheColourDialog) {
    HWND chip = MakeChip(0x0001);
    SetChip(chip, 1, 0x000000);
    PickColourInNextColourDialog(RGB(200, 100, 50));
    ClickChip(parent, kChipId);
    EXPECT_TRUE(ColourDialogAnswered());
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].message, CCN_COLORCHANGED);
    EXPECT_EQ(g_reports[0].wParam, static_cast<WPARAM>(kChipId));
    // A COLORREF holds red in its lowest byte: 200 is 0xC8, 100 is 0x64 and 50 is 0x32, which
    // gives 0x3264C8.
    EXPECT_EQ(static_cast<uint32_t>(g_reports[0].lParam), 0x3264C8u);
    EXPECT_EQ(ChipOf(parent, kChipId).colour, 0x3264C8u);
    EXPECT_EQ(ChipOf(parent, kChipId).state, 1);   // picking leaves the state alone

    g_reports.clear();
    // With true the dialog is answered without taking the colour, so no report may come and the
    // chip keeps 0x3264C8.
    PickColourInNextColourDialog(RGB(1, 1, 1), true);
    ClickChip(parent, kChipId);
    EXPECT_TRUE(ColourDialogAnswered());
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(ChipOf(parent, kChipId).colour, 0x3264C8u);
}

TEST_F(HostControlsTest, ADisabledChipTakesNoClicksAndAPressReleasedOutsideIsNoClick) {
    HWND chip = MakeChip(0x0001);
    SetChip(chip, 0, 0xFF);
    EnableWindow(chip, FALSE);
    SwitchChip(parent, kChipId);
    PickColourInNextColourDialog(RGB(1, 1, 1), true);   // closes one if it came up after all
    ClickChip(parent, kChipId);
    EXPECT_FALSE(ColourDialogAnswered());
    // The answer armed above was not used, so it is taken back before the test goes on.
    StopPickingColours();
    EXPECT_TRUE(g_reports.empty());
    EnableWindow(chip, TRUE);
    SendMessageA(chip, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
    // The chip is 16 pixels wide, so x = 40 lies outside it, while the press at 3,3 was inside.
    SendMessageA(chip, WM_RBUTTONUP, 0, MAKELPARAM(40, 3));
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(ChipOf(parent, kChipId).state, 0);
}

TEST_F(HostControlsTest, SpinArrowsStepWithinTheRangeAndReportEachNewValue) {
    HWND spin = MakeSpin();
    SetSpin(spin, {96, 0, 100, 3});
    ClickSpinArrow(parent, kSpinId, true);    // 99
    ClickSpinArrow(parent, kSpinId, true);    // 100, not 102
    ClickSpinArrow(parent, kSpinId, true);    // stays: nothing to report
    ClickSpinArrow(parent, kSpinId, false);   // 97
    // Four clicks give three reports: the third click finds the value already at 100.
    std::vector<LPARAM> values;
    for (const Report& report : g_reports) {
        EXPECT_EQ(report.message, SCN_VALUECHANGED);
        values.push_back(report.lParam);
    }
    EXPECT_EQ(values, (std::vector<LPARAM>{99, 100, 97}));
    SpinRecord now = SpinOf(parent, kSpinId);
    EXPECT_EQ(now.value, 97);
    EXPECT_EQ(now.low, 0);
    EXPECT_EQ(now.high, 100);
    EXPECT_EQ(now.step, 3);

    g_reports.clear();
    // From 1 a step of 3 down would be -2. The value stops at 0 with one report, and the second
    // click changes nothing.
    SetSpin(spin, {1, 0, 100, 3});
    ClickSpinArrow(parent, kSpinId, false);   // 0, not -2
    ClickSpinArrow(parent, kSpinId, false);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].lParam, 0);

    g_reports.clear();
    EnableWindow(spin, FALSE);
    ClickSpinArrow(parent, kSpinId, true);
    EXPECT_TRUE(g_reports.empty());
}

}  // namespace
