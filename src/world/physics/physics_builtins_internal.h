#pragma once
// What the physics built-in families share: the current room's world, the reports they make and
// their result writer. Internal to world/physics_*builtins.cpp.
#include <cstdint>

#include "core/rvalue.h"

class CInstance;
class CPhysicsWorld;

namespace physics_builtins {

inline constexpr const char* kNoRoom = "No room is available to create a physics world for";
inline constexpr const char* kNoWorld = "The current room does not have a physics world representation";
inline constexpr const char* kNoFixture = "The physics fixture does not exist";
inline constexpr const char* kNoWorldToBind = "Cannot bind a fixture if no physics world exists for the current room";
inline constexpr const char* kNoBody = "The instance does not have an associated physics representation";
inline constexpr const char* kNoJoint = "A joint does not exist";
inline constexpr const char* kBadPoint = "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// The current room's physics world, null without a room or world.
CPhysicsWorld* World();
void Real(RValue& result, double v);

// Calls fn(instance) for each instance the target names (-1 self, -2 other, -3 all, an object or
// an instance id) that is neither removed, deactivated nor awaiting destruction.
template <class F>
void ForEachTarget(int32_t target, CInstance* self, CInstance* other, F&& fn);

void RegisterJoints();
void RegisterParticles();

}  // namespace physics_builtins

// ---- template ----
#include "world/instances/instance.h"
#include "world/instances/instance_iterator.h"

template <class F>
void physics_builtins::ForEachTarget(int32_t target, CInstance* self, CInstance* other, F&& fn)
{
    InstanceIterator it;
    for (it.Begin(target, self, other); it.Current(); it.Next()) {
        auto* inst = static_cast<CInstance*>(it.Current());
        if (inst->objectKind == OBJKIND_INSTANCE && inst->IsActive()) fn(inst);
    }
}
