// hostapp_remote STEP...: drives the hostapp that is running, for the
// screenshot runs. Steps, done in order:
//   open PATH | save PATH          File > Open / Save As with that file
//   drag X0 Y0 X1 Y1               a rubber band on the view (view pixels)
//   command NAME                   a menu command that shows no dialog, by its name in
//                                  hostapp's command table ("undo", "select-none") or its
//                                  id (hostapp_ids.h)
//   post NAME                      a menu command that may show a dialog ("exit"); does
//                                  not wait
//   filter LABEL                   the Filters item with that label, as post does; for a
//                                  hostapp started without --plugins from this folder
//   window CLASS                   waits for a top-level window of that class to show
//                                  (e.g. "QAV Timer Dialog", a plug-in's progress window)
//   menu LETTER                    drops a menu down, as Alt+LETTER does
//   keys escape                    Escape, to close a dropped-down menu
//   dialog                         waits for a dialog or message box of hostapp
//   click ID                       clicks a control of that dialog (or of the one up now)
//   sleep MS
//   geometry                       prints the main window's place as WxH+X+Y
// Exit status 0, or 1 with a line on stderr at the first step that fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/common/files.h"
#include "host/hostapp/plugins.h"
#include "host/hostapp/remote.h"

namespace {

// The command of a Filters item. Another process's menus cannot be read, so
// the plug-ins beside this program are listed the way hostapp lists them.
int FilterCommand(const std::string& label) {
    PluginSet plugins;
    LoadPlugins(DefaultPluginFolders(), &plugins);
    int command = 0;
    for (size_t i = 0; i < plugins.plugins.size(); ++i)
        if (plugins.plugins[i].label == label) command = kFilterCommandFirst + static_cast<int>(i);
    FreePlugins(&plugins);
    return command;
}

// A command's id from its name or number; 0 when it is neither.
int CommandOf(const char* text) {
    if (const int named = CommandByName(text)) return named;
    char* end = nullptr;
    const long id = std::strtol(text, &end, 10);
    return *text && *end == '\0' && id > 0 && id < 0x10000 ? static_cast<int>(id) : 0;
}

int Fail(const char* step, const char* why) {
    std::fprintf(stderr, "hostapp_remote: %s: %s\n", step, why);
    std::fflush(stderr);
    return 1;
}

}  // namespace

int main() {
    // The steps as typed, UTF-8: a file name outside the ANSI code page survives.
    const std::vector<std::string> typed = CommandLineArguments();
    std::vector<const char*> steps;
    for (const std::string& argument : typed) steps.push_back(argument.c_str());
    const int argc = static_cast<int>(steps.size());
    const char* const* argv = steps.data();
    HWND main = WaitForProcessWindow(0, HOSTAPP_MAIN_CLASS, 20000);
    if (!main) return Fail("start", "no hostapp window");
    DWORD processId = 0;
    GetWindowThreadProcessId(main, &processId);
    HWND dialog = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        auto number = [&](int k) { return i + k < argc ? std::atoi(argv[i + k]) : 0; };
        if ((step == "open" || step == "save") && i + 1 < argc) {
            if (SendFileCommand(main, step == "open" ? kCopyDataOpen : kCopyDataSaveAs, argv[++i]) != 1)
                return Fail(argv[i - 1], argv[i]);
        } else if (step == "drag" && i + 4 < argc) {
            DragOnView(main, {{number(1), number(2)}, {number(3), number(4)}});
            i += 4;
        } else if ((step == "command" || step == "post") && i + 1 < argc) {
            const int command = CommandOf(argv[++i]);
            if (command == 0) return Fail(argv[i - 1], (std::string("no such command: ") + argv[i]).c_str());
            DWORD_PTR ignored;
            if (step == "post")
                PostMessageA(main, WM_COMMAND, command, 0);
            else if (!SendMessageTimeoutA(main, WM_COMMAND, command, 0, SMTO_NORMAL, 60000, &ignored))
                return Fail("command", argv[i]);
        } else if (step == "filter" && i + 1 < argc) {
            const int command = FilterCommand(argv[++i]);
            if (command == 0) return Fail("filter", argv[i]);
            PostMessageA(main, WM_COMMAND, command, 0);
        } else if (step == "window" && i + 1 < argc) {
            if (!WaitForProcessWindow(processId, argv[++i], 20000)) return Fail("window", argv[i]);
        } else if (step == "menu" && i + 1 < argc) {
            PostMessageA(main, WM_SYSCOMMAND, SC_KEYMENU, static_cast<unsigned char>(argv[++i][0]));
        } else if (step == "keys" && i + 1 < argc && std::strcmp(argv[i + 1], "escape") == 0) {
            DWORD thread = GetWindowThreadProcessId(main, nullptr);
            PostThreadMessageA(thread, WM_KEYDOWN, VK_ESCAPE, 1);
            PostThreadMessageA(thread, WM_KEYUP, VK_ESCAPE, 0xC0000001);
            ++i;
        } else if (step == "dialog") {
            dialog = WaitForProcessWindow(processId, "#32770", 20000);
            if (!dialog) return Fail("dialog", "none came up");
        } else if (step == "click" && i + 1 < argc) {
            if (!dialog) dialog = WaitForProcessWindow(processId, "#32770", 20000);
            HWND control = dialog ? GetDlgItem(dialog, number(1)) : nullptr;
            if (!control) return Fail("click", argv[i + 1]);
            SendMessageA(control, BM_CLICK, 0, 0);
            dialog = nullptr;
            ++i;
        } else if (step == "geometry") {
            RECT box;
            GetWindowRect(main, &box);
            std::printf("%ldx%ld+%ld+%ld\n", box.right - box.left, box.bottom - box.top, box.left, box.top);
            std::fflush(stdout);
        } else if (step == "sleep" && i + 1 < argc) {
            Sleep(static_cast<DWORD>(number(1)));
            ++i;
        } else {
            return Fail(argv[i], "unknown step or missing values");
        }
    }
    return 0;
}
