#pragma once
// The game's random generator: one process-wide WELL512a generator (16 state words, an index and
// the last seed), seeded through a linear congruential sequence. At load its state is that of
// seed 0, so a game that never seeds draws the same sequence on every run. Main thread only.
//
// This holds the generator and the draws other subsystems make; the random built-ins build on it.
#include <cstdint>

struct RandomState {
    uint32_t words[16];
    uint32_t index;
    uint32_t seed;
};

// Fills the state from the seed, index 0, remembers the seed; returns it.
uint32_t Random_SetSeed(uint32_t seed);
uint32_t Random_GetSeed();
// The next 32-bit output.
uint32_t Random_NextWord();
// One word modulo |n| (n must not be 0).
uint32_t Random_NextInt(int32_t n);
void Random_GetState(RandomState* out);
void Random_SetState(const RandomState& state);
