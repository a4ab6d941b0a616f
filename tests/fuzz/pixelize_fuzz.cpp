// Pixelize on random pictures, selections and any 16-bit stored grain:
// against the plain reference, which holds for every input. Blocks reach
// past the selection, so only the reference says which pixels may change.
#include "filters/pixelize/pixelize.h"
#include "tests/common/pixelize_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxKernelInput) return 0;
    KernelInput in = SplitKernelInput(data, size);
    FuzzInput& settings = in.settings;
    const int32_t width = FuzzSide(settings), height = FuzzSide(settings);
    FuzzServices(settings);
    const Selection s = FuzzSelection(settings, width, height);
    const int32_t grain = settings.Setting16(0, 40);

    TestImage picture = FuzzPicture(in, width, height);
    TestImage before = picture;
    PixelizeBitmap(picture.image(), s.left, s.top, s.right, s.bottom, grain);

    TestImage expected = before;
    PixelizeReference(expected, s.left, s.top, s.right, s.bottom, grain);
    CheckSamePicture(picture, expected, "Pixelize");
    CheckHostBytes(picture);
    CheckServices("Pixelize");
    return 0;
}
