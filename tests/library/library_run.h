// A case of the table run through the library on a test picture, which the
// library sees as a bottom-up picture of packed rows, as the DLLs get it.
#pragma once

#include "library/imagefilters.h"
#include "tests/common/library_cases.h"

inline imagefilters_picture LibraryView(TestImage* picture) {
    return {picture->width(), picture->height(), int64_t{picture->width()} * 4,
            picture->bytes.data() + kImageHeaderBytes, IMAGEFILTERS_BOTTOM_UP};
}

inline int RunCaseThroughLibrary(const LibraryCase& c, TestImage* picture, int32_t threads) {
    imagefilters_picture view = LibraryView(picture);
    imagefilters_run run;
    imagefilters_run_defaults(&run);
    run.threads = threads;
    run.fixed_clock = 1;
    run.clock_seconds = kCaseClockSeconds;
    const imagefilters_rect rect{c.selection.left, c.selection.top, c.selection.right, c.selection.bottom};
    const int status = imagefilters_apply(c.filter, &view, &rect, &c.settings, &run);
    // A quarter turn leaves the picture at its new size.
    picture->image()->width = view.width;
    picture->image()->height = view.height;
    return status;
}
