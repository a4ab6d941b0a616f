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
    TestImage large(0, 0);
    StartLargeAtItsCorner(&large, 26);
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
    TestImage large(0, 0);
    StartLargeAtItsCorner(&large, 28);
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
    TestImage large(0, 0);
    StartLargeAtItsCorner(&large, 27);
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

namespace {

// Checks that the view shows the scroll bars its zoomed picture needs and no
// others: with W x H the view's size without bars, a picture wider than W
// needs the bottom bar, and a bar on one axis brings the other only when
// the picture no longer fits beside it. The zoomed extent is the bars' range.
void ExpectTheBarsThePictureNeeds(HWND main, SIZE full, const std::string& when) {
    SCOPED_TRACE(when + " at " + StatusText(main, kStatusZoom));
    HWND view = GetDlgItem(main, kViewId);
    SCROLLINFO across = {sizeof across, SIF_RANGE, 0, 0, 0, 0, 0}, down = across;
    ASSERT_TRUE(GetScrollInfo(view, SB_HORZ, &across));
    ASSERT_TRUE(GetScrollInfo(view, SB_VERT, &down));
    const int width = across.nMax + 1, height = down.nMax + 1;
    const int barWidth = GetSystemMetrics(SM_CXVSCROLL), barHeight = GetSystemMetrics(SM_CYHSCROLL);
    bool wide = width > full.cx, tall = height > full.cy;
    if (wide && !tall) tall = height > full.cy - barHeight;
    if (tall && !wide) wide = width > full.cx - barWidth;
    const LONG style = GetWindowLongA(view, GWL_STYLE);
    EXPECT_EQ((style & WS_HSCROLL) != 0, wide) << "the bottom bar, for " << width << " x " << height;
    EXPECT_EQ((style & WS_VSCROLL) != 0, tall) << "the right bar, for " << width << " x " << height;
    RECT client;
    GetClientRect(view, &client);
    EXPECT_EQ(client.right, full.cx - (tall ? barWidth : 0));
    EXPECT_EQ(client.bottom, full.cy - (wide ? barHeight : 0));
}

}  // namespace

// Pictures within one bar's width of the view's size, at actual size, at
// every zoom step down and up from there and at Fit (which never needs a
// bar); then a 6000 x 4000 picture fitted after 1600 %, a one-pixel
// resize, and the Undo and Redo that once swapped its bar between the
// bottom and the right.
TEST_F(HostAppEditor, TheScrollBarsSettleOnWhatThePictureNeedsAtFitAndEveryZoomStep) {
    Start(nullptr);
    HWND view = GetDlgItem(main, kViewId);
    RECT client;
    GetClientRect(view, &client);   // nothing open: no bars
    const SIZE full = {client.right, client.bottom};
    const int bw = GetSystemMetrics(SM_CXVSCROLL), bh = GetSystemMetrics(SM_CYHSCROLL);
    const struct { int width, height; } sizes[] = {
        {full.cx, full.cy},              {full.cx + 1, full.cy - bh},     {full.cx + 1, full.cy - bh + 1},
        {full.cx - bw, full.cy + 1},     {full.cx - bw + 1, full.cy + 1}, {full.cx - bw + 1, full.cy - bh + 1},
        {full.cx - bw, full.cy - bh},    {full.cx + 1, full.cy + 1},      {2 * full.cx - 1, full.cy / 2},
    };
    int seed = 60;
    for (const auto& size : sizes) {
        const std::string name = std::to_string(size.width) + " x " + std::to_string(size.height);
        TestImage picture = RandomPicture(size.width, size.height, seed++);
        WriteBmp(otherFile, picture);
        ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, otherFile), 1);
        ExpectTheBarsThePictureNeeds(main, full, name + " opened");
        Command(main, kCommandActualSize);
        ExpectTheBarsThePictureNeeds(main, full, name);
        for (std::string zoom; zoom != StatusText(main, kStatusZoom);) {
            zoom = StatusText(main, kStatusZoom);
            Command(main, kCommandZoomOut);
            ExpectTheBarsThePictureNeeds(main, full, name + " zoomed out");
        }
        for (std::string zoom; zoom != StatusText(main, kStatusZoom);) {
            zoom = StatusText(main, kStatusZoom);
            Command(main, kCommandZoomIn);
            ExpectTheBarsThePictureNeeds(main, full, name + " zoomed in");
        }
        Command(main, kCommandFit);
        EXPECT_EQ(GetWindowLongA(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0) << name << " fitted";
        ExpectTheBarsThePictureNeeds(main, full, name + " fitted");
        if (size.width == full.cx && size.height == full.cy) {
            EXPECT_EQ(StatusText(main, kStatusZoom), "100%") << name;
        }
    }

    TestImage large = RandomPicture(6000, 4000, 69);
    WriteBmp(otherFile, large);
    ASSERT_EQ(SendFileCommand(main, kCopyDataOpen, otherFile), 1);
    for (int i = 0; i < 20; ++i) Command(main, kCommandZoomIn);
    ASSERT_EQ(StatusText(main, kStatusZoom), "1600%");
    Command(main, kCommandFit);
    EXPECT_EQ(GetWindowLongA(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0) << "fitted";
    RECT window;
    GetWindowRect(main, &window);
    for (const SIZE by : {SIZE{-1, 0}, SIZE{0, -1}, SIZE{1, 1}}) {
        SetWindowPos(main, nullptr, 0, 0, window.right - window.left + by.cx, window.bottom - window.top + by.cy,
                     SWP_NOMOVE | SWP_NOZORDER);
        GetClientRect(view, &client);
        const LONG style = GetWindowLongA(view, GWL_STYLE);
        const SIZE resized = {client.right + ((style & WS_VSCROLL) ? bw : 0),
                              client.bottom + ((style & WS_HSCROLL) ? bh : 0)};
        const std::string name = "resized by " + std::to_string(by.cx) + ", " + std::to_string(by.cy);
        ExpectTheBarsThePictureNeeds(main, resized, name);
        const LONG before = GetWindowLongA(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL);
        for (int command : {kCommandFlipHorizontal, kCommandUndo, kCommandRedo, kCommandUndo}) {
            Command(main, command);
            EXPECT_EQ(GetWindowLongA(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), before) << name << ", command " << command;
            ExpectTheBarsThePictureNeeds(main, resized, name + " after a command");
        }
    }
}

namespace {

// The picture pixel the status bar names under a view point; -1, -1 off the picture.
POINT PixelUnder(HWND main, int x, int y) {
    SendMessageA(GetDlgItem(main, kViewId), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    POINT pixel = {-1, -1};
    std::sscanf(StatusText(main, kStatusPointer).c_str(), "%ld, %ld", &pixel.x, &pixel.y);
    return pixel;
}

}  // namespace

// Zoom to Selection shows the selection whole, centred, as large as the
// view allows: its middle under the view's middle, and on one axis the
// view's edges at its edges.
TEST_F(HostAppEditor, ZoomToSelectionShowsItWholeCentredAndAsLargeAsItFits) {
    TestImage large(0, 0);
    StartLargeAtItsCorner(&large, 70);
    DragOnPicture(main, {{100, 50}, {300, 150}});
    ASSERT_EQ(Selected(), "Selection 100,50 - 300,150 (201 x 101)");
    Command(main, kCommandZoomToSelection);
    EXPECT_EQ(Selected(), "Selection 100,50 - 300,150 (201 x 101)") << "the selection stays";
    RECT client;
    GetClientRect(GetDlgItem(main, kViewId), &client);
    const POINT middle = PixelUnder(main, client.right / 2, client.bottom / 2);
    EXPECT_NEAR(middle.x, 200, 1);
    EXPECT_NEAR(middle.y, 100, 1);
    const POINT topLeft = PixelUnder(main, 0, 0), bottomRight = PixelUnder(main, client.right - 1, client.bottom - 1);
    EXPECT_LE(topLeft.x, 100);
    EXPECT_LE(topLeft.y, 50);
    EXPECT_GE(bottomRight.x, 300);
    EXPECT_GE(bottomRight.y, 150);
    const int spareAcross = (100 - topLeft.x) + (bottomRight.x - 300), spareDown = (50 - topLeft.y) + (bottomRight.y - 150);
    EXPECT_LE(std::min(spareAcross, spareDown), 2) << "as large as it fits";
    EXPECT_NE(StatusText(main, kStatusZoom), "100%");
}

// A drag with the space bar held, or with the middle button, moves the
// picture with the pointer and selects nothing; without them a drag selects.
TEST_F(HostAppEditor, SpaceOrMiddleButtonDragsPanThePicture) {
    TestImage large(0, 0);
    StartLargeAtItsCorner(&large, 71);
    HWND view = GetDlgItem(main, kViewId);
    PostMessageA(view, WM_KEYDOWN, VK_SPACE, 1);
    Pump(30);
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 200));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 160));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 120));
    SendMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(200, 120));
    PostMessageA(view, WM_KEYUP, VK_SPACE, 0xC0000001);
    Pump(30);
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 100);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 80);
    EXPECT_EQ(Selected(), kNoSelection) << "panning selects nothing";

    SendMessageA(view, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(200, 200));
    SendMessageA(view, WM_MOUSEMOVE, MK_MBUTTON, MAKELPARAM(170, 190));
    SendMessageA(view, WM_MBUTTONUP, 0, MAKELPARAM(170, 190));
    EXPECT_EQ(ScrollPosition(main, SB_HORZ), 130);
    EXPECT_EQ(ScrollPosition(main, SB_VERT), 90);
    EXPECT_EQ(Selected(), kNoSelection);

    DragOnView(main, {{10, 10}, {40, 30}});
    EXPECT_EQ(Selected(), "Selection 140,100 - 170,120 (31 x 21)") << "the space bar let go: a drag selects";
}
