// The BMP codec on files that declare large pictures, up to every limit
// (bmp_fuzz.h). A run takes up to a second, so a campaign gives this target
// at most kCampaignSeconds, whatever time it gives the others.
#include "tests/fuzz/bmp_fuzz.h"

[[maybe_unused]] constexpr int kCampaignSeconds = 300;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RunBmpCase(data, size, kSmallBmpPixels, INT64_MAX);
}
