// The instance layer's hooks for the script runtime's built-ins: instance specifiers resolved by the
// instance iterator, instance ids and object names.
#include "world/script_hooks.h"

#include "script/instance_targets.h"
#include "world/instance.h"
#include "world/instance_iterator.h"
#include "world/object_table.h"

namespace {

bool AnyLive(QZObjectBase* self, QZObjectBase* other, int32_t specifier, bool (*visit)(QZObjectBase*, void*), void* user)
{
    InstanceIterator it;
    for (it.Begin(specifier, self, other); QZObjectBase* obj = it.Current(); it.Next()) {
        if (obj->objectKind == OBJKIND_INSTANCE && !static_cast<CInstance*>(obj)->IsActive()) continue;
        if (visit(obj, user)) return true;
    }
    return false;
}

int32_t InstanceId(QZObjectBase* obj) { return obj && obj->objectKind == OBJKIND_INSTANCE ? static_cast<CInstance*>(obj)->id : -1; }

const char* ObjectName(QZObjectBase* obj)
{
    if (!obj || obj->objectKind != OBJKIND_INSTANCE) return nullptr;
    const CObject* object = static_cast<CInstance*>(obj)->object;
    return object ? object->name : nullptr;
}

}  // namespace

void World_InstallScriptHooks() { InstanceTargets_Install({Instance_GetFirstOfSpecifier, AnyLive, InstanceId, ObjectName}); }
