// A plug-in for the host tests that faults on purpose, picked by the
// picture's width, so that a folder of pictures can hold one that crashes:
//   width 1: access violation      width 2: division by zero
//   width 3: stack overflow        width 4: illegal instruction
// Any other picture gets TESTFAULT.ADD (read from the store by the dialog
// call, 0 when missing) added to every blue byte, so a test sees which
// settings a process ran with.
#include <windows.h>

#include <cstring>

#include "frame/host.h"
#include "frame/image.h"

namespace {

int g_add;
volatile int g_zero;

// Calls itself until the stack is gone (the limit only keeps the compiler
// from calling the recursion endless).
int Deeper(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return depth > (1 << 30) ? 0 : Deeper(depth + 1) + frame[0];
}

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __declspec(dllexport) int WINAPI GetMenuLabel(char* buffer, int length) {
    if (length > 0) std::strncpy(buffer, "Fault", static_cast<size_t>(length));
    return 1;
}

extern "C" __declspec(dllexport) int WINAPI ImageProcessDialog(HWND) {
    SetPublic(0);
    g_add = GetProInt("TESTFAULT", "ADD");
    if (g_add == kStoreMissing) g_add = 0;
    return 1;
}

extern "C" __declspec(dllexport) int WINAPI DoImageProcess(ImageJob* job) {
    ImageBuffer* image = job->image;
    switch (image->width) {
    case 1: *static_cast<volatile int*>(nullptr) = 1; break;
    case 2: {   // in the instruction itself, which the compiler may not fold away
        int quotient;
        __asm__ volatile("cltd\n\tidivl %2" : "=a"(quotient) : "a"(1), "r"(g_zero) : "edx");
        g_add = quotient;
        break;
    }
    case 3: g_add = Deeper(0); break;
    case 4: __builtin_trap();
    default: break;
    }
    for (int32_t y = 0; y < image->height; ++y)
        for (int32_t x = 0; x < image->width; ++x) {
            uint8_t* pixel = ImagePixel(image, x, y);
            pixel[0] = static_cast<uint8_t>(pixel[0] + g_add);
        }
    return 1;
}
