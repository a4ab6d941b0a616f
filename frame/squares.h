// The process-wide table of squares 0 * 0 to 255 * 255, which the colour
// distance tests read instead of multiplying per pixel.
#pragma once

#include <cstdint>

// Entry i holds i * i, for i from 0 to 255. Filled before the first use.
const int32_t* SquaresTable();
