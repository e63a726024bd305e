#pragma once
// How the runtime's own built-ins reach instances without depending on the instance layer: the
// instance layer installs these hooks when it registers its built-ins
// (world/instances/variable_instance_builtins.cpp). Until then the only targets are self (-1), other (-2) and
// the global object (-5), and no object is an instance.
#include <cstdint>

class QZObjectBase;

struct InstanceTargetHooks {
    // The first object the instance iteration yields for a specifier, relative to self and other.
    QZObjectBase* (*first)(QZObjectBase* self, QZObjectBase* other, int32_t specifier);
    // Calls visit on each object the iteration yields that is not removed, deactivated or being
    // destroyed, until visit returns true; whether one did.
    bool (*anyLive)(QZObjectBase* self, QZObjectBase* other, int32_t specifier, bool (*visit)(QZObjectBase* obj, void* user), void* user);
    // An instance's id, and the name of its object definition (null when it has none).
    int32_t (*id)(QZObjectBase* instance);
    const char* (*objectName)(QZObjectBase* instance);
};

void InstanceTargets_Install(const InstanceTargetHooks& hooks);
QZObjectBase* InstanceTargets_First(QZObjectBase* self, QZObjectBase* other, int32_t specifier);
bool InstanceTargets_AnyLive(QZObjectBase* self, QZObjectBase* other, int32_t specifier, bool (*visit)(QZObjectBase* obj, void* user),
                             void* user);
int32_t InstanceTargets_Id(QZObjectBase* instance);
const char* InstanceTargets_ObjectName(QZObjectBase* instance);
