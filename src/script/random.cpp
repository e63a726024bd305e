// The WELL512a generator, its seeding and the derived draws.
#include "script/random.h"

#include <cstdlib>

namespace {

RandomState SeededState(uint32_t s)
{
    RandomState st{};
    uint32_t x = s;
    for (uint32_t& w : st.words) {
        x = (x * 214013u + 2531011u) >> 16;
        w = x;
    }
    st.index = 0;
    st.seed = s;
    return st;
}

}  // namespace

RandomGenerator g_Random = {SeededState(0), false};

void Random_Reset() { g_Random = {SeededState(0), false}; }

uint32_t Random_SetSeed(uint32_t s)
{
    g_Random.state = SeededState(s);
    return s;
}

uint32_t Random_NextWord()
{
    RandomState& st = g_Random.state;
    uint32_t i = st.index;
    uint32_t a = st.words[i];
    uint32_t c = st.words[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = st.words[(i + 9) & 15];
    c ^= c >> 11;
    a = st.words[i] = b ^ c;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    i = (i + 15) & 15;
    st.index = i;
    a = st.words[i];
    st.words[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return st.words[i];
}

uint32_t Random_NextInt(int32_t n)
{
    const uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return Random_NextWord() % m;
}

double Random_NextReal(double x) { return Random_NextWord() * (1.0 / 4294967296.0) * x; }

int64_t Random_NextInt64(int64_t n)
{
    const uint64_t lo = Random_NextWord();
    const uint64_t hi = Random_NextWord();
    const auto v = static_cast<int64_t>(((hi << 32) | lo) & 0x7FFFFFFFFFFFFFFFull);
    // s * n is n's magnitude; INT64_MIN has none in int64, so its modulo is taken in unsigned.
    if (n > 0) return v % n;
    const uint64_t m = 0ull - static_cast<uint64_t>(n);
    return -static_cast<int64_t>(static_cast<uint64_t>(v) % m);
}

void Random_GetState(RandomState* out) { *out = g_Random.state; }
void Random_SetState(const RandomState* in) { g_Random.state = *in; }

uint32_t Random_SeedFromTime(int64_t t)
{
    const auto sum = static_cast<uint32_t>(t >> 32) + static_cast<uint32_t>(t);
    return sum ^ static_cast<uint32_t>((t >> 16) & 0xFFFF) ^ static_cast<uint32_t>(static_cast<uint64_t>(t) << 16);
}
