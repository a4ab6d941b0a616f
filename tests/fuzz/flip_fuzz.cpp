// Flip on random pictures with any 16-bit flags and angle, the scratch block
// granted or refused: against the plain reference (a refused block leaves
// the mirrorings without the turn).
#include "filters/flip/flip.h"
#include "tests/common/flip_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ServicesFreedAtEnd freed;
    KernelCase c;
    // Up to 140 a side, so that a turn crosses two of its 64-pixel tiles.
    if (!StartKernelCase(data, size, &c, 140)) return 0;
    const int32_t topBottom = c.settings.Setting16(0, 1);
    const int32_t leftRight = c.settings.Setting16(0, 1);
    static const int32_t kAngles[] = {0, 90, 180, 270};
    const int32_t degrees = c.settings.Flag() ? kAngles[c.settings.Byte() % 4] : c.settings.U16();
    TestImage picture = FuzzPicture(c), before = picture;
    FlipBitmap(picture.image(), topBottom, leftRight, degrees);

    const bool quarter = degrees == 90 || degrees == 270;
    const bool turned = quarter && Services().allocationsAllowed != 0 && c.width > 0 && c.height > 0;
    TestImage expected = before;
    FlipReference(expected, topBottom, leftRight, quarter && !turned ? 0 : degrees);
    CheckSamePicture(picture, expected, "Flip");
    CheckHostBytes(picture);
    CheckServices("");   // no progress window
    FUZZ_CHECK(Services().events.size() == (turned ? 2u : quarter && c.width > 0 && c.height > 0 ? 1u : 0u),
               "%zu calls of the services", Services().events.size());
    return 0;
}
