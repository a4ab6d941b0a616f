// The BMP codec on files that declare small pictures (bmp_fuzz.h).
#include "tests/fuzz/bmp_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RunBmpCase(data, size, -1, kSmallBmpPixels);
}
