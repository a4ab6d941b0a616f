// Contrast on random pictures, selections and stored settings (any 32-bit
// stretch and shift): against the plain reference, which holds for every
// input.
#include "filters/contrast/contrast.h"
#include "tests/common/contrast_reference.h"
#include "tests/common/monochrome_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ServicesFreedAtEnd freed;
    KernelCase c;
    if (!StartSelectionCase(data, size, &c)) return 0;
    const Selection& s = c.selection;
    const int32_t stretch = c.settings.Setting32(50, 200);
    const int32_t shift = c.settings.Setting32(-100, 100);
    TestImage picture = FuzzPicture(c), before = picture;
    ContrastBitmap(picture.image(), s.left, s.top, s.right, s.bottom, stretch, shift);

    TestImage expected = before;
    ContrastReference(expected, s.left, s.top, s.right, s.bottom, stretch, shift);
    CheckRun(picture, expected, "Contrast");
    CheckOnlySelectionChanged(picture, before, s, true);
    // Monochrome's walk: every selected storage row, every third percent.
    FUZZ_CHECK(Services().percents == MonochromePercentsReference(c.height, s.top, s.bottom),
               "progress percentages differ from the rows walked");
    return 0;
}
