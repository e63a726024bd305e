// The collector's root container and the method-value shell.
#include "core/object.h"

// ---------------------------------------------------------------------------------------------
// GCObjectContainer

GCObjectContainer::GCObjectContainer() : QZObjectBase(0, KIND_UNSET)
{
    objectSet.Init();
    RegisterWithCollector();
    objectKind = OBJKIND_CONTAINER;
}

GCObjectContainer::~GCObjectContainer() { objectSet.Free(); }

bool GCObjectContainer::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    for (const auto& e : objectSet) GC_QueueMark(static_cast<QZObjectBase*>(e.key), false);
    return true;
}

void GCObjectContainer::Free(bool keepSmallMap)
{
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void GCObjectContainer::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

// ---------------------------------------------------------------------------------------------
// CScriptRef

CScriptRef::CScriptRef(uint32_t slotHint) : QZObjectBase(slotHint, KIND_UNSET)
{
    RValue_InitUnset(&scopeValue);
    scopeValue.flags = 0;
    RValue_InitUnset(&boundSelf);
    boundSelf.flags = 0;
    RegisterWithCollector();
    objectKind = OBJKIND_METHOD;
    prototype = g_pMethodPrototype;
    if (prototype) GC_WriteBarrier(this, prototype);
}

CScriptRef::~CScriptRef()
{
    RValue_Destroy(&scopeValue);
    RValue_Destroy(&boundSelf);
}

bool CScriptRef::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    RValue_QueueMark(&scopeValue);
    RValue_QueueMark(&boundSelf);
    GC_QueueMark(staticObject, false);
    return true;
}

void CScriptRef::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CScriptRef::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}
