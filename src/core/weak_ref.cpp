// Weak references: a target that is neither counted nor marked, cleared when the target dies.
#include "core/object.h"
#include "core/report_hook.h"

namespace {

// The "ref" member: the target while it lives, undefined afterwards.
void WeakRef_GetRef(QZObjectBase* target, RValue* out, int index)
{
    if (index != ARRAY_INDEX_WHOLE) {
        Report_Error("trying to index a property which is not an array");
        return;
    }
    // The previous value in out is released before its fields are overwritten, so a reference it
    // held is not lost. An indexed access returns before this and leaves out as it was.
    RValue_Destroy(out);
    out->flags = 0;
    // The kind is checked before the cast, so a null target or an object of another kind reads as
    // undefined instead of raising an error.
    QZObjectBase* alive = (target && target->objectKind == OBJKIND_WEAKREF) ? static_cast<CWeakRef*>(target)->target : nullptr;
    if (alive && GC_IsCondemned(alive)) alive = nullptr;  // found unreachable, its sweep under way
    if (alive) {
        out->obj = alive;
        out->kind = KIND_OBJECT;
    } else {
        out->i64 = 0;
        out->kind = KIND_UNDEFINED;
    }
}

}  // namespace

CWeakRef::CWeakRef() : QZObjectBase(0, KIND_UNSET)
{
    RegisterWithCollector();
    objectKind = OBJKIND_WEAKREF;
    prototype = Object_GetPrototype();
    GC_WriteBarrier(this, prototype);
    Object_InitPlain(this, "WeakRef");
    QZObjectBase* prop = Property_Create(this, WeakRef_GetRef, nullptr);
    RValue* cell = GetOrAddMemberByName("ref");
    // The cell may already hold a value, which is released before the property object takes its
    // place.
    RValue_Destroy(cell);
    cell->obj = prop;
    cell->flags = 0;
    cell->kind = KIND_OBJECT;
    GC_WriteBarrier(this, prop);
}

void CWeakRef::SetTarget(QZObjectBase* newTarget)
{
    // Setting the same target again keeps its entry for this object; only a change of target
    // removes the entry from the old one.
    if (target && target != newTarget) target->RemoveOwnedObject(this);
    target = newTarget;
}

void CWeakRef::DetachWeakRefs()
{
    if (target) target->RemoveOwnedObject(this);
    target = nullptr;
    QZObjectBase::DetachWeakRefs();
}

void CWeakRef::Free(bool keepSmallMap)
{
    // Detaching comes before the delete, or the target would keep a pointer to freed memory.
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CWeakRef::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}
