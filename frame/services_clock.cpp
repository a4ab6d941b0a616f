// The calendar clock for the kernels that seed from it, and the C runtime's
// random numbers they draw.
//
// For tests, PLUGIN_CLOCK_SECONDS=<n> (a signed decimal number) stops the
// clock at second n, so a run that draws from the clock is reproducible.
#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "frame/services.h"

namespace {

// The stopped second, if the variable holds a whole number that fits.
bool StoppedClock(int32_t* seconds) {
    char text[32];
    const DWORD length = GetEnvironmentVariableA("PLUGIN_CLOCK_SECONDS", text, sizeof text);
    if (length == 0 || length >= sizeof text) return false;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    *seconds = static_cast<int32_t>(value);
    return true;
}

}  // namespace

int32_t ClockSeconds() {
    int32_t seconds;
    if (StoppedClock(&seconds)) return seconds;
    return static_cast<int32_t>(std::time(nullptr));
}

void SeedRandom(uint32_t seed) { std::srand(seed); }
int32_t NextRandom() { return std::rand(); }
