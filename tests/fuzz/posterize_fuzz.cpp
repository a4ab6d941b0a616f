// Posterize on random pictures, selections and any 16-bit stored count:
// against the plain reference, which holds for every input.
#include "filters/posterize/posterize.h"
#include "tests/common/monochrome_reference.h"
#include "tests/common/posterize_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxKernelInput) return 0;
    KernelInput in = SplitKernelInput(data, size);
    FuzzInput& settings = in.settings;
    const int32_t width = FuzzSide(settings), height = FuzzSide(settings);
    FuzzServices(settings);
    const Selection s = FuzzSelection(settings, width, height);
    const int32_t colors = settings.Setting16(0, 20);

    TestImage picture = FuzzPicture(in, width, height);
    TestImage before = picture;
    PosterizeBitmap(picture.image(), s.left, s.top, s.right, s.bottom, colors);

    TestImage expected = before;
    PosterizeReference(expected, s.left, s.top, s.right, s.bottom, colors);
    CheckSamePicture(picture, expected, "Posterize");
    CheckHostBytes(picture);
    CheckOnlySelectionChanged(picture, before, s, false);
    CheckServices("Posterize");
    // The same walk as Monochrome's: every selected storage row, every third percent.
    FUZZ_CHECK(Services().percents == MonochromePercentsReference(height, s.top, s.bottom),
               "progress percentages differ from the rows walked");
    return 0;
}
