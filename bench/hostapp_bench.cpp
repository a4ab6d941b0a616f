// What hostapp's own work costs on a 24-megapixel picture (6000 x 4000),
// under Wine: drawing the reduced and enlarged views, each part of a filter's
// round trip (the copy taken before it, finding what changed, keeping it,
// the view drawn again) beside the filter's own time, and undoing from
// memory and from a file. Median of the runs, in ms.
#include <windows.h>
#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/hostapp/core/document.h"
#include "host/hostapp/core/zoom.h"

namespace {

// The median time of `work`; `before` runs untimed ahead of each run.
double Milliseconds(const std::function<void()>& work, int runs, const std::function<void()>& before = {}) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        if (before) before();
        QueryPerformanceCounter(&start);
        work();
        QueryPerformanceCounter(&end);
        times.push_back(1000.0 * double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    const int width = 6000, height = 4000, viewWidth = 1000, viewHeight = 700;
    ImageBlock block;
    std::string error;
    if (!MakeImageBlock(width, height, &block, &error)) {
        std::fprintf(stderr, "hostapp_bench: %s\n", error.c_str());
        return 1;
    }
    uint32_t seed = 1;
    for (size_t i = kImageHeaderBytes; i < block.bytes.size(); ++i) block.bytes[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    std::vector<uint8_t> view(size_t(viewWidth) * viewHeight * 4);

    std::printf("hostapp on %d x %d (24 MP), view %d x %d, median of %d runs\n", width, height, viewWidth, viewHeight, runs);
    std::printf("%-48s %8s\n", "what", "ms");
    const Zoom fit = FitZoom(width, height, viewWidth, viewHeight);
    struct ViewCase { const char* what; Zoom zoom; };
    const ViewCase views[] = {{"view fitted (1/6, every pixel averaged)", fit},
                              {"view at 1/2 (a view's worth, 4 pixels each)", {1, 2}},
                              {"view at 1/16 (the whole picture)", {1, 16}},
                              {"view at 1:1", {1, 1}},
                              {"view at 4 times", {4, 1}}};
    for (const ViewCase& c : views) {
        const int shownWidth = int(std::min<int64_t>(viewWidth, ZoomedLength(width, c.zoom)));
        const int shownHeight = int(std::min<int64_t>(viewHeight, ZoomedLength(height, c.zoom)));
        std::printf("%-48s %8.1f\n", c.what, Milliseconds([&] {
                        DrawZoomed(block.image(), c.zoom, 0, 0, shownWidth, shownHeight, view.data(), viewWidth * 4);
                    }, runs));
    }

    char temporary[MAX_PATH] = "";
    GetTempPathA(sizeof temporary, temporary);
    const std::string folder = std::string(temporary) + "hostapp-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    Document document;
    ReplacePicture(&document, std::move(block), "bench.bmp");
    document.history.folder = folder;
    auto change = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        uint8_t* pixels = document.block.bytes.data() + kImageHeaderBytes;
        for (int32_t y = top; y <= bottom; ++y)
            for (int32_t x = left; x <= right; ++x) pixels[(size_t(height - 1 - y) * width + x) * 4] ^= 0xFF;
    };
    // The plug-in's share of a round trip: every byte inverted 16 at a
    // time, about what Negative costs on the whole picture.
    auto invertAll = [&] {
        uint8_t* pixels = document.block.bytes.data() + kImageHeaderBytes;
        const size_t count = size_t(width) * height * 4;
        const __m128i ones = _mm_set1_epi8(-1);
        for (size_t i = 0; i + 16 <= count; i += 16) {
            __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
            _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), ones));
        }
    };
    std::printf("%-48s %8.1f\n", "filter alone: every pixel inverted (as Negative)", Milliseconds(invertAll, runs));

    Pieces snapshot;
    std::printf("%-48s %8.1f\n", "copy before a filter, into fresh memory", Milliseconds([&] {
                    Pieces().swap(snapshot);
                    TakeSnapshot(document.block, &snapshot);
                }, runs));
    std::printf("%-48s %8.1f\n", "copy before a filter, into the spare copy",
                Milliseconds([&] { TakeSnapshot(document.block, &snapshot); }, runs));
    int32_t l = 0, t = 0, r = 0, b = 0;
    std::printf("%-48s %8.1f\n", "find that nothing changed", Milliseconds([&] {
                    ChangedRectangle(snapshot, document.block, &l, &t, &r, &b);
                }, runs));
    change(2000, 1000, 2499, 1399);
    std::printf("%-48s %8.1f\n", "find a 500 x 400 change", Milliseconds([&] {
                    ChangedRectangle(snapshot, document.block, &l, &t, &r, &b);
                }, runs));
    change(2000, 1000, 2499, 1399);
    invertAll();
    std::printf("%-48s %8.1f\n", "find a whole-picture change", Milliseconds([&] {
                    ChangedRectangle(snapshot, document.block, &l, &t, &r, &b);
                }, runs));
    invertAll();

    // A round trip as hostapp makes it: the copy, the filter, finding and
    // keeping what changed, and the fitted view drawn again. Each run starts
    // with no steps, so that none is written out meanwhile, and after a
    // pause, as filter runs are far apart, in which a step that kept the
    // last copy has a new spare made.
    const Zoom fitted = FitZoom(width, height, viewWidth, viewHeight);
    const int fittedWidth = int(ZoomedLength(width, fitted)), fittedHeight = int(ZoomedLength(height, fitted));
    auto roundTrip = [&](const std::function<void()>& filter) {
        return Milliseconds([&] {
            BeginEdit(&document, &snapshot);
            filter();
            EndEdit(&document, std::move(snapshot), document.selection, "bench");
            DrawZoomed(document.block.image(), fitted, 0, 0, fittedWidth, fittedHeight, view.data(), viewWidth * 4);
        }, runs, [&] {
            ClearHistory(&document.history);
            Sleep(300);
        });
    };
    const double whole = roundTrip(invertAll), filterAlone = Milliseconds(invertAll, runs);
    std::printf("%-48s %8.1f\n", "round trip, whole picture (as Negative)", whole);
    std::printf("%-48s %8.1f\n", "  of which hostapp's own work", whole - filterAlone);
    std::printf("%-48s %8.1f\n", "round trip, a 500 x 400 change",
                roundTrip([&] { change(2000, 1000, 2499, 1399); }));
    ClearHistory(&document.history);
    BeginEdit(&document, &snapshot);
    change(0, 0, width - 1, height - 1);
    EndEdit(&document, std::move(snapshot), document.selection, "bench");
    std::printf("%-48s %8.1f\n", "undo and redo a whole-picture step in memory", Milliseconds([&] {
                    UndoStepBack(&document, &error);
                    RedoStep(&document, &error);
                }, runs) / 2);
    std::printf("%-48s %8.1f\n", "write a whole-picture step out to its file", Milliseconds([&] {
                    document.history.memoryBudget = 0;
                    UndoStepBack(&document, &error);   // in memory again as a redo step, then written out
                    document.history.memoryBudget = size_t{1} << 30;
                    RedoStep(&document, &error);
                }, runs) / 2);
    document.history.memoryBudget = 0;
    std::printf("%-48s %8.1f\n", "undo and redo it with the steps in files", Milliseconds([&] {
                    UndoStepBack(&document, &error);
                    RedoStep(&document, &error);
                }, runs) / 2);
    ClearHistory(&document.history);
    RemoveDirectoryA(folder.c_str());
    return 0;
}
