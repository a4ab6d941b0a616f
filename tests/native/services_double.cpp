#include "tests/native/services_double.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/failure_text.h"

namespace {
ServiceLog g_log;
int g_windowToken;   // the address stands for the one open window
}  // namespace

ServiceLog& Services() { return g_log; }
void ResetServices() { g_log = ServiceLog{}; }

ProgressWindow ProgressOpen(ProgressRecord* record, const char* caption) {
    std::memset(record, 0, sizeof *record);
    std::snprintf(record->caption, sizeof record->caption, "%s", caption);
    std::snprintf(record->status, sizeof record->status, "Setting Up");
    record->bar = 0x00FF00;
    g_log.events.push_back(std::string("open ") + record->caption);
    return g_log.refuseWindow ? nullptr : &g_windowToken;
}

void ProgressStep(ProgressWindow window, ProgressRecord* record, int percent) {
    record->percent = percent;
    std::snprintf(record->status, sizeof record->status, "%d%% Done", percent);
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

int32_t ClockSeconds() { return g_log.clock; }
