// The audio engine's per-frame services that the frame loop calls.
#include "audio/audio.h"

namespace {
AudioCounters g_counters;
}

void Audio_Tick() { ++g_counters.ticks; }
void Audio_UpdateStreams() { ++g_counters.streamUpdates; }
void Audio_StopAll(bool) { ++g_counters.stopAll; }
const AudioCounters& Audio_GetCounters() { return g_counters; }
void Audio_ResetCounters() { g_counters = AudioCounters{}; }
