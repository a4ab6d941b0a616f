// The Filters menu's plug-ins: every DLL of the plug-in folders that loads
// and has the contract exports, sorted by label.
#pragma once

#include <string>
#include <vector>

#include "host/common/plugin_module.h"
#include "host/hostapp/core/menu_text.h"

struct LoadedPlugin {
    PluginModule entry;
    std::string file;    // file name, e.g. "soften.dll"
    std::string label;   // GetMenuLabel's text, e.g. "Negative..."
};

struct PluginSet {
    std::vector<LoadedPlugin> plugins;
    std::vector<std::string> leftOut;   // "broken.dll (cannot be loaded)", one per DLL
};

// The folder of the running program, and it with its "plugins" folder.
std::string ProgramFolder();
std::vector<std::string> DefaultPluginFolders();

// Loads every *.dll of the folders but the host's own libraries. A file name
// met a second time is skipped: the first folder wins. The host libraries
// that the plug-ins import are found beside the program, wherever the
// plug-ins are.
void LoadPlugins(const std::vector<std::string>& folders, PluginSet* set);

void FreePlugins(PluginSet* set);

// A label without the ellipsis, for messages ("Negative..." -> "Negative").
std::string CommandName(const std::string& label);
