#include "host/hostapp/core/shown_path.h"

std::string ShownPath(const std::string& path, bool unixNames) {
    const bool onRootDrive = path.size() >= 3 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' &&
                             (path[2] == '\\' || path[2] == '/');
    if (!unixNames || !onRootDrive) return path;
    std::string shown = path.substr(2);
    for (char& c : shown)
        if (c == '\\') c = '/';
    return shown;
}
