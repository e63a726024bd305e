#pragma once
// The process-wide random generator: WELL512a with 16 words of state, seeded through a linear
// congruential sequence. Every random draw of every subsystem goes through it (script built-ins,
// shuffles, data structures, particles, extensions), so a seed reproduces a whole run. The rollback
// layer saves and restores the whole state with a game frame.
//
// Main thread only; no lock.
#include <cstdint>

// The saved form: the 16 state words, the index, the seed (72 bytes).
struct RandomState {
    uint32_t words[16];
    uint32_t index;
    uint32_t seed;
};
static_assert(sizeof(RandomState) == 72, "RandomState is 72 bytes");

// The generator's record. At load it holds exactly what Random_SetSeed(0) makes.
struct RandomGenerator {
    RandomState state;
    bool seedReadOnly;  // set by the rollback layer while a rollback game runs; never cleared here
};
extern RandomGenerator g_Random;

// Back to the load state (seed 0 sequence, seed read-write).
void Random_Reset();

// Fills the state from s (index 0), remembers s and returns it.
uint32_t Random_SetSeed(uint32_t s);
// The next 32-bit output.
uint32_t Random_NextWord();
// A word modulo abs(n) (n is never 0).
uint32_t Random_NextInt(int32_t n);
// A word times 2^-32 times x: [0, x) for positive x.
double Random_NextReal(double x);
// Two words, low first, make a 63-bit value v; v modulo n for n > 0, -(v modulo -n) for n < 0.
int64_t Random_NextInt64(int64_t n);
void Random_GetState(RandomState* out);
void Random_SetState(const RandomState* in);

// The seed randomize derives from a reading t of the microsecond clock (plus its start reading).
uint32_t Random_SeedFromTime(int64_t t);
