// Looking into a loaded module's exports.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The named export as a pointer of the given function type, or null.
template <typename Function>
Function ExportOf(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The names in the module's export table, in the table's order.
std::vector<std::string> ExportNames(HMODULE module);
