// plughost runs IN [options] --each PLUGIN.dll OUT [options] [--each ...]:
// several plug-ins on one picture in one process, each result the same
// bytes as the plug-in's own one-file run would write. The picture is read
// and every rectangle checked before anything is stored or any dialog
// opens; then each plug-in in turn, on this (the user-interface) thread,
// has its --set values stored, its dialog shown or driven and its
// DoImageProcess called on its own copy of the picture, with the options
// before the first --each and its own. Its result goes to writer threads,
// which encode and write it while the next plug-in runs.
//
// Each plug-in's failure is its own line, "plughost: PLUGIN.dll -> OUT:
// reason", and the others go on; the exit status is the worst of theirs,
// a plug-in's fault (3) first, then an output not written (4), a bad
// rectangle (2), settings not saved (5). A plug-in that crashes is reported
// so; the results handed to the writers are written first, and the
// plug-ins after it go on in a fresh plughost process, whose exit status
// becomes this one's.
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/common/batch_options.h"
#include "host/common/files.h"
#include "host/hostprefs/store_report.h"
#include "host/plughost/plughost_run.h"

namespace plughost {
namespace {

// One --each group: a plug-in, its output and its options.
struct Turn {
    RunOptions options;
    std::string about;   // "PLUGIN.dll -> OUT: ", before its messages
    int32_t rect[4] = {0, 0, 0, 0};
};

// The order in which a turn's status makes the run's: a plug-in that
// misbehaved, an output not written, a bad rectangle, settings not saved.
int Rank(int status) {
    switch (status) {
    case kBadPlugin: return 4;
    case kWriteFailed: return 3;
    case kBadInput: return 2;
    case kDone: return 0;
    default: return 1;
    }
}

// A result waiting for a writer thread.
struct Result {
    std::string label, output, about;
    std::shared_ptr<const ImageBlock> block;
    std::shared_ptr<ImageBlock> own;   // the same block when it is this turn's copy, kept for the next
    PictureWriteOptions write;
    int status;   // kDone, or kSettingsNotSaved when its settings could not be saved
    size_t held;  // the bytes of its own copy (none for the picture as read)
};

// The writer threads and what the run's turns came to, shared with them.
struct Writers {
    std::mutex lock;
    std::condition_variable ready, drained;
    std::deque<Result> queue;
    size_t busy = 0;
    size_t heldBytes = 0;   // the copies handed over and not yet written
    // Copies written, whose memory the next copies take over: fresh memory
    // costs its page faults under Wine (a 24 MP copy takes twice as long).
    std::vector<std::shared_ptr<ImageBlock>> spare;
    bool closing = false;
    int status = kDone;
    std::string input;
    std::vector<std::thread> threads;
    std::vector<DWORD> threadIds;   // the writer threads', for a crash report
} g_writers;

void NoteStatus(int status) {
    std::lock_guard<std::mutex> hold(g_writers.lock);
    if (Rank(status) > Rank(g_writers.status)) g_writers.status = status;
}

// One turn's failure, on its own line and counted.
void TurnFailed(int status, const std::string& about, const std::string& reason) {
    std::fputs(("plughost: " + about + reason + "\n").c_str(), stderr);
    std::fflush(stderr);
    GuardBeginWrite();
    ++g_tally.failed;
    GuardEndWrite();
    NoteStatus(status);
}

// Seconds since this process was started.
double SecondsSinceStart() {
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; };
    return ticks(now) > ticks(created) ? double(ticks(now) - ticks(created)) / 1e7 : 0.0;
}

void Write(const Result& result) {
    std::string error;
    const ImageBuffer* image = result.block->image();
    if (!WritePictureFile(result.output.c_str(), image, result.write, &error)) {
        TurnFailed(kWriteFailed, result.about, "cannot write " + result.output + ": " + error);
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, " (%dx%d) at %.2f s\n", image->width, image->height, SecondsSinceStart());
    std::fputs((result.label + ": " + g_writers.input + " -> " + result.output + line).c_str(), stdout);
    std::fflush(stdout);
    NoteStatus(result.status);
}

void WriterLoop() {
    std::unique_lock<std::mutex> hold(g_writers.lock);
    g_writers.threadIds.push_back(GetCurrentThreadId());
    for (;;) {
        g_writers.ready.wait(hold, [] { return g_writers.closing || !g_writers.queue.empty(); });
        if (g_writers.queue.empty()) return;
        Result result = std::move(g_writers.queue.front());
        g_writers.queue.pop_front();
        ++g_writers.busy;
        hold.unlock();
        Write(result);
        const size_t bytes = result.held;
        result.block.reset();
        hold.lock();
        // Two spares keep up with the plug-ins; any more are given back.
        if (result.own && g_writers.spare.size() < 2) g_writers.spare.push_back(std::move(result.own));
        result.own.reset();
        --g_writers.busy;
        g_writers.heldBytes -= bytes;
        g_writers.drained.notify_all();
    }
}

// The copies waiting for the writers stay within this many bytes (a 24 MP
// picture's ten), so that a large picture's copies do not run this 32-bit
// process out of memory; one is always let through.
constexpr size_t kHeldBytesBudget = size_t(1) << 30;

void WaitForRoom(size_t bytes) {
    std::unique_lock<std::mutex> hold(g_writers.lock);
    g_writers.drained.wait(hold, [bytes] {
        return g_writers.heldBytes == 0 || g_writers.heldBytes + bytes <= kHeldBytesBudget;
    });
}

// Every result handed over is written (or its failure said). After a crash
// in a writer thread that writer never ends: then a bounded wait.
void FinishWrites(DWORD crashedThread) {
    std::unique_lock<std::mutex> hold(g_writers.lock);
    auto done = [] { return g_writers.queue.empty() && g_writers.busy == 0; };
    const std::vector<DWORD>& writers = g_writers.threadIds;
    if (std::find(writers.begin(), writers.end(), crashedThread) == writers.end()) g_writers.drained.wait(hold, done);
    else g_writers.drained.wait_for(hold, std::chrono::seconds(30), done);
}

void StopWriters() {
    {
        std::lock_guard<std::mutex> hold(g_writers.lock);
        g_writers.closing = true;
    }
    g_writers.ready.notify_all();
    for (std::thread& thread : g_writers.threads) thread.join();
    g_writers.threads.clear();
}

// The arguments of one group: the options before the first --each, then
// its own.
struct Group {
    const char* plugin;
    const char* output;
    std::vector<char*> own;
};

// IN [options] --each PLUGIN OUT [options] ...; a --resume the crash guard
// added taken out.
int ParseSeries(int argc, char** argv, const char** input, std::vector<char*>* shared, std::vector<Group>* groups,
                RunOptions* resume) {
    if (argc < 3) {
        Usage();
        return kUsage;
    }
    *input = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--resume" && i + 1 < argc) {
            unsigned long next;
            int written, skipped, failed, status;
            if (std::sscanf(argv[i + 1], "%lu,%d,%d,%d,%d", &next, &written, &skipped, &failed, &status) != 5)
                return Fail(kUsage, "--resume wants NEXT,WRITTEN,SKIPPED,FAILED,STATUS: %s", argv[i + 1]);
            resume->resumed = true, resume->next = next;
            resume->tally.written = written, resume->tally.skipped = skipped, resume->tally.failed = failed;
            resume->tally.status = status;
            ++i;
        } else if (argument == "--each") {
            if (i + 2 >= argc) return Fail(kUsage, "--each wants PLUGIN.dll OUT, then that plug-in's options");
            groups->push_back({argv[i + 1], argv[i + 2], {}});
            i += 2;
        } else if (groups->empty()) {
            shared->push_back(argv[i]);
        } else {
            if (argument == "--store" || argument == "--stop-file" || argument == "--outcomes")
                return Fail(kUsage, "%s", (argument + " goes before the first --each").c_str());
            groups->back().own.push_back(argv[i]);
        }
    }
    if (groups->empty()) return Fail(kUsage, "runs wants at least one --each PLUGIN.dll OUT");
    return kDone;
}

// Each group as the one-file form parses "run PLUGIN IN OUT [options]".
int ParseTurns(const char* input, const std::vector<char*>& shared, const std::vector<Group>& groups,
               std::vector<Turn>* turns) {
    static char program[] = "plughost", run[] = "run";
    for (const Group& group : groups) {
        std::vector<char*> arguments = {program, run, const_cast<char*>(group.plugin), const_cast<char*>(input),
                                        const_cast<char*>(group.output)};
        arguments.insert(arguments.end(), shared.begin(), shared.end());
        arguments.insert(arguments.end(), group.own.begin(), group.own.end());
        Turn turn;
        if (int parsed = ParseRunOptions(static_cast<int>(arguments.size()), arguments.data(), &turn.options);
            parsed != kDone)
            return parsed;
        if (turn.options.outDir || turn.options.outcomes)
            return Fail(kUsage, "--out-dir and --outcomes do not go with runs: each --each names its OUT");
        turn.about = std::string(group.plugin) + " -> " + group.output + ": ";
        turns->push_back(std::move(turn));
    }
    return kDone;
}

// Every output checked as the one-file form checks its own, and no two
// plug-ins writing to one file, before any work.
int PlanTurns(const std::vector<Turn>& turns) {
    static const FileNaming naming = {FileKey, IdentifyFile, '\\'};
    std::map<std::string, const char*> byName;
    std::map<FileIdentity, const char*> byIdentity;
    for (const Turn& turn : turns) {
        std::vector<PictureJob> jobs;
        std::string error;
        if (!PlanPictures(turn.options.files, nullptr, nullptr, naming, &jobs, &error))
            return Fail(kUsage, "%s", error.c_str());
        const char* output = turn.options.files[1];
        auto named = byName.emplace(FileKey(output), turn.options.plugin);
        FileIdentity identity;
        const char* first = named.second ? nullptr : named.first->second;
        if (!first && IdentifyFile(output, &identity)) {
            auto same = byIdentity.emplace(identity, turn.options.plugin);
            if (!same.second) first = same.first->second;
        }
        if (first)
            return Fail(kUsage, "%s", ("two plug-ins would write to " + std::string(output) + ": " + first + " and " +
                                       turn.options.plugin).c_str());
    }
    return kDone;
}

// The host libraries the plug-ins import, loaded from the first plug-in's
// folder (where its imports are looked for first) while the picture is
// read, and kept for every turn: each plug-in is unloaded after its turn,
// and would take them, their window classes and the system libraries they
// need down and up again with it.
void LoadHostLibraries(const char* plugin) {
    const std::string full = FullPath(plugin);
    const size_t slash = full.find_last_of("\\/");
    if (slash == std::string::npos) return;
    for (const char* name : {"hostcore.dll", "hostctls.dll", "hostprefs.dll"}) {
        const std::string path = full.substr(0, slash + 1) + name;
        if (FileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            LoadLibraryExW(FileApiName(path.c_str()).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
}

// One plug-in's turn on the UI thread: its settings stored, its dialog, its
// filter on a copy of the picture; the result handed to the writers.
void TakeTurn(size_t index, Turn& turn, const std::shared_ptr<const ImageBlock>& picture) {
    const RunOptions& options = turn.options;
    GuardPicture(index, turn.about.substr(0, turn.about.size() - 2), options.files[1]);
    g_failurePrefix = turn.about;
    g_unsaved.clear();
    KeepSettingsInMemory(0);   // a --use of an earlier turn keeps no later write from the store
    PluginModule plugin;
    HWND owner = nullptr;
    // The picture's copy is made while the store is written and the dialog
    // is up: fresh memory takes its page faults at a cost under Wine.
    std::shared_ptr<ImageBlock> copy;
    std::thread copier;
    auto copyPicture = [&] {
        WaitForRoom(picture->bytes.size());
        try {
            {
                std::lock_guard<std::mutex> hold(g_writers.lock);
                if (!g_writers.spare.empty()) copy = std::move(g_writers.spare.back()), g_writers.spare.pop_back();
            }
            if (copy) *copy = *picture;
            else copy = std::make_shared<ImageBlock>(*picture);
        } catch (const std::bad_alloc&) {
            copy.reset();
        }
    };
    if (options.dialog != RunOptions::kCancel) copier = std::thread(copyPicture);
    auto end = [&](int status) {
        if (copier.joinable()) copier.join();
        if (owner) DestroyWindow(owner);
        // Unloaded, so that a later turn of the same plug-in starts from its
        // compiled-in state, as its own process would.
        if (plugin.module) FreeLibrary(plugin.module);
        g_failurePrefix.clear();
        if (status != kDone) {
            GuardBeginWrite();
            ++g_tally.failed;
            GuardEndWrite();
            NoteStatus(status);
        }
    };
    if (int prepared = PreparePlugin(options, &plugin); prepared != kDone) return end(prepared);
    owner = MakeOwnerWindow();
    const DialogOutcome outcome = RunDialog(options, plugin, owner, "the picture is written unchanged");
    if (outcome == DialogOutcome::kNotShown) return end(kBadPlugin);
    std::shared_ptr<const ImageBlock> result = picture;
    if (outcome != DialogOutcome::kCancelled) {
        if (copier.joinable()) copier.join();
        else copyPicture();
        if (!copy) {   // once more, with every other copy written and freed
            FinishWrites(GetCurrentThreadId());   // this thread is no writer: every write, however long
            copyPicture();
        }
        if (!copy) {
            Fail(kBadInput, "there is not enough memory for this plug-in's copy of the picture");
            return end(kBadInput);
        }
        std::string error;
            if (int applied = ApplyToPicture(plugin, outcome, turn.rect, copy.get(), &error); applied != kDone) {
            Fail(applied, "%s", error.c_str());
            return end(applied);
        }
        result = copy;
    }
    const int status = g_unsaved.empty() ? kDone : kSettingsNotSaved;
    if (status != kDone) Fail(kSettingsNotSaved, "the settings could not be saved to %s", g_unsaved.c_str());
    Result written = {PluginMenuLabel(plugin), options.files[1], turn.about, result,
                      result == picture ? nullptr : copy, options.write, status,
                      result == picture ? 0 : result->bytes.size()};
    written.write.metadata = &result->metadata;
    end(kDone);
    {
        std::lock_guard<std::mutex> hold(g_writers.lock);
        g_writers.heldBytes += written.held;
        g_writers.queue.push_back(std::move(written));
    }
    g_writers.ready.notify_one();
}

}  // namespace

int RunPluginSeries(int argc, char** argv) {
    const char* input;
    std::vector<char*> shared;
    std::vector<Group> groups;
    RunOptions resume;
    if (int parsed = ParseSeries(argc, argv, &input, &shared, &groups, &resume); parsed != kDone) return parsed;
    std::vector<Turn> turns;
    if (int parsed = ParseTurns(input, shared, groups, &turns); parsed != kDone) return parsed;
    if (int planned = PlanTurns(turns); planned != kDone) return planned;
    const RunOptions& first = turns.front().options;
    if (first.store && !SetEnvironmentValue("HOSTPREFS_FILE", first.store))
        return Fail(kUsage, "cannot use the store %s", first.store);

    // After a crash a fresh process goes on with the turns after it, from
    // the same command line.
    StartRunGuard(true, first.stopFile);
    std::wstring restart = QuotedArgument(WideFromUtf8(ProgramFile()));
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--resume") == 0 && i + 1 < argc) {
            ++i;
            continue;
        }
        restart += L" " + QuotedArgument(WideFromUtf8(argv[i]));
    }
    GuardRestartWith(restart);
    GuardSettleBeforeCrashReport(FinishWrites);
    g_tally = resume.tally;
    g_writers.status = resume.resumed ? resume.tally.status : kDone;
    const size_t start = resume.resumed ? resume.next : 0;
    g_tally.pictures = turns.size() > start ? turns.size() - start : 0;
    g_writers.input = input;

    // The picture and every rectangle before anything is stored.
    auto picture = std::make_shared<ImageBlock>();
    std::string error;
    GuardPicture(start, input, turns.front().options.files[1]);
    std::thread hostLibraries(LoadHostLibraries, turns.front().options.plugin);
    const bool read = ReadPictureFile(input, picture.get(), nullptr, &error);
    hostLibraries.join();
    if (!read) {
        StopRunGuard();
        return Fail(kBadInput, "%s", (std::string(input) + ": " + error).c_str());
    }
    std::vector<bool> usable(turns.size(), true);
    for (size_t index = start; index < turns.size(); ++index) {
        Turn& turn = turns[index];
        if (!PictureRect(turn.options.hasRect ? turn.options.rect : nullptr, *picture, turn.rect, &error)) {
            TurnFailed(kBadInput, turn.about, error);
            usable[index] = false;
        }
    }

    // Writers enough to keep up with the plug-ins, each PNG on its share of
    // the cores.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t cores = std::max<size_t>(1, system.dwNumberOfProcessors);
    const size_t writers = std::max<size_t>(1, std::min(cores, g_tally.pictures));
    for (size_t k = 0; k < writers; ++k) g_writers.threads.emplace_back(WriterLoop);
    for (Turn& turn : turns) turn.options.write.pngThreads = static_cast<int>(std::max<size_t>(1, cores / writers));

    for (size_t index = start; index < turns.size(); ++index)
        if (usable[index]) TakeTurn(index, turns[index], picture);
    StopWriters();
    GuardBeginWrite();
    GuardFinished();
    GuardEndWrite();
    StopRunGuard();
    return g_writers.status;
}

}  // namespace plughost
