// What a host hears from the settings store beyond the plug-ins' three
// calls: a write that could not be made. The plug-ins read no result of
// WriteProInt, so the store itself tells the user, once per save (the run of
// writes that SetPublic starts): by default in a message box owned by the
// host's window that is active, or through the host's own report.
#pragma once

#include <windows.h>

// Called with the store's file name and the reason, both UTF-8.
typedef void(WINAPI* StoreFailureReport)(const char* store, const char* reason);

#ifndef HOSTPREFS_EXPORTS
// Null puts the message box back.
extern "C" __declspec(dllimport) void WINAPI SetStoreFailureReport(StoreFailureReport report);
#endif
