// Posterize on random pictures, selections and any 16-bit stored count:
// against the plain reference, which holds for every input.
#include "filters/posterize/posterize.h"
#include "tests/common/monochrome_reference.h"
#include "tests/common/posterize_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ServicesFreedAtEnd freed;
    KernelCase c;
    if (!StartSelectionCase(data, size, &c)) return 0;
    const Selection& s = c.selection;
    const int32_t colors = c.settings.Setting16(0, 20);
    TestImage picture = FuzzPicture(c), before = picture;
    PosterizeBitmap(picture.image(), s.left, s.top, s.right, s.bottom, colors);

    TestImage expected = before;
    PosterizeReference(expected, s.left, s.top, s.right, s.bottom, colors);
    CheckRun(picture, expected, "Posterize");
    CheckOnlySelectionChanged(picture, before, s, false);
    // Monochrome's walk: every selected storage row, every third percent.
    FUZZ_CHECK(Services().percents == MonochromePercentsReference(c.height, s.top, s.bottom),
               "progress percentages differ from the rows walked");
    return 0;
}
