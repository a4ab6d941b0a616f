// Soften on random pictures and selections: against the plain reference on
// the selection cut to the picture, and nothing outside it touched.
#include "filters/soften/soften.h"
#include "tests/common/soften_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxKernelInput) return 0;
    KernelInput in = SplitKernelInput(data, size);
    const int32_t width = FuzzSide(in.settings), height = FuzzSide(in.settings);
    FuzzServices(in.settings);
    const Selection s = FuzzSelection(in.settings, width, height);

    TestImage picture = FuzzPicture(in, width, height);
    TestImage before = picture;
    SoftenBitmap(picture.image(), s.left, s.top, s.right, s.bottom);

    // The filter cuts the selection to the picture; the cut selection must
    // be at least three pixels each way for anything to happen.
    const Selection cut{std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, width - 1),
                        std::min(s.bottom, height - 1)};
    const bool works = width > 0 && height > 0 && int64_t{cut.right} - cut.left >= 2 &&
                       int64_t{cut.bottom} - cut.top >= 2;
    TestImage expected = before;
    std::vector<int> percents;
    if (works) {
        SoftenReference(expected, cut.left, cut.top, cut.right, cut.bottom);
        for (int32_t row = height - cut.bottom; row <= height - cut.top - 2; ++row) {
            const int p = static_cast<int>(100 * (row + 1) / height);
            if (p % 4 == 0) percents.push_back(p);
        }
    }
    CheckSamePicture(picture, expected, "Soften");
    CheckHostBytes(picture);
    CheckOnlySelectionChanged(picture, before, s, true);
    CheckServices("Soften");
    FUZZ_CHECK(Services().events.empty() != works, "progress window opened: %d, work done: %d",
               !Services().events.empty(), works);
    FUZZ_CHECK(Services().percents == percents, "progress percentages differ from the rows walked");
    return 0;
}
