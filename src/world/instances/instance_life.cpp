// The instance life cycle kept with the room: freeing an instance, activation changes, the move to
// its object's list and the copy of one instance's state into another.
#include "world/rooms/room.h"

#include <algorithm>

#include "core/gc.h"
#include "core/hash_map.h"
#include "fx/physics_world.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/instances/instance_table.h"
#include "world/rooms/room_step.h"
#include "world/rooms/world_state.h"

// ---- instance life cycle ---------------------------------------------------------------------------

void Instance_Free(CInstance* inst)
{
    // The physics world holds the instance: the body goes first, on the main thread.
    Physics_ReleaseInstanceBody(inst);
    Run_RemoveFromDeferredLists(inst);
    // Layer elements hold raw instance pointers.
    if (g_World.rooms.current) g_World.rooms.current->DropLayerElement(inst);
    if (Instance_FindById(inst->id) == inst) Instance_Remove(inst);
    if (inst->HasFlag(INSTANCE_FLAG_OBJECT_CHANGED) && inst->previous_object) CObject::RemoveInstance(inst->previous_object, inst);
    else if (inst->object) CObject::RemoveInstance(inst->object, inst);
    inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
    inst->RemoveFromCollision();
    GC_RemoveRoot(inst);
}

void Instance_SetActivation(CInstance* inst, bool active)
{
    if (inst->HasFlag(INSTANCE_FLAG_DEACTIVATED) == !active) return;
    inst->SetDeactivated(!active);
    Instance_ActivationList().Add(inst);
}

void Instance_MoveToObjectList(CInstance* inst)
{
    CObject* target = inst->object;
    if (inst->previous_object) CObject::RemoveInstance(inst->previous_object, inst);
    // A deactivated instance stays out of every object's lists until it is activated again.
    if (target && !inst->HasFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST)) CObject::AddInstance(target, inst);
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
    target->instanceFlags = (source->instanceFlags & ~kOwnMembership) | (target->instanceFlags & kOwnMembership);
    if (source->path_timeline) *target->PathTimeline() = *source->path_timeline;
    target->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    // Variables: each own cell of the source into the target's cell of the same id.
    if (const HashMap* map = source->varMap) {
        GCContextScope scope(target);
        for (int32_t i = 0; i < map->capacity; ++i) {
            const auto& e = map->entries[i];
            if (e.hash <= 0) continue;
            RValue* dst = target->GetOwnVarRef(e.key);
            RValue_Assign(dst, static_cast<const RValue*>(e.value));
        }
    }
}
