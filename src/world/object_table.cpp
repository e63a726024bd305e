/*
 * Holds the object definitions in a hash keyed by index, with g_count supplying the next index.
 * Object_Add links a new object to its parent, and AddInstance and RemoveInstance walk that chain,
 * so an object's list also covers its descendants. Name lookup scans the indices in order.
 */
#include "world/object_table.h"

#include <cstring>

#include "core/chained_hash.h"
#include "core/ref_string.h"
#include "core/memory_manager.h"
#include "world/instance.h"

namespace {

ChainedHash<CObject> g_objects;
int32_t g_count = 0;

}  // namespace

CObject::~CObject() { MemoryManager_Free(name); }

bool CObject::IsOrInheritsFrom(const CObject* ancestor) const
{
    for (const CObject* o = this; o; o = o->parent)
        if (o == ancestor) return true;
    return false;
}

void CObject::AddInstance(CObject* object, CInstance* inst)
{
    inst->object = object;
    for (CObject* o = object; o; o = o->parent) o->instances.Add(inst);
}

void CObject::RemoveInstance(CObject* object, CInstance* inst)
{
    // Walks the chain AddInstance walked, so the parent links must not change in between;
    // inst->object is left as it is.
    for (CObject* o = object; o; o = o->parent) o->instances.Remove(inst);
}

void Object_Init()
{
    Object_FreeAll();
    g_objects.Init(512);
}

void Object_FreeAll()
{
    g_objects.FreeAll([](CObject* o) { delete o; });
    g_objects.Free();
    g_count = 0;
}

CObject* Object_Add(const char* name, int32_t parentIndex)
{
    // Lets objects be added without a prior Object_Init.
    if (!g_objects.buckets) g_objects.Init(512);
    auto* o = new CObject;
    o->name = String_Duplicate(name);
    o->index = g_count++;
    // The parent must already be in the table; an index not yet added, or -1, leaves the object
    // without one.
    o->parent = Object_FindByIndex(parentIndex);
    g_objects.Insert(o->index, o);
    return o;
}

int32_t Object_Count() { return g_count; }

CObject* Object_FindByIndex(int32_t index) { return index < 0 ? nullptr : g_objects.FindValue(index); }

bool Object_Exists(int32_t index) { return Object_FindByIndex(index) != nullptr; }

const char* Object_GetName(int32_t index)
{
    const CObject* o = Object_FindByIndex(index);
    return o && o->name ? o->name : "<undefined>";
}

int32_t Object_FindByName(const char* name)
{
    if (!name) return -1;
    // Ascending order makes the lowest index win when names repeat.
    for (int32_t i = 0; i < g_count; ++i) {
        const CObject* o = Object_FindByIndex(i);
        if (o && o->name && std::strcmp(o->name, name) == 0) return i;
    }
    return -1;
}
