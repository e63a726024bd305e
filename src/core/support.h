#pragma once
// Small routines several subsystems share: environment lookups, the folder part of a path, the next
// power of two, the text hash and bit tests in arrays of words.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The value of an environment variable as the process holds it; none when it is not set.
std::optional<std::string> Environment_GetVariable(const char* name);

// The path up to its last '/' or '\' (the separator kept when keepSeparator is set); "" when the
// path has no separator or the part before it is empty and the separator is not kept.
std::string Filename_GetDirectory(const char* path, bool keepSeparator);

// The smallest power of two at or above n; 0 for 0 and for every n above 2^31.
int32_t NextPowerOfTwo(uint32_t n);

// MurmurHash3 x86 32-bit of the text's bytes (without the zero) with seed 0.
uint32_t String_Hash(const char* text);

// Bit `index` (bit index % 64 of word index / 64) of `count` 64-bit words; clear below 0 and past
// the end.
inline bool WordBits_Test(const uint64_t* words, size_t count, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) / 64 < count && ((words[static_cast<size_t>(index) / 64] >> (index % 64)) & 1) != 0;
}
