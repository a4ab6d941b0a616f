// A recording double of the kernels' services: every progress message,
// failure report and allocation is logged, and the window and the
// allocations can be refused.
#pragma once

#include <string>
#include <vector>

#include "frame/services.h"

struct ServiceLog {
    std::vector<std::string> events;   // "open Soften", "step 40 40% Done", "close", "failure ...", ...
    std::vector<int> percents;         // the percent of every step, in order
    bool refuseWindow = false;
    unsigned long lastError = 5;       // reported with a refused window
    int allocationsAllowed = -1;       // -1: unlimited
    int liveBlocks = 0;                // blocks allocated and not yet freed
    int32_t clock = 1000000;           // ClockSeconds()
};

// The log of the running test; reset by ResetServices().
ServiceLog& Services();
void ResetServices();
