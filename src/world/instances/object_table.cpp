// Object definitions, the object table and the objects chunk reader.
#include "world/instances/object_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/clock.h"
#include "core/console.h"
#include "core/game_file_cursor.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/support.h"
#include "script/event_handler.h"
#include "world/instances/instance.h"
#include "world/rooms/world_state.h"

// Keeps the object definitions: builds them from the objects chunk or one at a time, finds them by
// index or name, and resolves which handler answers each event. Loading reads the records, refuses
// looping parent chains, then links parents, copies inherited handlers down and extends collision
// handlers to descendants, in that order. Handlers are shared by pointer between maps, and
// `owner_index` tells which object deletes them, so inherited pointers must be dropped before
// their owners go. Each change to an event map raises this epoch, which starts above an object's
// initial `quickEpoch` of 0 so that a new object fills its quick table at the first look-up.
uint64_t g_ObjectEventsEpoch = 1;

namespace {

// Linking treats a parent index above this like a missing parent: no parent pointer is set and the
// object enters no children map.
constexpr int32_t kMaxParentIndex = 99999;

bool IsCollision(EventKey key) { return EventKey_Type(key) == OBJECT_EVENT_COLLISION; }

// Every object of the table in table order.
template <class F>
void ForEachObject(F&& fn)
{
    g_World.objects.table.ForEach([&](int32_t, CObject* o) {
        // Walks the table only, so definitions moved to the `deleted` list by Object_Delete are
        // not visited.
        if (o) fn(o);
    });
}

// The key of each quick slot (Event_QuickSlot read backwards).
struct QuickKeys {
    EventKey keys[OBJECT_QUICK_EVENTS] = {};
    constexpr QuickKeys()
    {
        // The bounds must cover every pair that Event_QuickSlot gives a slot: draw subtype 79 is
        // the highest and lands in slot 44 + 15 = 59. A slot left out here would keep key 0, which
        // is type 0, subtype 0, and FindEvent would fill it with the wrong handler.
        for (int32_t type = 0; type < 15; ++type)
            for (int32_t sub = 0; sub < 80; ++sub)
                if (const int32_t slot = Event_QuickSlot(type, sub); slot >= 0) keys[slot] = Event_Key(type, sub);
    }
};
constexpr QuickKeys kQuickKeys;

// Inserts or replaces the handler of a key (no ownership change).
void PutEvent(EventMap& map, EventKey key, CEvent* event)
{
    map.Insert(key, event);
    Object_EventsChanged();
}

// Tests for the key, not the handler: a key stored with a null handler counts as present and is
// not filled by inheritance.
bool Lacks(const EventMap& map, EventKey key) { return map.Find(key) == nullptr; }

}  // namespace

// ---- CObject ------------------------------------------------------------------------------------

CObject::~CObject()
{
    // Clear deletes the owned handlers while the map can still be walked; it leaves the children
    // map alone, so that is released here.
    Clear();
    children.Free();
    events.Free();
}

// Reads `owner_index` through every pointer in the map, so each handler still held must be alive,
// inherited ones included. Raising the epoch afterwards keeps the quick table from handing out
// handlers deleted here. The children map and the physics fields are not reset.
void CObject::Clear()
{
    MemoryManager_Free(name);
    name = nullptr;
    instances.Clear();
    descendant_instances.Clear();
    // An own handler may sit under several keys (collision handlers extended to descendants).
    std::vector<CEvent*> own;
    for (const auto& e : events)
        if (e.value && e.value->owner_index == index) own.push_back(e.value);
    // Sorting brings equal pointers together so that `unique` can drop the repeats; a handler
    // stored under three keys would otherwise be deleted three times.
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    for (CEvent* e : own) delete e;
    events.Clear();
    Object_EventsChanged();
    flags = OBJECT_FLAGS_DEFAULT;
    sprite_index = -1;
    parent_index = -1;
    mask_index = -1;
    depth = 0;
    parent = nullptr;
}

// The fields are read strictly in record order, so a read added, dropped or moved shifts
// everything after it. Handlers go into the map as owned by this object; inherited ones arrive
// later through Object_LinkParents.
void CObject::Load(GameFileCursor r, const GameLoadContext& context)
{
    Clear();
    SetName(r.String());
    const uint32_t sprite = r.U32();
    // With bits 28 to 30 clear, bit 31 is a marker and not part of the index.
    if ((sprite & 0x70000000u) == 0) {
        if (sprite & 0x80000000u) g_World.objects.spriteMarker = true;
        sprite_index = static_cast<int32_t>(sprite & 0x7FFFFFFFu);
    } else {
        // A value with any of those bits set is kept whole: 0xFFFFFFFF becomes -1, no sprite,
        // while 0x80000005 takes the branch above, sets the marker and gives sprite 5.
        sprite_index = static_cast<int32_t>(sprite);
    }
    auto setFlag = [&](uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); };
    setFlag(OBJECT_FLAG_VISIBLE, r.Bool32());
    setFlag(OBJECT_FLAG_MANAGED, r.Bool32());
    setFlag(OBJECT_FLAG_SOLID, r.Bool32());
    depth = r.I32();
    setFlag(OBJECT_FLAG_PERSISTENT, r.Bool32());
    parent_index = r.I32();
    mask_index = r.I32();
    if (flags & OBJECT_FLAG_MANAGED) g_World.objects.anyManaged = true;

    physics_points.clear();
    physics_point_count = 0;
    physics = false;
    if (context.version >= 6) {
        physics = r.Bool32();
        physics_sensor = r.Bool32();
        physics_shape = r.I32();
        physics_density = r.F32();
        physics_restitution = r.F32();
        physics_group = r.I32();
        physics_linear_damping = r.F32();
        physics_angular_damping = r.F32();
        // The position is kept because the version 9 fields are read before the count is checked,
        // and a failure should point at the count itself.
        const uint32_t countAt = r.Pos();
        const int32_t points = r.I32();
        if (context.version >= 9) {
            physics_friction = r.F32();
            physics_awake = r.Bool32();
            physics_kinematic = r.Bool32();
        } else {
            // Records of versions 6 to 8 do not carry these three fields, so they are set here and
            // nothing is read for them.
            physics_friction = 0.2f;
            physics_awake = true;
            physics_kinematic = false;
        }
        // Each point takes two floats, 8 bytes. The product is taken in 64 bits so that a large
        // count cannot wrap, and the test comes before the resize so that a bad count never sizes
        // the vector.
        if (points < 0 || uint64_t(points) * 8 > r.Remaining()) {
            r.FailAt(countAt, "physics point count " + std::to_string(points) + " does not fit the chunk");
            return;
        }
        physics_point_count = points;
        physics_points.resize(static_cast<size_t>(points));
        for (PhysicsPoint& p : physics_points) {
            p.x = r.F32();
            p.y = r.F32();
        }
    }

    // The event type is not stored in the records: it is the position `t` in the outer list. Each
    // inner record starts with its subtype, so the third outer list with subtype 1 gives type 2,
    // subtype 1.
    GameFileOffsetList types = r.OffsetList();
    for (uint32_t t = 0; t < types.Count() && r.Ok(); ++t) {
        if (types.Offset(t) == 0) continue;
        GameFileCursor list = types.Record(t);
        GameFileOffsetList records = list.OffsetList();
        for (uint32_t e = 0; e < records.Count() && list.Ok(); ++e) {
            if (records.Offset(e) == 0) continue;
            GameFileCursor rec = records.Record(e);
            const int32_t subtype = rec.I32();
            if (!rec.Ok()) break;
            auto* event = new CEvent;
            event->owner_index = index;
            CEvent::AttachCode(event, rec, context.hasCode, context.codeEntryCount);
            const EventKey key = Event_Key(static_cast<int32_t>(t), subtype);
            // Deleting the earlier handler is possible because, until linking, each handler read
            // here sits under a single key.
            if (EventMap::Entry* old = events.Find(key)) {
                delete old->value;  // a later record of the same key wins
                old->value = event;
            } else {
                events.Insert(key, event);
            }
        }
    }
    // The inserts above bypass PutEvent, so one raise of the epoch covers them all.
    Object_EventsChanged();
}

// The old name is freed before the new one is copied, so `text` must not point into the object's
// current name.
void CObject::SetName(const char* text)
{
    MemoryManager_Free(name);
    name = (text && *text) ? String_Duplicate(text) : nullptr;
}

void CObject::TakeName(char* text)
{
    MemoryManager_Free(name);
    name = text;
}

// A negative slot means the key has no quick entry and goes straight to the map. Otherwise all 62
// slots are filled at once and stamped with the current epoch, so later quick look-ups on this
// object skip the map until some object's events change.
CEvent* CObject::FindEvent(int32_t type, int32_t subtype, int32_t slot) const
{
    if (slot < 0) {
        const EventMap::Entry* e = events.Find(Event_Key(type, subtype));
        return e ? e->value : nullptr;
    }
    for (int32_t i = 0; i < OBJECT_QUICK_EVENTS; ++i) {
        const EventMap::Entry* e = events.Find(kQuickKeys.keys[i]);
        quick[i] = e ? e->value : nullptr;
    }
    quickEpoch = g_ObjectEventsEpoch;
    return quick[slot];
}

CEvent* CObject::GetEvent(int32_t type, int32_t subtype) const { return GetEventAt(Event_QuickSlot(type, subtype), type, subtype); }

// Ownership is judged by `owner_index`, not by key. A collision handler against object 5 that was
// extended to its child 6 is therefore also found as the own handler against 6, and it is the same
// CEvent.
CEvent* CObject::GetOwnEvent(int32_t type, int32_t subtype) const
{
    CEvent* e = GetEvent(type, subtype);
    return e && e->owner_index == index ? e : nullptr;
}

CEvent* CObject::AddOwnEvent(int32_t type, int32_t subtype)
{
    if (CEvent* own = GetOwnEvent(type, subtype)) return own;
    auto* event = new CEvent;
    event->owner_index = index;
    // An inherited handler under this key is only replaced in this map, not deleted, since its
    // owner still holds it.
    PutEvent(events, Event_Key(type, subtype), event);
    return event;
}

// Starts at the parent, so an object is not its own descendant. With 7 under 3 under 1, object 7
// descends from 3 and 1. Each index is compared before it is looked up, so the index of a removed
// parent still matches, but the walk ends there. Relies on chains that do not loop.
bool CObject::IsDescendantOf(int32_t ancestorIndex) const
{
    for (int32_t p = parent_index; p >= 0;) {
        if (p == ancestorIndex) return true;
        const CObject* o = Object_FindByIndex(p);
        if (!o) return false;
        p = o->parent_index;
    }
    return false;
}

// Follows pointers rather than the table, so it also passes through definitions taken out by
// Object_Delete. A null `ancestor` gives false.
bool CObject::IsOrInheritsFrom(const CObject* ancestor) const
{
    for (const CObject* o = this; o; o = o->parent)
        if (o == ancestor) return true;
    return false;
}

// Walking from the nearest ancestor outward and adding only missing keys is what makes the nearest
// handler win. It does not matter whether an ancestor has already inherited its own: what it holds
// is what this walk would pick anyway, so objects can be handled in table order.
void CObject::InheritEvents()
{
    for (const CObject* a = Object_FindByIndex(parent_index); a; a = Object_FindByIndex(a->parent_index)) {
        for (const auto& e : a->events)
            if (Lacks(events, e.key)) PutEvent(events, e.key, e.value);
    }
}

// Reads the owner of each handler, so it must run while the handlers' owners still have them
// allocated. Null handlers are dropped as well.
void CObject::RemoveInheritedEvents()
{
    if (!events.entries) return;
    for (int32_t i = 0; i < events.capacity;) {
        const EventMap::Entry& e = events.entries[i];
        // Removal shifts the following entries back into slot i: look at it again.
        if (e.hash > 0 && (!e.value || e.value->owner_index != index)) events.RemoveAt(i);
        else ++i;
    }
    Object_EventsChanged();
}

void CObject::ExpandCollisionEvents()
{
    if (flags & OBJECT_FLAG_COLLISIONS_EXPANDED) return;
    // Ancestors first, from the farthest one not yet expanded.
    std::vector<CObject*> chain{this};
    // Stops at the first expanded ancestor; the reversed walk below then finishes each parent
    // before its child, which copies from the parent's map.
    for (CObject* p = parent; p && !(p->flags & OBJECT_FLAG_COLLISIONS_EXPANDED); p = p->parent) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CObject* o = *it;
        // Collision handlers against an object with children, collected before the map grows.
        std::vector<std::pair<CEvent*, const CObject*>> pairs;
        for (const auto& e : o->events) {
            if (!IsCollision(e.key)) continue;
            // Inherited collision handlers are taken too, since InheritEvents has already put them
            // in this map.
            const CObject* other = Object_FindByIndex(EventKey_Subtype(e.key));
            if (other && other->children.count > 0) pairs.emplace_back(e.value, other);
        }
        std::vector<const CObject*> stack;
        for (const auto& [event, other] : pairs) {
            // Depth first over the other object's descendants; a descendant the object already has
            // a handler against keeps it, and its subtree is left to that handler.
            stack.assign(1, other);
            while (!stack.empty()) {
                const CObject* node = stack.back();
                stack.pop_back();
                for (const auto& c : node->children) {
                    const auto* child = static_cast<const CObject*>(c.value);
                    const EventKey key = Event_Key(OBJECT_EVENT_COLLISION, child->index);
                    // Suppose 6 is a child of 5 and 8 a child of 6. With handlers against 5 and 6,
                    // the walk from 5 stops at 6, and 8 gets the handler against 6 from that
                    // pair's own walk.
                    if (!Lacks(o->events, key)) continue;
                    PutEvent(o->events, key, event);
                    stack.push_back(child);
                }
            }
        }
        // The collision handlers the parent gained by its own expansion.
        if (o->parent) {
            // InheritEvents ran before the parent was expanded, so keys the parent gained since
            // are missing here. Copying them after this object's own expansion lets its own
            // handlers win.
            for (const auto& e : o->parent->events)
                if (IsCollision(e.key) && Object_Exists(EventKey_Subtype(e.key)) && Lacks(o->events, e.key))
                    PutEvent(o->events, e.key, e.value);
        }
        o->flags |= OBJECT_FLAG_COLLISIONS_EXPANDED;
    }
}

// An object already marked as colliding or tracked ends the walk on its branch, so its children
// are not visited through it.
void CObject::MarkTracked()
{
    std::vector<CObject*> stack{this};
    while (!stack.empty()) {
        CObject* o = stack.back();
        stack.pop_back();
        if (o->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED)) continue;
        o->flags |= OBJECT_FLAG_TRACKED;
        for (const auto& c : o->children) stack.push_back(static_cast<CObject*>(c.value));
    }
}

namespace {

// One bit per index: index 70 is bit 6 of word 1. Clearing past the end does nothing because
// absent bits already read as clear. The index must not be negative.
void SetMayHaveInstances(int32_t index, bool may)
{
    std::vector<uint64_t>& bits = g_World.objects.mayHaveInstances;
    const size_t word = static_cast<size_t>(index) / 64;
    const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(index) % 64);
    if (word >= bits.size()) {
        if (!may) return;
        bits.resize(word + 1, 0);
    }
    if (may) bits[word] |= bit;
    else bits[word] &= ~bit;
}

}  // namespace

void CObject::AddInstance(CObject* object, CInstance* inst)
{
    inst->object = object;
    object->instances.Add(inst);
    std::vector<ObjectsState::Slot>& byIndex = g_World.objects.byIndex;
    // The bit is set only while the table's look-up still holds this very object. One taken out by
    // Object_Delete can still gain instances without its index being marked again.
    if (object->index >= 0 && static_cast<size_t>(object->index) < byIndex.size() &&
        byIndex[static_cast<size_t>(object->index)].object == object)
        SetMayHaveInstances(object->index, true);
    for (CObject* o = object; o; o = o->parent) o->descendant_instances.Add(inst);
}

// Walks the same parent pointers that AddInstance used, so they must not change while instances
// exist. The may-have-instances bit stays set; Object_FindWithInstances clears it when it next
// finds the list empty.
void CObject::RemoveInstance(CObject* object, CInstance* inst)
{
    object->instances.Remove(inst);
    for (CObject* o = object; o; o = o->parent) o->descendant_instances.Remove(inst);
}

// ---- The table ----------------------------------------------------------------------------------

namespace {

// Enters the object into the table and into the look-up by index.
void Insert(int32_t index, CObject* o)
{
    ObjectsState& objs = g_World.objects;
    CObject* held = objs.table.Insert(index, o)->value;  // a key already present keeps its object
    if (index < 0) return;
    if (static_cast<size_t>(index) >= objs.byIndex.size()) objs.byIndex.resize(static_cast<size_t>(index) + 1);
    // Stores the object the table really holds, not `o`, so that both look-ups agree on a
    // duplicate index.
    objs.byIndex[static_cast<size_t>(index)] = {held};
    SetMayHaveInstances(index, true);
}

}  // namespace

void Object_Init()
{
    Object_FreeAll();
    g_World.objects.table.Init(512);
    g_World.objects.byIndex.clear();
    g_World.objects.mayHaveInstances.clear();
}

void Object_EventsChanged() { ++g_ObjectEventsEpoch; }

void Object_FreeAll()
{
    ObjectsState& objs = g_World.objects;
    // Shared handlers are deleted by their owners: let every other holder drop them first.
    ForEachObject([](CObject* o) { o->RemoveInheritedEvents(); });
    // Removed definitions can hold handlers owned by table objects, and the reverse, so both
    // groups let go before either is deleted.
    for (CObject* o : objs.deleted) o->RemoveInheritedEvents();
    if (objs.table.buckets)
        objs.table.FreeAll([&objs](CObject* o) {
            // Out of the look-up as it leaves the table, as the table itself does.
            if (static_cast<size_t>(o->index) < objs.byIndex.size() && objs.byIndex[static_cast<size_t>(o->index)].object == o)
                objs.byIndex[static_cast<size_t>(o->index)] = {};
            delete o;
        });
    objs.table.Free();
    objs.byIndex.clear();
    objs.mayHaveInstances.clear();
    for (CObject* o : objs.deleted) delete o;
    objs.deleted.clear();
    objs.count = 0;
    objs.internalIndex = 0;
    objs.anyManaged = false;
    objs.spriteMarker = false;
}

bool Object_Load(GameFileCursor chunk, const GameLoadContext& context)
{
    ObjectsState& objs = g_World.objects;
    Object_Init();  // a second objects chunk replaces the first
    GameFileOffsetList list = chunk.OffsetList();
    if (!chunk.Ok()) return false;
    const auto n = static_cast<int32_t>(list.Count());
    objs.count = n;
    for (int32_t i = 0; i < n && chunk.Ok(); ++i) {
        // The index stays empty but still counts, so later objects keep the index of their
        // position in the list.
        if (list.Offset(static_cast<uint32_t>(i)) == 0) continue;
        auto* o = new CObject(i);
        Insert(i, o);
        o->Load(list.Record(static_cast<uint32_t>(i)), context);
    }
    if (!chunk.Ok()) return false;

    // The handler walks up the parent chains assume they end: refuse a file where one loops. Each
    // object is walked once: 1 marks the chain being followed, 2 an object known to lead to an end.
    std::vector<uint8_t> state(static_cast<size_t>(n), 0);
    std::vector<int32_t> path;
    for (int32_t i = 0; i < n; ++i) {
        path.clear();
        int32_t at = i;
        // Stops at a root, at an index outside the file, at a missing object or at one already
        // visited.
        while (at >= 0 && at < n && state[at] == 0 && Object_Exists(at)) {
            state[at] = 1;
            path.push_back(at);
            at = Object_FindByIndex(at)->parent_index;
        }
        // Finished chains are marked 2, so meeting a 1 means the current chain has come back to
        // itself: 3 to 5 to 3 fails at object 3. The 28 skips the seven 4-byte fields that precede
        // the parent index in the record.
        if (at >= 0 && at < n && state[at] == 1) {
            chunk.FailAt(list.Offset(static_cast<uint32_t>(at)) + 28, "object " + std::to_string(at) +
                                                                          " is its own ancestor (parent index " +
                                                                          std::to_string(Object_FindByIndex(at)->parent_index) + ")");
            return false;
        }
        for (int32_t p : path) state[p] = 2;
    }

    // Must follow the loop check, because InheritEvents would not end on a looping chain.
    Object_LinkParents();

    // Made after linking and without a parent, so it takes part in no inheritance. In a file of
    // 120 objects it gets index 120 and the count becomes 121.
    auto* internal = new CObject(n);
    internal->TakeName(String_Duplicate(("__QZInternalObject__" + std::to_string(n)).c_str()));
    Insert(n, internal);
    objs.internalIndex = n;
    objs.count = n + 1;
    return true;
}

void Object_LinkParents()
{
    // Start over, so that a second call (after handlers or parents changed) gives the same result.
    ForEachObject([](CObject* o) {
        o->parent = nullptr;
        o->children.Clear();
        o->flags &= ~OBJECT_FLAG_COLLISIONS_EXPANDED;
        o->RemoveInheritedEvents();
    });
    // A separate pass, since clearing children while linking would wipe links made by objects
    // earlier in the table.
    ForEachObject([](CObject* o) {
        if (o->parent_index < 0 || o->parent_index > kMaxParentIndex) return;
        CObject* p = Object_FindByIndex(o->parent_index);
        if (!p) return;
        o->parent = p;
        p->children.Insert(o->index, o);
    });
    const int64_t start = Timer_GetTime();
    ForEachObject([](CObject* o) { o->InheritEvents(); });
    // Runs only after every object has its inherited handlers and every children map is complete,
    // as expansion reads both.
    ForEachObject([](CObject* o) { o->ExpandCollisionEvents(); });
    OutputConsole->Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(Timer_GetTime() - start));
}

bool Object_Prepare()
{
    OutputConsole->Output("Preparing %d objects:\n", g_World.objects.count);
    return true;
}

// The index comes from the running count, which Object_Delete does not lower, so indices are not
// reused. The new object inherits its parent's handlers at once, but collision handlers against
// the parent are not extended to it here; Object_LinkParents does that.
CObject* Object_Add(const char* name, int32_t parentIndex)
{
    ObjectsState& objs = g_World.objects;
    if (!objs.table.buckets) objs.table.Init(512);
    auto* o = new CObject(objs.count++);
    o->SetName(name);
    o->parent_index = parentIndex;
    Insert(o->index, o);
    if (parentIndex >= 0 && parentIndex <= kMaxParentIndex) {
        if (CObject* p = Object_FindByIndex(parentIndex)) {
            o->parent = p;
            p->children.Insert(o->index, o);
            o->InheritEvents();
        }
    }
    return o;
}

bool Object_Delete(int32_t index)
{
    ObjectsState& objs = g_World.objects;
    CObject* o = index < 0 || !objs.table.buckets ? nullptr : objs.table.Remove(index);
    if (!o) return false;
    objs.byIndex[static_cast<size_t>(index)] = {};
    SetMayHaveInstances(index, false);
    // Out of the table: lookups by index no longer find it. The definition itself stays until the
    // table is freed, for what still points at it: its instances (whose list removal walks its
    // parent chain), its children's parent links and the handlers they inherited from it.
    objs.deleted.push_back(o);
    return true;
}

int32_t Object_Count() { return g_World.objects.count; }

CObject* Object_FindByIndex(int32_t index) { return Object_FindByIndexInPlace(index); }

CObject* Object_FindWithInstances(int32_t index)
{
    std::vector<ObjectsState::Slot>& byIndex = g_World.objects.byIndex;
    if (index < 0 || static_cast<size_t>(index) >= byIndex.size()) return nullptr;
    CObject* object = byIndex[static_cast<size_t>(index)].object;
    const std::vector<uint64_t>& bits = g_World.objects.mayHaveInstances;
    // The bit is tested before the object is touched, which is what spares a walk over many empty
    // objects from reading each one.
    if (!object || !WordBits_Test(bits.data(), bits.size(), index)) return nullptr;
    // Found empty: passed by without reading the object until an instance is added to it.
    if (object->instances.Count() == 0) {
        SetMayHaveInstances(index, false);
        return nullptr;
    }
    return object;
}

const std::vector<uint64_t>& Object_MayHaveInstancesBits() { return g_World.objects.mayHaveInstances; }

bool Object_Exists(int32_t index) { return Object_FindByIndex(index) != nullptr; }

// Gives an empty string for an object without a name, so the result is never null.
const char* Object_GetName(int32_t index)
{
    const CObject* o = Object_FindByIndex(index);
    if (!o) return "<undefined>";
    return o->name ? o->name : "";
}

// Compares names bucket by bucket, case-sensitively, so the cost grows with the number of objects.
// Objects without a name are passed over.
int32_t Object_FindByName(const char* name)
{
    if (!name) return -1;
    for (int32_t b = 0; b < g_World.objects.table.BucketCount(); ++b)
        for (auto* n = g_World.objects.table.buckets[b].first; n; n = n->next)
            if (n->value && n->value->name && std::strcmp(n->value->name, name) == 0) return n->value->index;
    return -1;
}

int32_t Object_InternalIndex() { return g_World.objects.internalIndex; }
bool Object_AnyManaged() { return g_World.objects.anyManaged; }
bool Object_SpriteMarker() { return g_World.objects.spriteMarker; }

void Object_ClearAllInstanceLists()
{
    ForEachObject([](CObject* o) {
        o->instances.Clear();
        o->descendant_instances.Clear();
    });
}

const ChainedHash<CObject>& Object_Table() { return g_World.objects.table; }
