// The collector's root container and the method-value shell.
#include "core/object.h"

// ---------------------------------------------------------------------------------------------
// GCObjectContainer

GCObjectContainer::GCObjectContainer() : QZObjectBase(0, KIND_UNSET)
{
    objectSet.Init();
    youngSet.Init();
    RegisterWithCollector();
    objectKind = OBJKIND_CONTAINER;
}

GCObjectContainer::~GCObjectContainer()
{
    objectSet.Free();
    youngSet.Free();
}

// The set is marked by entry position, a slice at a time when large. While the marking takes
// nothing older than generation 0 (the ceiling stays the same for the whole of a marking, so every
// slice walks the same set), the objects that may be of generation 0 are enough.
bool GCObjectContainer::Mark(uint32_t* markBits, int bitCount)
{
    uint32_t from = 0;
    if (!GC_MarkContinues(GC_PART_ELEMENTS, &from) && !QZObjectBase::Mark(markBits, bitCount)) return false;
    const PtrHashMap& set = GC_MarkCeiling() == 0 ? youngSet : objectSet;
    const PtrHashMap::Entry* entries = set.entries;
    const uint32_t end = GC_MarkSliceEnd(this, GC_PART_ELEMENTS, from, entries ? static_cast<uint32_t>(set.capacity) : 0);
    for (uint32_t i = from; i < end; ++i)
        if (entries[i].hash > 0) GC_QueueMark(static_cast<QZObjectBase*>(entries[i].key), false);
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
