// Per-event object lists and the collision pairs.
#include "world/events/event_lists.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "script/event_handler.h"
#include "world/instances/instance.h"
#include "world/rooms/loaded_game.h"
#include "world/instances/object_table.h"
#include "world/rooms/world_state.h"

namespace {

// Builds, for each event type and subtype, the list of objects that handle it, so that a dispatch
// can walk those objects alone. EventLists_Build empties the cells but keeps their storage,
// refills them from the objects' handler maps, and then lets CreateColPairs mark the colliding
// objects and enter their pairs. The results live in g_World.events, where the lookups read them,
// and reflect the handlers as they stood at the last build.
constexpr int32_t kCellGrowth = 5;
constexpr uint64_t kFeaturePairs = uint64_t{1} << 57;

// The last subtype that has a list, per type; -1: the type has none.
constexpr int32_t kLastSubtype[EVENT_LIST_TYPES] = {
    0,    // create
    0,    // destroy
    12,   // alarm
    16,   // step
    -1,   // collision: pairs instead
    128,  // keyboard
    128,  // mouse
    128,  // other and asynchronous
    77,   // draw
    128,  // key press
    128,  // key release
    -1,   // trigger
    -1,   // clean up
    128,  // gesture
    0,    // pre-create
};

// Adds the index to both forms of the cell, the array and the bits. Neither duplicates nor order
// are tested here: the cell stays sorted only because the caller walks the objects in ascending
// order.
void Append(ObjectListCell& cell, int32_t index)
{
    if (cell.count == cell.capacity) {
        cell.capacity += kCellGrowth;
        cell.items = static_cast<int32_t*>(
            MemoryManager_Realloc(cell.items, sizeof(int32_t) * static_cast<size_t>(cell.capacity), __FILE__, __LINE__));
    }
    cell.items[cell.count++] = index;
    const int32_t word = index / 64;
    // The bits grow to just the word needed: index 130 falls in word 2, so a cell with one word
    // goes to three, and bit 2 of the last is set. The new words are zeroed so that no stray bit
    // lists an object that was never added.
    if (word >= cell.words) {
        const int32_t words = word + 1;
        cell.bits =
            static_cast<uint64_t*>(MemoryManager_Realloc(cell.bits, sizeof(uint64_t) * static_cast<size_t>(words), __FILE__, __LINE__));
        for (int32_t w = cell.words; w < words; ++w) cell.bits[w] = 0;
        cell.words = words;
    }
    cell.bits[word] |= uint64_t{1} << (index % 64);
}

}  // namespace

void EventLists_Build() { EventLists_Build(World_LoadedGame().featureMask); }

void EventLists_Build(uint64_t featureMask)
{
    for (auto& type : g_World.events.cells)
        for (ObjectListCell& cell : type) {
            // Capacity and word count stay, so a rebuild reuses the memory. The bits need clearing
            // as well as the count, or an object that lost its handler would still test as listed.
            cell.count = 0;
            for (int32_t w = 0; w < cell.words; ++w) cell.bits[w] = 0;
        }
    g_World.events.listedTypes = 0;
    // Each object's handlers in one walk; objects in ascending index order keep every cell sorted.
    const int32_t count = Object_Count();
    for (int32_t i = 0; i < count; ++i) {
        const CObject* o = Object_FindByIndex(i);
        if (!o) continue;
        for (const auto& e : o->events) {
            const int32_t type = EventKey_Type(e.key), subtype = EventKey_Subtype(e.key);
            // The type is checked before it indexes kLastSubtype. A last subtype of -1 rejects
            // every subtype, while alarms are listed up to subtype 12 and dropped from 13 on.
            if (type < 0 || type >= EVENT_LIST_TYPES || subtype < 0 || subtype > kLastSubtype[type]) continue;
            Append(g_World.events.cells[type][subtype], i);
            g_World.events.listedTypes |= uint32_t{1} << type;
        }
    }
    CreateColPairs(featureMask);
}

void EventLists_Free()
{
    for (auto& type : g_World.events.cells)
        for (ObjectListCell& cell : type) {
            MemoryManager_Free(cell.items);
            MemoryManager_Free(cell.bits);
            // Resets the freed pointers together with capacity and words, so that the next Append
            // allocates afresh.
            cell = ObjectListCell{};
        }
    g_World.events.listedTypes = 0;
    g_World.events.pairs.clear();
}

bool EventLists_AnyOfType(int32_t type)
{
    return type >= 0 && type < EVENT_LIST_TYPES && (g_World.events.listedTypes & (uint32_t{1} << type)) != 0;
}

const ObjectListCell& EventLists_Cell(int32_t type, int32_t subtype)
{
    // Static because a reference to it is returned; its count of 0 ends a walk at once.
    static const ObjectListCell kEmpty;
    if (type < 0 || type >= EVENT_LIST_TYPES || subtype < 0 || subtype >= EVENT_LIST_SUBTYPES) return kEmpty;
    return g_World.events.cells[type][subtype];
}

void CreateColPairs(uint64_t featureMask)
{
    const int64_t start = Timer_GetTime();
    const int32_t count = Object_Count();
    bool full = (featureMask & kFeaturePairs) != 0 || Object_AnyManaged();
    for (int32_t i = 0; i < count && !full; ++i)
        if (const CObject* o = Object_FindByIndex(i)) full = o->physics;

    int32_t withCollisions = 0;
    for (int32_t i = 0; i < count; ++i) {
        CObject* o = Object_FindByIndex(i);
        if (!o) continue;
        bool counted = false;
        for (const auto& e : o->events) {
            if (EventKey_Type(e.key) != OBJECT_EVENT_COLLISION) continue;
            // Set before the other object is looked up, so the handler's owner is marked even when
            // the other index names no object.
            o->flags |= OBJECT_FLAG_COLLIDES;
            if (full && !counted) {
                ++withCollisions;
                counted = true;
            }
            CObject* other = Object_FindByIndex(EventKey_Subtype(e.key));
            if (!other) continue;
            other->flags |= OBJECT_FLAG_COLLIDES;
            // The key orders the two indices, so handlers of 3 against 7 and of 7 against 3 share
            // one entry.
            if (full) g_World.events.pairs.insert(CollisionPair_Key(i, other->index));
        }
    }
    const int64_t elapsed = Timer_GetTime() - start;
    OutputConsole->Output(
        "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final size %d\n",
        static_cast<double>(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed), count, 0, withCollisions, 0,
        static_cast<int>(g_World.events.pairs.size()));
}

bool CollisionPairs_Contains(int32_t a, int32_t b) { return g_World.events.pairs.count(CollisionPair_Key(a, b)) != 0; }

int32_t CollisionPairs_Count() { return static_cast<int32_t>(g_World.events.pairs.size()); }

void CollisionPairs_CopyKeys(std::vector<uint64_t>& out) { out.assign(g_World.events.pairs.begin(), g_World.events.pairs.end()); }
