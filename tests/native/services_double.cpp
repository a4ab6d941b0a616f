#include "tests/native/services_double.h"

#include <cstdlib>

#include "frame/failure_text.h"
#include "frame/progress_record.h"

namespace {
ServiceLog g_log;
int g_windowToken;   // the address stands for the one open window
}  // namespace

ServiceLog& Services() { return g_log; }
void ResetServices() { g_log = ServiceLog{}; }

// The records are filled as the plug-ins fill them, with no owner window and
// a background of 0, so the log shows the product's own texts.
ProgressWindow ProgressOpen(ProgressRecord* record, const char* caption) {
    StartProgressRecord(record, nullptr, caption, 0);
    g_log.events.push_back(std::string("open ") + record->caption);
    return g_log.refuseWindow ? nullptr : &g_windowToken;
}

void ProgressStep(ProgressWindow window, ProgressRecord* record, int percent) {
    SetProgressPercent(record, percent);
    g_log.percents.push_back(percent);
    g_log.events.push_back(std::string(window ? "step " : "step (no window) ") + std::to_string(percent) + " " +
                           record->status);
}

void ProgressClose(ProgressWindow window, ProgressRecord*) {
    g_log.events.push_back(window ? "close" : "close (no window)");
}

void ReportProgressFailure(const char* source, const char* function, int line) {
    char text[80];
    FormatProgressFailure(text, sizeof text, source, function, line, "CreateTimerDialog", g_log.lastError);
    g_log.events.push_back(std::string("failure ") + text);
}

void* ScratchAlloc(uint32_t bytes) {
    if (g_log.allocationsAllowed == 0) {
        g_log.events.push_back("alloc " + std::to_string(bytes) + " refused");
        return nullptr;
    }
    if (g_log.allocationsAllowed > 0) --g_log.allocationsAllowed;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block) ++g_log.liveBlocks;
    g_log.events.push_back("alloc " + std::to_string(bytes));
    return block;
}

void ScratchFree(void* block) {
    if (block) --g_log.liveBlocks;
    g_log.events.push_back("free");
    std::free(block);
}

void SeedRandom(uint32_t seed) { std::srand(seed); }
int32_t NextRandom() { return std::rand(); }
int32_t ClockSeconds() { return g_log.clock; }
