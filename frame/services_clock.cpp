// The calendar clock for the kernels that seed from it.
#include <ctime>

#include "frame/services.h"

int32_t ClockSeconds() { return static_cast<int32_t>(std::time(nullptr)); }
