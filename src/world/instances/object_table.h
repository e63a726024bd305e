#pragma once
// Object definitions: the record every instance is made from (name, parent, sprite, mask, depth,
// flags, physics properties and its table of event handlers), the table of objects by index, and
// the reader of the objects chunk with the linking that follows it.
//
// After loading, each object's `events` holds every handler that applies to it: its own, those
// inherited from its ancestors (the nearest one wins), and collision handlers against an object
// that also apply to that object's descendants. Dispatch therefore never walks the parent chain.
#include <cstdint>
#include <vector>

#include "core/chained_hash.h"
#include "core/game_load_context.h"
#include "core/hash_map.h"
#include "script/event_state.h"
#include "world/instances/instance_list.h"

class CEvent;  // world/object_event.h
class CInstance;
class GameFileCursor;

// Object flag bits. Also: OBJECT_FLAG_COLLIDES 0x8, OBJECT_FLAG_TREE_ENABLED 0x10 and
// OBJECT_FLAG_TRACKED 0x20 in world/instances/instance.h.
constexpr uint32_t OBJECT_FLAG_SOLID = 0x1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 0x2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_FLAG_COLLISIONS_EXPANDED = 0x40;
constexpr uint32_t OBJECT_FLAG_MANAGED = 0x80;  // managed by the rollback layer
// Flags of a new or cleared object: visible and tree-enabled.
constexpr uint32_t OBJECT_FLAGS_DEFAULT = 0x12;

// The event type of collision handlers; their subtype is the other object's index.
constexpr int32_t OBJECT_EVENT_COLLISION = 4;

// An event type (high 32 bits) and subtype (low 32 bits, taken as unsigned so that every
// (type, subtype) pair has its own key).
using EventKey = int64_t;
constexpr EventKey Event_Key(int32_t type, int32_t subtype)
{
    return static_cast<EventKey>((static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) | static_cast<uint32_t>(subtype));
}
constexpr int32_t EventKey_Type(EventKey key) { return static_cast<int32_t>(static_cast<uint64_t>(key) >> 32); }
constexpr int32_t EventKey_Subtype(EventKey key) { return static_cast<int32_t>(static_cast<uint32_t>(key)); }

// ((key x 0x9E3779B97F4A7C55) >> 32) + 1, bit 31 cleared (0 taken as 1).
struct EventKeyHash {
    static int32_t Hash(EventKey key)
    {
        const uint64_t h = (static_cast<uint64_t>(key) * 0x9E3779B97F4A7C55ull) >> 32;
        return HashMap_NonZeroHash(static_cast<uint32_t>(h + 1));
    }
};

// Every handler of an object, own and inherited, by key (open addressing, Robin Hood probing).
using EventMap = RobinHoodMap<EventKey, CEvent*, EventKeyHash>;

// The events that the frame dispatches per instance, each with a slot of its own in an object's
// resolved table (CObject::GetEvent): create, destroy, the 12 alarms, the 3 steps, other 0 to 25
// (outside, boundary, animation end, end of path, the 16 user events...), draw 0 and 64 to 79, clean
// up and pre-create. -1 for every other key (collisions, keys, mouse, asynchronous events...).
constexpr int32_t OBJECT_QUICK_EVENTS = 62;
constexpr int32_t Event_QuickSlot(int32_t type, int32_t subtype)
{
    const auto sub = static_cast<uint32_t>(subtype);
    switch (type) {
    case EV_CREATE: return sub == 0 ? 0 : -1;
    case EV_DESTROY: return sub == 0 ? 1 : -1;
    case EV_ALARM: return sub < 12 ? 2 + static_cast<int32_t>(sub) : -1;  // 2 .. 13
    case EV_STEP: return sub < 3 ? 14 + static_cast<int32_t>(sub) : -1;   // 14 .. 16
    case EV_OTHER: return sub < 26 ? 17 + static_cast<int32_t>(sub) : -1; // 17 .. 42
    case EV_DRAW:                                                        // 43, 44 .. 59
        if (sub == 0) return 43;
        return sub - 64 < 16 ? 44 + static_cast<int32_t>(sub - 64) : -1;
    case EV_CLEANUP: return sub == 0 ? 60 : -1;
    case EV_PRECREATE: return sub == 0 ? 61 : -1;
    default: return -1;
    }
}

struct PhysicsPoint {
    float x = 0;
    float y = 0;
};

// Raised at every change of any object's handler map (Object_EventsChanged); an object whose quick
// table was filled at another value fills it again. Never reset, so that no object can take an old
// table for new.
extern uint64_t g_ObjectEventsEpoch;

class CObject {
public:
    char* name = nullptr;       // owned copy; null: no name
    CObject* parent = nullptr;  // set by Object_LinkParents
    HashMap children{4};        // index -> CObject*: objects whose parent index names this one
    EventMap events{8};         // every handler, own and inherited
    // The handlers of the quick events (Event_QuickSlot) as `events` holds them, filled again at the
    // first look-up after any object's map changed (Object_EventsChanged).
    mutable CEvent* quick[OBJECT_QUICK_EVENTS] = {};
    mutable uint64_t quickEpoch = 0;

    std::vector<PhysicsPoint> physics_points;
    bool physics = false;
    bool physics_sensor = false;
    bool physics_awake = true;
    bool physics_kinematic = false;
    int32_t physics_shape = 0;  // 0 circle; 1 and 2 shapes given by their points
    int32_t physics_group = 0;
    float physics_density = 0;
    float physics_restitution = 0;
    float physics_linear_damping = 0;
    float physics_angular_damping = 0;
    float physics_friction = 0.2f;
    int32_t physics_point_count = 0;

    InstanceList instances;             // the object's own instances, newest last
    InstanceList descendant_instances;  // instances of this object and of all its descendants

    uint32_t flags = OBJECT_FLAGS_DEFAULT;
    int32_t sprite_index = -1;
    int32_t depth = 0;
    int32_t parent_index = -1;
    int32_t mask_index = -1;  // -1: the sprite itself
    int32_t index = -1;       // the object's own index

    CObject() = default;
    explicit CObject(int32_t objectIndex) : index(objectIndex) {}
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    // Frees the name, the lists, the map storage and the handlers this object owns. Objects holding
    // those handlers (inherited or expanded) must have dropped them (RemoveInheritedEvents) first.
    ~CObject();

    // Back to the defaults (the index is kept); frees the handlers this object owns.
    void Clear();
    // Reads the object's record at the cursor (a record of the objects chunk). Failures are
    // recorded in the cursor's image.
    void Load(GameFileCursor record, const GameLoadContext& context);

    void SetName(const char* text);  // copies; null or empty: no name
    void TakeName(char* text);       // takes a memory-manager allocation

    CEvent* GetEvent(int32_t type, int32_t subtype) const;     // own or inherited (the quick events from `quick`)
    // GetEvent with the key's quick slot (Event_QuickSlot) known: a walk over the instances of an
    // object takes it once.
    CEvent* GetEventAt(int32_t slot, int32_t type, int32_t subtype) const
    {
        if (slot >= 0 && quickEpoch == g_ObjectEventsEpoch) return quick[slot];
        return FindEvent(type, subtype, slot);
    }
    CEvent* GetOwnEvent(int32_t type, int32_t subtype) const;  // only when this object owns it
    bool HasEvent(int32_t type, int32_t subtype) const { return GetEvent(type, subtype) != nullptr; }
    // This object's own handler of the key, made (owned by this object, without code) when it has
    // none; an inherited handler of the key is replaced in this object's map only. For handlers the
    // runner or a test sets up; descendants see a new handler after the next Object_LinkParents.
    CEvent* AddOwnEvent(int32_t type, int32_t subtype);

    // Follows parent_index upward through the table; true when it meets `ancestorIndex`.
    bool IsDescendantOf(int32_t ancestorIndex) const;
    // True when this object is `ancestor` or has it among its ancestors (by parent pointers).
    bool IsOrInheritsFrom(const CObject* ancestor) const;

    // Adds every handler of every ancestor (nearest first) whose key this object lacks.
    void InheritEvents();
    // Drops every handler this object does not own.
    void RemoveInheritedEvents();
    // Extends collision handlers against an object to that object's descendants, and takes over
    // the collision handlers that the parent gained that way. Once per object (parent first).
    void ExpandCollisionEvents();
    // Sets `tracked` on the object and its subtree, stopping at objects already collides/tracked.
    void MarkTracked();

    // Appends the instance to the object's own list and to the descendant list of the object and
    // of each ancestor; points the instance at the object.
    static void AddInstance(CObject* object, CInstance* inst);
    // Takes the instance out of the object's own list and the descendant lists along its ancestors.
    static void RemoveInstance(CObject* object, CInstance* inst);

private:
    // GetEvent past its quick table: the map, the quick table filled first when out of date.
    [[gnu::noinline]] CEvent* FindEvent(int32_t type, int32_t subtype, int32_t slot) const;
};

// Empties the table (count 0) and makes the hash of 512 buckets.
void Object_Init();
// To be called after any change of an object's `events`: every object fills its quick table again
// at its next look-up.
void Object_EventsChanged();
// Deletes every object definition; count 0, internal object index 0.
void Object_FreeAll();
// Empties the table, then reads the objects chunk: a count N, N record offsets (0: no object at
// that index), the records. Links parents, inherits and expands handlers, then appends the
// internal object with index N.
// False when the chunk is malformed (the image holds the message; the table then holds what was
// read before the failure, without the internal object).
bool Object_Load(GameFileCursor chunk, const GameLoadContext& context);
// Links parent pointers and children maps, inherits handlers and expands collision handlers of
// every object, in table order.
void Object_LinkParents();
// Writes the "Preparing %d objects" line to the debug output.
bool Object_Prepare();
// Appends an object with the next index; parentIndex -1 for none. Returns the new object.
CObject* Object_Add(const char* name, int32_t parentIndex);
// Takes the object out of the table (the count is unchanged; its index stays unused). Instances,
// children and handlers that point at it keep a usable definition until Object_FreeAll. False
// when no object has the index.
bool Object_Delete(int32_t index);
int32_t Object_Count();
// The object of an index, or null.
CObject* Object_FindByIndex(int32_t index);
// The object of an index when it has instances of its own, else null. For walks over many objects
// that visit instances: an object found empty is not read again until an instance joins it.
CObject* Object_FindWithInstances(int32_t index);
// Bit i of word i / 64 clear: Object_FindWithInstances(i) finds nothing (the bits beyond the
// vector's end are clear). A set bit says only that it may find the object.
const std::vector<uint64_t>& Object_MayHaveInstancesBits();
bool Object_Exists(int32_t index);
// The object's name, "<undefined>" when there is no such object (null for an object without one).
const char* Object_GetName(int32_t index);
// Index of the first object in table order with exactly that name, -1 when none.
int32_t Object_FindByName(const char* name);
// Index of the runner's internal object "__QZInternalObject__<N>" (0 before a load).
int32_t Object_InternalIndex();
// Whether any loaded object is rollback-managed.
bool Object_AnyManaged();
// Whether some sprite field of the chunk carried the bit-31 marker.
bool Object_SpriteMarker();
// Empties the instance lists of every object (the instances are untouched).
void Object_ClearAllInstanceLists();
// The table itself, for walks in table order (bucket 0 to 511, each in insertion order).
const ChainedHash<CObject>& Object_Table();
