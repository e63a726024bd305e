#pragma once
// Secure map files: a ds map stored so that only the machine that saved it loads it again. The data
// is an 80-character machine tag (lower-case hex) followed by the base64 text of the map's JSON text
// and its zero byte. It protects the player's saved data, not the program.
//
// The machine tag: from the machine identifier (System_GetMachineId) of n characters, the character
// at index kDsSecureProbeIndex % n gives a position p (its code modulo n); the character at p,
// exclusive-or'd with kDsSecureMaskOdd or kDsSecureMaskEven by the parity of p, is written as three
// decimal digits, which are inserted into the identifier before p. Digest A is the SHA-1 of that text
// with its zero byte, digest B the SHA-1 of the three digits with theirs; the tag is, for each word i
// from 0 to 4, the eight hex digits of word i of A followed by those of word i of B. Data saved with
// other constants does not load.
#include <cstdint>
#include <string>

constexpr int32_t kDsSecureProbeIndex = 7;
constexpr uint8_t kDsSecureMaskOdd = 0x5A;
constexpr uint8_t kDsSecureMaskEven = 0xC3;
constexpr size_t kDsSecureTagLength = 80;

// The 80 characters of this machine's tag.
std::string DsSecure_MachineTag();
// Whether 80 characters are this machine's tag.
bool DsSecure_CheckTag(const char* tag);

// The secure data of a map (an index that names no live map stores an empty object).
std::string DsSecure_Encode(int32_t map);
// A new map from secure data of `length` bytes, or -1 (short data, another machine's tag, text that
// is not a JSON object).
int32_t DsSecure_Decode(const char* data, size_t length);

// Test seam: the identifier source (null: System_GetMachineId).
using DsSecureMachineIdFn = std::string (*)();
void DsSecure_SetMachineIdSource(DsSecureMachineIdFn source);

// Registers ds_map_secure_save, ds_map_secure_load, ds_map_secure_load_buffer and
// ds_map_secure_save_buffer.
void DsSecure_RegisterBuiltins();
