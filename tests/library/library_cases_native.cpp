// The case table through libimagefilters: one digest line a case, for the
// comparison with the DLLs. An argument gives the thread count (default 1).
#include <cstdlib>

#include "library/imagefilters.h"
#include "tests/common/library_cases.h"
#include "tests/library/library_run.h"

int main(int argc, char** argv) {
    const int32_t threads = argc > 1 ? std::atoi(argv[1]) : 1;
    const std::vector<LibraryCase> cases = LibraryCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        TestImage picture = MakeCasePicture(cases[i].picture, CaseColours(cases[i]));
        const int status = RunCaseThroughLibrary(cases[i], &picture, threads);
        if (status != IMAGEFILTERS_OK) {
            std::printf("%zu %s failed: %s\n", i, cases[i].filter, imagefilters_message(status));
            continue;
        }
        PrintCaseDigest(i, cases[i], PictureDigest(picture));
    }
    return 0;
}
