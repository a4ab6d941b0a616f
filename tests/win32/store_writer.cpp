// A writer of the settings store for the interrupted-save test: from round
// FIRST on, writes the round's number to keys A to E of section "TORN", one
// WriteProInt each, round after round, until it is killed. The store is the
// one HOSTPREFS_FILE names. Once started it signals the named event given as
// its second argument, so the test knows when the writing begins.
#include <windows.h>

#include <cstdlib>

#include "frame/host.h"

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    long round = std::strtol(argv[1], nullptr, 10);
    HANDLE started = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (started) SetEvent(started);
    static const char* const kKeys[] = {"A", "B", "C", "D", "E"};
    for (;; ++round) {
        SetPublic(0);
        for (const char* key : kKeys) WriteProInt("TORN", key, round, 1);
    }
}
