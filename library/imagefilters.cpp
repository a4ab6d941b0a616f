// The library's functions: each call copies the picture into an image block
// of the plug-ins' layout (bottom-up, rows back to back), runs the same
// kernel the plug-in runs on it, and copies the result back, so that the
// caller's picture is changed only when the filter has run to its end. The
// filters whose result does not depend on the order of the rows run on
// bands of rows on several threads when asked.
#include "library/imagefilters.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "filters/contrast/contrast.h"
#include "filters/contrast/contrast_settings.h"
#include "filters/emboss/emboss.h"
#include "filters/emboss/emboss_settings.h"
#include "filters/flip/flip.h"
#include "filters/flip/flip_settings.h"
#include "filters/monochrome/monochrome.h"
#include "filters/monochrome/monochrome_settings.h"
#include "filters/negative/negative.h"
#include "filters/negative/negative_settings.h"
#include "filters/pixelize/pixelize.h"
#include "filters/pixelize/pixelize_settings.h"
#include "filters/posterize/posterize.h"
#include "filters/posterize/posterize_settings.h"
#include "filters/soften/soften.h"
#include "frame/row_walk.h"
#include "library/call_context.h"

namespace {

// --- the settings table ---------------------------------------------------------

template <size_t N>
constexpr imagefilters_filter Filter(const char* name, const char* title, const char* section,
                                     const imagefilters_setting (&rows)[N], size_t recordSize) {
    return {name, title, section, rows, N, recordSize};
}

const imagefilters_filter kFilters[] = {
    Filter("emboss", "Emboss", "EMBOSS", kEmbossSettingRows, sizeof(imagefilters_emboss_settings)),
    Filter("monochrome", "Monochrome", "MONOCHROME", kMonochromeSettingRows,
           sizeof(imagefilters_monochrome_settings)),
    Filter("negative", "Negative", "NEGATIVE", kNegativeSettingRows, sizeof(imagefilters_negative_settings)),
    Filter("contrast", "Contrast", "CONTRAST", kContrastSettingRows, sizeof(imagefilters_contrast_settings)),
    Filter("pixelize", "Pixelize", "PIXELIZE", kPixelizeSettingRows, sizeof(imagefilters_pixelize_settings)),
    Filter("posterize", "Posterize", "POSTERIZE", kPosterizeSettingRows, sizeof(imagefilters_posterize_settings)),
    Filter("flip", "Flip", "FLIP", kFlipSettingRows, sizeof(imagefilters_flip_settings)),
    {"soften", "Soften", nullptr, nullptr, 0, 0},
};

void FillDefaults(const imagefilters_filter& filter, void* record) {
    auto* bytes = static_cast<uint8_t*>(record);
    for (size_t i = 0; i < filter.setting_count; ++i) {
        const imagefilters_setting& row = filter.settings[i];
        const int32_t count = row.count > 0 && row.kind != IMAGEFILTERS_CHIPS ? row.count : 1;
        for (int32_t k = 0; k < count; ++k) {
            const uint32_t value = row.defaults ? row.defaults[k] : static_cast<uint32_t>(row.default_value);
            std::memcpy(bytes + row.offset + k * sizeof(uint32_t), &value, sizeof value);
        }
    }
}

// --- pictures ---------------------------------------------------------------------

int CheckPicture(const imagefilters_picture* picture) {
    if (!picture || !picture->pixels) return IMAGEFILTERS_BAD_ARGUMENT;
    if (picture->width < 1 || picture->height < 1) return IMAGEFILTERS_BAD_PICTURE;
    if (int64_t{picture->width} * picture->height > IMAGEFILTERS_MOST_PIXELS) return IMAGEFILTERS_BAD_PICTURE;
    if (picture->stride < int64_t{picture->width} * 4) return IMAGEFILTERS_BAD_PICTURE;
    if (picture->rows != IMAGEFILTERS_TOP_DOWN && picture->rows != IMAGEFILTERS_BOTTOM_UP)
        return IMAGEFILTERS_BAD_PICTURE;
    return IMAGEFILTERS_OK;
}

// Row `storageRow` of the picture counted from its bottom, in the caller's memory.
uint8_t* CallerRow(const imagefilters_picture& picture, int32_t storageRow) {
    const int32_t memoryRow = picture.rows == IMAGEFILTERS_BOTTOM_UP ? storageRow : picture.height - 1 - storageRow;
    return picture.pixels + memoryRow * picture.stride;
}

// The picture in a block of the plug-ins' layout; null when memory is short.
ImageBuffer* CopyIn(const imagefilters_picture& picture) {
    const size_t rowBytes = static_cast<size_t>(picture.width) * kBytesPerPixel;
    auto* block = static_cast<ImageBuffer*>(std::malloc(kImageHeaderBytes + rowBytes * picture.height));
    if (!block) return nullptr;
    std::memset(block, 0, kImageHeaderBytes);
    block->width = picture.width;
    block->height = picture.height;
    for (int32_t row = 0; row < picture.height; ++row)
        std::memcpy(ImageRow(block, row), CallerRow(picture, row), rowBytes);
    return block;
}

// The block back into the caller's memory, which takes its size: a quarter
// turn leaves the rows back to back at the new width.
void CopyOut(const ImageBuffer* block, imagefilters_picture* picture) {
    if (block->width != picture->width) {
        picture->width = block->width;
        picture->height = block->height;
        picture->stride = int64_t{block->width} * kBytesPerPixel;
    }
    const size_t rowBytes = static_cast<size_t>(block->width) * kBytesPerPixel;
    for (int32_t row = 0; row < block->height; ++row)
        std::memcpy(CallerRow(*picture, row), ImageRow(block, row), rowBytes);
}

// --- running a kernel ----------------------------------------------------------------

struct Selection {
    int32_t left, top, right, bottom;
};

// How a filter runs: its kernel on a block and a selection, and how its rows
// may be split. `bandRows` gives the rows a band must start on (its storage
// row a multiple of it; 0: the rows may not be split).
struct FilterRun {
    void (*kernel)(ImageBuffer* block, const Selection& selection, const void* settings);
    int32_t (*bandRows)(const void* settings);
    // The kernel keeps working tables of its own: one call at a time.
    bool oneAtATime;
};

std::mutex g_oneAtATime;

int32_t AnyRow(const void*) { return 1; }

void RunEmboss(ImageBuffer* block, const Selection& c, const void* settings) {
    const auto* s = static_cast<const imagefilters_emboss_settings*>(settings);
    if (s->stone > 0)
        EmbossStoneBitmap(block, c.left, c.top, c.right, c.bottom, s->depth, s->stone, s->angle, s->use_color,
                          s->color);
    EmbossBitmap(block, c.left, c.top, c.right, c.bottom, s->depth, s->stone, s->angle, s->use_color, s->color);
}
void RunMonochrome(ImageBuffer* block, const Selection& c, const void* settings) {
    const auto* s = static_cast<const imagefilters_monochrome_settings*>(settings);
    MonochromeBitmap(block, c.left, c.top, c.right, c.bottom, s->colors, s->preserve, s->range, s->ramp);
}
void RunNegative(ImageBuffer* block, const Selection& c, const void* settings) {
    const auto* s = static_cast<const imagefilters_negative_settings*>(settings);
    NegativeBitmap(block, c.left, c.top, c.right, c.bottom, s->colors, s->color_table, s->ramp, s->distance);
}
void RunContrast(ImageBuffer* block, const Selection& c, const void* settings) {
    const auto* s = static_cast<const imagefilters_contrast_settings*>(settings);
    ContrastBitmap(block, c.left, c.top, c.right, c.bottom, s->stretch, s->shift);
}
void RunPixelize(ImageBuffer* block, const Selection& c, const void* settings) {
    PixelizeBitmap(block, c.left, c.top, c.right, c.bottom,
                   static_cast<const imagefilters_pixelize_settings*>(settings)->grain);
}
// Blocks of the grid start on storage rows that are multiples of the grain,
// so bands that do too share no block.
int32_t PixelizeBandRows(const void* settings) {
    return std::max<int32_t>(static_cast<const imagefilters_pixelize_settings*>(settings)->grain, 1);
}
void RunPosterize(ImageBuffer* block, const Selection& c, const void* settings) {
    PosterizeBitmap(block, c.left, c.top, c.right, c.bottom,
                    static_cast<const imagefilters_posterize_settings*>(settings)->colors);
}
void RunFlip(ImageBuffer* block, const Selection&, const void* settings) {
    const auto* s = static_cast<const imagefilters_flip_settings*>(settings);
    FlipBitmap(block, s->top_bottom, s->left_right, s->degrees);
}
void RunSoften(ImageBuffer* block, const Selection& c, const void*) {
    SoftenBitmap(block, c.left, c.top, c.right, c.bottom);
}

constexpr FilterRun kEmbossRun{RunEmboss, nullptr, true};
constexpr FilterRun kMonochromeRun{RunMonochrome, AnyRow, false};
constexpr FilterRun kNegativeRun{RunNegative, AnyRow, false};
constexpr FilterRun kContrastRun{RunContrast, AnyRow, false};
constexpr FilterRun kPixelizeRun{RunPixelize, PixelizeBandRows, false};
constexpr FilterRun kPosterizeRun{RunPosterize, AnyRow, false};
constexpr FilterRun kFlipRun{RunFlip, nullptr, false};
constexpr FilterRun kSoftenRun{RunSoften, nullptr, false};

CallContext ContextFor(const imagefilters_run& run, std::atomic<bool>* cancelled) {
    CallContext context;
    context.progress = run.progress;
    context.user = run.user;
    context.fixedClock = run.fixed_clock != 0;
    context.clockSeconds = run.clock_seconds;
    context.cancelled = cancelled;
    return context;
}

// The bands' progress, told to the callback one caller at a time.
struct BandProgress {
    std::mutex lock;
    int64_t doneRows = 0, wholeRows = 1;
    int lastPercent = -1;
    const imagefilters_run* run;
    std::atomic<bool>* cancelled;

    void Add(int64_t rows) {
        std::lock_guard<std::mutex> hold(lock);
        doneRows += rows;
        const int percent = static_cast<int>(100 * doneRows / wholeRows);
        if (!run->progress || percent == lastPercent || cancelled->load()) return;
        lastPercent = percent;
        if (run->progress(run->user, percent) != 0) cancelled->store(true);
    }
};

// Runs the kernel over bands of the selection's rows on `threads` threads;
// false when the selection does not split (then nothing has run).
bool RunInBands(const FilterRun& filter, ImageBuffer* block, const Selection& selection, const void* settings,
                const imagefilters_run& run, int32_t threads, std::atomic<bool>* cancelled, bool* scratchRefused) {
    if (!filter.bandRows || threads < 2) return false;
    const SelectedArea area = SelectedStorageArea(block, selection.left, selection.top, selection.right,
                                                  selection.bottom);
    const int32_t rows = SelectedRows(area), align = filter.bandRows(settings);
    if (SelectedColumns(area) == 0 || rows < 2 * int64_t{align}) return false;
    // Bands of about a sixteenth of each thread's share, on the alignment.
    int64_t band = std::max<int64_t>(rows / (int64_t{threads} * 16), 16);
    band = (band + align - 1) / align * align;
    std::vector<std::pair<int32_t, int32_t>> bands;   // storage rows, first and last
    for (int64_t first = area.firstRow; first <= area.lastRow;) {
        int64_t next = (first / band + 1) * band;   // the next multiple of the band, itself aligned
        const int64_t last = std::min<int64_t>(next - 1, area.lastRow);
        bands.emplace_back(static_cast<int32_t>(first), static_cast<int32_t>(last));
        first = last + 1;
    }
    threads = std::min<int32_t>(threads, static_cast<int32_t>(bands.size()));
    BandProgress progress;
    progress.wholeRows = rows;
    progress.run = &run;
    progress.cancelled = cancelled;
    std::atomic<size_t> nextBand{0};
    std::atomic<bool> refused{false};
    auto work = [&] {
        CallContext context = ContextFor(run, cancelled);
        context.progress = nullptr;   // the bands' progress is counted here instead
        CallScope scope(&context);
        for (size_t i; !cancelled->load() && (i = nextBand.fetch_add(1)) < bands.size();) {
            const int32_t height = block->height;
            const Selection part{selection.left, height - 1 - bands[i].second, selection.right,
                                 height - 1 - bands[i].first};
            filter.kernel(block, part, settings);
            progress.Add(bands[i].second - bands[i].first + 1);
        }
        if (context.scratchRefused) refused.store(true);
    };
    std::vector<std::thread> workers;
    for (int32_t t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    *scratchRefused = refused.load();
    return true;
}

int RunFilter(const FilterRun& filter, imagefilters_picture* picture, const imagefilters_rect* rect,
              const void* settings, const imagefilters_run* givenRun) {
    const int checked = CheckPicture(picture);
    if (checked != IMAGEFILTERS_OK) return checked;
    if (!settings) return IMAGEFILTERS_BAD_ARGUMENT;
    imagefilters_run run;
    imagefilters_run_defaults(&run);
    if (givenRun) run = *givenRun;
    if (run.threads < 0) return IMAGEFILTERS_BAD_ARGUMENT;
    int32_t threads = run.threads;
    if (threads == 0) threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    if (!filter.bandRows) threads = 1;

    const Selection selection = rect ? Selection{rect->left, rect->top, rect->right, rect->bottom}
                                     : Selection{0, 0, picture->width - 1, picture->height - 1};
    ImageBuffer* block = CopyIn(*picture);
    if (!block) return IMAGEFILTERS_NO_MEMORY;

    std::atomic<bool> cancelled{false};
    bool scratchRefused = false;
    if (!RunInBands(filter, block, selection, settings, run, threads, &cancelled, &scratchRefused)) {
        CallContext context = ContextFor(run, &cancelled);
        CallScope scope(&context);
        std::unique_lock<std::mutex> turn(g_oneAtATime, std::defer_lock);
        if (filter.oneAtATime) turn.lock();
        filter.kernel(block, selection, settings);
        scratchRefused = context.scratchRefused;
    }
    int status = IMAGEFILTERS_OK;
    if (cancelled.load()) status = IMAGEFILTERS_CANCELLED;
    else if (scratchRefused) status = IMAGEFILTERS_NO_MEMORY;
    else CopyOut(block, picture);
    std::free(block);
    return status;
}

}  // namespace

extern "C" {

const char* imagefilters_message(int status) {
    switch (status) {
    case IMAGEFILTERS_OK: return "done";
    case IMAGEFILTERS_BAD_ARGUMENT: return "a required argument is missing or unknown";
    case IMAGEFILTERS_BAD_PICTURE:
        return "the picture is not one the filters take (width and height of at least 1, at most "
               "1073741810 pixels, a stride of at least width * 4, rows top-down or bottom-up; a quarter "
               "turn needs rows back to back)";
    case IMAGEFILTERS_NO_MEMORY: return "not enough memory for the filter";
    case IMAGEFILTERS_CANCELLED: return "cancelled";
    default: return "unknown return code";
    }
}

void imagefilters_run_defaults(imagefilters_run* run) {
    if (!run) return;
    std::memset(run, 0, sizeof *run);
    run->threads = 1;
}

const imagefilters_filter* imagefilters_filters(size_t* count) {
    if (count) *count = sizeof kFilters / sizeof kFilters[0];
    return kFilters;
}

const imagefilters_filter* imagefilters_find_filter(const char* name) {
    if (!name) return nullptr;
    for (const imagefilters_filter& filter : kFilters)
        if (std::strcmp(filter.name, name) == 0) return &filter;
    return nullptr;
}

void imagefilters_defaults(const imagefilters_filter* filter, void* settings) {
    if (filter && settings) FillDefaults(*filter, settings);
}

#define DEFAULTS_OF(name, index)                                                     \
    void imagefilters_##name##_defaults(imagefilters_##name##_settings* settings) { \
        if (settings) FillDefaults(kFilters[index], settings);                       \
    }
DEFAULTS_OF(emboss, 0)
DEFAULTS_OF(monochrome, 1)
DEFAULTS_OF(negative, 2)
DEFAULTS_OF(contrast, 3)
DEFAULTS_OF(pixelize, 4)
DEFAULTS_OF(posterize, 5)
DEFAULTS_OF(flip, 6)
#undef DEFAULTS_OF

int imagefilters_emboss(imagefilters_picture* picture, const imagefilters_rect* rect,
                        const imagefilters_emboss_settings* settings, const imagefilters_run* run) {
    return RunFilter(kEmbossRun, picture, rect, settings, run);
}
int imagefilters_monochrome(imagefilters_picture* picture, const imagefilters_rect* rect,
                            const imagefilters_monochrome_settings* settings, const imagefilters_run* run) {
    return RunFilter(kMonochromeRun, picture, rect, settings, run);
}
int imagefilters_negative(imagefilters_picture* picture, const imagefilters_rect* rect,
                          const imagefilters_negative_settings* settings, const imagefilters_run* run) {
    return RunFilter(kNegativeRun, picture, rect, settings, run);
}
int imagefilters_contrast(imagefilters_picture* picture, const imagefilters_rect* rect,
                          const imagefilters_contrast_settings* settings, const imagefilters_run* run) {
    return RunFilter(kContrastRun, picture, rect, settings, run);
}
int imagefilters_pixelize(imagefilters_picture* picture, const imagefilters_rect* rect,
                          const imagefilters_pixelize_settings* settings, const imagefilters_run* run) {
    return RunFilter(kPixelizeRun, picture, rect, settings, run);
}
int imagefilters_posterize(imagefilters_picture* picture, const imagefilters_rect* rect,
                           const imagefilters_posterize_settings* settings, const imagefilters_run* run) {
    return RunFilter(kPosterizeRun, picture, rect, settings, run);
}
int imagefilters_flip(imagefilters_picture* picture, const imagefilters_flip_settings* settings,
                      const imagefilters_run* run) {
    if (settings && (settings->degrees == 90 || settings->degrees == 270) && picture &&
        picture->stride != int64_t{picture->width} * 4)
        return picture->pixels ? IMAGEFILTERS_BAD_PICTURE : IMAGEFILTERS_BAD_ARGUMENT;
    return RunFilter(kFlipRun, picture, nullptr, settings, run);
}
int imagefilters_soften(imagefilters_picture* picture, const imagefilters_rect* rect, const imagefilters_run* run) {
    static const int kNoSettings = 0;
    return RunFilter(kSoftenRun, picture, rect, &kNoSettings, run);
}

int imagefilters_apply(const char* name, imagefilters_picture* picture, const imagefilters_rect* rect,
                       const void* settings, const imagefilters_run* run) {
    const imagefilters_filter* filter = imagefilters_find_filter(name);
    if (!filter) return IMAGEFILTERS_BAD_ARGUMENT;
    static const FilterRun* const kRuns[] = {&kEmbossRun,   &kMonochromeRun, &kNegativeRun, &kContrastRun,
                                             &kPixelizeRun, &kPosterizeRun,  &kFlipRun,     &kSoftenRun};
    const FilterRun& filterRun = *kRuns[filter - kFilters];
    if (filterRun.kernel == RunFlip)
        return imagefilters_flip(picture, static_cast<const imagefilters_flip_settings*>(settings), run);
    if (filterRun.kernel == RunSoften) return imagefilters_soften(picture, rect, run);
    return RunFilter(filterRun, picture, rect, settings, run);
}

}  // extern "C"
