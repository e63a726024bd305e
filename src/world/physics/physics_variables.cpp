// The phy_ built-in variables: an instance's body in the current room's physics world as scripts
// read and change it (pixels, degrees and frames on the script side; the engine's metres, radians
// and seconds on the body's).
#include <cmath>

#include "core/clock.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "fx/physics_world.h"
#include "script/error.h"
#include "world/instances/builtin_variables.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/rooms/world_state.h"

namespace {

// The rows in registration order (world/instances/builtin_variables_instance.cpp).
enum PhysicsVariable : int32_t {
    // The order is load-bearing: a variable's id minus physicsFirstId gives its value here, so
    // kRotation must stay 0. The contact entries must stay last and together, since
    // Physics_GetVariable sends everything from kCollisionPoints on to ContactRead.
    kRotation,
    kPositionX,
    kPositionY,
    kAngularVelocity,
    kLinearVelocityX,
    kLinearVelocityY,
    kSpeedX,
    kSpeedY,
    kAngularDamping,
    kLinearDamping,
    kBullet,
    kFixedRotation,
    kActive,
    kMass,
    kInertia,
    kComX,
    kComY,
    kSpeed,
    kDynamic,
    kKinematic,
    kSleeping,
    kPositionXPrevious,
    kPositionYPrevious,
    kCollisionPoints,
    kCollisionX,
    kCollisionY,
    kNormalX,
    kNormalY,
};

// Degrees per radian, about 57.3: a body angle of 1.5708 reads as 90.
constexpr float kDegrees = 180.0f / 3.14159265358979323846f;

// Null both when there is no current room and when the room has no physics world; callers that
// must tell the two apart check Room_Current themselves.
CPhysicsWorld* CurrentWorld()
{
    CRoom* room = Room_Current();
    return room ? room->physicsWorld : nullptr;
}

float FrameRate() { return Physics_GameFrameRate(Room_Current()); }

// Stores a number as the result and reports success. The old value is destroyed before it is
// overwritten, so out must already hold a valid RValue.
bool Real(RValue* out, double v)
{
    RValue_Destroy(out);
    RValue_FromReal(out, v);
    return true;
}

// Undefined still counts as a successful read: the script gets a value and no error is raised.
bool Undefined(RValue* out)
{
    RValue_Destroy(out);
    out->kind = KIND_UNDEFINED;
    return true;
}

// Names the variables measured in pixels, whose conversion needs the world's scale. Any new case
// that uses scale belongs here too, or without a world it would silently convert with the fallback
// of 1.
bool NeedsWorld(int32_t n)
{
    return n == kPositionX || n == kPositionY || n == kPositionXPrevious || n == kPositionYPrevious || n == kLinearVelocityX ||
           n == kLinearVelocityY || n == kSpeedX || n == kSpeedY || n == kSpeed || n == kComX || n == kComY;
}

bool ContactRead(CInstance* self, int32_t n, int32_t index, RValue* out)
{
    // Indexed by n - kCollisionX, so the names must follow the enum's order from kCollisionX to
    // kNormalY.
    static const char* const kNames[] = {"phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y"};
    CPhysicsWorld* world = CurrentWorld();
    // The count is handled before the index check because it ignores the index, and because n -
    // kCollisionX would be -1 for it.
    if (n == kCollisionPoints) {
        if (!world) return Undefined(out);
        return Real(out, world->GetContactPointCount(self));
    }
    if (index < 0) {
        Error_Report("Invalid index passed to %s %d", kNames[n - kCollisionX], index);
        return false;
    }
    if (!world) return true;
    float x = 0, y = 0;
    const bool normal = n == kNormalX || n == kNormalY;
    const bool found = normal ? world->GetContactNormal(self, index, &x, &y) : world->GetContactPoint(self, index, &x, &y);
    if (!found) return true;  // the result stays as the variable machinery made it
    const float v = (n == kCollisionX || n == kNormalX) ? x : y;
    // A point is a position and is converted to pixels; a normal is a direction and has no unit to
    // convert.
    return Real(out, normal ? v : v / world->scale);
}

}  // namespace

// Contact variables branch off before the body check, so they are answered from the world alone.
// For the others, a missing body or a missing but needed world reads as undefined, where
// Physics_SetVariable reports an error.
bool Physics_GetVariable(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out)
{
    const int32_t n = id - g_World.connections.physicsFirstId;
    // The contact variables read without an index take the first point.
    if (n >= kCollisionPoints) return ContactRead(self, n, arrayIndex == ARRAY_INDEX_WHOLE ? 0 : arrayIndex, out);
    CPhysicsObject* body = self->physics_body;
    if (!body || !body->body) return Undefined(out);
    CPhysicsWorld* world = CurrentWorld();
    if (NeedsWorld(n) && !world) return Undefined(out);
    const CPhysicsObject::State s = body->GetState();
    // Scale is metres per pixel, so reads divide by it and writes multiply. With a scale of 0.1, a
    // body at 5 metres reads as 50 pixels. The fallback of 1 only reaches variables that don't use
    // it.
    const float scale = world ? world->scale : 1.0f;
    const float rate = FrameRate();
    switch (n) {
        case kRotation: return Real(out, s.angle * kDegrees);
        case kPositionX: return Real(out, s.x / scale);
        case kPositionY: return Real(out, s.y / scale);
        case kAngularVelocity: return Real(out, s.angularVelocity * kDegrees);
        case kLinearVelocityX: return Real(out, s.vx / scale);
        case kLinearVelocityY: return Real(out, s.vy / scale);
        // Speeds are pixels per frame, linear velocities pixels per second. At scale 0.1 and 60
        // frames per second, 3 metres per second is 30 pixels per second, or 0.5 per frame. A rate
        // of zero gives 0 instead of a division by zero.
        case kSpeedX: return Real(out, rate > 0 ? s.vx / scale / rate : 0);
        case kSpeedY: return Real(out, rate > 0 ? s.vy / scale / rate : 0);
        case kSpeed: {
            const double sx = rate > 0 ? s.vx / scale / rate : 0, sy = rate > 0 ? s.vy / scale / rate : 0;
            return Real(out, std::sqrt(sx * sx + sy * sy));
        }
        case kAngularDamping: return Real(out, s.angularDamping);
        case kLinearDamping: return Real(out, s.linearDamping);
        case kBullet: return Real(out, s.bullet ? 1 : 0);
        case kFixedRotation: return Real(out, s.fixedRotation ? 1 : 0);
        case kActive: return Real(out, s.active ? 1 : 0);
        case kMass: return Real(out, s.mass);
        case kInertia: return Real(out, s.inertia);
        case kComX: return Real(out, s.comX / scale);
        case kComY: return Real(out, s.comY / scale);
        case kDynamic: return Real(out, s.kind == PHYSICS_BODY_DYNAMIC ? 1 : 0);
        case kKinematic: return Real(out, s.kind == PHYSICS_BODY_KINEMATIC ? 1 : 0);
        case kSleeping: return Real(out, s.awake ? 0 : 1);
        // The previous position is kept on the physics object itself, in metres like the
        // snapshot's, so it gets the same conversion.
        case kPositionXPrevious: return Real(out, body->previousX / scale);
        case kPositionYPrevious: return Real(out, body->previousY / scale);
        default: return Undefined(out);
    }
}

bool Physics_SetVariable(CInstance* self, int32_t id, int32_t, RValue* value)
{
    const int32_t n = id - g_World.connections.physicsFirstId;
    CPhysicsObject* body = self->physics_body;
    if (!body || !body->body) {
        Error_Report("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
                     Object_GetName(self->objectIndex));
        return false;
    }
    const auto v = static_cast<float>(RValue_ToReal(value));
    CPhysicsWorld* world = CurrentWorld();
    if (NeedsWorld(n)) {
        // Without a current room the write is dropped quietly and counts as handled; only a room
        // that lacks a physics world is an error.
        if (!Room_Current()) return true;
        if (!world) {
            Error_Report("Can not set any physics properties as physics has not been in this room.");
            return false;
        }
    }
    // The position and velocity setters take both axes, so the snapshot supplies the one the
    // script did not assign.
    const CPhysicsObject::State s = body->GetState();
    const float scale = world ? world->scale : 1.0f;
    switch (n) {
        case kRotation: body->SetRotation(v); break;
        case kPositionX: body->SetPosition(v * scale, s.y); break;
        case kPositionY: body->SetPosition(s.x, v * scale); break;
        case kAngularVelocity: body->SetAngularVelocity(v); break;
        case kLinearVelocityX: body->SetLinearVelocity(v * scale, s.vy); break;
        case kLinearVelocityY: body->SetLinearVelocity(s.vx, v * scale); break;
        // Reverses the read: 0.5 pixels per frame at scale 0.1 and 60 frames per second becomes 3
        // metres per second.
        case kSpeedX: body->SetLinearVelocity(v * scale * FrameRate(), s.vy); break;
        case kSpeedY: body->SetLinearVelocity(s.vx, v * scale * FrameRate()); break;
        case kAngularDamping: body->SetAngularDamping(v); break;
        case kLinearDamping: body->SetLinearDamping(v); break;
        // Flags follow a threshold, so 1 turns them on while 0.5 and below turn them off.
        case kBullet: body->SetBullet(v > 0.5f); break;
        case kFixedRotation: body->SetFixedRotation(v > 0.5f); break;
        case kActive: body->SetActive(v > 0.5f); break;
        // Variables without a case, such as mass, inertia and sleeping, ignore the assignment and
        // still return true, so the script carries on without an error.
        default: break;
    }
    return true;
}
