// hostapp's own settings file and the File > Recent menu made from it.
#include <windows.h>
#include <shlobj.h>

#include "host/common/files.h"
#include "host/hostapp/app_state.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/core/recent_files.h"

namespace {

std::vector<std::string> ReadRecent() {
    std::string text;
    if (g_app.settingsPath.empty() ||
        ReadWholeFile(g_app.settingsPath.c_str(), size_t{1} << 20, &text) != ReadResult::kOk)
        return {};
    return ParseRecent(text);
}

}  // namespace

std::string SettingsPath() {
    if (std::string named = EnvironmentValue("HOSTAPP_SETTINGS"); !named.empty()) return named;
    wchar_t folder[MAX_PATH] = L"";
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder) != S_OK) return "";
    return Utf8FromWide(folder) + "\\hostapp\\hostapp.ini";
}

// Another hostapp may have changed the list meanwhile: it is read again,
// changed and written back whole. A list that cannot be written is said in
// the status bar after what the command did; the picture is not at stake.
void ChangeRecent(const std::string& path, bool add) {
    std::vector<std::string> recent = ReadRecent();
    recent = add ? WithRecent(recent, path) : WithoutRecent(recent, path);
    g_app.recent = recent;
    if (g_app.settingsPath.empty()) return;
    std::string old;
    if (ReadWholeFile(g_app.settingsPath.c_str(), size_t{1} << 20, &old) != ReadResult::kOk) old.clear();
    const std::string text = FormatRecent(recent) + BesideRecent(old);   // the other settings stay
    CreateParentFolders(g_app.settingsPath.c_str());
    if (!WriteFileAtomically(g_app.settingsPath.c_str(), text.data(), text.size()))
        SetMessage(g_app.message + (g_app.message.empty() ? "" : "; ") + "the Recent list could not be written to " +
                   g_app.settingsPath);
}

void FillRecentMenu() {
    g_app.recent = ReadRecent();
    while (GetMenuItemCount(g_app.recentMenu) > 0) DeleteMenu(g_app.recentMenu, 0, MF_BYPOSITION);
    for (size_t i = 0; i < g_app.recent.size(); ++i) {
        std::string text = "&" + std::to_string(i + 1) + " ";
        for (char c : Shown(g_app.recent[i])) text += c == '&' ? std::string("&&") : std::string(1, c);
        AppendMenuW(g_app.recentMenu, MF_STRING, kCommandRecentFirst + i, WideFromUtf8(text).c_str());
    }
    if (g_app.recent.empty()) AppendMenuA(g_app.recentMenu, MF_STRING | MF_GRAYED, 0, "(none)");
}
