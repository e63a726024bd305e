#pragma once
// The object built-ins: reading and changing object definitions at run time (rows of the resource
// family). Instances that exist keep what they were made with; new instances take the changes.
#include "core/object.h"  // BuiltinRoutine

#define ORV_OBJECT_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
ORV_OBJECT_BUILTIN(F_ObjectExists)
ORV_OBJECT_BUILTIN(F_ObjectGetName)
ORV_OBJECT_BUILTIN(F_ObjectGetSprite)
ORV_OBJECT_BUILTIN(F_ObjectGetSolid)
ORV_OBJECT_BUILTIN(F_ObjectGetVisible)
ORV_OBJECT_BUILTIN(F_ObjectGetPersistent)
ORV_OBJECT_BUILTIN(F_ObjectGetMask)
ORV_OBJECT_BUILTIN(F_ObjectGetParent)
ORV_OBJECT_BUILTIN(F_ObjectGetPhysics)
ORV_OBJECT_BUILTIN(F_ObjectIsAncestor)
ORV_OBJECT_BUILTIN(F_ObjectSetSprite)
ORV_OBJECT_BUILTIN(F_ObjectSetSolid)
ORV_OBJECT_BUILTIN(F_ObjectSetVisible)
ORV_OBJECT_BUILTIN(F_ObjectSetPersistent)
ORV_OBJECT_BUILTIN(F_ObjectSetMask)
ORV_OBJECT_BUILTIN(F_ObjectSetParent)
ORV_OBJECT_BUILTIN(F_ObjectAdd)
ORV_OBJECT_BUILTIN(F_ObjectDelete)
ORV_OBJECT_BUILTIN(F_ObjectEventClear)
ORV_OBJECT_BUILTIN(F_ObjectEventAdd)
#undef ORV_OBJECT_BUILTIN
