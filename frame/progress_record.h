// How a filter fills its progress record, shared by the plug-ins' progress
// services (services_progress.cpp) and the native tests' double, so both
// send the same bytes. No <windows.h> here.
#pragma once

#include <cstdint>

#include "frame/controls.h"

// The record of a new window: the owner, the caption (cut to its field),
// "Setting Up", the given background, a pure green bar, 0 %.
void StartProgressRecord(ProgressRecord* record, void* owner, const char* caption, uint32_t background);

// Sets the percent and writes "<percent>% Done" into the status.
void SetProgressPercent(ProgressRecord* record, int percent);
