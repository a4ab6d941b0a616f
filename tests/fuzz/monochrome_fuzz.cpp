// Monochrome on random pictures, selections and stored settings (any 32-bit
// flags, range and ramp, colours near the picture's own): against the plain
// reference, which holds for every input.
#include "filters/monochrome/monochrome.h"
#include "tests/common/monochrome_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxKernelInput) return 0;
    KernelInput in = SplitKernelInput(data, size);
    FuzzInput& settings = in.settings;
    const int32_t width = FuzzSide(settings), height = FuzzSide(settings);
    FuzzServices(settings);
    const Selection s = FuzzSelection(settings, width, height);
    int32_t enable[8];
    for (int32_t& flag : enable) flag = settings.Setting32(0, 1);
    const int32_t range = settings.Setting32(0, 255);
    const int32_t ramp = settings.Setting32(0, 1);

    TestImage picture = FuzzPicture(in, width, height);
    uint32_t colorTable[8];
    FuzzColours(settings, picture, colorTable);
    TestImage before = picture;
    MonochromeBitmap(picture.image(), s.left, s.top, s.right, s.bottom, colorTable, enable, range, ramp);

    TestImage expected = before;
    MonochromeReference(expected, s.left, s.top, s.right, s.bottom, colorTable, enable, range, ramp);
    CheckSamePicture(picture, expected, "Monochrome");
    CheckHostBytes(picture);
    CheckOnlySelectionChanged(picture, before, s, true);
    CheckServices("MonoChrome");
    FUZZ_CHECK(Services().percents == MonochromePercentsReference(height, s.top, s.bottom),
               "progress percentages differ from the reference");
    return 0;
}
