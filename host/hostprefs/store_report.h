// What a host hears from and tells the settings store beyond the plug-ins'
// three calls: a write that could not be made; a turn with the store held
// from the host's own writes through the plug-in's dialog; values of the
// host's run that no other program's write changes. The plug-ins read no result of
// WriteProInt, so the store itself tells the user, once per save (the run of
// writes that SetPublic starts): by default in a message box owned by the
// host's window that is active, or through the host's own report.
#pragma once

#include <windows.h>

// Called with the store's file name and the reason, both UTF-8.
typedef void(WINAPI* StoreFailureReport)(const char* store, const char* reason);

typedef void(WINAPI* KnownSettingVisit)(const char* section, const char* key, int value, void* context);

#ifndef HOSTPREFS_EXPORTS
// Null puts the message box back.
extern "C" __declspec(dllimport) void WINAPI SetStoreFailureReport(StoreFailureReport report);
// A host's turn with the store, its own values and what it has seen (hostprefs.cpp says more).
extern "C" __declspec(dllimport) int WINAPI HoldStore();
extern "C" __declspec(dllimport) void WINAPI ReleaseStore();
// Inside a hold: the writes from now on replace the file once, when the hold
// ends, rather than one replacement each (and each its own flush to disk).
extern "C" __declspec(dllimport) void WINAPI SaveAtRelease();
extern "C" __declspec(dllimport) void WINAPI RunWithSetting(const char* section, const char* key, int value);
extern "C" __declspec(dllimport) void WINAPI KeepSettingsInMemory(int on);
extern "C" __declspec(dllimport) void WINAPI EnumKnownSettings(int first, KnownSettingVisit visit, void* context);
#endif
