// The rollback layer's state that the runtime, the rooms and the frame loop consult.
#include "script/rollback_state.h"

bool g_bRollbackRunning = false;
int32_t g_RollbackReadOnlyDepth = 0;
const char* g_pRollbackReadOnlyReason = "";
int32_t Rollback_ManagedCreateGuard = 0;
const char* g_pRollbackManagedCreateReason = "No error";
int64_t g_RollbackSimulationFrame = -1;
int64_t g_RollbackConfirmedFrame = -1;

void Run_SetSimulationFrame(int64_t frame) { g_RollbackSimulationFrame = frame; }
int64_t Run_GetSimulationFrame() { return g_RollbackSimulationFrame; }
void Run_SetConfirmedFrame(int64_t frame) { g_RollbackConfirmedFrame = frame; }
int64_t Run_GetConfirmedFrame() { return g_RollbackConfirmedFrame; }
