#include "host/hostapp/plugins.h"

#include <windows.h>

#include <algorithm>

#include "host/common/files.h"
#include "host/hostapp/hostapp_ids.h"

namespace {

// The host's own libraries sit beside the program but are not plug-ins.
bool IsHostLibrary(const std::string& file) {
    for (const char* name : {"hostcore.dll", "hostprefs.dll", "hostctls.dll"})
        if (lstrcmpiA(file.c_str(), name) == 0) return true;
    return false;
}

std::vector<std::string> DllsIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const FolderEntry& entry : ListFolder(folder, "*.dll"))
        if (!entry.folder) files.push_back(entry.name);
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    return files;
}

// Why a DLL is left out, in a few words for the status bar.
const char* Reason(PluginLoad load) {
    switch (load) {
    case PluginLoad::kNotAPlugin: return "not a plug-in";
    case PluginLoad::kNotLoadable: return "cannot be loaded";
    default: return "cannot be read";
    }
}

constexpr size_t kMostPlugins = kFilterCommandLimit - kFilterCommandFirst;

}  // namespace

std::string ProgramFolder() {
    const std::string path = ProgramFile();
    if (path.empty()) return ".";
    return path.substr(0, path.find_last_of("\\/"));
}

std::vector<std::string> DefaultPluginFolders() {
    const std::string folder = ProgramFolder();
    return {folder, folder + "\\plugins"};
}

void LoadPlugins(const std::vector<std::string>& folders, PluginSet* set) {
    // A plug-in's imports are looked for in its own folder first, then here.
    SetDllDirectoryW(WideFromUtf8(ProgramFolder()).c_str());
    std::vector<std::string> seen;
    for (const std::string& folder : folders) {
        for (const std::string& file : DllsIn(folder)) {
            if (IsHostLibrary(file)) continue;
            bool again = std::any_of(seen.begin(), seen.end(), [&](const std::string& name) {
                return lstrcmpiA(name.c_str(), file.c_str()) == 0;
            });
            if (again) continue;
            seen.push_back(file);
            LoadedPlugin plugin;
            plugin.file = file;
            std::string error;
            PluginLoad load = LoadPluginModule((folder + "\\" + file).c_str(), &plugin.entry, &error);
            if (load != PluginLoad::kLoaded) {
                if (plugin.entry.module) FreeLibrary(plugin.entry.module);
                set->leftOut.push_back(file + " (" + Reason(load) + ")");
                continue;
            }
            plugin.label = PluginMenuLabel(plugin.entry);
            if (plugin.label.empty()) plugin.label = file;
            if (set->plugins.size() >= kMostPlugins) {
                FreeLibrary(plugin.entry.module);
                set->leftOut.push_back(file + " (too many plug-ins)");
                continue;
            }
            set->plugins.push_back(plugin);
        }
    }
    std::stable_sort(set->plugins.begin(), set->plugins.end(), [](const LoadedPlugin& a, const LoadedPlugin& b) {
        return lstrcmpiA(a.label.c_str(), b.label.c_str()) < 0;
    });
}

void FreePlugins(PluginSet* set) {
    for (LoadedPlugin& plugin : set->plugins) FreeLibrary(plugin.entry.module);
    set->plugins.clear();
    set->leftOut.clear();
}

std::string CommandName(const std::string& label) {
    std::string name = label;
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name.empty() ? label : name;
}
