// Negative on random pictures, selections and stored settings (any 32-bit
// mask, ramp and distance, colours near the picture's own): against the plain
// reference, which holds for every input.
#include "filters/negative/negative.h"
#include "tests/common/negative_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxKernelInput) return 0;
    KernelInput in = SplitKernelInput(data, size);
    FuzzInput& settings = in.settings;
    const int32_t width = FuzzSide(settings), height = FuzzSide(settings);
    FuzzServices(settings);
    const Selection s = FuzzSelection(settings, width, height);
    const int32_t colors = settings.Flag() ? settings.I32() : settings.Byte();
    const int32_t ramp = settings.Setting32(0, 1);
    const int32_t distance = settings.Setting32(0, 100);

    TestImage picture = FuzzPicture(in, width, height);
    uint32_t colorTable[8];
    FuzzColours(settings, picture, colorTable);
    TestImage before = picture;
    NegativeBitmap(picture.image(), s.left, s.top, s.right, s.bottom, colors, colorTable, ramp, distance);

    TestImage expected = before;
    const std::vector<int> percents =
        NegativeReference(expected, s.left, s.top, s.right, s.bottom, colors, colorTable, ramp, distance);
    CheckSamePicture(picture, expected, "Negative");
    CheckHostBytes(picture);
    CheckOnlySelectionChanged(picture, before, s, true);
    CheckServices("Negative");
    FUZZ_CHECK(Services().percents == percents, "progress percentages differ from the reference");
    return 0;
}
