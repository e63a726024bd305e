#pragma once
// Object definitions as the script runtime sees them: name, index, parent link, flags and the
// instance list of each object (its own instances and those of every object inheriting from it),
// kept in a hash from object index to object.
#include <cstdint>

#include "world/instance_list.h"

class CInstance;

// Object flag: managed by the rollback layer.
constexpr uint32_t OBJECT_FLAG_MANAGED = 0x80;

class CObject {
public:
    char* name = nullptr;  // owned copy
    int32_t index = -1;
    CObject* parent = nullptr;
    uint32_t flags = 0;
    InstanceList instances;  // this object's instances and its descendants'

    CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    ~CObject();

    // True when this object is `ancestor` or inherits from it.
    bool IsOrInheritsFrom(const CObject* ancestor) const;

    // Enters the instance in the object's list and in those of all its ancestors, and points the
    // instance at the object.
    static void AddInstance(CObject* object, CInstance* inst);
    // Takes the instance out of the object's list and its ancestors'.
    static void RemoveInstance(CObject* object, CInstance* inst);
};

// Empties the table (count 0) and makes the hash of 512 buckets.
void Object_Init();
// Deletes every object definition; count 0.
void Object_FreeAll();
// Appends an object with the next index; parentIndex -1 for none. Returns the new object.
CObject* Object_Add(const char* name, int32_t parentIndex);
int32_t Object_Count();
// The object of an index, or null.
CObject* Object_FindByIndex(int32_t index);
bool Object_Exists(int32_t index);
// The object's name, "<undefined>" when there is no such object.
const char* Object_GetName(int32_t index);
// Index of the object of that exact name, -1 when none.
int32_t Object_FindByName(const char* name);
