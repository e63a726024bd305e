// The instance layer's hooks as the runtime's built-ins reach them, with the defaults used until it
// installs its own.
#include "script/instance_targets.h"

#include "core/array.h"

namespace {

// Forwards instance lookups through one table of function pointers, which starts with defaults and
// is replaced as a whole by an install. The default iteration builds on the default lookup, so
// both accept the same three specifiers. The public functions call straight through the table
// without a null test, so an installed set must fill all four pointers.
QZObjectBase* DefaultFirst(QZObjectBase* self, QZObjectBase* other, int32_t specifier)
{
    switch (specifier) {
        case -1: return self;
        case -2: return other;
        case -5: return g_pGlobalObject;
        default: return nullptr;
    }
}

bool DefaultAnyLive(QZObjectBase* self, QZObjectBase* other, int32_t specifier, bool (*visit)(QZObjectBase*, void*), void* user)
{
    QZObjectBase* obj = DefaultFirst(self, other, specifier);
    // Visits one object at most; a specifier that yields null gives false without a visit.
    return obj && visit(obj, user);
}

int32_t DefaultId(QZObjectBase*) { return -1; }
const char* DefaultObjectName(QZObjectBase*) { return nullptr; }

InstanceTargetHooks g_hooks = {DefaultFirst, DefaultAnyLive, DefaultId, DefaultObjectName};

}  // namespace

void InstanceTargets_Install(const InstanceTargetHooks& hooks) { g_hooks = hooks; }

QZObjectBase* InstanceTargets_First(QZObjectBase* self, QZObjectBase* other, int32_t specifier)
{
    return g_hooks.first(self, other, specifier);
}

bool InstanceTargets_AnyLive(QZObjectBase* self, QZObjectBase* other, int32_t specifier, bool (*visit)(QZObjectBase*, void*), void* user)
{
    return g_hooks.anyLive(self, other, specifier, visit, user);
}

int32_t InstanceTargets_Id(QZObjectBase* instance) { return g_hooks.id(instance); }
const char* InstanceTargets_ObjectName(QZObjectBase* instance) { return g_hooks.objectName(instance); }
