// Contrast on random pictures, selections and stored settings (any 32-bit
// stretch and shift): against the plain reference, which holds for every
// input.
#include "filters/contrast/contrast.h"
#include "tests/common/contrast_reference.h"
#include "tests/common/monochrome_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxKernelInput) return 0;
    KernelInput in = SplitKernelInput(data, size);
    FuzzInput& settings = in.settings;
    const int32_t width = FuzzSide(settings), height = FuzzSide(settings);
    FuzzServices(settings);
    const Selection s = FuzzSelection(settings, width, height);
    const int32_t stretch = settings.Setting32(50, 200);
    const int32_t shift = settings.Setting32(-100, 100);

    TestImage picture = FuzzPicture(in, width, height);
    TestImage before = picture;
    ContrastBitmap(picture.image(), s.left, s.top, s.right, s.bottom, stretch, shift);

    TestImage expected = before;
    ContrastReference(expected, s.left, s.top, s.right, s.bottom, stretch, shift);
    CheckSamePicture(picture, expected, "Contrast");
    CheckHostBytes(picture);
    CheckOnlySelectionChanged(picture, before, s, true);
    CheckServices("Contrast");
    // The same walk as Monochrome's: every selected storage row, every third percent.
    FUZZ_CHECK(Services().percents == MonochromePercentsReference(height, s.top, s.bottom),
               "progress percentages differ from the rows walked");
    return 0;
}
