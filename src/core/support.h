#pragma once
// Small routines several subsystems share: environment lookups, the folder part of a path, the next
// power of two and the text hash.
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
