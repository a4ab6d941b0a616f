// Holds a file open the way another program reading it would: sharing read
// and write but not delete (or, with "delete", that too), so that the file
// cannot be replaced while the handle is open. For the store and picture
// tests of faults_test.
//
//   file_holder PATH HOLD_MS GAP_MS READY STOP [delete]
//
// Opens PATH, signals the named event READY once it holds it the first time,
// and then holds it HOLD_MS, lets it go for GAP_MS, and so on, until the named
// event STOP is set; HOLD_MS 0 holds it the whole time. Exit 0, or 1 when the
// file cannot be opened.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/common/files.h"

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    const std::vector<std::string> typed = CommandLineArguments();   // the path as UTF-8
    if (typed.size() < 6) return 2;
    const DWORD hold = std::strtoul(argv[2], nullptr, 10), gap = std::strtoul(argv[3], nullptr, 10);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[4]);
    HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, argv[5]);
    if (!ready || !stop) return 2;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (argc > 6 && std::strcmp(argv[6], "delete") == 0
                                                                  ? FILE_SHARE_DELETE
                                                                  : 0);
    for (bool first = true;; first = false) {
        HANDLE file = OpenFileHandle(typed[1].c_str(), GENERIC_READ, share, OPEN_EXISTING, 0);
        if (file == INVALID_HANDLE_VALUE) {
            // Between two holds the file may be being replaced; try again.
            if (first) return 1;
            if (WaitForSingleObject(stop, 1) == WAIT_OBJECT_0) return 0;
            continue;
        }
        char byte;
        DWORD got = 0;
        ReadFile(file, &byte, 1, &got, nullptr);
        if (first) SetEvent(ready);
        const bool stopped = WaitForSingleObject(stop, hold == 0 ? INFINITE : hold) == WAIT_OBJECT_0;
        CloseHandle(file);
        if (stopped || WaitForSingleObject(stop, gap) == WAIT_OBJECT_0) return 0;
    }
}
