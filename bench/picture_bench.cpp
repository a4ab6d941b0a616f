// What reading and writing a 24-megapixel photo-like picture costs under
// Wine: the hosts' reader and writer (host/common/picture.h) for PNG, JPEG
// and TIFF, plughost reading and writing PNG and JPEG with nothing done
// between (Flip cancelled), whole and less its cost on a one-pixel picture,
// and PNG at each zlib level and row filter (how the writer's were chosen).
// Medians of --runs N (default 5) in ms. With --files FOLDER it leaves the
// picture there as photo.png, photo.jpg (quality 92) and photo.ppm, for
// scripts/bench.sh to time other programs on the same files.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/common/files.h"
#include "host/common/picture.h"
#include "host/common/picture_codecs.h"

#include <png.h>

namespace {

double NowMs() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = NowMs();
        work();
        times.push_back(NowMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Something like a photograph for the encoders: smooth shading with fine grain.
void DrawPhotoLike(ImageBuffer* image) {
    unsigned noise = 1;
    for (int32_t y = 0; y < image->height; ++y) {
        uint8_t* pixel = ImageRow(image, StorageRow(image, y));
        for (int32_t x = 0; x < image->width; ++x, pixel += 4) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 16) & 15) - 8;
            pixel[kBlue] = static_cast<uint8_t>(std::clamp(40 + x * 180 / image->width + grain, 0, 255));
            pixel[kGreen] = static_cast<uint8_t>(std::clamp(200 - y * 150 / image->height + grain, 0, 255));
            pixel[kRed] = static_cast<uint8_t>(std::clamp((x + y) % 512 / 2 + grain, 0, 255));
            pixel[kFourth] = 255;
        }
    }
}

// plughost.exe beside this program, run on IN with Flip cancelled; the ms it took, or -1.
double PlughostMs(const std::string& input, const std::string& output) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string folder(self);
    folder.resize(folder.find_last_of("\\/") + 1);
    std::string line = "\"" + folder + "plughost.exe\" run \"" + folder + "flip.dll\" \"" + input + "\" \"" + output +
                       "\" --dialog cancel";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE nothing = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    SetHandleInformation(nothing, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    startup.hStdOutput = startup.hStdError = nothing;
    (void)inherit;
    PROCESS_INFORMATION process = {};
    const double start = NowMs();
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(nothing);
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    const double took = NowMs() - start;
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(nothing);
    return code == 0 ? took : -1;
}


// The picture as a binary PPM (red, green, blue), what djpeg writes and cjpeg reads.
std::vector<uint8_t> Ppm(const ImageBuffer* image) {
    const std::string head = "P6\n" + std::to_string(image->width) + " " + std::to_string(image->height) + "\n255\n";
    std::vector<uint8_t> file(head.begin(), head.end());
    file.reserve(head.size() + size_t{3} * image->width * image->height);
    for (int32_t y = 0; y < image->height; ++y) {
        const uint8_t* pixel = ImageRow(image, StorageRow(image, y));
        for (int32_t x = 0; x < image->width; ++x, pixel += 4) {
            file.push_back(pixel[kRed]);
            file.push_back(pixel[kGreen]);
            file.push_back(pixel[kBlue]);
        }
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string files;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--files") == 0) files = argv[i + 1];
    }
    const int32_t width = 6000, height = 4000;
    ImageBlock block;
    std::string error;
    if (!MakeImageBlock(width, height, &block, &error)) {
        std::fprintf(stderr, "picture_bench: %s\n", error.c_str());
        return 1;
    }
    DrawPhotoLike(block.image());
    block.metadata.alpha = false;   // a photo: written as RGB, as the other programs write it
    PictureWriteOptions options;
    options.metadata = &block.metadata;
    char temporary[MAX_PATH];
    GetTempPathA(sizeof temporary, temporary);
    const std::string folder = temporary;

    std::printf("24 MP (%d x %d), photo-like, median of %d runs, ms\n", width, height, runs);
    std::printf("| format | file MB | read (DecodePicture) | write (EncodePicture) | plughost read + write | "
                "plughost, less a 1-pixel run |\n|---|---|---|---|---|---|\n");
    for (PictureFormat format : {PictureFormat::kPng, PictureFormat::kJpeg, PictureFormat::kTiff}) {
        std::vector<uint8_t> file;
        const double encode = MedianMs(runs, [&] {
            if (!EncodePicture(block.image(), format, options, &file, &error))
                std::fprintf(stderr, "picture_bench: %s\n", error.c_str());
        });
        ImageBlock decoded;
        const double decode = MedianMs(runs, [&] {
            decoded.bytes.clear();
            if (!DecodePicture(file.data(), file.size(), &decoded, nullptr, &error))
                std::fprintf(stderr, "picture_bench: %s\n", error.c_str());
        });
        decoded.bytes.clear();
        decoded.bytes.shrink_to_fit();
        const std::string extension = format == PictureFormat::kPng ? ".png" : format == PictureFormat::kJpeg ? ".jpg" : ".tif";
        if (!files.empty() && format != PictureFormat::kTiff)
            WriteFileAtomically((files + "\\photo" + extension).c_str(), file.data(), file.size());
        std::string whole = "", less = "";
        if (format != PictureFormat::kTiff) {
            // plughost on the file, writing the same format; then on a 1-pixel picture of it.
            const std::string big = folder + "picture_bench_in" + extension, out = folder + "picture_bench_out" + extension,
                              tiny = folder + "picture_bench_tiny" + extension;
            ImageBlock onePixel;
            MakeImageBlock(1, 1, &onePixel, &error);
            WritePictureFile(tiny.c_str(), onePixel.image(), PictureWriteOptions(), &error);
            WriteFileAtomically(big.c_str(), file.data(), file.size());
            const double all = MedianMs(runs, [&] { PlughostMs(big, out); });
            const double startOnly = MedianMs(runs, [&] { PlughostMs(tiny, out); });
            DeleteFileA(big.c_str());
            DeleteFileA(out.c_str());
            DeleteFileA(tiny.c_str());
            whole = std::to_string(static_cast<int>(all + 0.5));
            less = std::to_string(static_cast<int>(all - startOnly + 0.5));
        }
        std::printf("| %s | %.1f | %.0f | %.0f | %s | %s |\n", PictureFormatName(format), file.size() / 1e6, decode, encode,
                    whole.c_str(), less.c_str());
        std::fflush(stdout);
    }
    if (!files.empty()) {
        const std::vector<uint8_t> ppm = Ppm(block.image());
        WriteFileAtomically((files + "\\photo.ppm").c_str(), ppm.data(), ppm.size());
    }

    // WebP lossy at two qualities and lossless, beside dwebp and cwebp at the
    // same settings (scripts/bench.sh runs those on the files kept here).
    std::printf("\nWebP, ms (dwebp and cwebp: scripts/bench.sh, on the same files)\n"
                "| quality | file MB | read (DecodePicture) | write (EncodePicture) |\n|---|---|---|---|\n");
    for (int quality : {75, 92, 100}) {
        PictureWriteOptions webp = options;
        webp.jpegQuality = quality;
        std::vector<uint8_t> file;
        // Lossless on 24 megapixels takes seconds: one run is enough to see.
        const int webpRuns = quality == 100 ? 1 : runs;
        const double encode = MedianMs(webpRuns, [&] {
            if (!EncodePicture(block.image(), PictureFormat::kWebp, webp, &file, &error))
                std::fprintf(stderr, "picture_bench: %s\n", error.c_str());
        });
        ImageBlock decoded;
        const double decode = MedianMs(webpRuns, [&] {
            decoded.bytes.clear();
            if (!DecodePicture(file.data(), file.size(), &decoded, nullptr, &error))
                std::fprintf(stderr, "picture_bench: %s\n", error.c_str());
        });
        if (!files.empty())
            WriteFileAtomically((files + "\\photo-" + std::to_string(quality) + ".webp").c_str(), file.data(), file.size());
        std::printf("| %s | %.1f | %.0f | %.0f |\n", quality == 100 ? "100 (lossless)" : std::to_string(quality).c_str(),
                    file.size() / 1e6, decode, encode);
        std::fflush(stdout);
    }

    // PNG at each zlib level and row filter: the writer's choice is the
    // fastest that keeps the file within a few per cent of the smallest.
    std::printf("\nPNG writing by zlib level and row filter, ms / MB\n| level | none | Sub | Up | Paeth | all (adaptive) |\n"
                "|---|---|---|---|---|---|\n");
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    for (int level : {1, 2, 3, 4, 6}) {
        std::printf("| %d |", level);
        for (int filter : filters) {
            std::vector<uint8_t> file;
            const double took = MedianMs(std::min(runs, 3), [&] {
                if (!EncodePngWith(block.image(), false, level, filter, &file, &error))
                    std::fprintf(stderr, "picture_bench: %s\n", error.c_str());
            });
            std::printf(" %.0f / %.1f |", took, file.size() / 1e6);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return 0;
}
