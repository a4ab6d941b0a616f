// imagefilters: the filters of libimagefilters on picture files, from a
// shell. Reads and writes pictures through the hosts' picture code, takes
// every setting as an option named after its dialog, and answers with the
// exit codes and messages of plughost.
//
//   imagefilters FILTER IN OUT [options]
//   imagefilters FILTER IN... --out-dir DIR [--out-format png|jpg|bmp|tif|webp] [--skip-existing] [options]
//   imagefilters FILTER --help      its settings with their ranges and defaults
//   options: [--rect L,T,R,B] [--quality N] [--jobs N] [--store FILE] [settings]
//   --: every argument after it is a file, one starting with -- too
//
// Exit status: 0 done, 1 wrong usage, 2 bad input file or rectangle, 3 the
// filter failed (memory), 4 the output could not be written. In the folder
// form: 2 when any picture failed, 4 when any output among them could not
// be written. Ended by SIGINT, SIGTERM or SIGHUP: 128 + the signal (130,
// 143, 129), once no output is in the middle of being written.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/common/batch_options.h"
#include "host/common/files_posix.h"
#include "host/common/picture.h"
#include "host/common/picture_posix.h"
#include "host/hostprefs/ini_text.h"
#include "library/imagefilters.h"

namespace {

enum Exit { kDone = 0, kUsage = 1, kBadInput = 2, kFilterFailed = 3, kWriteFailed = 4 };

std::mutex g_output;   // one line at a time from the folder form's threads
bool g_progressShown = false;

// What the run has done, and the outputs in the middle of being written
// (from the temporary file to its rename), held by g_writing: a signal ends
// the run only once none is, so that no temporary file is left behind.
struct RunTally {
    size_t pictures = 0;
    int written = 0, skipped = 0, failed = 0;
    std::string oneOutput;   // the one form's OUT
    bool finished = false;   // everything is written or said: the run ends as it would
    int writesInWork = 0;
    bool stopping = false;   // a signal came: no write begins any more
};
std::mutex g_writing;
std::condition_variable g_writesChanged;
RunTally g_tally;
std::atomic<bool> g_stopWriting{false};   // a signal came: a write in strips stops where it is

// Clears a progress line, so that a message starts at the left edge.
void ClearProgress() {
    if (!g_progressShown) return;
    std::fprintf(stderr, "\r\033[K");
    g_progressShown = false;
}

int Fail(int code, const std::string& message) {
    std::lock_guard<std::mutex> hold(g_output);
    ClearProgress();
    std::fprintf(stderr, "imagefilters: %s\n", message.c_str());
    std::fflush(stderr);
    return code;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: imagefilters FILTER IN OUT [options]\n"
                 "       imagefilters FILTER IN... --out-dir DIR [--out-format %s] [--skip-existing]\n"
                 "                    [options]\n"
                 "       imagefilters FILTER --help\n"
                 "options: [--rect L,T,R,B] [--quality N] [--jobs N] [--store FILE] [the filter's settings]\n"
                 "--quality N: for JPEG and WebP (default: a JPEG's own, else 92); WebP at 100 is lossless\n"
                 "--: every argument after it is a file, one starting with -- too\n"
                 "FILTER:",
                 WritableTypeAlternatives().c_str());
    size_t count;
    const imagefilters_filter* filters = imagefilters_filters(&count);
    for (size_t i = 0; i < count; ++i) std::fprintf(stderr, " %s", filters[i].name);
    std::fprintf(stderr, "\nIN: a PNG, JPEG, TIFF, GIF, WebP, BMP or ICO picture; OUT: %s\n", WritableExtensionsText());
}

// --- the settings ----------------------------------------------------------------

int32_t* ValueAt(void* record, const imagefilters_setting& row, int index) {
    return reinterpret_cast<int32_t*>(static_cast<uint8_t*>(record) + row.offset) + index;
}

std::string ChipList(uint32_t mask) {
    std::string list;
    for (int k = 0; k < 32; ++k)
        if (mask & (uint32_t{1} << k)) list += (list.empty() ? "" : ",") + std::to_string(k + 1);
    return list.empty() ? "none" : list;
}

std::string Hex(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", colour & 255, (colour >> 8) & 255, (colour >> 16) & 255);
    return text;
}

// What a setting holds by default, as its option is typed.
std::string DefaultText(const imagefilters_setting& row, int index) {
    const uint32_t value = row.defaults ? row.defaults[index] : static_cast<uint32_t>(row.default_value);
    switch (row.kind) {
    case IMAGEFILTERS_COLOUR: return Hex(value);
    case IMAGEFILTERS_CHIPS: return ChipList(value);
    case IMAGEFILTERS_SWITCH: return value ? "on" : "off";
    default: return std::to_string(static_cast<int32_t>(value));
    }
}

bool IsSwitchArray(const imagefilters_setting& row) { return row.kind == IMAGEFILTERS_SWITCH && row.count > 0; }

void PrintFilterHelp(const imagefilters_filter& filter) {
    std::printf("imagefilters %s IN OUT [options]\n%s's settings (the dialog's words in quotes):\n", filter.name,
                filter.title);
    for (size_t i = 0; i < filter.setting_count; ++i) {
        const imagefilters_setting& row = filter.settings[i];
        std::string label = row.label ? row.label : "";
        while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.pop_back();
        std::string ends;
        if (row.low_label && row.high_label)
            ends = std::string(", \"") + row.low_label + "\" to \"" + row.high_label + "\"";
        if (row.kind == IMAGEFILTERS_NUMBER) {
            std::printf("  --%s N   \"%s\": %d to %d", row.name, label.c_str(), row.low, row.high);
            if (row.step > 1) std::printf(" in steps of %d", row.step);
            std::printf("%s; default %s\n", ends.c_str(), DefaultText(row, 0).c_str());
        } else if (row.kind == IMAGEFILTERS_SWITCH && row.count == 0) {
            std::printf("  --%s, --no-%s   \"%s\"; default %s\n", row.name, row.name, label.c_str(),
                        DefaultText(row, 0).c_str());
        } else if (row.kind == IMAGEFILTERS_CHIPS || IsSwitchArray(row)) {
            uint32_t mask = 0;
            for (int k = 0; k < row.count; ++k)
                if (IsSwitchArray(row) ? row.defaults[k] != 0 : (row.default_value >> k) & 1) mask |= 1u << k;
            std::printf("  --%s K,K..., --no-%s   \"%s\": which of the chips 1 to %d are on; default %s\n", row.name,
                        row.name, label.c_str(), row.count, ChipList(mask).c_str());
        } else if (row.kind == IMAGEFILTERS_COLOUR && row.count == 0) {
            std::printf("  --%s RRGGBB   \"%s\": red, green, blue in hex; default %s\n", row.name, label.c_str(),
                        DefaultText(row, 0).c_str());
        } else {
            std::printf("  --%s1 ... --%s%d RRGGBB   \"%s\": the chips' colours, red, green, blue in hex; defaults",
                        row.name, row.name, row.count, label.c_str());
            for (int k = 0; k < row.count; ++k) std::printf(" %s", DefaultText(row, k).c_str());
            std::printf("\n");
        }
    }
    if (filter.setting_count == 0) std::printf("  none\n");
    std::printf("the settings a user saved: --store FILE (the hosts' settings store, section [%s])\n",
                filter.store_section ? filter.store_section : "none");
}

bool ParseColour(const char* text, uint32_t* colour) {
    if (*text == '#') ++text;
    if (std::strlen(text) != 6 || std::strspn(text, "0123456789abcdefABCDEF") != 6) return false;
    const unsigned long rgb = std::strtoul(text, nullptr, 16);
    *colour = ((rgb >> 16) & 255) | (rgb & 0xFF00) | ((rgb & 255) << 16);
    return true;
}

// K,K,...: chip numbers from 1 to `count`, as a mask.
bool ParseChips(const char* text, int count, uint32_t* mask) {
    *mask = 0;
    std::string list = text;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        int32_t chip;
        if (!ParseWholeInt(list.substr(start, comma - start).c_str(), 1, count, &chip)) return false;
        *mask |= uint32_t{1} << (chip - 1);
        start = comma + 1;
    }
    return true;
}

// One typed setting into the record. 0: not a setting of this filter;
// 1: taken (with or without a value); -1: refused, reported.
int TakeSetting(const imagefilters_filter& filter, void* record, const std::string& option, const char* value,
                bool* usedValue) {
    *usedValue = false;
    const bool negated = option.rfind("no-", 0) == 0;
    const std::string name = negated ? option.substr(3) : option;
    for (size_t i = 0; i < filter.setting_count; ++i) {
        const imagefilters_setting& row = filter.settings[i];
        const std::string rowName = row.name;
        int index = -1;
        if (name == rowName) index = 0;
        else if (row.kind == IMAGEFILTERS_COLOUR && row.count > 0 && name.rfind(rowName, 0) == 0 && !negated) {
            int32_t k;
            if (!ParseWholeInt(name.c_str() + rowName.size(), 1, row.count, &k)) continue;
            index = k - 1;
        }
        if (index < 0) continue;
        const std::string typed = "--" + option;
        if (row.kind == IMAGEFILTERS_SWITCH && row.count == 0) {
            *ValueAt(record, row, 0) = negated ? 0 : 1;
            return 1;
        }
        if (negated && (row.kind == IMAGEFILTERS_CHIPS || IsSwitchArray(row))) {
            if (row.kind == IMAGEFILTERS_CHIPS) *ValueAt(record, row, 0) = 0;
            else
                for (int k = 0; k < row.count; ++k) *ValueAt(record, row, k) = 0;
            return 1;
        }
        if (negated || (row.kind == IMAGEFILTERS_COLOUR && row.count > 0 && name == rowName)) return 0;
        if (!value) return Fail(kUsage, typed + " needs a value"), -1;
        *usedValue = true;
        if (row.kind == IMAGEFILTERS_NUMBER) {
            int32_t number;
            if (!ParseWholeInt(value, row.low, row.high, &number) || (number - row.low) % row.step != 0) {
                std::string range = std::to_string(row.low) + " to " + std::to_string(row.high);
                if (row.step > 1) range += " in steps of " + std::to_string(row.step);
                return Fail(kUsage, typed + " wants " + range + ": " + value), -1;
            }
            *ValueAt(record, row, 0) = number;
        } else if (row.kind == IMAGEFILTERS_COLOUR) {
            uint32_t colour;
            if (!ParseColour(value, &colour)) return Fail(kUsage, typed + " wants RRGGBB in hex: " + value), -1;
            *reinterpret_cast<uint32_t*>(ValueAt(record, row, index)) = colour;
        } else {
            uint32_t mask;
            if (!ParseChips(value, row.count, &mask))
                return Fail(kUsage, typed + " wants chip numbers from 1 to " + std::to_string(row.count) +
                                        " separated by commas: " + value),
                       -1;
            if (row.kind == IMAGEFILTERS_CHIPS) *ValueAt(record, row, 0) = static_cast<int32_t>(mask);
            else
                for (int k = 0; k < row.count; ++k) *ValueAt(record, row, k) = (mask >> k) & 1;
        }
        return 1;
    }
    return 0;
}

// The store's answer for a key as the plug-ins' dialogs take it: missing
// (or the store's "missing", 65535) leaves the value alone.
bool StoredValue(const std::string& store, const char* section, const std::string& key, int32_t bits,
                 int32_t* value) {
    int32_t answer;
    if (!IniLookup(store, section, key.c_str(), &answer)) return false;
    if (bits == 16) answer &= 0xFFFF;
    if (answer == 0xFFFF) return false;
    *value = answer;
    return true;
}

// The settings a user saved, loaded as the filter's dialog loads them when
// it opens: each key that is there replaces its field, a colour only when
// its three bytes are all there. Flip's dialog starts every opening without
// a turn, whatever the store holds.
void LoadStore(const imagefilters_filter& filter, const std::string& store, void* record) {
    for (size_t i = 0; i < filter.setting_count; ++i) {
        const imagefilters_setting& row = filter.settings[i];
        if (std::strcmp(filter.name, "flip") == 0 && std::strcmp(row.name, "rotate") == 0) continue;
        const int elements = row.count > 0 && row.kind != IMAGEFILTERS_CHIPS ? row.count : 1;
        for (int k = 0; k < elements; ++k) {
            const std::string key = std::string(row.store_key) + (row.count > 0 && row.kind != IMAGEFILTERS_CHIPS
                                                                       ? std::to_string(k)
                                                                       : "");
            if (row.kind == IMAGEFILTERS_COLOUR) {
                int32_t red = 0, green = 0, blue = 0;
                bool complete = StoredValue(store, filter.store_section, "R" + key, row.store_bits, &red);
                complete &= StoredValue(store, filter.store_section, "G" + key, row.store_bits, &green);
                complete &= StoredValue(store, filter.store_section, "B" + key, row.store_bits, &blue);
                if (complete)
                    *reinterpret_cast<uint32_t*>(ValueAt(record, row, k)) =
                        (uint32_t(blue & 255) << 16) | (uint32_t(green & 255) << 8) | uint32_t(red & 255);
            } else {
                StoredValue(store, filter.store_section, key, row.store_bits, ValueAt(record, row, k));
            }
        }
    }
}

// --- the command line ------------------------------------------------------------

struct Options {
    const imagefilters_filter* filter = nullptr;
    std::vector<const char*> files;
    const char* outDir = nullptr;
    const PictureType* outType = nullptr;
    bool skipExisting = false;
    bool hasRect = false;
    int32_t rect[4] = {0, 0, 0, 0};
    int32_t jobs = 0;   // 0: every core
    const char* store = nullptr;
    PictureWriteOptions write;
    std::vector<uint8_t> settings;   // the filter's record
};

int ParseOptions(int argc, char** argv, Options* options) {
    if (argc < 2) return Usage(), kUsage;
    options->filter = imagefilters_find_filter(argv[1]);
    if (!options->filter) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return Usage(), -1;
        Usage();
        return Fail(kUsage, std::string("no filter named ") + argv[1]);
    }
    const imagefilters_filter& filter = *options->filter;
    options->settings.assign(std::max<size_t>(filter.settings_size, 4), 0);
    imagefilters_defaults(&filter, options->settings.data());
    // Typed settings go over the store's, whatever their order on the line.
    struct Typed {
        std::string option;
        const char* value;
    };
    std::vector<Typed> typed;
    bool filesOnly = false;   // after "--" every argument is a file, "--x.png" too
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--" && !filesOnly) {
            filesOnly = true;
            continue;
        }
        if (!filesOnly && (option == "--help" || option == "-h")) {
            PrintFilterHelp(filter);
            return -1;
        }
        if (filesOnly || option.size() < 3 || option.compare(0, 2, "--") != 0) {
            options->files.push_back(argv[i]);
            continue;
        }
        if (option == "--skip-existing") {
            options->skipExisting = true;
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needValue = [&]() {
            if (!value) return false;
            ++i;
            return true;
        };
        if (option == "--rect") {
            if (!needValue()) return Fail(kUsage, option + " needs a value");
            if (!ParseRect(value, options->rect)) return Fail(kUsage, std::string("--rect wants L,T,R,B: ") + value);
            options->hasRect = true;
        } else if (option == "--quality") {
            int32_t quality;
            if (!needValue()) return Fail(kUsage, option + " needs a value");
            if (!ParseWholeInt(value, 1, 100, &quality))
                return Fail(kUsage, std::string("--quality wants 1 to 100: ") + value);
            options->write.jpegQuality = quality;
        } else if (option == "--jobs") {
            if (!needValue()) return Fail(kUsage, option + " needs a value");
            if (!ParseWholeInt(value, 1, 1024, &options->jobs))
                return Fail(kUsage, std::string("--jobs wants 1 to 1024: ") + value);
        } else if (option == "--store") {
            if (!needValue()) return Fail(kUsage, option + " needs a value");
            options->store = value;
        } else if (option == "--out-dir") {
            if (!needValue()) return Fail(kUsage, option + " needs a value");
            options->outDir = value;
        } else if (option == "--out-format") {
            if (!needValue()) return Fail(kUsage, option + " needs a value");
            options->outType = WritableTypeNamed(value);
            if (!options->outType) return Fail(kUsage, "--out-format wants " + WritableTypeList() + ": " + value);
        } else {
            // A filter's setting: checked now against a scratch record, applied
            // after the store.
            std::vector<uint8_t> scratch = options->settings;
            bool usedValue = false;
            const int taken = TakeSetting(filter, scratch.data(), option.substr(2), value, &usedValue);
            if (taken < 0) return kUsage;
            if (taken == 0) return Fail(kUsage, "unknown option " + option + " (imagefilters " + filter.name + " --help)");
            typed.push_back({option.substr(2), usedValue ? value : nullptr});
            if (usedValue) ++i;
        }
    }
    if (options->store) {
        MappedFile file;
        std::string reason;
        if (MapWholeFile(options->store, size_t{16} << 20, &file, &reason) == MapResult::kUnreadable)
            return Fail(kUsage, std::string("cannot use the store ") + options->store + ": " + reason);
        // A store that is not there yet holds nothing: the defaults stay.
        if (file.data && filter.store_section)
            LoadStore(filter, std::string(reinterpret_cast<const char*>(file.data), file.size),
                      options->settings.data());
    }
    for (const Typed& t : typed) {
        bool used;
        TakeSetting(filter, options->settings.data(), t.option, t.value, &used);
    }
    if (options->outDir) return options->files.empty() ? (Usage(), kUsage) : kDone;
    if (options->outType || options->skipExisting)
        return Fail(kUsage, "--out-format and --skip-existing go with --out-dir DIR");
    if (options->files.size() > 2) return Fail(kUsage, "more than one picture wants --out-dir DIR instead of OUT");
    return options->files.size() == 2 ? kDone : (Usage(), kUsage);
}

// --- running ---------------------------------------------------------------------

// The file's real path, which judges an output that is not there yet: its
// folder's real path and its name.
std::string FileKey(const std::string& path) {
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string key = real;
        std::free(real);
        return key;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char* realFolder = realpath(folder.c_str(), nullptr);
    if (!realFolder) return path;
    std::string key = std::string(realFolder) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::free(realFolder);
    return key;
}

int PlanRun(const Options& options, std::vector<PictureJob>* jobs) {
    static const FileNaming naming = {FileKey, IdentifyFile, '/'};
    std::string error;
    if (!PlanPictures(options.files, options.outDir, options.outType, naming, jobs, &error))
        return Fail(kUsage, error);
    return kDone;
}

// A progress line on a terminal: "Negative: photo.jpg 42%".
struct ProgressLine {
    bool shown;
    std::string text;
    int last = -1;
};

int ShowProgress(void* user, int percent) {
    auto* line = static_cast<ProgressLine*>(user);
    if (!line->shown || percent == line->last) return 0;
    line->last = percent;
    std::lock_guard<std::mutex> hold(g_output);
    std::fprintf(stderr, "\r%s %d%%\033[K", line->text.c_str(), percent);
    std::fflush(stderr);
    g_progressShown = true;
    return 0;
}

// The filter run over one picture's block: the library sees it as the
// bottom-up picture it is.
int Filter(const Options& options, const int32_t rect[4], ImageBlock* block, int32_t threads, ProgressLine* line,
           std::string* error) {
    ImageBuffer* image = block->image();
    imagefilters_picture picture{image->width, image->height, int64_t{image->width} * 4,
                                 block->bytes.data() + kImageHeaderBytes, IMAGEFILTERS_BOTTOM_UP};
    imagefilters_run run;
    imagefilters_run_defaults(&run);
    run.threads = threads;
    if (line) {
        run.progress = ShowProgress;
        run.user = line;
    }
    // The stone texture's clock, stopped for a reproducible run as the
    // plug-ins' is.
    if (const char* clock = std::getenv("PLUGIN_CLOCK_SECONDS"); clock && *clock) {
        int32_t seconds;
        if (ParseWholeInt(clock, INT32_MIN, INT32_MAX, &seconds)) {
            run.fixed_clock = 1;
            run.clock_seconds = seconds;
        }
    }
    const imagefilters_rect selection{rect[0], rect[1], rect[2], rect[3]};
    const int status = imagefilters_apply(options.filter->name, &picture, &selection, options.settings.data(), &run);
    if (status != IMAGEFILTERS_OK) {
        *error = imagefilters_message(status);
        return kFilterFailed;
    }
    image->width = picture.width;
    image->height = picture.height;
    return kDone;
}

void PrintWritten(const Options& options, const PictureJob& job, int32_t width, int32_t height) {
    std::lock_guard<std::mutex> hold(g_output);
    ClearProgress();
    std::printf("%s: %s -> %s (%dx%d)\n", options.filter->title, job.input.c_str(), job.output.c_str(), width,
                height);
    std::fflush(stdout);
}

void PrintWritten(const Options& options, const PictureJob& job, const ImageBlock& block) {
    PrintWritten(options, job, block.image()->width, block.image()->height);
}

int32_t EveryCore() { return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())); }

// --- interruption ----------------------------------------------------------------

// SIGINT, SIGTERM and SIGHUP, blocked in every thread (the library's and the
// PNG writer's inherit it) and taken by one thread of its own: once no
// output is being written it says what was not done and ends the process
// with 128 + the signal, as a shell reports a program the signal ended. A
// signal ignored when the command started (nohup) stays ignored.
void EndOnSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        std::unique_lock<std::mutex> writes(g_writing);
        g_tally.stopping = true;
        g_stopWriting.store(true);
        g_writesChanged.wait(writes, [] { return g_tally.writesInWork == 0; });
        if (g_tally.finished) return;
        std::string said;
        if (!g_tally.oneOutput.empty()) {
            said = "interrupted: " + g_tally.oneOutput + " was not written";
        } else {
            const size_t done = static_cast<size_t>(g_tally.written + g_tally.skipped + g_tally.failed);
            said = "interrupted: " + std::to_string(g_tally.pictures > done ? g_tally.pictures - done : 0) + " of " +
                   std::to_string(g_tally.pictures) + " pictures not done";
        }
        Fail(0, said);
        std::fflush(stdout);
        _exit(128 + signal);
    }).detach();
}

// The picture encoded, then written atomically as one write in work: after
// a signal no write begins (this thread waits for the end of the process),
// and the signal's end waits for those begun. `done` records the outcome,
// with g_writing held, before the signal's end can look.
template <typename Done>
bool WriteOutput(const PictureJob& job, const ImageBuffer* image, const PictureWriteOptions& write,
                 PictureFileMemory* memory, std::string* error, Done done) {
    if (!EncodePicture(image, WritableFormatForPath(job.output.c_str()), write, &memory->written, error)) {
        std::lock_guard<std::mutex> writes(g_writing);
        done(false);
        return false;
    }
    {
        std::unique_lock<std::mutex> writes(g_writing);
        g_writesChanged.wait(writes, [] { return !g_tally.stopping; });
        ++g_tally.writesInWork;
    }
    std::string reason;
    const bool written = WriteFileAtomically(job.output.c_str(), memory->written.data(), memory->written.size(), &reason);
    if (!written) *error = reason;
    std::lock_guard<std::mutex> writes(g_writing);
    --g_tally.writesInWork;
    done(written);
    g_writesChanged.notify_all();
    return written;
}

// --- JPEG to JPEG in strips ----------------------------------------------------

// The filters each of whose rows of output is made from the same row of
// input alone: no neighbours, no figures of the whole picture, no state
// carried from row to row. Any strip of rows can go through them on its own.
bool WorksRowByRow(const imagefilters_filter& filter) {
    static const char* const kNames[] = {"negative", "monochrome", "contrast", "posterize"};
    for (const char* name : kNames)
        if (std::strcmp(filter.name, name) == 0) return true;
    return false;
}

struct StripFilter {
    const Options* options;
    int32_t rect[4];   // left, top, right, bottom of the whole picture, inclusive
    int32_t height;
    ProgressLine* line;
};

// One strip through the filter: the rows of it the rectangle holds, the
// others passing through as they are.
bool FilterStrip(void* context, uint8_t* pixels, int32_t width, int32_t rows, int32_t top, int64_t stride) {
    const StripFilter& strip = *static_cast<StripFilter*>(context);
    const int32_t first = std::max(strip.rect[1], top), last = std::min(strip.rect[3], top + rows - 1);
    if (first <= last) {
        imagefilters_picture picture{width, rows, stride, pixels, IMAGEFILTERS_TOP_DOWN};
        const imagefilters_rect selection{strip.rect[0], first - top, strip.rect[2], last - top};
        if (imagefilters_apply(strip.options->filter->name, &picture, &selection, strip.options->settings.data(),
                               nullptr) != IMAGEFILTERS_OK)
            return false;
    }
    if (strip.line) ShowProgress(strip.line, static_cast<int>(int64_t{top + rows} * 100 / strip.height));
    return true;
}

// A JPEG into a JPEG through a filter that works row by row, as the
// whole-picture way would write it but decoded, filtered, encoded and
// written in strips side by side, as one write in work (see WriteOutput).
// `done` gets the outcome with g_writing held: kWritten, or kInputFailed
// with the reason. False when the whole-picture way is to run instead: the
// picture is not such a JPEG, or the output or memory failed (the whole way
// then says so in its own words).
template <typename Done>
bool RunInStrips(const Options& options, const PictureJob& job, const MappedFile& file, ProgressLine* line,
                 Done done) {
    if (!WorksRowByRow(*options.filter) || WritableFormatForPath(job.output.c_str()) != PictureFormat::kJpeg)
        return false;
    PictureHeader header;
    std::string error;
    StripFilter strip{&options, {}, 0, line};
    if (!ReadPictureHeader(file.data, file.size, &header, &error) || header.format != PictureFormat::kJpeg ||
        header.orientation != 1 ||
        !PictureRectOfSize(options.hasRect ? options.rect : nullptr, static_cast<int32_t>(header.width),
                           static_cast<int32_t>(header.height), strip.rect, &error))
        return false;
    strip.height = static_cast<int32_t>(header.height);
    JpegStrips strips;
    strips.quality = options.write.jpegQuality;
    strips.work = FilterStrip;
    strips.context = &strip;
    strips.stop = &g_stopWriting;
    {
        std::unique_lock<std::mutex> writes(g_writing);
        g_writesChanged.wait(writes, [] { return !g_tally.stopping; });
        ++g_tally.writesInWork;
    }
    int32_t width = 0, height = 0;
    const StripsOutcome outcome = RewriteJpegInStrips(file.data, file.size, job.output.c_str(), strips, &width,
                                                      &height, &error);
    std::unique_lock<std::mutex> writes(g_writing);
    --g_tally.writesInWork;
    if (outcome == StripsOutcome::kWritten || outcome == StripsOutcome::kInputFailed)
        done(outcome, width, height, error);
    g_writesChanged.notify_all();
    // Stopped: the signal's thread ends the process.
    if (outcome == StripsOutcome::kStopped) g_writesChanged.wait(writes, [] { return !g_tally.stopping; });
    return outcome != StripsOutcome::kNotWritten;
}

int RunOnePicture(const Options& options, const PictureJob& job) {
    {
        std::lock_guard<std::mutex> writes(g_writing);
        g_tally.pictures = 1;
        g_tally.oneOutput = job.output;
    }
    std::string error;
    MappedFile file;
    if (!MapPictureFile(job.input.c_str(), &file, &error)) return Fail(kBadInput, job.input + ": " + error);
    const int32_t threads = options.jobs ? options.jobs : EveryCore();
    ProgressLine line{isatty(STDERR_FILENO) == 1, std::string(options.filter->title) + ": " + job.input};
    int status = kDone;
    const bool streamed = RunInStrips(options, job, file, &line, [&](StripsOutcome outcome, int32_t width,
                                                                     int32_t height, const std::string& reason) {
        if (outcome == StripsOutcome::kInputFailed) {
            status = Fail(kBadInput, job.input + ": " + reason);
            return;
        }
        g_tally.finished = true;
        g_tally.written = 1;
        PrintWritten(options, job, width, height);
    });
    if (streamed) return status;
    ImageBlock block;
    if (!DecodePicture(file.data, file.size, &block, nullptr, &error)) return Fail(kBadInput, job.input + ": " + error);
    int32_t rect[4];
    if (!PictureRect(options.hasRect ? options.rect : nullptr, block, rect, &error)) return Fail(kBadInput, error);
    const int filtered = Filter(options, rect, &block, threads, &line, &error);
    if (filtered != kDone) return Fail(filtered, job.input + ": " + error);
    PictureWriteOptions write = options.write;
    write.metadata = &block.metadata;
    write.pngThreads = threads;
    PictureFileMemory memory;
    // Once the picture is written a signal no longer stops the run: it ends
    // as it would.
    WriteOutput(job, block.image(), write, &memory, &error, [&](bool written) {
        g_tally.finished = true;
        if (!written) {
            status = Fail(kWriteFailed, "cannot write " + job.output + ": " + error);
            return;
        }
        g_tally.written = 1;
        PrintWritten(options, job, block);
    });
    return status;
}

// Every picture on one of `jobs` threads, each failure on its own line and
// the rest going on; a summary line at the end.
int RunPictureFolder(const Options& options, const std::vector<PictureJob>& jobs) {
    std::string reason;
    if (!MakeFolders(options.outDir, &reason))
        return Fail(kWriteFailed, std::string("cannot make the folder ") + options.outDir + ": " + reason);
    {
        std::lock_guard<std::mutex> writes(g_writing);
        g_tally.pictures = jobs.size();
    }
    std::atomic<size_t> next{0};
    std::atomic<int> done{0};
    int status = kDone;   // held by g_writing
    const bool terminal = isatty(STDERR_FILENO) == 1;
    // A picture's failure, said and counted; g_writing is held.
    auto failed = [&](int code, const PictureJob& job, const std::string& why) {
        Fail(code, job.input + ": " + why);
        ++g_tally.failed;
        if (status != kWriteFailed) status = code;
    };
    auto step = [&] {
        const int count = ++done;
        if (!terminal) return;
        std::lock_guard<std::mutex> hold(g_output);
        std::fprintf(stderr, "\r%s: %d of %zu pictures\033[K", options.filter->title, count, jobs.size());
        std::fflush(stderr);
        g_progressShown = true;
    };
    const int32_t threads = std::min<int32_t>(options.jobs ? options.jobs : EveryCore(),
                                              static_cast<int32_t>(jobs.size()));
    // The pictures side by side share the cores: a PNG's rows take this
    // thread's share of them.
    const int pngThreads = std::max(1, EveryCore() / threads);
    auto work = [&] {
        // One picture's memory, taken over by the next: fresh memory for each
        // would cost its page faults every time.
        ImageBlock block;
        PictureFileMemory memory;
        for (size_t index; (index = next.fetch_add(1)) < jobs.size(); step()) {
            const PictureJob& job = jobs[index];
            if (options.skipExisting && RegularFileExists(job.output.c_str())) {
                std::lock_guard<std::mutex> writes(g_writing);
                std::lock_guard<std::mutex> hold(g_output);
                ClearProgress();
                std::printf("%s: %s is there already, skipped\n", job.input.c_str(), job.output.c_str());
                std::fflush(stdout);
                ++g_tally.skipped;
                continue;
            }
            std::string error;
            MappedFile file;
            if (!MapPictureFile(job.input.c_str(), &file, &error)) {
                std::lock_guard<std::mutex> writes(g_writing);
                failed(kBadInput, job, error);
                continue;
            }
            if (RunInStrips(options, job, file, nullptr,
                            [&](StripsOutcome outcome, int32_t width, int32_t height, const std::string& reason) {
                                if (outcome == StripsOutcome::kInputFailed) {
                                    failed(kBadInput, job, reason);
                                    return;
                                }
                                PrintWritten(options, job, width, height);
                                ++g_tally.written;
                            }))
                continue;
            int32_t rect[4];
            if (!DecodePicture(file.data, file.size, &block, nullptr, &error) ||
                !PictureRect(options.hasRect ? options.rect : nullptr, block, rect, &error)) {
                std::lock_guard<std::mutex> writes(g_writing);
                failed(kBadInput, job, error);
                continue;
            }
            const int filtered = Filter(options, rect, &block, 1, nullptr, &error);
            if (filtered != kDone) {
                std::lock_guard<std::mutex> writes(g_writing);
                failed(filtered, job, error);
                continue;
            }
            PictureWriteOptions write = options.write;
            write.metadata = &block.metadata;
            write.pngThreads = pngThreads;
            WriteOutput(job, block.image(), write, &memory, &error, [&](bool written) {
                if (!written) {
                    failed(kWriteFailed, job, "cannot write " + job.output + ": " + error);
                    return;
                }
                PrintWritten(options, job, block);
                ++g_tally.written;
            });
        }
    };
    std::vector<std::thread> workers;
    for (int32_t t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    std::lock_guard<std::mutex> writes(g_writing);   // the summary is the end: no interrupt after it
    g_tally.finished = true;
    std::lock_guard<std::mutex> hold(g_output);
    ClearProgress();
    if (g_tally.skipped)
        std::printf("%d written, %d failed, %d skipped (already there)\n", g_tally.written, g_tally.failed,
                    g_tally.skipped);
    else std::printf("%d written, %d failed\n", g_tally.written, g_tally.failed);
    std::fflush(stdout);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    EndOnSignals();
    Options options;
    const int parsed = ParseOptions(argc, argv, &options);
    if (parsed < 0) return kDone;   // help was asked for and given
    if (parsed != kDone) return parsed;
    std::vector<PictureJob> jobs;
    if (int planned = PlanRun(options, &jobs); planned != kDone) return planned;
    return options.outDir ? RunPictureFolder(options, jobs) : RunOnePicture(options, jobs.front());
}
