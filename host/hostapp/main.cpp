// hostapp [--plugins FOLDER] [PICTURE]: the interactive host. See
// hostapp_ids.h for how it is driven from outside.
#include <cstdlib>
#include <cstring>

#include "host/hostapp/hostapp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    HostAppStart start;
    start.show = show;
    for (int i = 1; i < __argc; ++i) {
        const char* argument = __argv[i];
        if (std::strcmp(argument, "--plugins") == 0 && i + 1 < __argc) {
            start.pluginFolder = __argv[++i];
        } else if (std::strncmp(argument, "--", 2) != 0 && !start.picture) {
            start.picture = argument;
        } else {
            MessageBoxA(nullptr, "usage: hostapp [--plugins FOLDER] [PICTURE]", "hostapp",
                        MB_OK | MB_ICONINFORMATION);
            return 1;
        }
    }
    HWND main = CreateHostApp(instance, start);
    if (!main) {
        MessageBoxA(nullptr, "hostapp could not make its window.", "hostapp", MB_OK | MB_ICONSTOP);
        return 1;
    }
    return RunHostApp(main);
}
