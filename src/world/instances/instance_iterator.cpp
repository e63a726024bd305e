// Iteration over what an instance specifier names.
#include "world/instances/instance_iterator.h"

#include "core/array.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

void InstanceIterator::Begin(int32_t target, QZObjectBase* self, QZObjectBase* other, bool includeDeactivated)
{
    mode_ = Mode::Single;
    current_ = nullptr;
    object_ = nullptr;
    phase_ = 0;
    phases_ = includeDeactivated ? 4 : 3;
    pos_ = 0;
    switch (target) {
        case -1: current_ = self; return;
        case -2: current_ = other; return;
        case -5: current_ = g_pGlobalObject; return;
        case -3:
            mode_ = Mode::Room;
            if (Room_IsCurrent()) Advance();
            return;
        default: break;
    }
    if (target >= INSTANCE_ID_FIRST) {
        current_ = Instance_FindById(target);
    } else if (target >= 0) {
        mode_ = Mode::Object;
        object_ = Object_FindByIndex(target);
        if (object_) Advance();
    }
}

void InstanceIterator::Next()
{
    if (mode_ == Mode::Single || !current_) {
        current_ = nullptr;
        return;
    }
    Advance();
}

void InstanceIterator::Advance()
{
    current_ = nullptr;
    if (mode_ == Mode::Room) {
        const InstanceList& list = Room_ActiveInstances();
        while (pos_ < list.Count()) {
            CInstance* inst = list.At(pos_++);
            if (inst->IsActive()) {
                current_ = inst;
                return;
            }
        }
        return;
    }
    for (; phase_ < phases_; ++phase_, pos_ = 0) {
        if (phase_ == 3 && !Room_Current()) return;  // the room went away during the iteration
        const InstanceList& list = phase_ == 0   ? object_->descendant_instances
                                   : phase_ == 1 ? Instance_ObjectChangeList()
                                   : phase_ == 2 ? Instance_ActivationList()
                                                 : Room_Current()->deactivated;
        while (pos_ < list.Count()) {
            CInstance* inst = list.At(pos_++);
            if (phase_ == 3) {
                // Only the deactivated ones: an active entry (reactivated, not yet moved back) was
                // yielded from the object's list.
                if ((inst->instanceFlags & INSTANCE_FLAGS_INACTIVE) != INSTANCE_FLAG_DEACTIVATED) continue;
                if (!(inst->object && inst->object->IsOrInheritsFrom(object_))) continue;
                current_ = inst;
                return;
            }
            if (!inst->IsActive()) continue;
            if (phase_ > 0) {
                if (!(inst->object && inst->object->IsOrInheritsFrom(object_))) continue;
                // An instance already on an earlier list was yielded there: a reactivated
                // instance stays on its object's lists, and one changed between two descendants
                // of the object is on both the object's list and the change list.
                if (object_->descendant_instances.Contains(inst)) continue;
                if (phase_ == 2 && Instance_ObjectChangeList().Contains(inst)) continue;
            }
            current_ = inst;
            return;
        }
    }
}

QZObjectBase* Instance_GetFirstOfSpecifier(QZObjectBase* self, QZObjectBase* other, int32_t specifier)
{
    InstanceIterator it;
    it.Begin(specifier, self, other);
    return it.Current();
}
