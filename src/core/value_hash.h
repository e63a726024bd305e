#pragma once
// The value hash: a 32-bit key for any script value, for hashed containers that look values up
// (the array set operations among them). Values that compare equal within the epsilon mostly share
// a key: reals hash by their truncation toward zero.
#include <cstdint>

struct RValue;

// real: truncated toward zero to int32 (NaN and out-of-range give 0x80000000), as unsigned;
// string: the CRC-32 register of its bytes without the final inversion (0 without a record);
// array: the low 32 bits of its element block's address (0 without an array); undefined: 1;
// unset: reports "HASH argument is unset", then the payload's low 32 bits; every other kind: the
// payload's low 32 bits.
uint32_t RValue_Hash(const RValue* v);
