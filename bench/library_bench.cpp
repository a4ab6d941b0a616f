// Times every filter of libimagefilters on one 6000 x 4000 picture in
// memory, with the settings of the DLLs' benchmark (dll_bench: the defaults,
// Contrast 150 / 10, Posterize 4, Pixelize 8, Flip 90), on one thread and
// on every core, and prints each as a multiple of a memcpy of the picture.
//
//   library_bench [--runs N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/median_time.h"
#include "library/imagefilters.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
int g_runs = 5;

// The median of the runs of `work`, each on a fresh copy of `original`.
template <typename Work>
double Time(const std::vector<uint8_t>& original, std::vector<uint8_t>* picture, Work work) {
    return MedianTime(g_runs, [&] { std::memcpy(picture->data(), original.data(), original.size()); }, work);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) g_runs = std::max(3, std::atoi(argv[++i]));
    const size_t bytes = size_t{kWidth} * kHeight * 4;
    std::vector<uint8_t> original(bytes), picture(bytes), target(bytes);
    std::mt19937 random(24);
    for (size_t i = 0; i < bytes; i += 4) {
        // A smooth picture with some noise, as a photo is.
        const size_t pixel = i / 4, x = pixel % kWidth, y = pixel / kWidth;
        original[i] = uint8_t((x / 24 + random() % 8) & 255);
        original[i + 1] = uint8_t((y / 16 + random() % 8) & 255);
        original[i + 2] = uint8_t(((x + y) / 40 + random() % 8) & 255);
        original[i + 3] = 255;
    }
    const double copy = Time(original, &picture, [&] { std::memcpy(target.data(), picture.data(), bytes); });
    std::printf("memcpy of the 24-megapixel picture: %.1f ms\n", copy * 1e3);
    std::printf("%-11s %12s %10s %14s %10s\n", "filter", "1 thread ms", "x memcpy", "every core ms", "x memcpy");
    size_t count;
    const imagefilters_filter* filters = imagefilters_filters(&count);
    for (size_t f = 0; f < count; ++f) {
        std::vector<uint8_t> settings(std::max<size_t>(filters[f].settings_size, 4), 0);
        imagefilters_defaults(&filters[f], settings.data());
        // The settings of the DLLs' benchmark rows, so that the two read side by side.
        const std::string name = filters[f].name;
        if (name == "flip") reinterpret_cast<imagefilters_flip_settings*>(settings.data())->degrees = 90;
        if (name == "contrast") *reinterpret_cast<imagefilters_contrast_settings*>(settings.data()) = {150, 10};
        if (name == "posterize") reinterpret_cast<imagefilters_posterize_settings*>(settings.data())->colors = 4;
        if (name == "pixelize") reinterpret_cast<imagefilters_pixelize_settings*>(settings.data())->grain = 8;
        double times[2];
        for (int t = 0; t < 2; ++t) {
            imagefilters_run run;
            imagefilters_run_defaults(&run);
            run.threads = t == 0 ? 1 : 0;
            times[t] = Time(original, &picture, [&] {
                imagefilters_picture view{kWidth, kHeight, kWidth * 4, picture.data(), IMAGEFILTERS_TOP_DOWN};
                const int status = imagefilters_apply(filters[f].name, &view, nullptr, settings.data(), &run);
                if (status != IMAGEFILTERS_OK) {
                    std::fprintf(stderr, "%s: %s\n", filters[f].name, imagefilters_message(status));
                    std::exit(1);
                }
            });
        }
        std::printf("%-11s %12.1f %10.2f %14.1f %10.2f\n", filters[f].name, times[0] * 1e3, times[0] / copy,
                    times[1] * 1e3, times[1] / copy);
    }
    return 0;
}
