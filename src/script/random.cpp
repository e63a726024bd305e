// The WELL512a generator behind every random draw of the game.
#include "script/random.h"

namespace {

// Stretches a seed into sixteen words, each fed back to make the next (seed 0 gives 38, then 162),
// and draws by rewriting two words of that shared state, so restoring a saved copy replays the
// same draws.
RandomState Seeded(uint32_t seed)
{
    RandomState s{};
    uint32_t x = seed;
    for (uint32_t& w : s.words) {
        x = (x * 214013u + 2531011u) >> 16;
        w = x;
    }
    s.index = 0;
    s.seed = seed;
    return s;
}

RandomState g_Random = Seeded(0);

}  // namespace

uint32_t Random_SetSeed(uint32_t seed)
{
    g_Random = Seeded(seed);
    return seed;
}

uint32_t Random_GetSeed() { return g_Random.seed; }

uint32_t Random_NextWord()
{
    uint32_t* w = g_Random.words;
    uint32_t i = g_Random.index;
    uint32_t a = w[i];
    uint32_t c = w[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = w[(i + 9) & 15];
    c ^= c >> 11;
    a = w[i] = b ^ c;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    // Adding 15 modulo 16 steps the index back by one, so 0 goes to 15.
    i = (i + 15) & 15;
    g_Random.index = i;
    a = w[i];
    w[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return w[i];
}

uint32_t Random_NextInt(int32_t n)
{
    // Negating in unsigned arithmetic keeps INT32_MIN defined, giving 2147483648.
    const uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    const uint32_t word = Random_NextWord();
    // The word is drawn first, so n == 0 also advances the generator.
    return m ? word % m : 0;
}

void Random_GetState(RandomState* out) { *out = g_Random; }
void Random_SetState(const RandomState& state) { g_Random = state; }
