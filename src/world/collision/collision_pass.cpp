// The collision pass of each game step and the spatial tree bookkeeping it needs.
#include "world/collision/collision_pass.h"

#include <vector>

#include "world/collision/collision.h"
#include "world/events/event_lists.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"
#include "world/motion/path_instance.h"
#include "world/rooms/room.h"
#include "world/collision/spatial_tree_collision.h"

namespace {

bool HasCollisionEvent(const CInstance* self, const CInstance* other)
{
    return self->object && self->object->HasEvent(EV_COLLISION, other->objectIndex);
}

bool IsSolid(const CInstance* inst) { return inst->HasFlag(INSTANCE_FLAG_SOLID); }

// Back to the position and path position of the start of the step.
void PutBack(CInstance* inst)
{
    inst->SetPosition(inst->xprevious, inst->yprevious);
    if (PathTimelineRecord* p = inst->path_timeline) inst->SetPathPosition(p->path_positionprevious);
}

// The collision events of a touching pair and the solid rule around them.
void HandleOverlap(CInstance* a, CInstance* b, bool refreshBoxes)
{
    if (IsSolid(a) || IsSolid(b)) {
        PutBack(a);
        PutBack(b);
    }
    Event_Perform(a, b, EV_COLLISION, b->objectIndex);
    Event_Perform(b, a, EV_COLLISION, a->objectIndex);
    // The events may have changed solidity, speeds or paths: look again.
    if (IsSolid(a) || IsSolid(b)) {
        PathFollow_AdvanceInstance(a);
        PathFollow_AdvanceInstance(b);
        a->SetPosition(a->x + a->hspeed, a->y + a->vspeed);
        b->SetPosition(b->x + b->hspeed, b->y + b->vspeed);
        if (CInstance::CollisionInstance(a, b, refreshBoxes)) {
            PutBack(a);
            PutBack(b);
        }
    }
}

void HandlePair(CInstance* a, CInstance* b)
{
    if (!CInstance::CollisionInstance(a, b, false)) return;
    if ((a->instanceFlags | b->instanceFlags) & INSTANCE_FLAG_DEACTIVATED) return;
    b->QueueCollisionCheck();
    HandleOverlap(a, b, false);
}

// A tree entry found by the tested instance becomes a pair unless it was tested earlier in this
// pass (the pair was found from its side) or neither object has a collision event for the other.
bool AcceptPair(CInstance* tested, CInstance* found, void* context)
{
    const int32_t pass = *static_cast<const int32_t*>(context);
    if (found->collision_stamp == pass) return false;
    return HasCollisionEvent(tested, found) || HasCollisionEvent(found, tested);
}

// The collision sprite has more than one frame: a precise instance must be tested every pass.
bool HasAnimatedMask(const CInstance* inst)
{
    InstanceSpriteInfo spr;
    return Instance_GetSprite(inst->mask_index >= 0 ? inst->mask_index : inst->sprite_index, &spr) && spr.frames > 1;
}

void TestQueued(CollisionBookkeeping& c)
{
    Collision_FlushMovedList();
    CollisionList carryOver;
    int32_t pass = c.passCounter;
    // In rollback mode managed instances are out of the tree and the managed walk handles their
    // pairs; testing them here as well would perform their events twice.
    const uint32_t skip = INSTANCE_FLAGS_INACTIVE | (Collision_RollbackMode() ? INSTANCE_FLAG_MANAGED : 0u);
    CollisionLink* next = nullptr;
    for (CollisionLink* link = c.checkList.First(); link; link = next) {
        next = c.checkList.Next(link);
        CInstance* inst = link->owner;
        if (inst->instanceFlags & skip) {
            link->Unlink();
            continue;
        }
        const float box[4] = {inst->bbox_left, inst->bbox_top, inst->bbox_right, inst->bbox_bottom};
        c.CollectPairs(inst, box, AcceptPair, &pass);
        link->Unlink();
        if (inst->HasFlag(INSTANCE_FLAG_PRECISE) && HasAnimatedMask(inst)) carryOver.PushFront(link);
        inst->collision_stamp = pass;
    }
    c.EndTesting(carryOver);
}

// The instance at position i of an object's own list, or null once the list is shorter.
CInstance* InstanceAt(const CObject* o, int i) { return i < o->instances.Count() ? o->instances.At(i) : nullptr; }

// Rollback mode: every pair of objects joined by a collision event where one of them is managed,
// tested over the objects' own instances without the tree.
void RunManagedPass()
{
    if (!Collision_RollbackMode() || CollisionPairs_Count() == 0) return;
    std::vector<uint64_t> keys;
    CollisionPairs_CopyKeys(keys);
    for (uint64_t key : keys) {
        const CObject* lo = Object_FindByIndex(static_cast<int32_t>(key & 0xFFFFFFFFu));
        const CObject* hi = Object_FindByIndex(static_cast<int32_t>(key >> 32));
        if (!lo || !hi || !((lo->flags | hi->flags) & OBJECT_FLAG_MANAGED)) continue;
        // Instances created by the events join the lists while they are walked; the walk reads
        // them by position so that growth is safe.
        for (int i = 0; CInstance* a = InstanceAt(lo, i); ++i) {
            for (int j = 0; CInstance* b = InstanceAt(hi, j); ++j) {
                if (a == b) continue;
                if ((a->instanceFlags | b->instanceFlags) & INSTANCE_FLAGS_INACTIVE) continue;
                if (CInstance::CollisionInstance(a, b, true)) HandleOverlap(a, b, true);
            }
        }
    }
}

}  // namespace

bool Collision_RollbackMode() { return (Collision_State().exclusionMask & kCollisionExclusionManaged) != 0; }

void Collision_ResetTree() { Collision_State().ResetTree(); }

void Command_RollbackJoin()
{
    Collision_State().SetRollbackMode(true);
    Collision_RebuildTree(true);
}

void Command_RollbackLeave()
{
    Collision_State().SetRollbackMode(false);
    Collision_RebuildTree(true);
}

void Collision_AddInstance(CInstance* inst)
{
    Collision_State().EnsureTree();
    inst->ComputeBoundingBox(true);
    inst->QueueCollisionCheck();
}

void Collision_FlushMovedList()
{
    CollisionList& moved = Collision_State().movedList;
    while (CollisionLink* link = moved.First()) {
        link->Unlink();
        CInstance* inst = link->owner;
        if (inst->instanceFlags & INSTANCE_FLAGS_INACTIVE) continue;
        // A box already brought up to date since the move (by a read of it, the outside-view
        // test or a collision test), whose entry the tree holds, stays as it is. Skeletal
        // instances take their box from their bounding polygons each time (ComputeBoundingBox).
        if (!inst->BoxSettled()) inst->ComputeBoundingBox(true);
    }
}

void Collision_RebuildTree(bool resetMarks)
{
    CollisionBookkeeping& c = Collision_State();
    c.ReplaceTree();
    if (resetMarks) {
        // A query over all instances marks every object again: until then only marked objects'
        // moves keep their entries current, so the tree must not count on every object.
        c.allObjects = false;
        const int32_t count = Object_Count();
        for (int32_t i = 0; i < count; ++i)
            if (CObject* o = Object_FindByIndex(i)) o->flags &= ~OBJECT_FLAG_TRACKED;
    }
    CRoom* room = Room_Current();
    if (!room) return;
    for (CInstance* inst : room->Active()) {
        inst->instanceFlags = (inst->instanceFlags & ~INSTANCE_FLAG_IN_TREE) | INSTANCE_FLAG_BBOX_DIRTY;
        // MarkCollisionDirty queues exactly the instances of marked objects and solid ones.
        inst->MarkCollisionDirty();
        if (!(inst->instanceFlags & c.exclusionMask) && inst->object && (inst->object->flags & OBJECT_FLAG_TREE_ENABLED))
            inst->ComputeBoundingBox(true);
    }
    for (CInstance* inst : room->deactivated) inst->SetFlag(INSTANCE_FLAG_IN_TREE, false);
}

void Collision_RunPass()
{
    CollisionBookkeeping& c = Collision_State();
    c.BeginPass();
    if (c.tree) TestQueued(c);
    // The count is read once: pairs are only collected by the testing above.
    const int32_t count = c.pairs.Count();
    for (int32_t i = 0; i < count; ++i) HandlePair(c.pairs[i].first, c.pairs[i].second);
    RunManagedPass();
}
