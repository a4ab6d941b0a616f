// The editable selection: handles, moving and nudging.
#include "tests/win32/hostapp_driver.h"

// The selection has handles: a corner or an edge handle moves its edges, a
// press inside moves it whole, Shift keeps a corner's proportions, and Ctrl
// with an arrow nudges it one picture pixel; the status bar follows.
TEST_F(HostAppEditor, TheSelectionsHandlesResizeItADragInsideMovesItAndCtrlArrowsNudgeIt) {
    Start(&picture);
    DragOnPicture(main, {{10, 10}, {29, 19}});
    ASSERT_EQ(Selected(), "Selection 10,10 - 29,19 (20 x 10)");
    const POINT corner = ShownCorner(main);
    const Screen screen = ShownInView(main);
    const uint8_t* edge = screen.at(corner.x + 10 - 3, corner.y + 10 - 3);
    const uint8_t* inside = screen.at(corner.x + 10 - 2, corner.y + 10 - 2);
    EXPECT_EQ(std::vector<int>(edge, edge + 3), (std::vector<int>{0, 0, 0})) << "the handle's black edge";
    EXPECT_EQ(std::vector<int>(inside, inside + 3), (std::vector<int>{255, 255, 255})) << "the handle's white middle";

    // Each from 10,10 - 29,19; points in picture pixels from the picture's corner.
    struct Case { const char* what; std::vector<POINT> points; const char* selection; };
    const Case cases[] = {
        {"bottom-right handle", {{29, 19}, {34, 24}}, "Selection 10,10 - 34,24 (25 x 15)"},
        {"right edge handle", {{29, 14}, {20, 3}}, "Selection 10,10 - 20,19 (11 x 10)"},
        {"top edge handle past the bottom", {{19, 10}, {19, 25}}, "Selection 10,19 - 29,25 (20 x 7)"},
        {"top-left handle past the picture", {{10, 10}, {-5, -9}}, "Selection 0,0 - 29,19 (30 x 20)"},
        {"a drag inside", {{15, 14}, {20, 11}}, "Selection 15,7 - 34,16 (20 x 10)"},
        {"a drag inside, held to the picture", {{20, 15}, {90, 90}}, "Selection 20,20 - 39,29 (20 x 10)"},
        {"the left handle reaches out", {{7, 14}, {3, 14}}, "Selection 3,10 - 29,19 (27 x 10)"},
        {"beyond its reach, a new selection", {{5, 14}, {8, 20}}, "Selection 5,14 - 8,20 (4 x 7)"},
    };
    for (const Case& c : cases) {
        Command(main, kCommandSelectNone);
        DragOnPicture(main, {{10, 10}, {29, 19}});
        DragOnPicture(main, c.points);
        EXPECT_EQ(Selected(), c.selection) << c.what;
    }

    // Shift on a corner: the size grows by the larger factor the pointer asks.
    Command(main, kCommandSelectNone);
    DragOnPicture(main, {{10, 10}, {29, 19}});
    HWND view = GetDlgItem(main, kViewId);
    const POINT from = {corner.x + 29, corner.y + 19}, to = {corner.x + 39, corner.y + 21};
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(from.x, from.y));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(to.x, to.y));
    SendMessageA(view, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(to.x, to.y));
    EXPECT_EQ(Selected(), "Selection 10,10 - 39,24 (30 x 15)");

    PressKey(main, VK_LEFT, true);
    PressKey(main, VK_UP, true);
    EXPECT_EQ(Selected(), "Selection 9,9 - 38,23 (30 x 15)");
    for (int i = 0; i < 7; ++i) PressKey(main, VK_DOWN, true);
    EXPECT_EQ(Selected(), "Selection 9,15 - 38,29 (30 x 15)") << "the picture's edge stops it";
    PressKey(main, VK_LEFT);
    EXPECT_EQ(Selected(), "Selection 9,15 - 38,29 (30 x 15)") << "an arrow alone scrolls";
}
