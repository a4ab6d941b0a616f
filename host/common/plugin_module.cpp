#include "host/common/plugin_module.h"

#include "host/common/files.h"
#include "host/common/module_exports.h"

PluginLoad LoadPluginModule(const char* path, PluginModule* plugin, std::string* error) {
    // Full path, so a plug-in of the same name elsewhere on the search path is
    // never picked up instead; its own folder is searched first for its imports.
    const std::string full = FullPath(path);
    if (full.empty() || FileAttributes(full.c_str()) == INVALID_FILE_ATTRIBUTES) {
        *error = std::string("no such plug-in file: ") + path;
        return PluginLoad::kNoFile;
    }
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    plugin->module = LoadLibraryExW(FileApiName(full.c_str()).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(oldMode);
    if (!plugin->module) {
        *error = std::string("cannot load ") + path + " (not a 32-bit plug-in library, or a host library is missing)";
        return PluginLoad::kNotLoadable;
    }
    plugin->getMenuLabel = ExportOf<GetMenuLabelFn>(plugin->module, "GetMenuLabel");
    plugin->imageProcessDialog = ExportOf<ImageProcessDialogFn>(plugin->module, "ImageProcessDialog");
    plugin->doImageProcess = ExportOf<DoImageProcessFn>(plugin->module, "DoImageProcess");
    if (!plugin->getMenuLabel || !plugin->imageProcessDialog || !plugin->doImageProcess) {
        *error = std::string(path) + " is not a plug-in: it lacks GetMenuLabel, ImageProcessDialog or DoImageProcess";
        return PluginLoad::kNotAPlugin;
    }
    return PluginLoad::kLoaded;
}

std::string PluginMenuLabel(const PluginModule& plugin) {
    char label[256] = {};
    plugin.getMenuLabel(label, sizeof label - 1);   // the last byte stays NUL
    return label;
}
