/*
 * Keeps all instances on one doubly linked list in creation order and ties each to the garbage
 * collector. The constructor registers the instance, gives it the shared prototype and appends it
 * to the list. Unlink takes it off again, either from DetachWeakRefs ahead of a collector free or
 * from the destructor. Both free methods release the variables before deleting the object.
 */
#include "world/instance.h"

namespace {

CInstance* g_first = nullptr;
CInstance* g_last = nullptr;
int g_count = 0;
int32_t g_nextId = INSTANCE_ID_FIRST;
QZObjectBase* g_instancePrototype = nullptr;

}  // namespace

QZObjectBase* CInstance::SharedPrototype()
{
    if (!g_instancePrototype) {
        QZObjectBase* p = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
        Object_InitPlain(p, "[[Instance]]");
        p->prototype = Object_GetPrototype();
        GC_WriteBarrier(p, p->prototype);
        GC_AddRoot(p);
        g_instancePrototype = p;
    }
    return g_instancePrototype;
}

CInstance::CInstance(int32_t instanceId, int32_t index, uint32_t slotHint)
    : QZObjectBase(slotHint, KIND_UNSET), id(instanceId), objectIndex(index)
{
    RegisterWithCollector();
    objectKind = OBJKIND_INSTANCE;
    getOwnPropertyHook = g_PlainObjectHooks.getOwn;
    deletePropertyHook = g_PlainObjectHooks.remove;
    defineOwnPropertyHook = g_PlainObjectHooks.defineOwn;
    prototype = SharedPrototype();
    GC_WriteBarrier(this, prototype);
    prev_ = g_last;
    (g_last ? g_last->next_ : g_first) = this;
    g_last = this;
    listed_ = true;
    ++g_count;
    // An explicit id pushes the counter past itself: 100005 makes the next id at least 100006,
    // while a lower id leaves it alone.
    if (id >= g_nextId) g_nextId = id + 1;
}

CInstance::~CInstance() { Unlink(); }

void CInstance::Unlink()
{
    // Unlink can run twice, from DetachWeakRefs and then the destructor. Without this test the
    // second call, with both links null, would set g_first and g_last to null and lose the whole
    // list.
    if (!listed_) return;
    (prev_ ? prev_->next_ : g_first) = next_;
    (next_ ? next_->prev_ : g_last) = prev_;
    prev_ = next_ = nullptr;
    listed_ = false;
    --g_count;
}

void CInstance::DetachWeakRefs()
{
    Unlink();
    QZObjectBase::DetachWeakRefs();
}

bool CInstance::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    GC_QueueMark(attachedObject, false);
    return true;
}

void CInstance::Free(bool keepSmallMap)
{
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CInstance::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

CInstance* CInstance::First() { return g_first; }
int CInstance::Count() { return g_count; }
int32_t CInstance::NextId() { return g_nextId; }

CInstance* CInstance::FindById(int32_t instanceId)
{
    for (CInstance* p = g_first; p; p = p->next_)
        if (p->id == instanceId) return p;
    return nullptr;
}
