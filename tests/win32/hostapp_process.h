// hostapp.exe in a process of its own, driven from outside as the tests of
// the real program do: its main window, messages to it, its message boxes.
#pragma once

#include <windows.h>

#include <string>

#include "host/common/files.h"
#include "host/hostapp/hostapp_ids.h"
#include "host/hostapp/remote.h"
#include "tests/win32/plugin_runs.h"

struct HostAppProcess {
    PROCESS_INFORMATION process = {};
    HWND main = nullptr;

    // Starts it with the arguments (UTF-8) and the environment of this
    // process, and waits for its main window.
    explicit HostAppProcess(const std::string& arguments) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        std::wstring line = WideFromUtf8(Quoted(InBinaryFolder("hostapp.exe")) + " " + arguments);
        if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return;
        main = WaitForProcessWindow(process.dwProcessId, HOSTAPP_MAIN_CLASS, 20000);
    }

    ~HostAppProcess() {
        if (!process.hProcess) return;
        if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }

    HostAppProcess(const HostAppProcess&) = delete;
    HostAppProcess& operator=(const HostAppProcess&) = delete;

    HWND WaitForWindow(const char* className) const {
        return WaitForProcessWindow(process.dwProcessId, className, 20000);
    }

    // A message that shows no box: handled when this returns.
    bool Send(UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result = nullptr) const {
        DWORD_PTR ignored;
        return SendMessageTimeoutA(main, message, wParam, lParam, SMTO_NORMAL, 30000, result ? result : &ignored) != 0;
    }

    // Waits for its next message box or dialog, answers it with `button`
    // once it has read its text, and waits for it to go: the text, or
    // "(no box)".
    std::string AnswerBox(int button) const {
        HWND box = WaitForProcessWindow(process.dwProcessId, "#32770", 60000);
        if (!box) return "(no box)";
        char text[512] = "";
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        PostMessageA(GetDlgItem(box, button), BM_CLICK, 0, 0);
        for (int wait = 0; wait < 600 && IsWindow(box); ++wait) Sleep(100);
        return text;
    }

    // Exit from the menu; the exit status, or 99 if it does not end.
    DWORD Exit() const {
        PostMessageA(main, WM_COMMAND, kCommandExit, 0);
        if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) return 99;
        DWORD code = 99;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
};
