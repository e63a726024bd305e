#pragma once
// Value records: the stored form of script values in buffers, game saves and the saved globals,
// and the 32-bit value hash that hashed containers key values by.
//
// A record is the value's whole kind word (u32, marks included), then by kind word: real and bool
// a double; string its text and a 0 byte; array an s32 count and that many records; pointer,
// int64 and ref the 8-byte payload; int32 an s32. Every other kind word (undefined, null, objects,
// marked kind words ...) has nothing after it; objects come back without their object.
//
// Decisions of this runner (the reader and writer agree on them):
// - An array value without an array is written with the count 0, so that every array record has
//   its count; it reads back as an empty array.
// - An array met again inside itself, and an array nested deeper than VALUE_RECORD_MAX_DEPTH, are
//   written as undefined and reported once the write ends (the format has no form for either).
// - A kind word whose top byte holds anything but the ds marks, or whose kind is unknown, is a
//   corrupt record.
#include <cstdint>

#include "core/rvalue.h"
#include "core/value_depth.h"

class ValueSink;
class ValueSource;

constexpr int VALUE_RECORD_MAX_DEPTH = VALUE_MAX_DEPTH;

// Writes v's record. False when the sink refused a field (a full store that cannot grow).
bool RValue_WriteToBuffer(const RValue* v, ValueSink& sink);

// Reads one record into v, which is raw storage (its old value is not released; its flags are
// kept). A truncated or corrupt record is reported ("Value record ...") and gives false; v then
// holds what was read up to the fault (undefined when nothing was), always a valid value.
bool RValue_ReadFromBuffer(RValue* v, ValueSource& source);

// The value hash: reals truncated to int32, strings the CRC-32 register of their text without the
// final inversion, arrays the low bits of their element block's address, undefined 1, anything
// else the low 32 bits of the payload ("HASH argument is unset" is reported for unset).
uint32_t RValue_Hash(const RValue* v);
// The CRC-32 register (reflected polynomial 0xEDB88320, start 0xFFFFFFFF, no final inversion) over
// a text's bytes.
uint32_t Crc32_Register(const char* text);
