// The few services a pixel kernel takes from outside: the progress window,
// the failure report, scratch memory and the clock. The plug-ins link the
// versions in services_progress.cpp and services_memory.cpp, which call the
// host libraries, and services_clock.cpp, which reads the C runtime's clock
// and random numbers (each its own object, so that a plug-in imports only
// what it uses); the native tests link a double that records every call,
// the native benchmark one without a progress window, the native library
// one that serves each call from its own context. No <windows.h> here.
#pragma once

#include <cstdint>

#include "frame/controls.h"

// Opaque handle of a progress window; null when none could be made.
typedef void* ProgressWindow;

// Fills `record` for a new window (owner window, caption, "Setting Up",
// button-face background, green bar, 0 %) and asks hostctls for the window.
ProgressWindow ProgressOpen(ProgressRecord* record, const char* caption);

// Sets `percent`, writes "<percent>% Done" into the status and sends it.
void ProgressStep(ProgressWindow window, ProgressRecord* record, int percent);

// Closes the window; a null window is left alone.
void ProgressClose(ProgressWindow window, ProgressRecord* record);

// Shows the "General Failure" box for a progress window that could not be
// made, with the thread's last-error code, and returns when it is dismissed.
void ReportProgressFailure(const char* source, const char* function, int line);

// Scratch memory from the host for the length of one filter call.
void* ScratchAlloc(uint32_t bytes);
void ScratchFree(void* block);

// Calendar time in seconds, as the C runtime's time() gives it.
int32_t ClockSeconds();

// The pseudo-random sequence the stone texture draws from: SeedRandom starts
// it, NextRandom gives its next number, 0 to 32767. The plug-ins use the C
// runtime's srand and rand; the native library runs the same sequence for
// each call on its own.
void SeedRandom(uint32_t seed);
int32_t NextRandom();
