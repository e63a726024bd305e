// The buffer-table mutex that the main loop holds through every tick.
#include "data/buffer_mutex.h"

#include "core/mutex.h"

namespace {
Mutex* g_pBufferMutex = nullptr;
}

Mutex* Buffer_GetTableMutex() { return Mutex::Init(&g_pBufferMutex, "g_pBufferMutex"); }
