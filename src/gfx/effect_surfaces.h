#pragma once
// Temporary surfaces lent to layer filters, and the effects manager's step counter that ages them.
// A surface is in use between Acquire and Release; a free one is handed out again to a request of
// exactly its size, and is freed by the first Prune in which the step counter exceeds its release
// stamp by more than 1 (the third step after a release during drawing) when nobody reused it. A
// surface freed behind the pool's back is dropped from it at the next Prune and never handed out.
// Main thread only.
#include <cstdint>

// The first free pooled surface of exactly that size whose surface still exists, else a new
// "surface_rgba8unorm" surface; -1 when none can be made.
int32_t EffectSurfaces_Acquire(int32_t width, int32_t height);
// Every in-use entry of that surface becomes free, stamped with the step counter; an entry that is
// not in use logs "Trying to release temp surface %d which isn't in use\n".
void EffectSurfaces_Release(int32_t surface);
// The manager step's end: drops free entries older than one step (and entries whose surface is
// gone), freeing their surfaces, then counts the step.
void EffectSurfaces_EndStep();
uint32_t EffectSurfaces_StepCounter();
// Pooled entries (tests).
int32_t EffectSurfaces_Count();
// Frees every pooled surface and entry (game end); the step counter is kept.
void EffectSurfaces_FreeAll();
void EffectSurfaces_Reset();
