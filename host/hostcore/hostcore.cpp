// Stand-in for the host's core library: scratch memory and the registry of
// window handles.
//
// For tests, HOSTCORE_ALLOC_LIMIT=N lets the next N allocations succeed and
// refuses every later one (0 refuses all); setting it to a new value starts
// the count again.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "host/common/trace.h"

namespace {

char g_limitSetting[32];
unsigned long g_granted;

bool AllocationRefused() {
    char setting[32];
    DWORD length = GetEnvironmentVariableA("HOSTCORE_ALLOC_LIMIT", setting, sizeof setting);
    if (length == 0 || length >= sizeof setting) {
        g_limitSetting[0] = '\0';
        return false;
    }
    if (std::strcmp(setting, g_limitSetting) != 0) {
        std::strcpy(g_limitSetting, setting);
        g_granted = 0;
    }
    unsigned long limit = std::strtoul(setting, nullptr, 10);
    if (g_granted >= limit) return true;
    ++g_granted;
    return false;
}

}  // namespace

extern "C" void* WINAPI TevMemAlloc(unsigned int bytes) {
    void* block = AllocationRefused() ? nullptr : HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes);
    Trace("hostcore TevMemAlloc %u -> %s", bytes, block ? "block" : "null");
    return block;
}

extern "C" void WINAPI TevMemFree(void* block) {
    Trace("hostcore TevMemFree %s", block ? "block" : "null");
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

// The host keeps nothing per window in this stand-in; the call is traced so
// tests can see that every dialog signs off.
extern "C" int WINAPI TevRemoveHandle(HWND window, int reserved) {
    Trace("hostcore TevRemoveHandle %s %d", TraceHandle(window).c_str(), reserved);
    return 1;
}
