// Installs the world's hooks into the layers below it.
#include "world/world_hooks.h"

#include "core/value_convert.h"
#include "input/io.h"
#include "script/variables.h"
#include "script/with.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_variables.h"
#include "world/with_targets.h"

namespace {

double InstanceNumber(QZObjectBase* obj) { return static_cast<double>(static_cast<CInstance*>(obj)->id); }

}  // namespace

void World_InstallHooks()
{
    Object_SetInstanceNumber(InstanceNumber);
    Variable_SetInstanceWriteGuard(Instance_RollbackAllowsWrite);
    WithIterator_SetNumberTargets(WithTargets_Begin);
    IO_SetEventDispatch(Event_Dispatch);
}
