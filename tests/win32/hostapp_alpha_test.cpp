// Pictures with alpha shown over the checkerboard.
#include "tests/win32/hostapp_driver.h"

namespace {

uint8_t CheckShade(int x, int y) { return ((x / 8 + y / 8) % 2) ? 204 : 255; }

}  // namespace

// Pixels with alpha show over a checkerboard of 8-pixel squares in view
// pixels, from the picture's corner, at actual size and enlarged; View >
// Show Transparency turns it off (the colours as if opaque) and on again.
TEST_F(HostAppEditor, TransparentPixelsShowOverACheckerboardAtEachZoomUntilTurnedOff) {
    TestImage picture = AlphaPicture(60, 44);
    StartOnPng(picture, "alpha.png");
    HMENU viewMenu = BarMenu(main, "&View");
    ASSERT_NE(viewMenu, nullptr);
    // Zoom In from actual size steps to 3/2, then 2.
    struct Case { int zoomIns, numerator, denominator; bool checks; };
    for (const Case& c : {Case{0, 1, 1, true}, Case{1, 3, 2, true}, Case{2, 2, 1, true}, Case{2, 2, 1, false},
                          Case{0, 1, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator) +
                     (c.checks ? " over checks" : " without"));
        Command(main, kCommandActualSize);
        for (int i = 0; i < c.zoomIns; ++i) Command(main, kCommandZoomIn);
        SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(viewMenu), 2);
        const bool checked = (GetMenuState(viewMenu, kCommandShowTransparency, MF_BYCOMMAND) & MF_CHECKED) != 0;
        if (checked != c.checks) Command(main, kCommandShowTransparency);
        SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(viewMenu), 2);
        EXPECT_EQ((GetMenuState(viewMenu, kCommandShowTransparency, MF_BYCOMMAND) & MF_CHECKED) != 0, c.checks);
        const int shownWidth = 60 * c.numerator / c.denominator, shownHeight = 44 * c.numerator / c.denominator;
        const POINT corner = ShownCorner(main);
        const Screen screen = ShownInView(main);
        ASSERT_GE(screen.width, corner.x + shownWidth);
        ASSERT_GE(screen.height, corner.y + shownHeight);
        int mismatches = 0, seen = 0;
        for (int y = 0; y < shownHeight; ++y)
            for (int x = 0; x < shownWidth; ++x) {
                const uint8_t* pixel = picture.at(x * c.denominator / c.numerator, y * c.denominator / c.numerator);
                const uint8_t* shown = screen.at(corner.x + x, corner.y + y);
                for (int k = 0; k < 3; ++k) {
                    const int expected = c.checks ? (pixel[k] * pixel[3] + CheckShade(x, y) * (255 - pixel[3]) + 127) / 255
                                                  : pixel[k];
                    if (shown[k] != expected && ++mismatches <= 3)
                        ADD_FAILURE() << "at " << x << "," << y << " channel " << k << ": " << int(shown[k])
                                      << " instead of " << expected;
                }
                ++seen;
            }
        EXPECT_EQ(mismatches, 0) << "of " << seen << " pixels";
    }
}
