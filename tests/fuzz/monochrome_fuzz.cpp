// Monochrome on random pictures, selections and stored settings (any 32-bit
// flags, range and ramp, colours near the picture's own): against the plain
// reference, which holds for every input.
#include "filters/monochrome/monochrome.h"
#include "tests/common/monochrome_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ServicesFreedAtEnd freed;
    KernelCase c;
    if (!StartSelectionCase(data, size, &c)) return 0;
    const Selection& s = c.selection;
    int32_t enable[8];
    for (int32_t& flag : enable) flag = c.settings.Setting32(0, 1);
    const int32_t range = c.settings.Setting32(0, 255);
    const int32_t ramp = c.settings.Setting32(0, 1);
    TestImage picture = FuzzPicture(c);
    uint32_t colorTable[8];
    FuzzColours(c.settings, picture, colorTable);
    TestImage before = picture;
    MonochromeBitmap(picture.image(), s.left, s.top, s.right, s.bottom, colorTable, enable, range, ramp);

    TestImage expected = before;
    MonochromeReference(expected, s.left, s.top, s.right, s.bottom, colorTable, enable, range, ramp);
    CheckRun(picture, expected, "MonoChrome");
    CheckOnlySelectionChanged(picture, before, s, true);
    FUZZ_CHECK(Services().percents == MonochromePercentsReference(c.height, s.top, s.bottom),
               "progress percentages differ from the reference");
    return 0;
}
