// The kernels' services for the native benchmark: no progress window, plain
// heap memory, the C runtime's clock.
#include <cstdlib>
#include <ctime>

#include "frame/services.h"

ProgressWindow ProgressOpen(ProgressRecord* record, const char*) {
    record->percent = 0;
    return nullptr;
}
void ProgressStep(ProgressWindow, ProgressRecord* record, int percent) { record->percent = percent; }
void ProgressClose(ProgressWindow, ProgressRecord*) {}
void ReportProgressFailure(const char*, const char*, int) {}
void* ScratchAlloc(uint32_t bytes) { return std::malloc(bytes ? bytes : 1); }
void ScratchFree(void* block) { std::free(block); }
int32_t ClockSeconds() { return static_cast<int32_t>(std::time(nullptr)); }
