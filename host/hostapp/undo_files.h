// The folder of temporary files that holds undo steps beyond the memory
// budget: one per running hostapp under the user's temporary folder, named
// hostapp-undo-PID-TICKS, marked in use by a lock file the process holds open.
#pragma once

#include <windows.h>

#include <string>

// Removes the folders that no running hostapp holds (left by a run that was
// killed or crashed).
void RemoveLeftUndoFolders();

// Makes this process's folder; its path ends in a backslash. Empty when it
// cannot be made (then undo steps stay in memory).
std::string MakeUndoFolder(HANDLE* lock);

// Removes the folder and whatever is left in it, and lets the lock go.
void RemoveUndoFolder(const std::string& folder, HANDLE* lock);
