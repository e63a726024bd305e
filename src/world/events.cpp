/*
 * Keeps a table of event handlers keyed by object and event, and runs them under guards. The stage
 * dispatchers take a stamp, get the objects for the event from lists derived from that table, and
 * walk each object's own instances. An instance then goes through Event_Perform, which catches
 * script exceptions, PerformEvent, which checks self and the room, and RunEvent, which finds the
 * handler and sets the current event globals while it runs. Changing a handler marks the lists
 * stale, and the next dispatch that needs them rebuilds them.
 */
#include "world/events.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/array.h"  // g_pGlobalObject
#include "core/rvalue.h"
#include "script/calls.h"
#include "script/error.h"
#include "shell/game_file.h"
#include "shell/run.h"
#include "world/instance.h"
#include "world/instance_table.h"
#include "world/object_table.h"
#include "world/room.h"

int32_t g_CurrentEventType = 0;
int32_t g_CurrentEventNumber = 0;
int32_t g_CurrentEventObject = -1;
bool g_ArgumentRelative = false;

namespace {

// Type in the high 16 bits, subtype in the low 16: alarm 3 is type 2, subtype 3, so 0x00020003.
// The mask keeps a negative subtype from spilling into the type.
uint32_t EventKey(int32_t type, int32_t subtype) { return (static_cast<uint32_t>(type) << 16) | (static_cast<uint32_t>(subtype) & 0xFFFF); }
uint64_t HandlerKey(int32_t objectIndex, int32_t type, int32_t subtype)
{
    // The event key fills the low 32 bits, so ObjectLists_Build gets it back by cutting the key to
    // 32 bits.
    return (static_cast<uint64_t>(static_cast<uint32_t>(objectIndex)) << 32) | EventKey(type, subtype);
}

std::unordered_map<uint64_t, EventHandler> g_handlers;
std::unordered_map<uint32_t, std::vector<int32_t>> g_objectLists;  // event -> objects having it
bool g_listsStale = true;
int32_t g_depth = 0;

// The reference points into the lists and does not outlast a rebuild, so callers that run handlers
// copy the vector.
const std::vector<int32_t>& ObjectsWith(int32_t type, int32_t subtype)
{
    static const std::vector<int32_t> kNone;
    if (g_listsStale) ObjectLists_Build();
    auto it = g_objectLists.find(EventKey(type, subtype));
    return it == g_objectLists.end() ? kNone : it->second;
}

// Takes the dispatch stamp for a stage: instances created from here on carry a higher one.
int64_t TakeStamp() { return g_InstanceEventStamp++; }

bool Dispatchable(const CInstance* inst, int64_t stamp) { return inst->IsActive() && inst->creation_stamp <= stamp; }

bool IsInstance(const CInstance* self) { return self && self->objectKind == OBJKIND_INSTANCE; }

// The object's own instances that existed at `stamp`, each given to fn. The list is re-read as it
// goes, so instances may be added or flagged by the handlers.
template <class Fn>
void ForOwnInstances(CObject* object, int64_t stamp, Fn&& fn)
{
    for (int i = 0; i < object->instances.Count(); ++i) {
        CInstance* inst = object->instances.At(i);
        // Instances of a descendant object are left out, because the descendant has its own place
        // on the event's object list and they would otherwise get the event twice.
        if (inst->object == object && Dispatchable(inst, stamp)) fn(inst);
    }
}

// Whether the room guard lets the event through.
bool RoomAllows(const CInstance* self, int32_t type)
{
    // Clean-up ignores a pending room switch and is held back by a script error alone.
    if (type == EV_CLEANUP) return !g_bScriptError;
    if (Run_GetRoomSwitchCode() == ROOM_SWITCH_NONE) return true;
    // While a switch is pending, a persistent instance or room still gets the five types below:
    // its alarm events run, its step events do not.
    const bool kept = (IsInstance(self) && self->HasFlag(INSTANCE_FLAG_PERSISTENT)) || Room_Current()->persistent;
    if (!kept) return false;
    return type == EV_CREATE || type == EV_DESTROY || type == EV_ALARM || type == EV_OTHER || type == EV_PRECREATE;
}

// Steps of a dispatch once the guards have passed: the depth limit, the current event set to the
// handler's and restored (also when a script exception passes through), the handler run.
bool RunEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    // The lookup comes first, so an event without a handler neither counts towards the depth nor
    // touches the globals.
    const EventLookup found = Event_Find(objectIndex, type, subtype);
    if (!found.handler) return false;
    struct Scope {
        int32_t type = g_CurrentEventType, number = g_CurrentEventNumber, object = g_CurrentEventObject;
        Scope() { ++g_depth; }
        ~Scope()
        {
            g_CurrentEventType = type;
            g_CurrentEventNumber = number;
            g_CurrentEventObject = object;
            --g_depth;
        }
    } scope;
    // The scope has already counted this event, so with a limit of 32 the 33rd nested one is
    // refused. Its destructor takes the count back on this return as well.
    if (g_depth > EVENT_MAX_DEPTH) {
        Error_Report("%s", EVENT_DEPTH_MESSAGE);
        return false;
    }
    // The owner, not the object asked for, is what Event_Inherited continues from. If a child runs
    // its parent's handler, the inherited call must start at the grandparent; starting from the
    // child would run the parent's handler again.
    g_CurrentEventObject = found.owner;
    g_CurrentEventType = type;
    g_CurrentEventNumber = subtype;
    const EventHandler event = *found.handler;  // the table may change while the handler runs
    event.Execute(self, other);
    return true;
}

}  // namespace

void EventHandler::Execute(CInstance* self, CInstance* other) const
{
    // Each handler starts with the relative flag off, and the caller's value comes back even when
    // an exception leaves the handler.
    struct Relative {
        bool saved = g_ArgumentRelative;
        Relative() { g_ArgumentRelative = false; }
        ~Relative() { g_ArgumentRelative = saved; }
    } relative;
    if (function) {
        function(self, other);
    } else if (code) {
        RValue result;
        RValue_InitUnset(&result);
        result.flags = 0;
        Code_ExecuteReport(self, other, code, result, 1);
        RValue_Destroy(&result);
    }
}

void Event_SetHandler(int32_t objectIndex, int32_t type, int32_t subtype, EventFunction function)
{
    // The whole record is replaced, so a code entry set earlier for the same event is gone, and a
    // handler holds either a function or code.
    if (function) g_handlers[HandlerKey(objectIndex, type, subtype)] = EventHandler{function, nullptr};
    else g_handlers.erase(HandlerKey(objectIndex, type, subtype));
    g_listsStale = true;
}

void Event_SetHandlerCode(int32_t objectIndex, int32_t type, int32_t subtype, CCode* code)
{
    if (code) g_handlers[HandlerKey(objectIndex, type, subtype)] = EventHandler{nullptr, code};
    else g_handlers.erase(HandlerKey(objectIndex, type, subtype));
    g_listsStale = true;
}

// The one place that looks handlers up. Handlers come from the table above, searched from the
// object up through its ancestors; the owner is the object where the search found it.
EventLookup Event_Find(int32_t objectIndex, int32_t type, int32_t subtype)
{
    // The nearest handler wins, so an object's own one hides those of its ancestors.
    for (CObject* o = Object_FindByIndex(objectIndex); o; o = o->parent) {
        auto it = g_handlers.find(HandlerKey(o->index, type, subtype));
        if (it != g_handlers.end()) return {&it->second, o->index};
    }
    return {};
}

const EventHandler* Event_FindHandler(int32_t objectIndex, int32_t type, int32_t subtype)
{
    // The pointer leads into the handler table: adding other handlers leaves it valid, removing
    // this one does not.
    return Event_Find(objectIndex, type, subtype).handler;
}

void Event_ClearHandlers()
{
    g_handlers.clear();
    ObjectLists_Free();
}

int32_t Event_Depth() { return g_depth; }

bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    // A self that is not an instance is reported but still goes on; only a null self stops here.
    if (!IsInstance(self)) {
        Error_Report("%s", EVENT_NOT_INSTANCE_MESSAGE);
        if (!self) return false;
    }
    if (!Room_Current()) return false;
    if (!RoomAllows(self, type)) return false;
    return RunEvent(self, other, objectIndex, type, subtype);
}

bool Event_PerformCurrentAsync(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    // Skips the self, room and room-switch checks of PerformEvent; the depth limit still holds.
    return RunEvent(self, other, objectIndex, type, subtype);
}

void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype)
{
    if (!self) return;
    try {
        PerformEvent(self, other, IsInstance(self) ? self->objectIndex : -1, type, subtype);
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
        // PerformEvent is called directly, so a script exception is not caught here: it ends the
        // walk and reaches the caller.
        if (Dispatchable(inst, stamp)) PerformEvent(inst, inst, inst->objectIndex, type, subtype);
    }
}

void Event_Inherited(CInstance* self, CInstance* other)
{
    const CObject* owner = Object_FindByIndex(g_CurrentEventObject);
    if (!owner) {
        Error_Report("%s", EVENT_NOT_INSTANCE_MESSAGE);
        return;
    }
    // The call passes PerformEvent's guards again and counts as one level deeper. The type and
    // number are passed by value, so RunEvent may overwrite the globals.
    PerformEvent(self, other, owner->parent ? owner->parent->index : -1, g_CurrentEventType, g_CurrentEventNumber);
}

// User event 0 is subtype 10, just past the named subtypes.
void Event_User(CInstance* self, CInstance* other, int32_t n) { Event_Perform(self, other, EV_OTHER, n + 10); }

void ObjectLists_Build()
{
    g_objectLists.clear();
    std::vector<uint32_t> events;
    // Cutting the key drops the object, so an event handled by three objects appears three times
    // until the sort and unique below.
    for (const auto& [key, handler] : g_handlers) events.push_back(static_cast<uint32_t>(key));
    std::sort(events.begin(), events.end());
    events.erase(std::unique(events.begin(), events.end()), events.end());
    const int32_t count = Object_Count();
    for (uint32_t ev : events) {
        std::vector<int32_t>& objects = g_objectLists[ev];
        // A negative subtype comes back as its low 16 bits, which still finds its handler because
        // HandlerKey applies the same mask.
        const int32_t type = static_cast<int32_t>(ev >> 16), subtype = static_cast<int32_t>(ev & 0xFFFF);
        for (int32_t i = 0; i < count; ++i)
            if (Event_FindHandler(i, type, subtype)) objects.push_back(i);
    }
    g_listsStale = false;
}

void ObjectLists_Free()
{
    g_objectLists.clear();
    g_listsStale = true;
}

void Event_Dispatch(int32_t type, int32_t subtype)
{
    const int64_t stamp = TakeStamp();
    // A copy: handlers may set handlers, which rebuilds the lists.
    const std::vector<int32_t> objects = ObjectsWith(type, subtype);
    for (int32_t index : objects) {
        CObject* object = Object_FindByIndex(index);
        if (!object) continue;
        // Event_Perform catches exceptions for each instance, so one failing handler does not keep
        // the event from the rest.
        ForOwnInstances(object, stamp, [&](CInstance* inst) { Event_Perform(inst, inst, type, subtype); });
    }
}

void Event_HandleStep(int32_t subtype) { Event_Dispatch(EV_STEP, subtype); }

void Event_HandleAlarms()
{
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
        // Each alarm takes its own stamp, so an instance created by an alarm 0 handler is skipped
        // for the rest of alarm 0 but can count down alarm 1 in the same call.
        const int64_t stamp = TakeStamp();
        const std::vector<int32_t> objects = ObjectsWith(EV_ALARM, alarm);
        for (int32_t index : objects) {
            CObject* object = Object_FindByIndex(index);
            if (!object) continue;
            ForOwnInstances(object, stamp, [&](CInstance* inst) {
                // An alarm at 2 goes to 1 silently, then to 0 with the event, then to -1 silently,
                // where it rests. The count is lowered before the handler runs, so a value the
                // handler sets stands.
                if (inst->alarm[alarm] < 0) return;
                inst->alarm[alarm] -= 1;
                if (inst->alarm[alarm] == 0) Event_Perform(inst, inst, EV_ALARM, alarm);
            });
        }
    }
}

void Event_HandleOther() {}
void Event_HandleCollisions() {}

namespace {
bool g_gameEndListDone = false;  // the list runs once per process
bool g_gameEnding = false;
}  // namespace

void Command_GameEnd()
{
    // If a script on the list ends the game itself, the nested call skips the list and just sets
    // the switch code.
    if (!g_gameEndListDone && !g_gameEnding) {
        g_gameEnding = true;
        struct Clear {
            // Also runs when an exception leaves the loop. The done flag is then still false, so
            // the next call starts the list from its beginning.
            ~Clear() { g_gameEnding = false; }
        } clear;
        auto* global = reinterpret_cast<CInstance*>(g_pGlobalObject);
        for (int32_t index : GameFile_GameEndList()) {
            CCode code(index, 0);
            RValue result;
            RValue_InitUnset(&result);
            result.flags = 0;
            Code_Execute(global, global, &code, result, 0);
            RValue_Destroy(&result);
        }
        g_gameEndListDone = true;
    }
    // Set after the list has run, so that this call's own switch does not make RoomAllows refuse
    // events the scripts perform.
    Run_SetRoomSwitchCode(ROOM_SWITCH_END_GAME);
}

void Command_ResetGameEndList() { g_gameEndListDone = false; }
