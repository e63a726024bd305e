/*
 * Keeps the room templates and their play order, runs the live room, and takes instances from
 * creation to release. BuildFromTemplate fills a CRoom from a template, and Room_SetCurrentRoom
 * makes it current. The current room's active instances sit in the shared list behind
 * Room_ActiveInstances, while another room keeps them in stored_, so code goes through Active() to
 * reach the right one. The room commands only leave a switch code with Run. Removal has two
 * stages: an instance is first flagged as removed, and the room later unlinks and frees it.
 */
#include "world/room.h"

#include <algorithm>
#include <strings.h>

#include "core/gc.h"
#include "core/hash_map.h"
#include "core/rvalue.h"
#include "script/code_link.h"
#include "script/console.h"
#include "script/error.h"
#include "shell/clock.h"
#include "shell/run.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_table.h"
#include "world/object_table.h"

namespace {

// A room number is an index into this vector. Templates are only appended until Room_Init clears
// them, so numbers stay valid in between.
std::vector<RoomTemplate> g_templates;
std::vector<int32_t> g_order;
bool g_orderSet = false;
CRoom* g_current = nullptr;
int32_t g_currentIndex = -1;

// Until an order is set, it is rebuilt on each call as the template numbers, so templates added
// later are included. Three templates give 0, 1, 2.
const std::vector<int32_t>& Order()
{
    if (!g_orderSet) {
        g_order.resize(g_templates.size());
        for (size_t i = 0; i < g_templates.size(); ++i) g_order[i] = static_cast<int32_t>(i);
    }
    return g_order;
}

// Gives -1 for a room outside the order. For a room listed twice, the first place counts.
int OrderPosition(int32_t index)
{
    const std::vector<int32_t>& order = Order();
    auto it = std::find(order.begin(), order.end(), index);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

bool GameEnding()
{
    const int32_t code = Run_GetRoomSwitchCode();
    return code == ROOM_SWITCH_END_GAME || code == ROOM_SWITCH_ABORT;
}

// The two lists must be different, since the source is emptied at the end.
void MoveAll(InstanceList& from, InstanceList& to)
{
    for (CInstance* inst : from) to.Add(inst);
    from.Clear();
}

// Drops the instances flagged removed from a list and frees them.
void FreeRemoved(InstanceList& list)
{
    // Collected first because list.Remove would change the list while it is being walked.
    std::vector<CInstance*> gone;
    for (CInstance* inst : list)
        if (inst->HasFlag(INSTANCE_FLAG_REMOVED)) gone.push_back(inst);
    for (CInstance* inst : gone) {
        list.Remove(inst);
        Instance_Free(inst);
    }
}

}  // namespace

// ---- templates ---------------------------------------------------------------------------------

void Room_Init()
{
    // Only the template side is reset. The live room and its index stay as they are.
    g_templates.clear();
    g_order.clear();
    g_orderSet = false;
}

// Returns the new room's number. Appending may move the vector's storage, so a pointer from
// Room_Get must not be kept across this call.
int32_t Room_AddTemplate(RoomTemplate room)
{
    g_templates.push_back(std::move(room));
    return static_cast<int32_t>(g_templates.size()) - 1;
}

const RoomTemplate* Room_Get(int32_t index) { return Room_Exists(index) ? &g_templates[static_cast<size_t>(index)] : nullptr; }
int32_t Room_Count() { return static_cast<int32_t>(g_templates.size()); }
// The range test comes before the cast, so a negative index is rejected and never turned into a
// huge unsigned one.
bool Room_Exists(int32_t index) { return index >= 0 && index < Room_Count() && g_templates[static_cast<size_t>(index)].exists; }
const char* Room_GetName(int32_t index) { return Room_Exists(index) ? g_templates[static_cast<size_t>(index)].name.c_str() : "<undefined>"; }

// The match is exact, including case, and the first one wins. A null name ends the loop at once
// and gives -1.
int32_t Room_FindByName(const char* name)
{
    for (size_t i = 0; name && i < g_templates.size(); ++i)
        if (g_templates[i].exists && g_templates[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// The template keeps ownership of the layer set; callers only borrow the pointer.
layersys::CLayerSet* Room_GetTemplateLayers(int32_t index)
{
    return Room_Exists(index) ? g_templates[static_cast<size_t>(index)].layerSet.get() : nullptr;
}

// From here on the order no longer follows the templates. An empty order also counts as set, and
// Room_First and Room_Last then return -1.
void Room_SetOrder(const std::vector<int32_t>& order)
{
    g_order = order;
    g_orderSet = true;
}

int32_t Room_First() { return Order().empty() ? -1 : Order().front(); }
int32_t Room_Last() { return Order().empty() ? -1 : Order().back(); }

// Returns -1 both for the last room and for one outside the order. With the order 4, 2, 7, the
// room after 2 is 7, and after 7 there is none.
int32_t Room_Next(int32_t index)
{
    const int pos = OrderPosition(index);
    return pos < 0 || pos + 1 >= static_cast<int>(Order().size()) ? -1 : Order()[static_cast<size_t>(pos + 1)];
}

int32_t Room_Previous(int32_t index)
{
    const int pos = OrderPosition(index);
    return pos <= 0 ? -1 : Order()[static_cast<size_t>(pos - 1)];
}

// ---- the live room -------------------------------------------------------------------------------

CRoom::~CRoom()
{
    // A copy: Clean Up handlers may change the lists.
    const std::vector<CInstance*> active(Active().begin(), Active().end());
    for (CInstance* inst : active) {
        // A persistent active instance is only unlinked, so it outlives the room and gets no Clean
        // Up event here.
        if (inst->HasFlag(INSTANCE_FLAG_PERSISTENT) && inst->IsActive()) {
            DetachInstance(inst);
            continue;
        }
        // Instance_Destroy has already performed Clean Up for an instance it flagged as removed,
        // so the event is not repeated.
        if (!inst->HasFlag(INSTANCE_FLAG_REMOVED)) Event_Perform(inst, inst, EV_CLEANUP, 0);
        inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
    }
    const std::vector<CInstance*> inactive(deactivated.begin(), deactivated.end());
    for (CInstance* inst : inactive) {
        if (!inst->HasFlag(INSTANCE_FLAG_REMOVED)) Event_Perform(inst, inst, EV_CLEANUP, 0);
        inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
    }
    // Freeing waits until both passes are done, so a handler can still reach instances that were
    // cleaned up before it.
    FreeRemoved(Active());
    FreeRemoved(deactivated);
    // This has to come last: Active() resolves to the shared list only while g_current is this
    // room.
    if (g_current == this) {
        Room_ActiveInstances().Clear();
        g_current = nullptr;
        g_currentIndex = -1;
        Room_SetCurrent(false);
    }
}

InstanceList& CRoom::Active() { return g_current == this ? Room_ActiveInstances() : stored_; }
bool CRoom::IsCurrent() const { return g_current == this; }

// Copies the settings and creates the instances without performing events. Layers, instances and
// creation records are appended, so the room should be a fresh one.
void CRoom::BuildFromTemplate(const RoomTemplate& tpl)
{
    caption = tpl.caption;
    width = tpl.width;
    height = tpl.height;
    speed = tpl.speed;
    persistent = tpl.persistent;
    colour = tpl.colour;
    showColour = tpl.showColour;
    viewsEnabled = tpl.viewsEnabled;
    clearViewBackground = tpl.clearViewBackground;
    clearDisplayBuffer = tpl.clearDisplayBuffer;
    backgrounds = tpl.backgrounds;
    views = tpl.views;
    creationCode = tpl.creationCode;
    // Template layers are marked as not dynamic, which keeps AddInstanceToLayer from choosing one
    // merely because its depth matches.
    for (const RoomLayerTemplate& l : tpl.layers) layers.push_back(CLayer{l.id, l.depth, l.name, false});
    for (const RoomInstanceTemplate& t : tpl.instances) {
        if (t.objectIndex < 0) continue;
        CInstance* inst = Instance_CreateInRoom(this, t.id, t.objectIndex, t.x, t.y);
        inst->depth = t.depth;
        inst->layer = t.layerId;
        inst->SetImageXScale(t.xscale);
        inst->SetImageYScale(t.yscale);
        inst->SetImageAngle(t.angle);
        inst->SetImageBlend(t.blend);
        inst->SetImageAlpha(t.alpha);
        inst->image_speed = t.imageSpeed;
        inst->image_index = static_cast<float>(t.imageIndex);
        // The id comes from the instance, not the template, because a negative template id is
        // replaced during creation.
        creationOrder.push_back(Creation{inst->id, t.preCreateCode, t.creationCode});
    }
}

void CRoom::RemoveDestroyedInstances(bool forced)
{
    // Unforced, an instance goes only once its destroy frame is confirmed: with confirmed frame
    // 100, a destroy_frame of 100 is due and 101 waits. Forced, the limit is one past the
    // simulation frame, so at frame 105 it is 106.
    const int64_t due = forced ? Run_GetSimulationFrame() + 1 : Run_GetConfirmedFrame();
    for (InstanceList* list : {&Active(), &deactivated}) {
        for (CInstance* inst : *list) {
            if (inst->HasFlag(INSTANCE_FLAG_DESTROY_PENDING) && inst->destroy_frame >= 0 && inst->destroy_frame <= due) {
                inst->SetFlag(INSTANCE_FLAG_DESTROY_PENDING, false);
                inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
            }
        }
        // This also frees instances flagged directly by Instance_Destroy, which have no frame to
        // wait for.
        FreeRemoved(*list);
    }
}

// Moves instances between the two lists according to their present flag. One that was deactivated
// and reactivated in the meantime is listed twice but stays put, because it is not found in the
// deactivated list.
void CRoom::ApplyActivationChanges()
{
    InstanceList& changed = Instance_ActivationList();
    for (int i = 0; i < changed.Count(); ++i) {
        CInstance* inst = changed.At(i);
        if (inst->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
            if (Active().Remove(inst)) deactivated.Add(inst);
        } else if (deactivated.Remove(inst)) {
            Active().Add(inst);
        }
    }
}

void CRoom::DetachInstance(CInstance* inst) { UnlinkInstance(inst); }

void CRoom::UnlinkInstance(CInstance* inst)
{
    Active().Remove(inst);
    deactivated.Remove(inst);
}

void CRoom::ScrollBackgrounds() {}
void CRoom::UpdateLayers() {}

// Runs only under version 2 timing, and covers active instances that have no layer yet.
void CRoom::PrepareLayers()
{
    if (!GameSpeed_IsVersion2Timing()) return;
    for (CInstance* inst : Active())
        if (!inst->HasFlag(INSTANCE_FLAG_ON_LAYER)) AddInstanceToLayer(inst);
}

// Case is ignored here, unlike in Room_FindByName. The first match wins, and a null name finds
// nothing.
CLayer* CRoom::GetLayerFromName(const char* name)
{
    for (CLayer& l : layers)
        if (name && strcasecmp(l.name.c_str(), name) == 0) return &l;
    return nullptr;
}

CLayer* CRoom::GetLayerFromID(int32_t id)
{
    for (CLayer& l : layers)
        if (l.id == id) return &l;
    return nullptr;
}

CLayer* CRoom::AddLayer(int32_t depth, const char* name, bool dynamic)
{
    int32_t id = 0;
    // The new id is one above the highest in use: ids 0 and 3 give 4, and an unnamed layer is then
    // called "_layer_4". A room without layers starts at 0.
    for (const CLayer& l : layers) id = std::max(id, l.id + 1);
    CLayer layer{id, depth, name ? name : "", dynamic};
    if (layer.name.empty()) layer.name = "_layer_" + std::to_string(id);
    layers.push_back(layer);
    return &layers.back();
}

// Looks for the instance's own layer id first, then a dynamic layer at its depth, and adds a new
// dynamic layer if both fail. The instance takes on the depth of the layer it ends up in.
void CRoom::AddInstanceToLayer(CInstance* inst)
{
    CLayer* layer = GetLayerFromID(inst->layer);
    if (!layer) {
        // The fraction is cut off, so an instance at 12.7 looks for a dynamic layer at 12.
        const int32_t depth = static_cast<int32_t>(inst->depth);
        for (CLayer& l : layers)
            if (l.dynamic && l.depth == depth) layer = &l;
        if (!layer) layer = AddLayer(depth, nullptr, true);
    }
    inst->layer = layer->id;
    inst->depth = static_cast<float>(layer->depth);
    inst->SetFlag(INSTANCE_FLAG_ON_LAYER, true);
}

void CRoom::ApplyInstanceDepth(CInstance* inst)
{
    if (!inst->HasFlag(INSTANCE_FLAG_ON_LAYER)) return;
    const CLayer* current = GetLayerFromID(inst->layer);
    const float depth = inst->depth;
    if (current && static_cast<float>(current->depth) == depth) return;
    // Clearing the layer id sends AddInstanceToLayer to its search by depth; otherwise it would
    // find the old layer again.
    inst->layer = -1;
    AddInstanceToLayer(inst);
    // AddInstanceToLayer has overwritten the depth with the layer's whole number. Restoring it
    // keeps 12.7 for draw sorting while the instance sits in layer 12.
    inst->depth = depth;
}

CRoom* Room_Current() { return g_current; }
int32_t Room_CurrentIndex() { return g_currentIndex; }

void Room_SetCurrentRoom(CRoom* room, int32_t index)
{
    // Setting the same room again only updates the index and leaves the lists alone.
    if (g_current != room) {
        // The outgoing room takes back its active instances before the shared list is cleared and
        // refilled. In any other order the two rooms' instances would mix or be lost.
        if (g_current) MoveAll(Room_ActiveInstances(), g_current->stored_);
        Room_ActiveInstances().Clear();
        if (room) MoveAll(room->stored_, Room_ActiveInstances());
    }
    g_current = room;
    g_currentIndex = room ? index : -1;
    Room_SetCurrent(room != nullptr);
}

void Room_Draw()
{
    CRoom* room = g_current;
    if (!room) return;
    // The set is fixed before any handler runs, so an instance created while drawing is not drawn
    // in this call.
    std::vector<CInstance*> visible;
    for (CInstance* inst : room->Active())
        if (inst->IsActive() && inst->HasFlag(INSTANCE_FLAG_VISIBLE)) visible.push_back(inst);
    // Deepest first; equal depths keep list order.
    std::stable_sort(visible.begin(), visible.end(), [](const CInstance* a, const CInstance* b) { return a->depth > b->depth; });
    // Each draw stage finishes for the whole set before the next one starts. The activity test is
    // repeated because an earlier handler may have deactivated or destroyed an instance.
    for (int32_t subtype : {EV_DRAW_PRE, EV_DRAW_BEGIN, EV_DRAW_NORMAL, EV_DRAW_END, EV_DRAW_POST, EV_DRAW_GUI_BEGIN, EV_DRAW_GUI, EV_DRAW_GUI_END})
        for (CInstance* inst : visible)
            if (inst->IsActive()) Event_Perform(inst, inst, EV_DRAW, subtype);
}

// ---- commands --------------------------------------------------------------------------------------

void Command_RoomGoto(int32_t index)
{
    // A pending end or abort must not be overwritten by a room number.
    if (GameEnding()) {
        ErrorConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    if (!Room_Exists(index)) {
        Run_SetRoomSwitchCode(ROOM_SWITCH_ABORT);
        Error_Report("Unexisting room number: %d", index);
        return;
    }
    // Only the request is recorded, so the calling code carries on in the current room.
    Run_SetRoomSwitchCode(index);
}

void Command_RoomGotoNext()
{
    if (GameEnding()) {
        ErrorConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    // With no current room the index is -1, which has no place in the default order, so this takes
    // the same error path as the last room.
    const int32_t next = Room_Next(g_currentIndex);
    if (next < 0) {
        Run_SetRoomSwitchCode(ROOM_SWITCH_ABORT);
        Error_Report("Moving to next room after the last room.");
        return;
    }
    Run_SetRoomSwitchCode(next);
}

void Command_RoomGotoPrevious()
{
    if (GameEnding()) {
        ErrorConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    const int32_t previous = Room_Previous(g_currentIndex);
    if (previous < 0) {
        Run_SetRoomSwitchCode(ROOM_SWITCH_ABORT);
        Error_Report("Moving to previous room before the first room.");
        return;
    }
    Run_SetRoomSwitchCode(previous);
}

void Command_GameRestart() { Run_SetRoomSwitchCode(ROOM_SWITCH_RESTART); }

// ---- instance life cycle ---------------------------------------------------------------------------

CInstance* Instance_CreateInRoom(CRoom* room, int32_t id, int32_t objectIndex, float x, float y)
{
    // A negative id asks for a fresh one. Performing the creation events is left to the caller.
    if (id < 0) id = CInstance::NextId();
    auto* inst = new CInstance(id, objectIndex, static_cast<uint32_t>(g_VariableInstanceCount));
    // Keeps the instance reachable for the collector until Instance_Free removes the root.
    GC_AddRoot(inst);
    inst->InitPosition(x, y);
    inst->SetFlag(INSTANCE_FLAG_VISIBLE, true);
    Instance_Insert(inst);
    if (CObject* object = Object_FindByIndex(objectIndex)) CObject::AddInstance(object, inst);
    if (room) room->Active().Add(inst);
    return inst;
}

// The instance is in the room and its object's list before its events run, so handlers can find
// it. CREATED goes up only after both events.
CInstance* Instance_Create(float x, float y, int32_t objectIndex)
{
    CInstance* inst = Instance_CreateInRoom(g_current, -1, objectIndex, x, y);
    Event_Perform(inst, inst, EV_PRECREATE, 0);
    Event_Perform(inst, inst, EV_CREATE, 0);
    inst->SetFlag(INSTANCE_FLAG_CREATED, true);
    return inst;
}

// Performs the events and flags the instance but frees nothing, so the pointer stays usable until
// the room's next removal pass.
void Instance_Destroy(CInstance* inst)
{
    if (!inst || inst->HasFlag(INSTANCE_FLAG_REMOVED | INSTANCE_FLAG_DESTROYING)) return;
    inst->SetFlag(INSTANCE_FLAG_DESTROYING, true);
    Event_Perform(inst, inst, EV_DESTROY, 0);
    Event_Perform(inst, inst, EV_CLEANUP, 0);
    inst->SetFlag(INSTANCE_FLAG_DESTROYING, false);
    inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
}

void Instance_Free(CInstance* inst)
{
    Run_RemoveFromDeferredLists(inst);
    // The id may by now belong to another instance, whose entry must stay.
    if (Instance_FindById(inst->id) == inst) Instance_Remove(inst);
    // After an object change that is still queued, the instance remains in its previous object's
    // list, so it has to be removed from there.
    if (inst->HasFlag(INSTANCE_FLAG_OBJECT_CHANGED) && inst->previous_object) CObject::RemoveInstance(inst->previous_object, inst);
    else if (inst->object) CObject::RemoveInstance(inst->object, inst);
    inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
    inst->RemoveFromCollision();
    // There is no delete here: without its root, the instance is left to the collector.
    GC_RemoveRoot(inst);
}

// Changes the state at once but only queues the move between the room's lists, which
// ApplyActivationChanges does later. Asking for the present state queues nothing.
void Instance_SetActivation(CInstance* inst, bool active)
{
    if (inst->HasFlag(INSTANCE_FLAG_DEACTIVATED) == !active) return;
    inst->SetDeactivated(!active);
    Instance_ActivationList().Add(inst);
}

void Instance_ChangeObject(CInstance* inst, int32_t objectIndex)
{
    CObject* object = Object_FindByIndex(objectIndex);
    if (!object || object == inst->object) return;
    // Only the first change records the previous object. Going from A to B to C keeps A, whose
    // list still holds the instance.
    if (!inst->HasFlag(INSTANCE_FLAG_OBJECT_CHANGED)) inst->previous_object = inst->object;
    inst->object = object;
    inst->objectIndex = objectIndex;
    inst->SetFlag(INSTANCE_FLAG_OBJECT_CHANGED, true);
    Instance_ObjectChangeList().Add(inst);
}

void Instance_MoveToObjectList(CInstance* inst)
{
    CObject* target = inst->object;
    if (inst->previous_object) CObject::RemoveInstance(inst->previous_object, inst);
    if (target) CObject::AddInstance(target, inst);
    // Cleared so that Instance_Free goes to the new object's list from now on.
    inst->previous_object = nullptr;
}

void Instance_CopyFrom(CInstance* target, const CInstance* source)
{
    target->sprite_index = source->sprite_index;
    target->image_index = source->image_index;
    target->image_speed = source->image_speed;
    target->image_xscale = source->image_xscale;
    target->image_yscale = source->image_yscale;
    target->image_angle = source->image_angle;
    target->image_alpha = source->image_alpha;
    target->image_blend = source->image_blend;
    target->x = source->x;
    target->y = source->y;
    target->xstart = source->xstart;
    target->ystart = source->ystart;
    target->xprevious = source->xprevious;
    target->yprevious = source->yprevious;
    target->direction = source->direction;
    target->speed = source->speed;
    target->friction = source->friction;
    target->gravity_direction = source->gravity_direction;
    target->gravity = source->gravity;
    target->hspeed = source->hspeed;
    target->vspeed = source->vspeed;
    std::copy(std::begin(source->alarm), std::end(source->alarm), std::begin(target->alarm));
    target->depth = source->depth;
    target->mask_index = source->mask_index;
    // The target keeps its own membership of the spatial tree and the deactivated list.
    constexpr uint32_t kOwnMembership = INSTANCE_FLAG_IN_TREE | INSTANCE_FLAG_IN_DEACTIVATED_LIST;
    // All flag bits come from the source except the two membership bits, which describe where the
    // target itself is linked.
    target->instanceFlags = (source->instanceFlags & ~kOwnMembership) | (target->instanceFlags & kOwnMembership);
    if (source->path_timeline) *target->PathTimeline() = *source->path_timeline;
    // Must follow the flag copy, which would otherwise overwrite it with the source's bit.
    target->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    // Variables: each own cell of the source into the target's cell of the same id.
    if (const HashMap* map = source->varMap) {
        GCContextScope scope(target);
        for (int32_t i = 0; i < map->capacity; ++i) {
            const auto& e = map->entries[i];
            // Entries with a hash of zero or below are skipped. Target variables that the source's
            // map lacks keep their values.
            if (e.hash <= 0) continue;
            RValue* dst = target->GetOwnVarRef(e.key);
            RValue_Assign(dst, static_cast<const RValue*>(e.value));
        }
    }
}
