// hostapp [--plugins FOLDER] [PICTURE]: the interactive host. See
// hostapp_ids.h for how it is driven from outside.
#include <string>
#include <vector>

#include "host/common/files.h"
#include "host/hostapp/hostapp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    // UTF-8, from the wide command line: a name outside the ANSI code page
    // survives.
    const std::vector<std::string> arguments = CommandLineArguments();
    HostAppStart start;
    start.show = show;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--plugins" && i + 1 < arguments.size()) {
            start.pluginFolder = arguments[++i].c_str();
        } else if (argument.compare(0, 2, "--") != 0 && !start.picture) {
            start.picture = argument.c_str();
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
