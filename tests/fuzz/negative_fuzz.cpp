// Negative on random pictures, selections and stored settings (any 32-bit
// mask, ramp and distance, colours near the picture's own): against the plain
// reference, which holds for every input.
#include "filters/negative/negative.h"
#include "tests/common/negative_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ServicesFreedAtEnd freed;
    KernelCase c;
    if (!StartSelectionCase(data, size, &c)) return 0;
    const Selection& s = c.selection;
    const int32_t colors = c.settings.Flag() ? c.settings.I32() : c.settings.Byte();
    const int32_t ramp = c.settings.Setting32(0, 1);
    const int32_t distance = c.settings.Setting32(0, 100);
    TestImage picture = FuzzPicture(c);
    uint32_t colorTable[8];
    FuzzColours(c.settings, picture, colorTable);
    TestImage before = picture;
    NegativeBitmap(picture.image(), s.left, s.top, s.right, s.bottom, colors, colorTable, ramp, distance);

    TestImage expected = before;
    const std::vector<int> percents =
        NegativeReference(expected, s.left, s.top, s.right, s.bottom, colors, colorTable, ramp, distance);
    CheckRun(picture, expected, "Negative");
    CheckOnlySelectionChanged(picture, before, s, true);
    FUZZ_CHECK(Services().percents == percents, "progress percentages differ from the reference");
    return 0;
}
