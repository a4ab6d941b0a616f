// Zoom, scrolling, keys and the wheel: what the view shows at each zoom and
// how the selection and the pointer's pixel follow.
#include "tests/win32/hostapp_driver.h"

// The view shows each picture pixel as a square at 4 times, and the box
// average of 4 x 4 pixels at a quarter; a large picture opens fitted.
TEST_F(HostAppEditor, ZoomShowsTheExpectedPixelsAndALargePictureOpensFitted) {
    TestImage large = RandomPicture(3000, 2000, 23);
    Start(&large);
    EXPECT_LT(std::atof(StatusText(main, kStatusZoom).c_str()), 100.0) << StatusText(main, kStatusZoom);
    SCROLLINFO info = {sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(GetDlgItem(main, kViewId), SB_HORZ, &info);
    EXPECT_GE(static_cast<int>(info.nPage), info.nMax + 1) << "the whole width shows";
    GetScrollInfo(GetDlgItem(main, kViewId), SB_VERT, &info);
    EXPECT_GE(static_cast<int>(info.nPage), info.nMax + 1) << "the whole height shows";

    TestImage small = RandomPicture(400, 300, 24);
    WriteBmp(input, small);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, input), 1);
    EXPECT_EQ(StatusText(main, kStatusZoom), "100%");
    struct Case { int zoomIns; const char* text; int scale; bool reduced; };
    const Case cases[] = {{-4, "25%", 4, true}, {4, "400%", 4, false}, {0, "100%", 1, false}, {-6, "12.5%", 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Command(main, kCommandActualSize);
        for (int i = 0; i < std::abs(c.zoomIns); ++i) Command(main, c.zoomIns > 0 ? kCommandZoomIn : kCommandZoomOut);
        PressKey(main, VK_HOME);
        EXPECT_EQ(StatusText(main, kStatusZoom), c.text);
        Screen screen = ShownInView(main);
        const POINT corner = ShownCorner(main);
        int mismatches = 0, checked = 0;
        for (int y = 0; y < screen.height; y += 3)
            for (int x = 0; x < screen.width; x += 3) {
                uint8_t expected[3];
                if (c.reduced) {
                    if (x >= 400 / c.scale || y >= 300 / c.scale) continue;
                    BoxAverage(small, x * c.scale, y * c.scale, c.scale, expected);
                } else {
                    if (x >= 400 * c.scale || y >= 300 * c.scale) continue;
                    std::memcpy(expected, small.at(x / c.scale, y / c.scale), 3);
                }
                if (x + corner.x >= screen.width || y + corner.y >= screen.height) continue;
                ++checked;
                mismatches += std::memcmp(screen.at(x + corner.x, y + corner.y), expected, 3) != 0;
            }
        EXPECT_GT(checked, 100);
        EXPECT_EQ(mismatches, 0);
    }
}

// A picture the screen has room for opens at actual size in a window just
// large enough for it, whatever heights this system gives the caption, the
// menu bar and the status bar: the view holds the picture without scroll
// bars, not a pixel less or more in height (the width may be held to the
// window's least width).
TEST_F(HostAppEditor, TheFirstWindowHoldsAPictureTheScreenHasRoomFor) {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int width = (work.right - work.left) * 7 / 10, height = (work.bottom - work.top) * 6 / 10;
    TestImage picture = RandomPicture(width, height, 27);
    Start(&picture);
    EXPECT_EQ(StatusText(main, kStatusZoom), "100%");
    HWND viewWindow = GetDlgItem(main, kViewId);
    const LONG style = GetWindowLongA(viewWindow, GWL_STYLE);
    RECT view;
    GetClientRect(viewWindow, &view);
    EXPECT_FALSE(style & (WS_HSCROLL | WS_VSCROLL)) << "scroll bars beside a picture that fits";
    EXPECT_GE(view.right, width);
    EXPECT_EQ(view.bottom, height);
}

// At a quarter and at 4 times, a drag selects, the status bar names and a
// filter changes the picture pixels under the band.
TEST_F(HostAppEditor, SelectionAndFiltersStayInPictureCoordinatesAtAnyZoom) {
    AddPlugin("soften.dll");
    TestImage small = RandomPicture(400, 300, 25);
    Start(&small);
    struct Case { int zoomIns; const char* selection; int left, top, right, bottom; const char* pointer; };
    const Case cases[] = {
        {-4, "Selection 40,20 - 200,120 (161 x 101)", 40, 20, 200, 120, "200, 120"},
        {4, "Selection 2,1 - 12,7 (11 x 7)", 2, 1, 12, 7, "12, 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        WriteBmp(input, small);
        BoxAnswer discard(IDNO);
        AnswerNextBox(&discard);
        ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, input), 1);
        StopAnswering();
        for (int i = 0; i < std::abs(c.zoomIns); ++i) Command(main, c.zoomIns > 0 ? kCommandZoomIn : kCommandZoomOut);
        PressKey(main, VK_HOME);
        const POINT corner = ShownCorner(main);
        DragOnPicture(main, {{10, 5}, {30, 20}, {50, 30}});
        EXPECT_EQ(Selected(), c.selection);
        SendMessageA(GetDlgItem(main, kViewId), WM_MOUSEMOVE, 0, MAKELPARAM(50 + corner.x, 30 + corner.y));
        EXPECT_EQ(StatusText(main, kStatusPointer), c.pointer);
        RunFilter("Soften");
        TestImage expected = small;
        SoftenReference(expected, c.left, c.top, c.right, c.bottom);
        EXPECT_TRUE(Same(Saved().bytes, expected.bytes));
    }
}

TEST_F(HostAppEditor, KeysAndWheelsScrollZoomAndDropTheSelection) {
    TestImage large = RandomPicture(2000, 1500, 26);
    Start(&large);
    Command(main, kCommandActualSize);
    PressKey(main, VK_HOME);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 0);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 0);
    PressKey(main, VK_RIGHT);
    PressKey(main, VK_RIGHT);
    PressKey(main, VK_DOWN);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 32);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 16);
    PressKey(main, VK_LEFT);
    PressKey(main, VK_UP);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 16);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 0);
    RECT view;
    GetClientRect(GetDlgItem(main, kViewId), &view);
    PressKey(main, VK_NEXT);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), view.bottom);
    PressKey(main, VK_PRIOR);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 0);
    PressKey(main, VK_END);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 2000 - view.right);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 1500 - view.bottom);
    PressKey(main, VK_HOME);

    HWND viewWindow = GetDlgItem(main, kViewId);
    POINT screen = {100, 80};
    ClientToScreen(viewWindow, &screen);
    const LPARAM at = MAKELPARAM(screen.x, screen.y);
    SendMessageA(viewWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), at);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 48) << "a notch down: three lines";
    SendMessageA(viewWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, -WHEEL_DELTA), at);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 48) << "Shift turns the wheel sideways";
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 48);
    SendMessageA(viewWindow, WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), at);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 96) << "the tilt wheel";
    // Ctrl+wheel zooms around the pointer: the pixel under it stays there.
    SendMessageA(viewWindow, WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    const std::string under = StatusText(main, kStatusPointer);
    EXPECT_EQ(under, "196, 128");
    SendMessageA(viewWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), at);
    EXPECT_EQ(StatusText(main, kStatusZoom), "150%");
    SendMessageA(viewWindow, WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    EXPECT_EQ(StatusText(main, kStatusPointer), under);
    SendMessageA(viewWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -WHEEL_DELTA), at);
    SendMessageA(viewWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -WHEEL_DELTA), at);
    EXPECT_EQ(StatusText(main, kStatusZoom), "66.7%");
    SendMessageA(viewWindow, WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    int x = 0, y = 0;   // reduced, a view pixel shows one of one or two picture pixels
    ASSERT_EQ(std::sscanf(StatusText(main, kStatusPointer).c_str(), "%d, %d", &x, &y), 2);
    EXPECT_LE(std::abs(x - 196), 1) << x;
    EXPECT_LE(std::abs(y - 128), 1) << y;

    struct Shortcut { UINT key; bool shift; const char* zoom; };
    const Shortcut shortcuts[] = {{'1', false, "100%"}, {VK_OEM_PLUS, false, "150%"}, {VK_ADD, false, "200%"},
                                  {VK_OEM_MINUS, false, "150%"}, {VK_SUBTRACT, false, "100%"}};
    for (const Shortcut& s : shortcuts) {
        PressKey(main, s.key, true, s.shift);
        EXPECT_EQ(StatusText(main, kStatusZoom), s.zoom) << s.key;
    }
    PressKey(main, '0', true);
    EXPECT_LT(std::atof(StatusText(main, kStatusZoom).c_str()), 100.0) << "Ctrl+0 fits the picture to the window";

    DragOnPicture(main, {{5, 5}, {40, 30}});
    EXPECT_NE(Selected(), kNoSelection);
    PressKey(main, VK_ESCAPE);
    EXPECT_EQ(Selected(), kNoSelection);
}

TEST_F(HostAppEditor, ThePointersPixelFollowsAScrollOrZoomUnderAStillPointer) {
    TestImage large = RandomPicture(2000, 1500, 28);
    Start(&large);
    Command(main, kCommandActualSize);
    PressKey(main, VK_HOME);
    HWND viewWindow = GetDlgItem(main, kViewId);
    SendMessageA(viewWindow, WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    EXPECT_EQ(StatusText(main, kStatusPointer), "100, 80");
    PressKey(main, VK_DOWN);
    EXPECT_EQ(StatusText(main, kStatusPointer), "100, 96") << "scrolled 16 rows under the pointer";
    Command(main, kCommandZoomIn);
    const std::string zoomed = StatusText(main, kStatusPointer);
    SendMessageA(viewWindow, WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    EXPECT_EQ(zoomed, StatusText(main, kStatusPointer)) << "the zoom centres on the view, not the pointer";
    EXPECT_NE(zoomed, "100, 96");
}

TEST_F(HostAppEditor, ADragPastTheViewsEdgeScrollsAndSelectsOn) {
    TestImage large = RandomPicture(2000, 1500, 27);
    Start(&large);
    Command(main, kCommandActualSize);
    PressKey(main, VK_HOME);
    HWND view = GetDlgItem(main, kViewId);
    RECT client;
    GetClientRect(view, &client);
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right + 40, client.bottom - 10));
    // Held there, the view goes on scrolling at the edge timer's pace, which
    // a loaded machine slows: wait for a few steps, up to 5 s.
    for (DWORD start = GetTickCount(); ScrollPosition(main, SB_HORZ) <= 40 && GetTickCount() - start < 5000;) Pump(50);
    const int scrolled = ScrollPosition(main, SB_HORZ);
    EXPECT_GT(scrolled, 40);
    SendMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(client.right + 40, client.bottom - 10));
    char expected[96];
    std::snprintf(expected, sizeof expected, "Selection 10,10 - %d,%d",
                  std::min(1999, static_cast<int>(client.right + 40 + ScrollPosition(main, SB_HORZ))),
                  static_cast<int>(client.bottom - 10));
    EXPECT_EQ(Selected().substr(0, std::strlen(expected)), expected);
    const int stopped = ScrollPosition(main, SB_HORZ);
    PumpTicks(30, 5);   // the pace of the view's edge timer
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), stopped) << "letting go stops the scrolling";
}
