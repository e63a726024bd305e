#pragma once
// Variable name tables: names are turned into variable ids once (at load, and when a struct
// member is created by name); every run-time access uses the id.
//
// Ids: a built-in variable is its row number in the built-in variable table (below 10000); every
// other name gets 100000 + its position in the instance-variable name array. The same id names
// the variable on every instance, struct and the global object.
#include <cstddef>
#include <cstdint>

#include "core/hash_map.h"

class QZObjectBase;

constexpr int32_t VARIABLE_ID_FIRST = 100000;

// MurmurHash3 (x86, 32-bit, seed 0) of the text's bytes, AND 0x7FFFFFFF.
uint32_t Murmur3_32(const void* data, size_t length, uint32_t seed);

struct StrKeyHash {
    static int32_t Hash(const char* key);
};
struct StrKeyEqual {
    bool operator()(const char* a, const char* b) const;
};
// Text key -> int32. Keys are not copied: the map points at the caller's text.
using StrHashMap = RobinHoodMap<const char*, int32_t, StrKeyHash, StrKeyEqual>;
constexpr int32_t STRHASHMAP_INITIAL = 128;

// The built-in variable registry plugs in here: name -> row number or -1, and row -> name
// ("<unknown built-in variable>" outside the table). Until it does, no name is a built-in.
using BuiltinVariableFindFn = int32_t (*)(const char* name);
using BuiltinVariableNameFn = const char* (*)(int32_t id);
void Code_Variable_SetBuiltinLookup(BuiltinVariableFindFn find, BuiltinVariableNameFn name);

// Asks the processor to fetch the name map's entry where `name` would rest (a NUL-terminated
// text): a loader that knows the names it will look up a few steps ahead overlaps the cache misses
// of a map far larger than the caches. Changes nothing.
void Code_Variable_PrefetchName(const char* name);

// Empties the tables (reserving the given counts) and makes a new name map of 128 entries (or one
// sized for the counts given).
void Code_Variable_Init(int32_t globalCount, int32_t instanceCount, uint32_t flags);
// Frees every table (shutdown, tests).
void Code_Variable_Free();
// Counts resets of the tables (Init, Free): lets callers cache an id until the tables change.
uint32_t Code_Variable_TablesEpoch();
// Selects the new name lookup of Code_Variable_GetName (code format 15 or later).
void Code_Variable_SetNewFormat(bool newFormat);

// Loading: the map, a built-in, else a new id at the end of the name array. A name on the global
// list gets the id it was loaded with, never its slot position.
int32_t Code_Variable_LoadName(const char* name, int32_t kind);
// Struct members created by name: the map, a built-in, else a new id (reusing an empty position).
int32_t Code_Variable_FindOrAdd(QZObjectBase* object, const char* name);
// Old variables chunk format and the code link: a built-in, the flat list, else appended to it.
int32_t Code_Variable_FindOrAddLegacy(const char* name);
// Enters a copy of the name with that id in the name map.
void Code_Variable_AddName(const char* name, int32_t id);
// The name map's id, or -1. Never adds.
int32_t Code_Variable_Find(const char* name);
// The id a member of that name has on a struct: the name map's id, else a built-in variable's row
// (the id Code_Variable_FindOrAdd gives it), else -1. Never adds.
int32_t Code_Variable_FindMember(const char* name);
int32_t Code_Variable_FindForObject(QZObjectBase* object, const char* name);
// The name of an id: "<unknown built-in variable>" or "<unknown variable>" when there is none.
const char* Code_Variable_GetName(QZObjectBase* object, int32_t id);
// The variable names by position p (id 100000 + p): how many positions there are, and the name at
// one (null for an empty position or one outside).
int32_t Code_Variable_NameCount();
const char* Code_Variable_NameAt(int32_t position);
// Bytecode sent by the debugger: a built-in's row; kinds 0, 1, 2 and 4 the map's id; else -1.
int32_t Code_Variable_FindByKind(const char* name, int32_t kind);

// Global-variable name list: positions are global slots. Adds a copy in the first empty slot.
int32_t Code_Variable_AddGlobalName(const char* name);
int32_t Code_Variable_GlobalCount();
const char* Code_Variable_GlobalName(int32_t slot);

// The code locals table that follows the function table in the functions chunk: a count, then per
// code entry {local count n, code name offset, n x {local index, local name offset}}, 32-bit
// little-endian; names are offsets of NUL-terminated texts in the file image. False (and nothing
// kept) when the table or a name lies outside the given bytes.
bool Code_Variable_LoadLocals(const uint8_t* table, size_t tableSize, const uint8_t* image, size_t imageSize);
struct CodeLocals {
    char* codeName;
    int32_t count;
    char** names;
};
// The locals of a code entry by name, or null.
const CodeLocals* Code_Variable_FindLocals(const char* codeName);
