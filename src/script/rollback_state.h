#pragma once
// The rollback layer's state that variable writes consult: whether a rollback game runs, the
// managed read-only depth (above 0 while managed objects may not change) and the text naming the
// phase that makes them read-only. The rollback layer sets them.
#include <cstdint>

extern bool g_bRollbackRunning;
extern int32_t g_RollbackReadOnlyDepth;
extern const char* g_pRollbackReadOnlyReason;
// Above 0 while rollback-managed instances may not be created (draw and destroy events, before
// the rollback start event), with the text that names why ("No error" when it was never raised).
extern int32_t Rollback_ManagedCreateGuard;
extern const char* g_pRollbackManagedCreateReason;
// The frame the rollback session simulates and the last frame every peer confirmed (-1: none).
void Run_SetSimulationFrame(int64_t frame);
int64_t Run_GetSimulationFrame();
void Run_SetConfirmedFrame(int64_t frame);
int64_t Run_GetConfirmedFrame();
