#pragma once
// Per-event object lists and the collision pairs.
//
// For each (event type, subtype) that a pass walks, the list of object indices whose objects have
// that event (own or inherited), in ascending index order; a pass then visits each listed object's
// own instances. Only these cells are filled: Create (0, 0), Destroy (1, 0), Alarm (2, 0..12),
// Step (3, 0..16), Keyboard (5, 0..128), Mouse (6, 0..128), Other (7, 0..128), Draw (8, 0..77),
// Key Press (9, 0..128), Key Release (10, 0..128), Gesture (13, 0..128), Pre-Create (14, 0).
// Collision cells (type 4) stay empty: collisions use the pair set and the `collides` marks.
//
// The lists are built from the complete handler maps, after inheritance and collision expansion,
// and must be rebuilt when an object's handlers or parent change. Objects added later join no list
// until the next build.
#include <cstdint>
#include <vector>

#include "core/support.h"

constexpr int32_t EVENT_LIST_TYPES = 15;
constexpr int32_t EVENT_LIST_SUBTYPES = 256;

// One cell: `count` object indices at `items` (grows by 5 entries at a time), and the same indices
// as bits (bit i of word i / 64) in `words` words at `bits`.
struct ObjectListCell {
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t* items = nullptr;
    int32_t words = 0;
    uint64_t* bits = nullptr;
};
// Whether the cell lists the object index (read from the bits).
inline bool ObjectListCell_Has(const ObjectListCell& cell, int32_t index)
{
    return WordBits_Test(cell.bits, static_cast<size_t>(cell.words), index);
}

// (Re)builds every list, then the collision marks and pairs (CreateColPairs) with the header's
// feature word.
void EventLists_Build();
// The same with a given feature word (bit 57 asks for the collision pairs).
void EventLists_Build(uint64_t featureMask);
// Frees the storage of every cell (capacity and count 0) and empties the pair set.
void EventLists_Free();

// The cell of (type, subtype); an empty cell outside the table.
const ObjectListCell& EventLists_Cell(int32_t type, int32_t subtype);
// Whether some cell of the type lists an object (as last built).
bool EventLists_AnyOfType(int32_t type);

// Sets `collides` on both sides of every collision handler. In the full mode (feature bit 57, a
// managed object or an object using physics) also enters the pair of object indices of each
// handler into the pair set.
void CreateColPairs(uint64_t featureMask);
// The pair key: (larger index << 32) | smaller index.
constexpr uint64_t CollisionPair_Key(int32_t a, int32_t b)
{
    const uint32_t lo = static_cast<uint32_t>(a < b ? a : b), hi = static_cast<uint32_t>(a < b ? b : a);
    return (static_cast<uint64_t>(hi) << 32) | lo;
}
bool CollisionPairs_Contains(int32_t a, int32_t b);
int32_t CollisionPairs_Count();
// The keys of the pair set in its iteration order, copied so that a walk over them survives a
// rebuild of the set by an event it performs.
void CollisionPairs_CopyKeys(std::vector<uint64_t>& out);
