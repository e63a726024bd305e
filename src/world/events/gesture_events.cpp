// Gesture events on instances: choosing the instances under a gesture and dispatching its events.
#include "world/events/gesture_events.h"

#include <algorithm>

#include "input/gesture.h"
#include "script/event_state.h"
#include "world/instances/builtin_variables.h"
#include "world/events/event_lists.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/views/window_mapping.h"
#include "world/rooms/world_state.h"

namespace {

// Turns a gesture at a window point into Gesture events on instances. Collecting maps the point
// into the room and stores the ids of the instances hit. A later dispatch looks those ids up
// again, runs the local event on them, then the global event on every listed instance, with one
// stamp for both. Installing hands these functions to the input layer, which calls them through
// its GestureWorld. Float window coordinates lose their fraction before mapping, so 10.9 becomes
// 10.
int32_t Truncated(float v) { return static_cast<int32_t>(v); }

void WindowToRoom(float x, float y, float* roomX, float* roomY) { Window_WindowToRoom(Truncated(x), Truncated(y), roomX, roomY); }
bool ViewToRoom(int32_t view, float x, float y, float* roomX, float* roomY)
{
    return Window_MapPointThroughView(view, Truncated(x), Truncated(y), roomX, roomY);
}
int32_t ViewAt(float x, float y) { return Window_FindViewAt(Truncated(x), Truncated(y)); }

// event_data names the event's map for the length of its dispatch, -1 after.
class EventDataScope {
public:
    explicit EventDataScope(int32_t map) { g_World.builtins.global.eventData = map; }
    ~EventDataScope() { g_World.builtins.global.eventData = -1; }
    EventDataScope(const EventDataScope&) = delete;
    EventDataScope& operator=(const EventDataScope&) = delete;
};

}  // namespace

void Gesture_CollectInstances(int32_t subtype, float x, float y, std::vector<int32_t>* list, bool append)
{
    if (!append) list->clear();
    float roomX, roomY;
    WindowToRoom(x, y, &roomX, &roomY);
    Event_ForEachListed(EV_GESTURE, subtype, Event_TakeStamp(), [&](CInstance* inst) {
        // Only appending needs the search: a single walk visits each object's own instances, so it
        // cannot meet an id twice.
        if (append && std::find(list->begin(), list->end(), inst->id) != list->end()) return;
        if (inst->CollisionPoint(roomX, roomY, true)) list->push_back(inst->id);
    });
}

void Gesture_DispatchEvent(int32_t kind, int32_t map, const std::vector<int32_t>& instances)
{
    const int32_t local = Gesture_EventSubtype(kind, false), global = Gesture_EventSubtype(kind, true);
    // A kind without a local subtype ends here, before event_data is touched or a stamp is taken.
    if (local < 0) return;
    EventDataScope scope(map);
    const int64_t stamp = Event_TakeStamp();
    for (int32_t id : instances) {
        // Looked up afresh on each turn, because a handler run earlier in this loop may have
        // destroyed the instance.
        CInstance* inst = Instance_FindById(id);
        if (!inst || !inst->IsActive() || inst->creation_stamp > stamp) continue;
        if (!Event_Find(inst->objectIndex, EV_GESTURE, local)) continue;
        Event_Perform(inst, inst, EV_GESTURE, local);
    }
    // No position test here: instances that just had the local event receive the global one too.
    Event_ForEachListed(EV_GESTURE, global, stamp, [&](CInstance* inst) { Event_Perform(inst, inst, EV_GESTURE, global); });
}

int32_t Gesture_CountObjects()
{
    std::vector<int32_t> objects;
    for (int32_t kind = 0; kind < GESTURE_KIND_COUNT; ++kind) {
        for (const bool global : {false, true}) {
            const ObjectListCell& cell = Event_ObjectsWith(EV_GESTURE, Gesture_EventSubtype(kind, global));
            objects.insert(objects.end(), cell.items, cell.items + cell.count);
        }
    }
    // An object with several gesture events appears in several cells. std::unique drops only
    // neighbouring repeats, hence the sort: 4, 2, 4 becomes 2, 4, 4 and counts as 2.
    std::sort(objects.begin(), objects.end());
    return static_cast<int32_t>(std::unique(objects.begin(), objects.end()) - objects.begin());
}

void Gesture_InstallWorld()
{
    GestureWorld world;
    world.countObjects = Gesture_CountObjects;
    world.collectInstances = Gesture_CollectInstances;
    world.dispatchEvent = Gesture_DispatchEvent;
    world.windowToRoom = WindowToRoom;
    world.viewToRoom = ViewToRoom;
    world.viewAt = ViewAt;
    world.windowToGui = IO_TransformGesturePoint;
    Gesture_SetWorld(world);
}
