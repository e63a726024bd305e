/*
 * Matches a command text exactly, case included, and sets the collector's thread switch; null or
 * other text changes nothing.
 */
#include "net/debug_gc_switch.h"

#include <cstring>

#include "core/gc.h"

bool DebugEvent_CollectorCommand(const char* text)
{
    if (!text) return false;
    if (std::strcmp(text, "MultithreadGCOn") == 0) {
        GC_SetThreadWanted(true);
        return true;
    }
    if (std::strcmp(text, "MultithreadGCOff") == 0) {
        GC_SetThreadWanted(false);
        return true;
    }
    return false;
}
