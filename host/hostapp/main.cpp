// hostapp [--plugins FOLDER] [PICTURE]: the interactive host. See
// hostapp_ids.h for how it is driven from outside.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/common/files.h"
#include "host/hostapp/hostapp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    HostAppStart start;
    start.show = show;
    // The names as typed, UTF-8, from the wide command line (the ANSI one
    // loses those outside the code page).
    const std::vector<std::string> arguments = CommandLineArguments();
    const int count = static_cast<int>(arguments.size());
    for (int i = 1; i < count; ++i) {
        const char* argument = arguments[i].c_str();
        if (std::strcmp(argument, "--plugins") == 0 && i + 1 < count) {
            start.pluginFolder = arguments[++i].c_str();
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
