// Driving a hostapp of another process through its windows, as the tests
// and the screenshot runs do: find its main window and its dialogs, hand it
// files through the WM_COPYDATA hook, drag on its view.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host/hostapp/hostapp_ids.h"

// The command id of a name in hostapp's command table ("save-as",
// "select-none"); 0 when there is none.
int CommandByName(const std::string& name);

// The visible top-level window of that class in the process (0: any
// process); null if there is none.
HWND FindProcessWindow(DWORD processId, const char* className);

// The same, waiting up to timeoutMs for it to show.
HWND WaitForProcessWindow(DWORD processId, const char* className, DWORD timeoutMs);

// Open or Save As with the file already picked: 1 done, 0 refused, -1 no
// answer within the time.
LRESULT SendFileCommand(HWND main, HostAppCopyData what, const std::string& path, DWORD timeoutMs = 30000);

// A drag on the picture view, as the mouse sends it: pressed at the first
// point (view coordinates), moved through every point, let go at the last.
void DragOnView(HWND main, const std::vector<POINT>& path);
