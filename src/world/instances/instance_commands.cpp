// Instance commands with their events: create, change object, destroy.
#include "world/instances/instance_commands.h"

#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/rollback_state.h"
#include "script/variables.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_iterator.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/layers/layer.h"
#include "world/rooms/room.h"
#include "world/rooms/world_state.h"

using layersys::CLayerManager;

namespace {

// Set as one group by FinishCreation when an instance is created on behalf of a sequence.
constexpr uint32_t kSequenceOwned = INSTANCE_FLAG_SEQUENCE_CREATED | INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_DRIVEN;

// The index is appended straight to the message, so the message has to end with its own separator:
// index 12 gives "Creating instance for non-existing object: 12". Callers return on false before
// changing anything.
bool ObjectExistsOrReport(int32_t objectIndex, const char* message)
{
    if (Object_Exists(objectIndex)) return true;
    Error_Report("%s%d", message, objectIndex);
    return false;
}

bool IsInstanceOrReport(const CInstance* inst)
{
    if (inst && inst->objectKind == OBJKIND_INSTANCE) return true;
    Error_Report("not an instance");
    return false;
}

// The creation sequence every create command ends with.
CInstance* FinishCreation(CInstance* inst, QZObjectBase* sequenceInstance, QZObjectBase* creationStruct)
{
    // Done before the events, so that PreCreate and Create already see the instance as belonging
    // to its sequence. The write barrier tells the garbage collector about the new reference from
    // the instance.
    if (sequenceInstance) {
        inst->instanceFlags |= kSequenceOwned;
        inst->sequence_instance = sequenceInstance;
        GC_WriteBarrier(inst, sequenceInstance);
    }
    // The order matters: values from the struct replace those set by PreCreate, and Create can
    // already read them. INSTANCE_FLAG_CREATED comes last, so it is still unset while both events
    // run.
    Event_Perform(inst, inst, EV_PRECREATE, 0);
    Instance_ApplyCreationStruct(inst, creationStruct);
    Event_Perform(inst, inst, EV_CREATE, 0);
    inst->SetFlag(INSTANCE_FLAG_CREATED, true);
    return inst;
}

CInstance* CreateOnLayer(int32_t objectIndex, float x, float y, layersys::CLayer* layer, QZObjectBase* sequenceInstance,
                         QZObjectBase* creationStruct)
{
    // Relies on the caller having checked that there is a current room, as both layer commands do.
    // If the room returns no instance, no event runs.
    CInstance* inst = Room_Current()->CreateInstanceOnLayer(x, y, layer, objectIndex);
    return inst ? FinishCreation(inst, sequenceInstance, creationStruct) : nullptr;
}

// A method value whose self is bound to `from` becomes one bound to `to`: same function, name and
// static data.
bool RebindMethod(RValue* value, const QZObjectBase* from, CInstance* to)
{
    // Values that are not methods, and methods bound to something other than `from`, are left
    // untouched. The false result tells the caller that nothing was replaced.
    if ((value->kind & KIND_MASK) != KIND_OBJECT || !value->obj || value->obj->objectKind != OBJKIND_METHOD) return false;
    auto* ref = static_cast<CScriptRef*>(value->obj);
    if (ref->boundSelf.kind != KIND_OBJECT || ref->boundSelf.obj != from) return false;
    // A new method object is built instead of changing ref, because other variables may hold the
    // same one and must keep their binding.
    auto* bound = new CScriptRef(static_cast<uint32_t>(g_VariableInstanceCount));
    bound->script = ref->script;
    bound->compiledFunction = ref->compiledFunction;
    bound->nativeRoutine = ref->nativeRoutine;
    bound->pointerRoutine = ref->pointerRoutine;
    bound->name = ref->name;
    bound->flags = ref->flags & (OBJFLAG_EXTENSIBLE | OBJFLAG_CONSTRUCTOR);  // not the collector's bookkeeping
    bound->prototype = ref->prototype;
    bound->staticObject = ref->staticObject;
    bound->boundSelf.obj = to;
    bound->boundSelf.kind = KIND_OBJECT;
    // The new object now refers to these three, and the collector has to be told of each
    // reference.
    GC_WriteBarrier(bound, bound->prototype);
    GC_WriteBarrier(bound, bound->staticObject);
    GC_WriteBarrier(bound, to);
    RValue method;
    method.obj = bound;
    method.flags = 0;
    method.kind = KIND_OBJECT;
    RValue_Assign(value, &method);
    return true;
}

// Steps shared by instance_change and position_change once the object is known to exist.
void ChangeExisting(CInstance* inst, int32_t objectIndex, bool perform)
{
    if (!IsInstanceOrReport(inst)) return;
    // Changing into the object it already has does nothing at all: no events run, even with
    // perform set, and no fields are reset.
    if (objectIndex == inst->objectIndex) return;
    // An instance already in its destruction has had its Destroy event started, so a change made
    // from within that event must not run the pair again. PreCreate and Create below are not held
    // back by this.
    if (perform && !inst->HasFlag(INSTANCE_FLAG_DESTROYING)) {
        Event_Perform(inst, inst, EV_DESTROY, 0);
        Event_Perform(inst, inst, EV_CLEANUP, 0);
    }
    // Stands between the two pairs of events so that Destroy and CleanUp run for the old object
    // and PreCreate and Create for the new one.
    inst->ChangeObject(objectIndex);
    if (perform) {
        Event_Perform(inst, inst, EV_PRECREATE, 0);
        Event_Perform(inst, inst, EV_CREATE, 0);
    }
}

// The active instances whose mask covers the point, in list order (taken before any event runs).
std::vector<CInstance*> InstancesAtPoint(float x, float y)
{
    std::vector<CInstance*> hits;
    CRoom* room = Room_Current();
    if (!room) return hits;
    // Collecting first keeps the callers' loops independent of the room's list, which events may
    // change by creating or destroying instances.
    for (CInstance* inst : room->Active())
        if (inst->IsActive() && inst->CollisionPoint(x, y, true)) hits.push_back(inst);
    return hits;
}

}  // namespace

CInstance* Command_CreateAtDepth(int32_t objectIndex, float x, float y, int32_t depth, QZObjectBase* sequenceInstance,
                                 QZObjectBase* creationStruct)
{
    CRoom* room = Room_Current();
    if (!room) return nullptr;
    // A missing room returns null silently, while a missing object is reported. Both are checked
    // before the room is asked for an instance.
    if (!ObjectExistsOrReport(objectIndex, "Creating instance for non-existing object: ")) return nullptr;
    return FinishCreation(room->CreateInstanceAtDepth(x, y, depth, objectIndex), sequenceInstance, creationStruct);
}

CInstance* Command_CreateOnLayerId(int32_t objectIndex, float x, float y, int32_t layerId, QZObjectBase* sequenceInstance,
                                   QZObjectBase* creationStruct)
{
    CRoom* room = Room_Current();
    if (!room) return nullptr;
    if (!ObjectExistsOrReport(objectIndex, "Creating instance for non-existing object: ")) return nullptr;
    layersys::CLayer* layer = CLayerManager::GetLayerFromID(&room->layers, layerId);
    // An unknown id is not a script error: a console line is written and the caller gets null.
    // Command_CreateOnLayerName reports an error for the same situation.
    if (!layer) {
        OutputConsole->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return CreateOnLayer(objectIndex, x, y, layer, sequenceInstance, creationStruct);
}

CInstance* Command_CreateOnLayerName(int32_t objectIndex, float x, float y, const char* layerName, QZObjectBase* sequenceInstance,
                                     QZObjectBase* creationStruct)
{
    CRoom* room = Room_Current();
    if (!room) return nullptr;
    if (!ObjectExistsOrReport(objectIndex, "Creating instance for non-existing object: ")) return nullptr;
    layersys::CLayer* layer = CLayerManager::GetLayerFromName(&room->layers, layerName);
    if (!layer) {
        // A null name is replaced by an empty string because %s needs a valid pointer.
        Error_Report("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    return CreateOnLayer(objectIndex, x, y, layer, sequenceInstance, creationStruct);
}

void Instance_ApplyCreationStruct(CInstance* inst, QZObjectBase* creationStruct)
{
    if (!creationStruct || !creationStruct->varMap) return;
    // Writing into the instance leaves the struct's table as it is, so it is walked in place.
    const HashMap* map = creationStruct->varMap;
    // Goes over the slots of the hash table, used or not, so the bound is capacity rather than the
    // number of members. A hash of zero or below marks a slot with no member in it.
    for (int32_t i = 0; i < map->capacity; ++i) {
        const auto& e = map->entries[i];
        if (e.hash <= 0) continue;
        auto* member = static_cast<RValue*>(e.value);
        // ARRAY_INDEX_WHOLE assigns the variable as a whole, not one array element. A member that
        // cannot be set is skipped, including its rebinding.
        if (!Variable_SetSlot(inst, e.key, ARRAY_INDEX_WHOLE, member)) continue;
        RValue* own = inst->GetOwnVarRef(e.key);
        // A method written in the struct literal is bound to the struct, so it would run on the
        // struct instead of the instance. The instance's copy is rebound, and the struct's member
        // then receives the same method. This overwrites a value in an existing slot and adds
        // none, so the walk stays valid.
        if (own && RebindMethod(own, creationStruct, inst)) RValue_Assign(member, own);
    }
}

void Command_Change(CInstance* inst, int32_t objectIndex, bool perform)
{
    if (!ObjectExistsOrReport(objectIndex, "Asking to change into non-existing object: ")) return;
    ChangeExisting(inst, objectIndex, perform);
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool perform)
{
    if (!ObjectExistsOrReport(objectIndex, "Asking to change into non-existing object: ")) return;
    for (CInstance* inst : InstancesAtPoint(x, y)) {
        // Repeated for each instance because the events of the previous one have run since the
        // last check.
        if (!ObjectExistsOrReport(objectIndex, "Asking to change into non-existing object: ")) return;
        ChangeExisting(inst, objectIndex, perform);
    }
}

void Command_Destroy(CInstance* self, CInstance* other, int32_t target, bool executeEvent, bool immediate)
{
    // Taken before any event runs: Destroy events may create or destroy instances.
    std::vector<CInstance*> targets;
    InstanceIterator it;
    for (it.Begin(target, self, other); QZObjectBase* o = it.Current(); it.Next())
        if (o->objectKind == OBJKIND_INSTANCE) targets.push_back(static_cast<CInstance*>(o));
    for (CInstance* inst : targets) {
        const bool managed = inst->HasFlag(INSTANCE_FLAG_MANAGED);
        if (managed && Rollback_ManagedCreateGuard > 0)
            Error_Report("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
        // Tested when the instance's turn comes, not when the list was built, so one that was
        // removed or deactivated by an earlier target's event is passed over.
        if (inst->instanceFlags & (INSTANCE_FLAG_REMOVED | INSTANCE_FLAG_DEACTIVATED)) continue;
        // Under rollback a managed instance is just marked, with the frame and the choice about
        // events kept for when the destruction is carried out. A second request finds the mark and
        // leaves, so deferredDestroyCount rises once per instance and the first frame and choice
        // stand.
        if (!immediate && managed && g_bRollbackRunning) {
            if (inst->HasFlag(INSTANCE_FLAG_DESTROY_PENDING)) continue;
            inst->SetFlag(INSTANCE_FLAG_DESTROY_PENDING, true);
            ++g_World.rooms.deferredDestroyCount;
            inst->destroy_frame = Run_GetSimulationFrame();
            inst->SetFlag(INSTANCE_FLAG_DESTROY_PENDING_EVENT, executeEvent);
            continue;
        }
        if (executeEvent) {
            inst->DestroyWithEvents();
            continue;
        }
        // Leaving out events applies to Destroy; CleanUp still runs. The instance is then flagged
        // and counted as removed, and its memory is not released here.
        Event_Perform(inst, inst, EV_CLEANUP, 0);
        inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
        ++g_World.rooms.removedInstanceCount;
    }
}

CInstance* Instance_MakeCopy(CRoom* room, const CInstance* source)
{
    // Drawn once and written again after Instance_CopyFrom, so the copy cannot end up with the
    // source's id.
    const int32_t id = CInstance::NextId();
    auto* copy = new CInstance(id, source->objectIndex, static_cast<uint32_t>(g_VariableInstanceCount));
    copy->InitPosition(source->x, source->y);
    if (copy->object) CObject::AddInstance(copy->object, copy);
    Instance_CopyFrom(copy, source);
    copy->id = id;
    copy->layer = source->layer;
    // The copy takes over the source's layer number but has not been placed on that layer, so the
    // flag must not claim it has when the room adds it.
    copy->SetFlag(INSTANCE_FLAG_ON_LAYER, false);
    room->AddInstance(copy);
    return copy;
}

void Command_PositionDestroy(float x, float y)
{
    // An event of one instance may destroy another in the list; DestroyWithEvents returns early
    // for one whose destruction has already begun.
    for (CInstance* inst : InstancesAtPoint(x, y)) inst->DestroyWithEvents();
}

// ---- the instance's side -------------------------------------------------------------------------

void CInstance::ChangeObject(int32_t n)
{
    Instance_ObjectChangeList().Add(this);
    SetFlag(INSTANCE_FLAG_OBJECT_CHANGED, true);
    // Keeps the first object across several changes in one stage: going from object 3 to 5 and
    // then to 8 leaves 3 here, not 5.
    if (!previous_object) previous_object = object;
    objectIndex = n;
    CObject* next = Object_FindByIndex(n);
    object = next;
    // For an unknown index the object pointer is now null while objectIndex holds n, and the mask,
    // sprite and flags keep their former values.
    if (!next) return;
    mask_index = next->mask_index;
    const bool layerFormat = layersys::Layer_IsLayerMode();
    // In layer mode the depth of the object is not taken over, and for the same reason the
    // instance is not queued for a depth change further down.
    if (!layerFormat) depth = static_cast<float>(next->depth);
    SetSolid((next->flags & OBJECT_FLAG_SOLID) != 0);
    SetFlag(INSTANCE_FLAG_VISIBLE, (next->flags & OBJECT_FLAG_VISIBLE) != 0);
    SetFlag(INSTANCE_FLAG_PERSISTENT, (next->flags & OBJECT_FLAG_PERSISTENT) != 0);
    SetSpriteIndex(next->sprite_index);
    if (!layerFormat) Instance_DepthChangeList().Add(this);
    ResetPhysicsBody(Room_Current());
    // Mask and sprite may both be different now, so the old bounding box no longer applies and is
    // recomputed when next needed.
    SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    MarkCollisionDirty();
}

void CInstance::DestroyWithEvents()
{
    if (!IsInstanceOrReport(this)) return;
    // Stops recursion: a Destroy event that destroys its own instance comes back here and returns
    // at once, so the events run one time and the counter rises by one.
    if (HasFlag(INSTANCE_FLAG_DESTROYING)) return;
    SetFlag(INSTANCE_FLAG_DESTROYING, true);
    Event_Perform(this, this, EV_DESTROY, 0);
    Event_Perform(this, this, EV_CLEANUP, 0);
    // Set after both events, so they run while the instance does not yet count as removed through
    // this call.
    SetFlag(INSTANCE_FLAG_REMOVED, true);
    // The deactivated flag is read after the events, so an instance deactivated by its own Destroy
    // event marks the deactivated cache as stale, not the active one.
    ++g_World.rooms.removedInstanceCount;
    (HasFlag(INSTANCE_FLAG_DEACTIVATED) ? g_World.instances.deactivatedCacheStale : g_World.instances.activeCacheStale) = true;
}
