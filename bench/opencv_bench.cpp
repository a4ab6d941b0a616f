// Times the pixel kernels beside their nearest OpenCV equivalents on one
// 6000 x 4000 picture, single-threaded, in the same process, and prints the
// ratio ours / OpenCV and each one's ratio to a memcpy of the image. The
// kernels are built here without the sanitizers the tests use.
//
//   opencv_bench [--runs N]
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/median_time.h"
#include "filters/contrast/contrast.h"
#include "filters/flip/flip.h"
#include "filters/monochrome/monochrome.h"
#include "filters/negative/negative.h"
#include "filters/pixelize/pixelize.h"
#include "filters/posterize/posterize.h"
#include "filters/soften/soften.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
const uint32_t kMonochromeColours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
const int32_t kNoColour[8] = {0, 0, 0, 0, 0, 0, 0, 0};

int g_runs = 5;

// The median of the runs of `work`, each after `prepare` (not timed).
double Time(const std::function<void()>& prepare, const std::function<void()>& work) {
    return MedianTime(g_runs, prepare, work);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) g_runs = std::max(5, std::atoi(argv[++i]));
    cv::setNumThreads(1);

    const size_t pixelBytes = size_t{kWidth} * kHeight * kBytesPerPixel;
    const size_t blockBytes = kImageHeaderBytes + pixelBytes;
    std::vector<uint8_t> originalBlock(blockBytes), workBlock(blockBytes);
    auto* original = reinterpret_cast<ImageBuffer*>(originalBlock.data());
    auto* image = reinterpret_cast<ImageBuffer*>(workBlock.data());
    original->width = kWidth;
    original->height = kHeight;
    uint32_t state = 12345;
    for (size_t i = 0; i < pixelBytes; ++i) {
        state = state * 214013u + 2531011u;
        ImagePixels(original)[i] = static_cast<uint8_t>(state >> 16);
    }
    const cv::Mat source(kHeight, kWidth, CV_8UC4, ImagePixels(original));
    cv::Mat target(kHeight, kWidth, CV_8UC4), turned(kWidth, kHeight, CV_8UC4), small, grey;
    std::vector<uint8_t> copy(pixelBytes);

    auto restore = [&] { std::memcpy(workBlock.data(), originalBlock.data(), blockBytes); };
    auto nothing = [] {};
    const double memcpySeconds =
        Time(restore, [&] { std::memcpy(copy.data(), ImagePixels(image), pixelBytes); });
    const int r = kWidth - 1, b = kHeight - 1;

    uint8_t contrastTable[256], levelTable[256];
    for (int i = 0; i < 256; ++i) {
        contrastTable[i] = static_cast<uint8_t>(std::clamp(i * 150 / 100 + 10 * 255 / 100, 0, 255));
        levelTable[i] = static_cast<uint8_t>(i / 64 * 64);
    }
    const cv::Mat contrastLut(1, 256, CV_8U, contrastTable), levelLut(1, 256, CV_8U, levelTable);
    cv::Mat softenKernel = (cv::Mat_<float>(3, 3) << 1, 1, 1, 1, 12, 1, 1, 1, 1) / 20.0f;

    struct Pair {
        const char* ours;
        std::function<void()> run;
        const char* theirs;
        std::function<void()> opencv;
    };
    const Pair pairs[] = {
        {"Negative, whole selection", [&] { NegativeBitmap(image, 0, 0, r, b, 0, nullptr, 0, 25); },
         "cv::bitwise_not", [&] { cv::bitwise_not(source, target); }},
        {"Contrast 150, 10", [&] { ContrastBitmap(image, 0, 0, r, b, 150, 10); }, "cv::LUT",
         [&] { cv::LUT(source, contrastLut, target); }},
        {"Posterize 4", [&] { PosterizeBitmap(image, 0, 0, r, b, 4); }, "cv::LUT",
         [&] { cv::LUT(source, levelLut, target); }},
        {"Flip top to bottom", [&] { FlipBitmap(image, 1, 0, 0); }, "cv::flip 0",
         [&] { cv::flip(source, target, 0); }},
        {"Flip left to right", [&] { FlipBitmap(image, 0, 1, 0); }, "cv::flip 1",
         [&] { cv::flip(source, target, 1); }},
        {"Flip 180 degrees", [&] { FlipBitmap(image, 0, 0, 180); }, "cv::flip -1",
         [&] { cv::flip(source, target, -1); }},
        {"Flip 90 degrees", [&] { FlipBitmap(image, 0, 0, 90); }, "cv::rotate 90 cw",
         [&] { cv::rotate(source, turned, cv::ROTATE_90_CLOCKWISE); }},
        {"Flip 270 degrees", [&] { FlipBitmap(image, 0, 0, 270); }, "cv::rotate 90 ccw",
         [&] { cv::rotate(source, turned, cv::ROTATE_90_COUNTERCLOCKWISE); }},
        {"Soften", [&] { SoftenBitmap(image, 0, 0, r, b); }, "cv::filter2D 3 x 3",
         [&] { cv::filter2D(source, target, -1, softenKernel); }},
        {"Pixelize 8", [&] { PixelizeBitmap(image, 0, 0, r, b, 8); }, "cv::resize AREA + NEAREST",
         [&] {
             cv::resize(source, small, cv::Size(kWidth / 8, kHeight / 8), 0, 0, cv::INTER_AREA);
             cv::resize(small, target, source.size(), 0, 0, cv::INTER_NEAREST);
         }},
        {"Monochrome, grey", [&] { MonochromeBitmap(image, 0, 0, r, b, kMonochromeColours, kNoColour, 10, 0); },
         "cv::cvtColor to grey and back",
         [&] {
             cv::cvtColor(source, grey, cv::COLOR_BGRA2GRAY);
             cv::cvtColor(grey, target, cv::COLOR_GRAY2BGRA);
         }},
    };

    std::printf("6000 x 4000, single-threaded, median of %d runs; memcpy %.2f ms\n", g_runs, memcpySeconds * 1e3);
    std::printf("%-26s %9s %9s  %-30s %9s %9s %10s\n", "ours", "ms", "x memcpy", "OpenCV", "ms", "x memcpy",
                "ours / cv");
    for (const Pair& pair : pairs) {
        const double ours = Time(restore, pair.run);
        const double theirs = Time(nothing, pair.opencv);
        std::printf("%-26s %9.2f %9.2f  %-30s %9.2f %9.2f %10.2f\n", pair.ours, ours * 1e3, ours / memcpySeconds,
                    pair.theirs, theirs * 1e3, theirs / memcpySeconds, ours / theirs);
        std::fflush(stdout);
    }
    return 0;
}
