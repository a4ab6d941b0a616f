// The kernels' services for the native benchmark: no progress window, the
// C runtime's clock, and scratch memory that keeps its last block for the
// next call, as a host's warm heap would (OpenCV's destinations are
// allocated once as well), so the quarter turn is timed without the page
// faults of a freshly mapped block.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frame/services.h"

ProgressWindow ProgressOpen(ProgressRecord* record, const char*) {
    record->percent = 0;
    return nullptr;
}
void ProgressStep(ProgressWindow, ProgressRecord* record, int percent) { record->percent = percent; }
void ProgressClose(ProgressWindow, ProgressRecord*) {}
void ReportProgressFailure(const char*, const char*, int) {}
void SeedRandom(uint32_t seed) { std::srand(seed); }
int32_t NextRandom() { return std::rand(); }
int32_t ClockSeconds() { return static_cast<int32_t>(std::time(nullptr)); }

namespace {

// Each block carries its size in front of what the caller sees.
constexpr size_t kFront = 16;
unsigned char* g_kept;

uint32_t BlockBytes(const unsigned char* block) {
    uint32_t bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    return bytes;
}

}  // namespace

void* ScratchAlloc(uint32_t bytes) {
    if (g_kept && BlockBytes(g_kept) >= bytes) {
        unsigned char* block = g_kept;
        g_kept = nullptr;
        return block + kFront;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(kFront + bytes));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    return block + kFront;
}

void ScratchFree(void* memory) {
    if (!memory) return;
    std::free(g_kept);
    g_kept = static_cast<unsigned char*>(memory) - kFront;
}
