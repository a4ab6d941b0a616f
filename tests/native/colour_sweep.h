// A picture for the filters whose blends divide in floating point: every red
// and green with a blue that varies, 255 columns wide so that rows end in a
// part group of four, and a filter run under a chosen rounding mode.
#pragma once

#include <cfenv>

#include "tests/common/test_image.h"

inline TestImage ColourSweep() {
    TestImage picture(255, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 255; ++x) {
            uint8_t* p = picture.at(x, y);
            p[kRed] = static_cast<uint8_t>(x);
            p[kGreen] = static_cast<uint8_t>(y);
            p[kBlue] = static_cast<uint8_t>((x * 7 + y * 3) % 256);
            p[kFourth] = static_cast<uint8_t>(x ^ y);
        }
    return picture;
}

// Runs `run` with the floating-point rounding mode `mode` (FE_TONEAREST and
// the others), then restores the mode that was set.
template <class Run>
void WithRoundingMode(int mode, Run run) {
    const int previous = std::fegetround();
    std::fesetround(mode);
    run();
    std::fesetround(previous);
}
