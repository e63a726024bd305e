// Object events and their dispatch over instances and per-event object lists.
#include "world/events/events.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <type_traits>
#include <vector>

#include "core/array.h"  // g_pGlobalObject
#include "core/rvalue.h"
#include "data/async_events.h"
#include "data/ds.h"
#include "data/ds_native.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/event_handler.h"
#include "world/collision/collision_pass.h"
#include "world/events/event_lists.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/rooms/loaded_game.h"
#include "world/instances/object_table.h"
#include "world/events/other_events.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/world_state.h"

namespace {

const ObjectListCell& ObjectsWith(int32_t type, int32_t subtype)
{
    if (g_World.events.listsStale) ObjectLists_Build();
    return EventLists_Cell(type, subtype);
}

}  // namespace

const ObjectListCell& Event_ObjectsWith(int32_t type, int32_t subtype) { return ObjectsWith(type, subtype); }

namespace {

// Every object of the table, in index order.
template <class Fn>
void ForEachObject(Fn&& fn)
{
    const int32_t count = Object_Count();
    for (int32_t i = 0; i < count; ++i)
        if (CObject* o = Object_FindByIndex(i)) fn(o);
}

// Takes the dispatch stamp for a stage: instances created from here on carry a higher one.
int64_t TakeStamp() { return g_World.instances.eventStamp++; }

bool Dispatchable(const CInstance* inst, int64_t stamp) { return inst->IsActive() && inst->creation_stamp <= stamp; }

bool IsInstance(const CInstance* self) { return self && self->objectKind == OBJKIND_INSTANCE; }

// The object's own instances that existed at `stamp`, each given to fn. The list is re-read as it
// goes, so instances may be added or flagged by the handlers. kPrefetch: fn runs code over the
// instance and its variables (a walk that reads a field or two passes the prefetches by).
template <bool kPrefetch = true, class Fn>
void ForOwnInstances(CObject* object, int64_t stamp, Fn&& fn)
{
    // The list as an array, taken again after each handler (the only thing that may change it).
    InstanceListView list(object->instances);
    for (int i = 0; i < list.count; ++i) {
        // The instances next in line, a stage of their memory each (see CInstance::Prefetch); away
        // from the list's end one test covers the three.
        if constexpr (kPrefetch) {
            if (i + 3 < list.count) {
                list.items[i + 3]->Prefetch();
                list.items[i + 2]->PrefetchCellBlock();
                list.items[i + 1]->PrefetchMapEntries();
            } else {
                if (i + 2 < list.count) list.items[i + 2]->PrefetchCellBlock();
                if (i + 1 < list.count) list.items[i + 1]->PrefetchMapEntries();
            }
        }
        CInstance* inst = list.items[i];
        if (inst->object != object || !Dispatchable(inst, stamp)) continue;
        // A visitor that answers whether it ran anything (an event) is taken at its word.
        if constexpr (std::is_same_v<decltype(fn(inst)), bool>) {
            if (!fn(inst)) continue;
        } else {
            fn(inst);
        }
        list.Refresh();
    }
}

// Whether the room guard lets the event through.
bool RoomAllows(const CInstance* self, int32_t type)
{
    if (type == EV_CLEANUP) return !g_bScriptError;
    if (g_World.roomSwitch.code == ROOM_SWITCH_NONE) return true;
    const bool kept = (IsInstance(self) && self->HasFlag(INSTANCE_FLAG_PERSISTENT)) || Room_Current()->persistent;
    if (!kept) return false;
    return type == EV_CREATE || type == EV_DESTROY || type == EV_ALARM || type == EV_OTHER || type == EV_PRECREATE;
}

// Runs a handler's code; the caller has set the current event and cleared argument_relative. The
// handler's event function when it has one; else its compiled event function (through
// Code_ExecuteCompiledEvent); else its code entry, the result discarded.
inline bool RunHandler(const CEvent* event, CInstance* self, CInstance* other)
{
    if (event->function) {
        event->function(self, other);
        return true;
    }
    if (const EventFunction fn = event->compiled) return Code_ExecuteCompiledEvent(fn, self, other);
    if (!event->code) return true;
    RValue result;
    RValue_InitUnset(&result);
    result.flags = 0;
    const bool ok = Code_ExecuteReport(self, other, event->code, result, 1);
    RValue_Destroy(&result);
    return ok;
}

// The current event and argument_relative as they stood, put back by Restore and at the end of the
// scope (also when a script exception passes through).
struct EventStateScope {
    int32_t type = g_CurrentEventType, number = g_CurrentEventNumber, object = g_CurrentEventObject;
    bool relative = g_ArgumentRelative;
    void Restore() const
    {
        g_CurrentEventType = type;
        g_CurrentEventNumber = number;
        g_CurrentEventObject = object;
        g_ArgumentRelative = relative;
    }
    ~EventStateScope() { Restore(); }
};

// One more dispatch in progress for the scope.
struct DepthScope {
    DepthScope() { ++g_World.events.depth; }
    ~DepthScope() { --g_World.events.depth; }
};

// Sets the current event to the handler's (its owner is the event object) and clears
// argument_relative, for the handler about to run.
inline void EnterHandler(const CEvent* event, int32_t type, int32_t subtype)
{
    g_CurrentEventObject = event->owner_index;
    g_CurrentEventType = type;
    g_CurrentEventNumber = subtype;
    g_ArgumentRelative = false;
}

// Steps of a dispatch once the guards have passed and the handler is found: the depth limit, the
// current event set to the handler's and restored (also when a script exception passes through),
// the handler run. In line in each dispatch: the draw and user events of a busy room take it many
// times a step.
[[gnu::always_inline]] inline bool RunFound(const CEvent* event, CInstance* self, CInstance* other, int32_t type, int32_t subtype)
{
    if (!event) return false;
    const EventStateScope state;
    const DepthScope depth;
    if (g_World.events.depth > EVENT_MAX_DEPTH) {
        Error_Report("%s", EVENT_DEPTH_MESSAGE);
        return false;
    }
    EnterHandler(event, type, subtype);
    RunHandler(event, self, other);
    return true;
}

// The handler of an object index's event (own or inherited), or null; in line in each dispatch,
// with the event's quick slot folded where the event is fixed.
[[gnu::always_inline]] inline const CEvent* FindHandler(int32_t objectIndex, int32_t type, int32_t subtype)
{
    const CObject* object = Object_FindByIndexInPlace(objectIndex);
    return object ? object->GetEventAt(Event_QuickSlot(type, subtype), type, subtype) : nullptr;
}

bool RunEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    return RunFound(FindHandler(objectIndex, type, subtype), self, other, type, subtype);
}

}  // namespace

bool Event_Execute(const CEvent* event, CInstance* self, CInstance* other)
{
    struct Relative {
        bool saved = g_ArgumentRelative;
        Relative() { g_ArgumentRelative = false; }
        ~Relative() { g_ArgumentRelative = saved; }
    } relative;
    return RunHandler(event, self, other);
}

void Event_SetHandler(int32_t objectIndex, int32_t type, int32_t subtype, EventFunction function)
{
    CObject* object = Object_FindByIndex(objectIndex);
    if (!object) return;
    if (function) {
        object->AddOwnEvent(type, subtype)->function = function;
    } else {
        CEvent* own = object->GetOwnEvent(type, subtype);
        if (!own) return;
        // Descendants share the handler: they drop it (with every inherited one) before it goes;
        // the relinking below gives them back the rest.
        ForEachObject([](CObject* o) { o->RemoveInheritedEvents(); });
        EventMap& events = object->events;
        for (int32_t i = 0; i < events.capacity;) {
            // Collision handlers may sit under several keys of their owner.
            if (events.entries[i].hash > 0 && events.entries[i].value == own) events.RemoveAt(i);
            else ++i;
        }
        Object_EventsChanged();
        delete own;
    }
    Object_LinkParents();
    g_World.events.listsStale = true;
}

const CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t subtype) { return FindHandler(objectIndex, type, subtype); }

void Event_ClearHandlers()
{
    // Handlers are shared along inheritance and collision expansion: gather each once, by its owner.
    std::vector<CEvent*> own;
    ForEachObject([&](CObject* o) {
        for (const auto& e : o->events)
            if (e.value && e.value->owner_index == o->index) own.push_back(e.value);
        o->events.Clear();
        o->flags &= ~OBJECT_FLAG_COLLISIONS_EXPANDED;
    });
    Object_EventsChanged();
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    for (CEvent* e : own) delete e;
    ObjectLists_Free();
}

int32_t Event_Depth() { return g_World.events.depth; }

namespace {

// The guards of a dispatch to an instance (a non-instance is reported, no room or a room that does
// not allow the event runs nothing), then the handler found for it run.
bool PerformFound(const CEvent* event, CInstance* self, CInstance* other, int32_t type, int32_t subtype)
{
    if (!IsInstance(self)) {
        Error_Report("%s", EVENT_NOT_INSTANCE_MESSAGE);
        if (!self) return false;
    }
    if (!g_World.rooms.current || !RoomAllows(self, type)) return false;
    return RunFound(event, self, other, type, subtype);
}

}  // namespace

bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    return PerformFound(FindHandler(objectIndex, type, subtype), self, other, type, subtype);
}

bool Event_PerformCurrentAsync(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    return RunEvent(self, other, objectIndex, type, subtype);
}

void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype)
{
    if (!self) return;
    try {
        if (!IsInstance(self)) {
            PerformEvent(self, other, -1, type, subtype);
            return;
        }
        // PerformEvent with the guards first: a dispatch they stop looks for no handler.
        if (!g_World.rooms.current || !RoomAllows(self, type)) return;
        RunFound(FindHandler(self->objectIndex, type, subtype), self, other, type, subtype);
    } catch (const QZMVLException& e) {
        Exception_ReportUnhandled(e);
    }
}

void Event_PerformAll(int32_t type, int32_t subtype)
{
    if (Run_GetRoomSwitchCode() != ROOM_SWITCH_NONE || !Room_Current()) return;
    const int64_t stamp = TakeStamp();
    InstanceList& list = Room_ActiveInstances();
    for (int i = 0; i < list.Count(); ++i) {
        CInstance* inst = list.At(i);
        if (Dispatchable(inst, stamp)) PerformEvent(inst, inst, inst->objectIndex, type, subtype);
    }
}

void Event_Inherited(CInstance* self, CInstance* other)
{
    const CObject* owner = Object_FindByIndexInPlace(g_CurrentEventObject);
    if (!owner) {
        Error_Report("%s", EVENT_NOT_INSTANCE_MESSAGE);
        return;
    }
    PerformEvent(self, other, owner->parent_index, g_CurrentEventType, g_CurrentEventNumber);
}

void Event_User(CInstance* self, CInstance* other, int32_t n) { Event_Perform(self, other, EV_OTHER, n + 10); }

void ObjectLists_Build()
{
    EventLists_Build();
    g_World.events.listsStale = false;
}

void ObjectLists_Free()
{
    EventLists_Free();
    g_World.events.listsStale = true;
}

namespace {

// Every object on the event's list that may have instances, in ascending index order, given to fn.
template <class Fn>
void ForListedObjects(int32_t type, int32_t subtype, Fn&& fn)
{
    // The list as bits, copied: handlers may change handlers, which rebuilds the lists. A short
    // list is copied to the stack, so that a walk allocates nothing.
    const ObjectListCell& cell = ObjectsWith(type, subtype);
    const int32_t words = cell.count > 0 ? cell.words : 0;
    if (words <= 0) return;
    constexpr int32_t kOnStack = 16;
    uint64_t local[kOnStack];
    std::vector<uint64_t> spill;
    const uint64_t* listed = local;
    if (words <= kOnStack) {
        std::copy(cell.bits, cell.bits + words, local);
    } else {
        spill.assign(cell.bits, cell.bits + words);
        listed = spill.data();
    }
    // In ascending index order, as the list holds them. An object that cannot have instances is
    // passed by on its bit alone; the bits are read again after every object, since handlers
    // create and destroy instances.
    const std::vector<uint64_t>& may = Object_MayHaveInstancesBits();
    for (int32_t w = 0; w < words; ++w) {
        uint64_t pending = listed[w];
        while (pending) {
            const uint64_t candidates = pending & (static_cast<size_t>(w) < may.size() ? may[static_cast<size_t>(w)] : 0);
            if (!candidates) break;
            const int bit = std::countr_zero(candidates);
            pending &= ~((uint64_t{2} << bit) - 1);  // this object and those below it are done
            // Object_FindWithInstances, read in place for an object that has instances; the call
            // clears the bit of one that has none.
            const int32_t index = w * 64 + bit;
            const std::vector<ObjectsState::Slot>& byIndex = g_World.objects.byIndex;
            CObject* object = static_cast<size_t>(index) < byIndex.size() ? byIndex[static_cast<size_t>(index)].object : nullptr;
            if (object && object->instances.Count() > 0) fn(object);
            else Object_FindWithInstances(index);
        }
    }
}

// The instances of every object on the event's list, object by object, each object's own
// instances that existed at `stamp`, given to fn.
template <bool kPrefetch = true, class Fn>
void ForListedInstances(int32_t type, int32_t subtype, int64_t stamp, Fn&& fn)
{
    ForListedObjects(type, subtype, [&](CObject* object) { ForOwnInstances<kPrefetch>(object, stamp, fn); });
}

// Event_Dispatch over one object's own instances that existed at `stamp`: what Event_Perform does
// for each, with the handler read from the object's quick table (`slot`, the event's). The
// current event is put back by the caller once its walk ends: between two handlers nothing reads
// it, each handler has its own set before it runs, and whatever else may read it (the general
// path, the reports) runs after `state` restored it.
void DispatchOwn(CObject* object, int32_t slot, int32_t type, int32_t subtype, int64_t stamp, const EventStateScope& state)
{
    ForOwnInstances(object, stamp, [&](CInstance* inst) {
        // The object's quick table answers, filled again after any handler changed.
        const CEvent* event = object->GetEventAt(slot, type, subtype);
        // An odd instance (not an instance, or of another object index than its list's), or a
        // dispatch at the depth limit (reported), takes the general path.
        if (!IsInstance(inst) || inst->objectIndex != object->index || g_World.events.depth >= EVENT_MAX_DEPTH) {
            state.Restore();
            Event_Perform(inst, inst, type, subtype);
            return true;
        }
        // The guards of PerformFound and RunFound.
        if (!event || !g_World.rooms.current || !RoomAllows(inst, type)) return false;
        try {
            const DepthScope depth;
            EnterHandler(event, type, subtype);
            RunHandler(event, inst, inst);
        } catch (const QZMVLException& e) {
            state.Restore();
            Exception_ReportUnhandled(e);
        }
        return true;
    });
}

}  // namespace

int64_t Event_TakeStamp() { return TakeStamp(); }

void Event_ForEachListed(int32_t type, int32_t subtype, int64_t stamp, InstanceVisitor visit)
{
    ForListedInstances(type, subtype, stamp, visit);
}

int32_t Event_ObjectCount(int32_t type, int32_t subtype) { return ObjectsWith(type, subtype).count; }

bool Event_AnyObjectWith(int32_t type)
{
    if (g_World.events.listsStale) ObjectLists_Build();
    return EventLists_AnyOfType(type);
}

void Event_DispatchAsync(int32_t subtype)
{
    const int64_t stamp = TakeStamp();
    ForListedInstances(EV_OTHER, subtype, stamp, [&](CInstance* inst) {
        try {
            Event_PerformCurrentAsync(inst, inst, inst->objectIndex, EV_OTHER, subtype);
        } catch (const QZMVLException& e) {
            Exception_ReportUnhandled(e);
        }
    });
}

void Event_Dispatch(int32_t type, int32_t subtype)
{
    const int64_t stamp = TakeStamp();
    const EventStateScope state;
    const int32_t slot = Event_QuickSlot(type, subtype);
    ForListedObjects(type, subtype, [&](CObject* object) { DispatchOwn(object, slot, type, subtype, stamp, state); });
}

void Event_HandleStep(int32_t subtype) { Event_Dispatch(EV_STEP, subtype); }

void Event_HandleAlarms()
{
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
        const int64_t stamp = TakeStamp();
        // Most visits only count an alarm down: no prefetch of the whole instance.
        ForListedInstances<false>(EV_ALARM, alarm, stamp, [&](CInstance* inst) {
            if (inst->alarm[alarm] < 0) return false;
            inst->alarm[alarm] -= 1;
            if (inst->alarm[alarm] != 0) return false;
            Event_Perform(inst, inst, EV_ALARM, alarm);
            return true;
        });
    }
}

void Event_PerformAsync(int32_t subtype)
{
    const int64_t stamp = TakeStamp();
    ForListedInstances(EV_OTHER, subtype, stamp,
                       [subtype](CInstance* inst) { Event_PerformCurrentAsync(inst, inst, inst->objectIndex, EV_OTHER, subtype); });
}

void Event_HandleOther()
{
    OtherEvents_RunPass([](int32_t subtype, int64_t stamp, InstanceVisitor visit) { ForListedInstances(EV_OTHER, subtype, stamp, visit); });
}
void Event_HandleCollisions() { Collision_RunPass(); }

void Command_GameEnd()
{
    if (!g_World.events.gameEndListDone && !g_World.events.gameEnding) {
        g_World.events.gameEnding = true;
        struct Clear {
            ~Clear() { g_World.events.gameEnding = false; }
        } clear;
        auto* global = reinterpret_cast<CInstance*>(g_pGlobalObject);
        for (int32_t index : World_LoadedGame().gameEndList) {
            CCode code(index, 0);
            RValue result;
            RValue_InitUnset(&result);
            result.flags = 0;
            Code_Execute(global, global, &code, result, 0);
            RValue_Destroy(&result);
        }
        g_World.events.gameEndListDone = true;
    }
    Run_SetRoomSwitchCode(ROOM_SWITCH_END_GAME);
}

void Command_ResetGameEndList() { g_World.events.gameEndListDone = false; }
