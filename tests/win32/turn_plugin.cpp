// A plug-in for the host tests. It turns the whole picture a quarter turn
// clockwise, so the host has to take up a new width and height, after asking
// in a message box: Yes runs it (1), No stands for "Crop Image..." (-1),
// Cancel ends with 0.
//   TESTTURN_NO_DIALOG=1  answers -1 without showing anything, as when the
//                         platform cannot make a dialog
//   TESTTURN_BAD_SIZE=1   writes a size that does not fit the pixels
#include <windows.h>

#include <cstring>
#include <vector>

#include "frame/image.h"

namespace {

bool Switch(const char* name) {
    char value[8];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value && value[0] == '1';
}

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __declspec(dllexport) int WINAPI GetMenuLabel(char* buffer, int length) {
    if (length > 0) std::strncpy(buffer, "Quarter Turn...", static_cast<size_t>(length));
    return 1;
}

extern "C" __declspec(dllexport) int WINAPI ImageProcessDialog(HWND owner) {
    if (Switch("TESTTURN_NO_DIALOG")) return -1;
    switch (MessageBoxA(owner, "Turn the picture? (No crops it.)", "Quarter Turn", MB_YESNOCANCEL)) {
    case IDYES: return 1;
    case IDNO: return -1;
    default: return 0;
    }
}

extern "C" __declspec(dllexport) int WINAPI DoImageProcess(ImageJob* job) {
    ImageBuffer* image = job->image;
    const int32_t width = image->width, height = image->height;
    uint8_t* pixels = ImagePixels(image);
    std::vector<uint8_t> before(pixels, pixels + static_cast<size_t>(width) * height * 4);
    if (Switch("TESTTURN_BAD_SIZE")) {
        image->width = width + 1;
        return 1;
    }
    image->width = height;
    image->height = width;
    // New picture pixel (x, y) is old picture pixel (y, height - 1 - x).
    for (int32_t y = 0; y < width; ++y)
        for (int32_t x = 0; x < height; ++x) {
            const int32_t oldX = y, oldY = height - 1 - x;
            const uint8_t* from = before.data() + (static_cast<size_t>(height - 1 - oldY) * width + oldX) * 4;
            std::memcpy(ImagePixel(image, x, width - 1 - y), from, 4);
        }
    return 1;
}
