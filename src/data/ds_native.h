#pragma once
// Map and list entry points for native code: the audio, input, dialog, networking and extension
// code that hands data to scripts builds and fills ds maps and lists through these, without the
// script built-ins. Every asynchronous event carries its data in a map built here, whose index
// async_load holds while the event runs.
//
// Any thread may call them. The map routines take "DsMutex" around the table and the map (a map
// being built by DsMap_CreateWithEntries is private until it gets its index, so only the index is
// taken under the lock, and reserving the index and storing the map are one step). The list
// routines other than creation, clearing and DsList_AddMap assume that no other thread uses the
// list meanwhile.
#include <cstdint>
#include <initializer_list>
#include <span>

#include "core/rvalue.h"

class CDS_Map;
class CDS_List;

// A new 256-bucket map holding `count` entries given as triples (const char* key, double real,
// const char* text or null): the key as a string, the value the text when one is given, else the
// real (pass a double: the argument list does not convert). A key met again is skipped, so the
// first triple with that key wins. Returns the map's index.
int32_t DsMap_CreateWithEntries(int count, ...);
// The same with the triples as rows.
struct DsMapEntryInit {
    const char* key;
    double real;
    const char* text = nullptr;
};
int32_t DsMap_CreateWithEntries(std::initializer_list<DsMapEntryInit> entries);
int32_t DsMap_CreateWithEntries(std::span<const DsMapEntryInit> entries);
// The same with keys made once by the caller and shared by every map made from them (each key a
// string value and its DS_HashValue), and real values. Main thread only: the key records' counts
// are the main thread's.
struct DsMapSharedKey {
    RValue key;
    uint32_t hash;
};
int32_t DsMap_CreateWithSharedKeys(const DsMapSharedKey* const* keys, const double* values, int count);

// Adds key -> real (bool) to a live map; false when the key text is missing or the index names no
// map, true otherwise (also when the key was there already and kept its value).
bool DsMap_TryAddReal(int32_t map, const char* key, double real);
bool DsMap_AddBool(int32_t map, const char* key, bool value);
// Adds key -> string, real or int64; false when the key was already there (or the index names no
// map, or the key text is missing).
bool DsMap_AddString(int32_t map, const char* key, const char* value);
bool DsMap_AddReal(int32_t map, const char* key, double value);
bool DsMap_AddInt64(int32_t map, const char* key, int64_t value);
// Adds key -> the list index carrying the list mark, so that the map owns the list. A bad map
// reports "Data structure with index does not exist.", a list index that names no list "Invalid
// list index for value".
void DsMap_AddList(int32_t map, const char* key, int32_t list);
// Clears the map (nested destruction included), or reports a bad index.
void DsMap_ClearByIndex(int32_t map);
// The map, or null for an index that names none. The caller must know that no other thread
// destroys it meanwhile.
CDS_Map* DsMap_Get(int32_t map);
// As ds_map_destroy: an index outside the table reports, a freed one is ignored.
void DsMap_Destroy(int32_t map);
// The compiled game's direct ds_map_add: Add on a live map, else "Data structure with index %d,
// does not exist" and false.
bool DsMap_AddValue(int32_t map, const RValue* key, const RValue* value);

// The list, or null after "Data structure with index does not exist.".
CDS_List* DsList_Get(int32_t list);
// As ds_list_create; the new index.
int32_t DsList_CreateNew();
// Appends the map index marked as a map the list owns (the map index is not checked); a bad list
// reports.
void DsList_AddMap(int32_t list, int32_t map);
// Appends an int64; a bad list reports.
void DsList_AddInt64(int32_t list, int64_t value);
// Clears the list (nested destruction included), or reports a bad index.
void DsList_ClearByIndex(int32_t list);
