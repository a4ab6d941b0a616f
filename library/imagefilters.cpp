// The library's functions: each runs the kernel the plug-in runs on image
// blocks of the plug-ins' layout (bottom-up, rows back to back, the 52-byte
// header in front). The filters whose result does not depend on the order
// of the rows work in place through small blocks of a band of rows each, on
// several threads when asked; the others copy the whole picture into one
// block and copy the result back only when the filter has run to its end.
#include "library/imagefilters.h"

#include <sys/mman.h>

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

// A block of the plug-ins' layout for a whole picture, mapped for the call:
// in huge pages where the system gives them, which spares most of the page
// faults of first touching a picture of many megabytes.
struct WholeBlock {
    ImageBuffer* image = nullptr;
    size_t bytes = 0;
};

void FreeBlock(WholeBlock* block) {
    if (block->image) munmap(block->image, block->bytes);
    block->image = nullptr;
}

// The picture copied into a new block; false when memory is short.
bool CopyIn(const imagefilters_picture& picture, WholeBlock* block) {
    const size_t rowBytes = static_cast<size_t>(picture.width) * kBytesPerPixel;
    block->bytes = kImageHeaderBytes + rowBytes * static_cast<size_t>(picture.height);
    void* memory = mmap(nullptr, block->bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    if (block->bytes >= (size_t{2} << 20)) madvise(memory, block->bytes, MADV_HUGEPAGE);
    block->image = static_cast<ImageBuffer*>(memory);
    block->image->width = picture.width;
    block->image->height = picture.height;
    for (int32_t row = 0; row < picture.height; ++row)
        std::memcpy(ImageRow(block->image, row), CallerRow(picture, row), rowBytes);
    return true;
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

// The rows a band of storage rows first..last must hold for its kernel:
// for Pixelize the whole blocks of the grid it touches, cut to the picture.
struct BandRows {
    int32_t first, last;
};

BandRows RowsForBand(int32_t first, int32_t last, int32_t align, int32_t height) {
    const int64_t from = int64_t{first} / align * align;
    const int64_t to = std::min<int64_t>((int64_t{last} / align + 1) * align - 1, height - 1);
    return {static_cast<int32_t>(from), static_cast<int32_t>(to)};
}

constexpr int kNotInBands = -1;

// Runs a filter whose result does not depend on the order of the rows in
// place, band by band: each band's rows are copied into a small block of the
// plug-ins' layout, filtered there with the part of the selection they hold,
// and copied back; `threads` threads take the bands in turn. The bands start
// on multiples of the filter's band rows, so no two share a block of
// Pixelize's grid. A cancel stops the call between two bands. kNotInBands
// when the selection has no rows or no columns (nothing has run).
int RunInPlace(const FilterRun& filter, imagefilters_picture* picture, const Selection& selection,
               const void* settings, const imagefilters_run& run, int32_t threads) {
    ImageBuffer header = {};
    header.width = picture->width;
    header.height = picture->height;
    const SelectedArea area = SelectedStorageArea(&header, selection.left, selection.top, selection.right,
                                                  selection.bottom);
    const int32_t rows = SelectedRows(area), align = filter.bandRows(settings);
    // An empty or reversed selection still makes Pixelize paint the blocks
    // its bounds reach: such a call runs whole, as the others do.
    if (rows == 0 || SelectedColumns(area) == 0) return kNotInBands;
    const size_t rowBytes = static_cast<size_t>(picture->width) * kBytesPerPixel;
    // About a megabyte a band, fewer rows when the threads want more bands.
    int64_t band = std::max<int64_t>(1, (int64_t{1} << 20) / static_cast<int64_t>(rowBytes));
    if (threads > 1) band = std::min<int64_t>(band, std::max<int64_t>(1, rows / (int64_t{threads} * 4)));
    band = (band + align - 1) / align * align;
    std::vector<BandRows> bands;
    for (int64_t first = area.firstRow; first <= area.lastRow;) {
        const int64_t last = std::min<int64_t>((first / band + 1) * band - 1, area.lastRow);
        bands.push_back({static_cast<int32_t>(first), static_cast<int32_t>(last)});
        first = last + 1;
    }
    threads = std::max<int32_t>(1, std::min<int32_t>(threads, static_cast<int32_t>(bands.size())));
    // The largest band with its whole blocks: at most two blocks more.
    const size_t blockRows = static_cast<size_t>(std::min<int64_t>(band + 2 * int64_t{align}, picture->height));

    std::atomic<bool> cancelled{false}, noMemory{false};
    BandProgress progress;
    progress.wholeRows = rows;
    progress.run = &run;
    progress.cancelled = &cancelled;
    std::atomic<size_t> nextBand{0};
    auto work = [&] {
        auto* block = static_cast<ImageBuffer*>(std::malloc(kImageHeaderBytes + blockRows * rowBytes));
        if (!block) {
            noMemory.store(true);
            return;
        }
        std::memset(block, 0, kImageHeaderBytes);
        block->width = picture->width;
        CallContext context = ContextFor(run, &cancelled);
        context.progress = nullptr;   // the bands' progress is counted here instead
        CallScope scope(&context);
        for (size_t i; !cancelled.load() && !noMemory.load() && (i = nextBand.fetch_add(1)) < bands.size();) {
            const BandRows held = RowsForBand(bands[i].first, bands[i].last, align, picture->height);
            block->height = held.last - held.first + 1;
            for (int32_t row = held.first; row <= held.last; ++row)
                std::memcpy(ImageRow(block, row - held.first), CallerRow(*picture, row), rowBytes);
            // The band's selected rows in the block's picture coordinates.
            const Selection part{selection.left, held.last - bands[i].last, selection.right,
                                 held.last - bands[i].first};
            filter.kernel(block, part, settings);
            for (int32_t row = held.first; row <= held.last; ++row)
                std::memcpy(CallerRow(*picture, row), ImageRow(block, row - held.first), rowBytes);
            progress.Add(bands[i].last - bands[i].first + 1);
        }
        std::free(block);
    };
    std::vector<std::thread> workers;
    for (int32_t t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    if (cancelled.load()) return IMAGEFILTERS_CANCELLED;
    return noMemory.load() ? IMAGEFILTERS_NO_MEMORY : IMAGEFILTERS_OK;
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

    const Selection selection = rect ? Selection{rect->left, rect->top, rect->right, rect->bottom}
                                     : Selection{0, 0, picture->width - 1, picture->height - 1};
    if (filter.bandRows) {
        const int status = RunInPlace(filter, picture, selection, settings, run, threads);
        if (status != kNotInBands) return status;
    }

    // The others work on a copy of the whole picture, which goes back only
    // when the filter has run to its end.
    WholeBlock block;
    if (!CopyIn(*picture, &block)) return IMAGEFILTERS_NO_MEMORY;
    std::atomic<bool> cancelled{false};
    CallContext context = ContextFor(run, &cancelled);
    {
        CallScope scope(&context);
        std::unique_lock<std::mutex> turn(g_oneAtATime, std::defer_lock);
        if (filter.oneAtATime) turn.lock();
        filter.kernel(block.image, selection, settings);
    }
    int status = IMAGEFILTERS_OK;
    if (cancelled.load()) status = IMAGEFILTERS_CANCELLED;
    else if (context.scratchRefused) status = IMAGEFILTERS_NO_MEMORY;
    else CopyOut(block.image, picture);
    FreeBlock(&block);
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
