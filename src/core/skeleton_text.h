#pragma once
// The scrambling of the skeleton texts (skeleton JSON and atlas) of skeletal sprites stored in the
// game data: each byte has the next value of a key stream subtracted (k starts at the seed, then
// k := k x (k + 1) modulo 256). The game data writer adds the same stream.
#include <cstddef>
#include <cstdint>

constexpr uint8_t kSkeletonTextSeed = 0x5B;

inline void SkeletonText_Descramble(uint8_t* bytes, size_t length)
{
    uint8_t k = kSkeletonTextSeed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] - k);
        k = static_cast<uint8_t>(k * (k + 1));
    }
}

inline void SkeletonText_Scramble(uint8_t* bytes, size_t length)
{
    uint8_t k = kSkeletonTextSeed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] + k);
        k = static_cast<uint8_t>(k * (k + 1));
    }
}
