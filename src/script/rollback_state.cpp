#include "script/rollback_state.h"

bool g_bRollbackRunning = false;
int32_t g_RollbackReadOnlyDepth = 0;
const char* g_pRollbackReadOnlyReason = "";
int32_t Rollback_ManagedCreateGuard = 0;
const char* g_pRollbackManagedCreateReason = "No error";
