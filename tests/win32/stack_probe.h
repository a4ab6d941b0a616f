// Calls a function through a raw pointer and measures how many bytes of
// arguments the callee removed from the stack: 4 x the argument count for
// the Windows API convention, 0 for the C convention.
#pragma once

#include <cstdint>

extern "C" uint32_t CallMeasuringStack(const void* function, const uint32_t* arguments, int count,
                                       uint32_t* bytesRemoved);
