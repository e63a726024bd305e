#pragma once
// Instances by id (a chained hash from instance id to instance), the current room's active
// instance list, and the two deferred lists of instances whose object or activation changed during
// the current stage. Instances enter the id table when they join a room and leave it when freed.
#include <cstdint>

#include "world/instances/instance_list.h"

class CInstance;

// Flags an id lookup tests: a deactivated instance is still found by its id.
constexpr uint32_t INSTANCE_FLAGS_GONE = 0x100001;

void Instance_Insert(CInstance* inst);
void Instance_Remove(CInstance* inst);
// The instance of that id, whatever its flags; null for negative or unknown ids.
CInstance* Instance_FindById(int32_t id);
// Empties the id table and the lists below.
void Instance_FreeAll();

// Whether a room is current, and its active instances in list order.
bool Room_IsCurrent();
void Room_SetCurrent(bool current);
InstanceList& Room_ActiveInstances();

// Instances whose object changed (object-change list) or whose activation changed (activation
// list) and that are not yet moved between instance lists.
InstanceList& Instance_ObjectChangeList();
InstanceList& Instance_ActivationList();
