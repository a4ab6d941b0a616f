// What the processor offers beyond the SSE2 baseline, asked once per DLL.
// No <windows.h> here: the pixel kernels include this file.
#pragma once

// AVX2 in the processor and its registers saved by the system.
inline bool HasWideSteps() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
