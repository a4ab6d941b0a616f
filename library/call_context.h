// What one library call hands the kernels through frame/services.h: its
// progress callback, its clock, its own random sequence and what went wrong
// with its scratch memory. A call sets the context of each thread it runs a
// kernel on for as long as the kernel runs, so the library keeps no state
// between calls and two calls on two threads never meet.
#pragma once

#include <atomic>
#include <cstdint>

#include "library/imagefilters.h"

struct CallContext {
    imagefilters_progress_fn progress = nullptr;   // null: the kernel's steps go nowhere
    void* user = nullptr;
    bool fixedClock = false;
    int32_t clockSeconds = 0;
    uint32_t random = 1;                          // the random sequence's state
    bool scratchRefused = false;                  // a kernel asked for memory and got none
    std::atomic<bool>* cancelled = nullptr;       // shared by the call's threads
};

// Makes `context` the one the kernels on this thread see until the scope ends.
class CallScope {
public:
    explicit CallScope(CallContext* context);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    CallContext* outer_;
};
