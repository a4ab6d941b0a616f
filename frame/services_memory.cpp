// Scratch memory from hostcore; only the plug-ins that need it pull this in.
#include "frame/host.h"
#include "frame/services.h"

void* ScratchAlloc(uint32_t bytes) { return TevMemAlloc(bytes); }
void ScratchFree(void* block) { TevMemFree(block); }
