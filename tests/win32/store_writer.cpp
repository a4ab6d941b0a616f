// A writer of the settings store for the store tests of faults_test: from
// round FIRST on, writes the round's number to keys A to E of SECTION
// ("TORN" if not given), one WriteProInt each, round after round, until it is
// killed or, with LAST, up to and including round LAST. The store is the one
// HOSTPREFS_FILE names. It signals the named event EVENT once its first round
// is written and the second has begun (or, with LAST, at the end), so the test
// knows the writing is under way.
//
//   store_writer FIRST EVENT [SECTION [LAST]]
#include <windows.h>

#include <climits>
#include <cstdlib>

#include "frame/host.h"

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    long round = std::strtol(argv[1], nullptr, 10);
    HANDLE started = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    const char* section = argc > 3 ? argv[3] : "TORN";
    const long last = argc > 4 ? std::strtol(argv[4], nullptr, 10) : LONG_MAX;
    static const char* const kKeys[] = {"A", "B", "C", "D", "E"};
    // The event goes up once the first round is whole and the next one has
    // begun: a kill at any moment after it finds the writer inside a save,
    // even on a machine so busy that the writer gets no further.
    int writes = 0;
    for (; round <= last; ++round) {
        SetPublic(0);
        for (const char* key : kKeys) {
            WriteProInt(section, key, round, 1);
            if (started && ++writes > 5) SetEvent(started);
        }
    }
    if (started) SetEvent(started);
    return 0;
}
