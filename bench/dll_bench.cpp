// Times the exported filter functions of the real plug-in DLLs, as the host
// would call them, on pictures of 1, 4 and 24 megapixels, beside a memcpy of
// the same image in the same run. Every case runs with hostctls's progress
// window present and refused; a "General Failure" box that a refused window
// brings up is answered with OK at once and its time is left out.
//
//   dll_bench.exe [--runs N] [--only NAME] [--dir FOLDER]
//
// Prints one line per filter, setting, size and window: the median of the
// runs in ms, MPixel/s, the ratio to memcpy, and for the present window what
// it adds to the refused one. Each call follows a pause, as a host's filter
// runs do. Emboss runs once more held to its SSE2
// steps, and its stone texture with the clock standing still.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/controls.h"
#include "frame/image.h"

namespace {

typedef void(__cdecl* Filter4)(ImageBuffer*, int32_t, int32_t, int32_t, int32_t);
typedef void(__cdecl* ContrastFn)(ImageBuffer*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef void(__cdecl* OneSettingFn)(ImageBuffer*, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef void(__cdecl* FlipFn)(ImageBuffer*, int32_t, int32_t, int32_t);
typedef void(__cdecl* NegativeFn)(ImageBuffer*, int32_t, int32_t, int32_t, int32_t, int32_t, const uint32_t*,
                                  int32_t, int32_t);
typedef void(__cdecl* MonochromeFn)(ImageBuffer*, int32_t, int32_t, int32_t, int32_t, const uint32_t*,
                                    const int32_t*, int32_t, int32_t);
typedef void(__cdecl* EmbossFn)(ImageBuffer*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                int32_t, uint32_t);

// The plug-ins' own default colour tables.
const uint32_t kNegativeColours[8] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF};
const uint32_t kMonochromeColours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
const int32_t kMonochromeDefaultEnable[8] = {1, 0, 0, 0, 0, 0, 0, 0};
const int32_t kMonochromeNone[8] = {0, 0, 0, 0, 0, 0, 0, 0};

struct Case {
    const char* dll;
    const char* function;
    const char* setting;
    int kind;
    int a, b, c;   // the case's settings, by kind
    bool dark = false;   // run on the picture darkened (see Darken)
    bool sse2Only = false;   // Emboss held to its SSE2 steps (EMBOSS_SSE2_ONLY)
};

enum Kind { kSoften, kNegative, kContrast, kPosterize, kFlip, kPixelize, kMonochrome, kEmboss, kEmbossStone };

const Case kCases[] = {
    {"negative.dll", "NegativeBitmap", "whole selection", kNegative, 0, 0, 25},
    {"negative.dll", "NegativeBitmap", "8 default colours, distance 25", kNegative, 0xFF, 0, 25},
    {"negative.dll", "NegativeBitmap", "8 default colours, distance 25, ramp", kNegative, 0xFF, 1, 25},
    {"negative.dll", "NegativeBitmap", "8 default colours, d25, dark picture", kNegative, 0xFF, 0, 25, true},
    {"contrast.dll", "ContrastBitmap", "stretch 150, shift 10", kContrast, 150, 10, 0},
    {"posterize.dll", "PosterizeBitmap", "4 colours", kPosterize, 4, 0, 0},
    {"flip.dll", "FlipBitmap", "top to bottom", kFlip, 1, 0, 0},
    {"flip.dll", "FlipBitmap", "left to right", kFlip, 0, 1, 0},
    {"flip.dll", "FlipBitmap", "180 degrees", kFlip, 0, 0, 180},
    {"flip.dll", "FlipBitmap", "90 degrees", kFlip, 0, 0, 90},
    {"flip.dll", "FlipBitmap", "270 degrees", kFlip, 0, 0, 270},
    {"pixelize.dll", "PixelizeBitmap", "grain 8", kPixelize, 8, 0, 0},
    {"pixelize.dll", "PixelizeBitmap", "grain 64", kPixelize, 64, 0, 0},
    {"monochrome.dll", "MonochromeBitmap", "grey, no colour kept", kMonochrome, 0, 10, 0},
    {"monochrome.dll", "MonochromeBitmap", "defaults (black kept, range 10)", kMonochrome, 1, 10, 0},
    {"monochrome.dll", "MonochromeBitmap", "black kept, range 10, ramp", kMonochrome, 1, 10, 1},
    {"soften.dll", "SoftenBitmap", "3 x 3", kSoften, 0, 0, 0},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 45, colour", kEmboss, 2, 45, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 135, colour", kEmboss, 2, 135, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 225, colour", kEmboss, 2, 225, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 315, colour", kEmboss, 2, 315, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 0, colour", kEmboss, 2, 0, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 90, colour", kEmboss, 2, 90, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 45, own colours", kEmboss, 2, 45, 0, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 225, own colours", kEmboss, 2, 225, 0, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 45, colour", kEmboss, 20, 45, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 135, colour", kEmboss, 20, 135, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 225, colour", kEmboss, 20, 225, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 315, colour", kEmboss, 20, 315, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 0, colour", kEmboss, 20, 0, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 90, colour", kEmboss, 20, 90, 1, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 45, own colours", kEmboss, 20, 45, 0, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 225, own colours", kEmboss, 20, 225, 0, false, false},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 45, colour, SSE2", kEmboss, 2, 45, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 135, colour, SSE2", kEmboss, 2, 135, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 225, colour, SSE2", kEmboss, 2, 225, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 315, colour, SSE2", kEmboss, 2, 315, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 0, colour, SSE2", kEmboss, 2, 0, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 90, colour, SSE2", kEmboss, 2, 90, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 45, own colours, SSE2", kEmboss, 2, 45, 0, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 2, angle 225, own colours, SSE2", kEmboss, 2, 225, 0, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 45, colour, SSE2", kEmboss, 20, 45, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 135, colour, SSE2", kEmboss, 20, 135, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 225, colour, SSE2", kEmboss, 20, 225, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 315, colour, SSE2", kEmboss, 20, 315, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 0, colour, SSE2", kEmboss, 20, 0, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 90, colour, SSE2", kEmboss, 20, 90, 1, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 45, own colours, SSE2", kEmboss, 20, 45, 0, false, true},
    {"emboss.dll", "EmbossBitmap", "depth 20, angle 225, own colours, SSE2", kEmboss, 20, 225, 0, false, true},
    {"emboss.dll", "EmbossStoneBitmap", "stone 1", kEmbossStone, 1, 0, 0},
    {"emboss.dll", "EmbossStoneBitmap", "stone 5", kEmbossStone, 5, 0, 0},
    {"emboss.dll", "EmbossStoneBitmap", "stone 10", kEmbossStone, 10, 0, 0},
};

struct Size {
    int width, height;
};
const Size kSizes[] = {{1000, 1000}, {2000, 2000}, {6000, 4000}};

double g_tickSeconds;

// The pause before each call, as between two filter runs.
constexpr DWORD kPauseMs = 30;

double Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * g_tickSeconds;
}

// Time spent in message boxes during the current run, left out of it.
double g_boxSeconds;
int g_boxCount;
double g_boxOpened;
HWND g_box;
HHOOK g_hook;

bool IsDialogClass(const char* name) {
    // The dialog class may come as its atom (32770) or its name.
    if (IS_INTRESOURCE(name)) return reinterpret_cast<uintptr_t>(name) == 32770;
    return std::strcmp(name, "#32770") == 0;
}

// Times every message box from its window's creation to its end, and
// answers it with OK as soon as it is active.
LRESULT CALLBACK AnswerBoxes(int code, WPARAM wParam, LPARAM lParam) {
    HWND window = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_CREATEWND && !g_box) {
        const auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
        if (create->lpcs->hwndParent == nullptr || !(create->lpcs->style & WS_CHILD)) {
            if (IsDialogClass(create->lpcs->lpszClass)) {
                g_box = window;
                g_boxOpened = Now();
            }
        }
    } else if (code == HCBT_ACTIVATE && window == g_box) {
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    } else if (code == HCBT_DESTROYWND && window == g_box && g_box) {
        g_boxSeconds += Now() - g_boxOpened;
        ++g_boxCount;
        g_box = nullptr;
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

void Run(const Case& c, void* function, ImageBuffer* image) {
    const int w = image->width, h = image->height;
    switch (c.kind) {
    case kSoften: reinterpret_cast<Filter4>(function)(image, 0, 0, w - 1, h - 1); break;
    case kNegative:
        reinterpret_cast<NegativeFn>(function)(image, 0, 0, w - 1, h - 1, c.a, kNegativeColours, c.b, c.c);
        break;
    case kContrast: reinterpret_cast<ContrastFn>(function)(image, 0, 0, w - 1, h - 1, c.a, c.b); break;
    case kPosterize:
    case kPixelize: reinterpret_cast<OneSettingFn>(function)(image, 0, 0, w - 1, h - 1, c.a); break;
    case kFlip: reinterpret_cast<FlipFn>(function)(image, c.a, c.b, c.c); break;
    case kMonochrome:
        reinterpret_cast<MonochromeFn>(function)(image, 0, 0, w - 1, h - 1, kMonochromeColours,
                                                 c.a ? kMonochromeDefaultEnable : kMonochromeNone, c.b, c.c);
        break;
    case kEmboss:
        reinterpret_cast<EmbossFn>(function)(image, 0, 0, w - 1, h - 1, c.a, 0, c.b, c.c, 0x7F7F7F);
        break;
    case kEmbossStone:
        reinterpret_cast<EmbossFn>(function)(image, 0, 0, w - 1, h - 1, 2, c.a, 45, 1, 0x7F7F7F);
        break;
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What a message box costs outside its window's life (setting up, the text's
// size, the return): measured on boxes of the same kind, and left out too.
double BoxResidualSeconds() {
    std::vector<double> residuals;
    for (int i = 0; i < 21; ++i) {
        g_boxSeconds = 0;
        const double start = Now();
        MessageBoxA(nullptr, "File MONOCHRM Line 407 CreateTimerDialog failed. Error 1400", "General Failure",
                    MB_OK | MB_ICONEXCLAMATION);
        residuals.push_back(Now() - start - g_boxSeconds);
    }
    return Median(residuals);
}

// The progress window on its own, as a filter drives it: opened, 34 updates
// of "%d%% Done" at every third percent, closed. This is the fixed cost that
// the "present" rows add to each call. Between two windows there is a pause,
// as a filter's own work would make one: a window made the moment the last
// one went costs Wine several times more.
double ProgressWindowSeconds(const std::string& folder, int runs) {
    typedef HWND(__cdecl * CreateFn)(HWND, ProgressRecord*);
    HMODULE module = LoadLibraryA((folder + "hostctls.dll").c_str());
    void* address = module ? reinterpret_cast<void*>(GetProcAddress(module, "CreateTimerDialog")) : nullptr;
    auto create = reinterpret_cast<CreateFn>(address);
    if (!create) return 0;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        ProgressRecord record = {};
        std::strcpy(record.caption, "Negative");
        std::strcpy(record.status, "Setting Up");
        record.background = GetSysColor(COLOR_BTNFACE);
        record.bar = 0x00FF00;
        const double start = Now();
        HWND window = create(nullptr, &record);
        for (int percent = 0; percent < 100; percent += 3) {
            record.percent = percent;
            wsprintfA(record.status, "%d%% Done", percent);
            SendMessageA(window, TDM_SETPROGRESS, 0, reinterpret_cast<LPARAM>(&record));
        }
        SendMessageA(window, TDM_CLOSE, 0, reinterpret_cast<LPARAM>(&record));
        times.push_back(Now() - start);
        Sleep(10);
    }
    FreeLibrary(module);
    return Median(times);
}

// A photo-like picture: smooth gradients with a little noise, so that no
// filter meets only one kind of pixel.
void FillPicture(ImageBuffer* image) {
    uint32_t state = 12345;
    uint8_t* pixel = ImagePixels(image);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x, pixel += 4) {
            state = state * 214013u + 2531011u;
            const int noise = static_cast<int>((state >> 16) & 31) - 16;
            pixel[0] = static_cast<uint8_t>(std::clamp((x * 255) / image->width + noise, 0, 255));
            pixel[1] = static_cast<uint8_t>(std::clamp((y * 255) / image->height + noise, 0, 255));
            pixel[2] = static_cast<uint8_t>(std::clamp(((x + y) * 127) / (image->width + image->height) + 64 + noise,
                                                       0, 255));
            pixel[3] = static_cast<uint8_t>(state >> 24);
        }
}

// A shadow: the colour bytes quartered, so that most pixels lie near black.
// Applied to the work copy before the clock starts.
void Darken(ImageBuffer* image) {
    uint8_t* pixel = ImagePixels(image);
    for (int64_t i = 0; i < int64_t{image->width} * image->height; ++i, pixel += 4)
        for (int channel = 0; channel < 3; ++channel) pixel[channel] = static_cast<uint8_t>(pixel[channel] / 4);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string only;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(5, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) folder = argv[++i];
    }
    if (folder.empty()) {
        char path[MAX_PATH];
        GetModuleFileNameA(nullptr, path, sizeof path);
        folder = path;
        folder.erase(folder.find_last_of("\\/") + 1);
    } else if (folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    g_tickSeconds = 1.0 / static_cast<double>(frequency.QuadPart);
    g_hook = SetWindowsHookExA(WH_CBT, AnswerBoxes, nullptr, GetCurrentThreadId());
    // A host's user-interface thread has its main window open while a filter
    // runs; without one, every progress window would also be the thread's
    // first window and pay for the thread's window set-up and tear-down.
    HWND hostWindow = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                      nullptr, nullptr);
    const double boxResidual = BoxResidualSeconds();
    // The stone texture seeds from the clock: a fixed second draws the same
    // stones in every run.
    SetEnvironmentVariableA("PLUGIN_CLOCK_SECONDS", "1000000");

    std::printf("progress window alone (open, 34 updates, close): %.2f ms\n\n",
                ProgressWindowSeconds(folder, std::max(runs, 21)) * 1e3);
    std::printf("%-17s %-38s %5s %-8s %9s %9s %8s %9s\n", "filter", "setting", "MP", "window", "ms", "MPix/s",
                "x memcpy", "window +%");
    for (const Size& size : kSizes) {
        const size_t pixels = static_cast<size_t>(size.width) * size.height;
        const size_t blockBytes = kImageHeaderBytes + pixels * kBytesPerPixel;
        auto* original = static_cast<ImageBuffer*>(VirtualAlloc(nullptr, blockBytes, MEM_COMMIT, PAGE_READWRITE));
        auto* work = static_cast<ImageBuffer*>(VirtualAlloc(nullptr, blockBytes, MEM_COMMIT, PAGE_READWRITE));
        auto* copy = static_cast<uint8_t*>(VirtualAlloc(nullptr, blockBytes, MEM_COMMIT, PAGE_READWRITE));
        if (!original || !work || !copy) {
            std::printf("no memory for %d x %d\n", size.width, size.height);
            return 1;
        }
        original->width = size.width;
        original->height = size.height;
        FillPicture(original);
        const double megapixels = static_cast<double>(pixels) / 1e6;

        // The limit: the same image's pixels copied once.
        std::vector<double> copies;
        for (int run = 0; run < runs; ++run) {
            std::memcpy(work, original, blockBytes);
            const double start = Now();
            std::memcpy(copy + kImageHeaderBytes, ImagePixels(work), pixels * kBytesPerPixel);
            copies.push_back(Now() - start);
        }
        const double memcpySeconds = Median(copies);
        std::printf("%-17s %-38s %5.1f %-8s %9.2f %9.1f %8.2f\n", "memcpy", "the image's pixels", megapixels, "-",
                    memcpySeconds * 1e3, megapixels / memcpySeconds, 1.0);

        for (const Case& c : kCases) {
            if (!only.empty() && only != c.dll && only != c.function) continue;
            HMODULE module = LoadLibraryA((folder + c.dll).c_str());
            void* function = module ? reinterpret_cast<void*>(GetProcAddress(module, c.function)) : nullptr;
            if (!function) {
                std::printf("%-17s %-38s: %s not loaded\n", c.function, c.setting, c.dll);
                if (module) FreeLibrary(module);
                continue;
            }
            // Read by the plug-in through the C runtime they share, at each call.
            _putenv(c.sse2Only ? "EMBOSS_SSE2_ONLY=1" : "EMBOSS_SSE2_ONLY=");
            double refusedSeconds = 0;
            for (int present = 0; present < 2; ++present) {
                SetEnvironmentVariableA("HOSTCTLS_REFUSE_PROGRESS", present ? nullptr : "1400");
                std::vector<double> times;
                for (int run = 0; run < runs; ++run) {
                    std::memcpy(work, original, blockBytes);
                    if (c.dark) Darken(work);
                    // A host never starts two filters within milliseconds: a
                    // progress window made the moment the last one went costs
                    // Wine about 16 ms more, which no user meets. The calls
                    // without a window pause as well, so that both start alike.
                    Sleep(kPauseMs);
                    g_boxSeconds = 0;
                    g_boxCount = 0;
                    const double start = Now();
                    Run(c, function, work);
                    times.push_back(Now() - start - g_boxSeconds - g_boxCount * boxResidual);
                }
                const double seconds = Median(times);
                if (!present) refusedSeconds = seconds;
                char added[16] = "";
                if (present) std::snprintf(added, sizeof added, "%+.1f", (seconds / refusedSeconds - 1) * 100);
                std::printf("%-17s %-38s %5.1f %-8s %9.2f %9.1f %8.2f %9s\n", c.function, c.setting, megapixels,
                            present ? "present" : "refused", seconds * 1e3, megapixels / seconds,
                            seconds / memcpySeconds, added);
                std::fflush(stdout);
            }
            FreeLibrary(module);
        }
        VirtualFree(original, 0, MEM_RELEASE);
        VirtualFree(work, 0, MEM_RELEASE);
        VirtualFree(copy, 0, MEM_RELEASE);
    }
    SetEnvironmentVariableA("HOSTCTLS_REFUSE_PROGRESS", nullptr);
    _putenv("EMBOSS_SSE2_ONLY=");
    UnhookWindowsHookEx(g_hook);
    if (hostWindow) DestroyWindow(hostWindow);
    std::fflush(stdout);
    return 0;
}
