// The collector and memory commands of the debug_event built-in.
#include "core/debug_commands.h"

#include <cstring>

#include "core/gc.h"
#include "core/memory_manager.h"

// The text is compared whole and with its case, so a lower-case spelling, a trailing blank, an
// unknown word or null returns false with nothing done; each command that matches returns at once.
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
    if (std::strcmp(text, "DumpMemory") == 0) {
        MemoryManager_DumpStats(nullptr, nullptr, false);
        MemoryManager_LogEvent("DumpMemory");
        return true;
    }
    return false;
}
