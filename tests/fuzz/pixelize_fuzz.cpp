// Pixelize on random pictures, selections and any 16-bit stored grain:
// against the plain reference, which holds for every input. Blocks reach
// past the selection, so only the reference says which pixels may change.
#include "filters/pixelize/pixelize.h"
#include "tests/common/pixelize_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ServicesFreedAtEnd freed;
    KernelCase c;
    if (!StartSelectionCase(data, size, &c)) return 0;
    const Selection& s = c.selection;
    const int32_t grain = c.settings.Setting16(0, 40);
    TestImage picture = FuzzPicture(c), before = picture;
    PixelizeBitmap(picture.image(), s.left, s.top, s.right, s.bottom, grain);

    TestImage expected = before;
    PixelizeReference(expected, s.left, s.top, s.right, s.bottom, grain);
    CheckRun(picture, expected, "Pixelize");
    return 0;
}
