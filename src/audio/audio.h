#pragma once
// The audio engine's per-frame services that the frame loop calls. This build's audio engine is
// the null one: the calls are counted (tests) and do nothing else.
#include <cstdint>

// Per-frame audio update on the main thread (start of every tick that runs a frame).
void Audio_Tick();
// Streamed-sound housekeeping, run at the end of every deferred-change flush.
void Audio_UpdateStreams();
// Stops every playing sound.
void Audio_StopAll(bool flag);

struct AudioCounters {
    int64_t ticks = 0;
    int64_t streamUpdates = 0;
    int64_t stopAll = 0;
};
const AudioCounters& Audio_GetCounters();
void Audio_ResetCounters();
