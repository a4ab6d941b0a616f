// Flip on random pictures with any 16-bit flags and angle, the scratch block
// granted or refused: against the plain reference (a refused block leaves
// the mirrorings without the turn).
#include "filters/flip/flip.h"
#include "tests/common/flip_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxKernelInput) return 0;
    KernelInput in = SplitKernelInput(data, size);
    FuzzInput& settings = in.settings;
    const int32_t width = FuzzSide(settings), height = FuzzSide(settings);
    FuzzServices(settings);
    const int32_t topBottom = settings.Setting16(0, 1);
    const int32_t leftRight = settings.Setting16(0, 1);
    static const int32_t kAngles[] = {0, 90, 180, 270};
    const int32_t degrees = settings.Flag() ? kAngles[settings.Byte() % 4] : settings.U16();

    TestImage picture = FuzzPicture(in, width, height);
    TestImage before = picture;
    FlipBitmap(picture.image(), topBottom, leftRight, degrees);

    const bool quarter = degrees == 90 || degrees == 270;
    const bool turned = quarter && Services().allocationsAllowed != 0 && width > 0 && height > 0;
    TestImage expected = before;
    FlipReference(expected, topBottom, leftRight, quarter && !turned ? 0 : degrees);
    CheckSamePicture(picture, expected, "Flip");
    CheckHostBytes(picture);
    CheckServices("");
    FUZZ_CHECK(Services().percents.empty(), "Flip shows no progress");
    return 0;
}
