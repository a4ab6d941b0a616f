// frame/services.h for the library: every service answers from the context
// of the call running on this thread (call_context.h). There is no window:
// a progress step goes to the call's callback, which may ask to stop.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frame/progress_record.h"
#include "frame/services.h"
#include "library/call_context.h"

namespace {
thread_local CallContext* t_call = nullptr;
// What the kernels see when they run outside any call (never, in the
// library): no progress, the real clock.
thread_local CallContext t_none;

CallContext* Call() { return t_call ? t_call : &t_none; }
}  // namespace

CallScope::CallScope(CallContext* context) : outer_(t_call) { t_call = context; }
CallScope::~CallScope() { t_call = outer_; }

// The context stands for the window, so a kernel never takes it for one
// that could not be made.
ProgressWindow ProgressOpen(ProgressRecord* record, const char* caption) {
    StartProgressRecord(record, nullptr, caption, 0);
    return Call();
}

void ProgressStep(ProgressWindow window, ProgressRecord* record, int percent) {
    SetProgressPercent(record, percent);
    CallContext* call = static_cast<CallContext*>(window);
    if (!call || !call->progress) return;
    if (call->cancelled && call->cancelled->load(std::memory_order_relaxed)) return;
    if (call->progress(call->user, percent) != 0 && call->cancelled) call->cancelled->store(true);
}

void ProgressClose(ProgressWindow, ProgressRecord*) {}

// Never reached: the context always stands in for the window.
void ReportProgressFailure(const char*, const char*, int) {}

// Each block is mapped for the call with its size in front, in huge pages
// where the system gives them: Flip's quarter turn takes one as large as
// the picture, whose first touch would otherwise fault page by page.
namespace {
constexpr size_t kScratchFront = 64;   // keeps the caller's part aligned as malloc's is
}

void* ScratchAlloc(uint32_t bytes) {
    const size_t mapped = kScratchFront + bytes;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        Call()->scratchRefused = true;
        return nullptr;
    }
    if (mapped >= (size_t{2} << 20)) madvise(memory, mapped, MADV_HUGEPAGE);
    std::memcpy(memory, &mapped, sizeof mapped);
    return static_cast<unsigned char*>(memory) + kScratchFront;
}

void ScratchFree(void* block) {
    if (!block) return;
    unsigned char* memory = static_cast<unsigned char*>(block) - kScratchFront;
    size_t mapped;
    std::memcpy(&mapped, memory, sizeof mapped);
    munmap(memory, mapped);
}

int32_t ClockSeconds() {
    const CallContext* call = Call();
    if (call->fixedClock) return call->clockSeconds;
    return static_cast<int32_t>(std::time(nullptr));
}

// The linear congruential sequence of the C runtime the plug-ins run on
// (multiplier 214013, increment 2531011, bits 16 to 30 of the state), so
// that the stone texture draws the same stones as the plug-in.
void SeedRandom(uint32_t seed) { Call()->random = seed; }

int32_t NextRandom() {
    CallContext* call = Call();
    call->random = call->random * 214013u + 2531011u;
    return static_cast<int32_t>((call->random >> 16) & 0x7FFF);
}
