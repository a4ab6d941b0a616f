// Soften on random pictures and selections: against the plain reference on
// the selection cut to the picture, and nothing outside it touched.
#include "filters/soften/soften.h"
#include "tests/common/soften_reference.h"
#include "tests/fuzz/kernel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ServicesFreedAtEnd freed;
    KernelCase c;
    if (!StartSelectionCase(data, size, &c)) return 0;
    const Selection& s = c.selection;
    TestImage picture = FuzzPicture(c), before = picture;
    SoftenBitmap(picture.image(), s.left, s.top, s.right, s.bottom);

    // The filter cuts the selection to the picture; the cut selection must
    // be at least three pixels each way for anything to happen.
    const int32_t height = c.height;
    const Selection cut{std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, c.width - 1),
                        std::min(s.bottom, height - 1)};
    const bool works = c.width > 0 && height > 0 && int64_t{cut.right} - cut.left >= 2 &&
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
    CheckRun(picture, expected, "Soften");
    CheckOnlySelectionChanged(picture, before, s, true);
    FUZZ_CHECK(Services().events.empty() != works, "progress window opened: %d, work done: %d",
               !Services().events.empty(), works);
    FUZZ_CHECK(Services().percents == percents, "progress percentages differ from the rows walked");

    // The SSE2 steps alone must give the same picture as the widest steps.
    TestImage baseline = before;
    SoftenUseBaselineOnly(true);
    SoftenBitmap(baseline.image(), s.left, s.top, s.right, s.bottom);
    SoftenUseBaselineOnly(false);
    CheckSamePicture(baseline, expected, "Soften, SSE2 steps");
    return 0;
}
