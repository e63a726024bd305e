#pragma once
// The rollback layer's state that variable writes consult: whether a rollback game runs, the
// managed read-only depth (above 0 while managed objects may not change) and the text naming the
// phase that makes them read-only. The rollback layer sets them.
#include <cstdint>

extern bool g_bRollbackRunning;
extern int32_t g_RollbackReadOnlyDepth;
extern const char* g_pRollbackReadOnlyReason;
