// The instance's body in its room's physics world, built from the object's physics properties.
#include <algorithm>
#include <cmath>

#include "fx/physics_world.h"
#include "gfx/sprite.h"
#include "core/console.h"
#include "script/error.h"
#include "world/instance.h"
#include "world/object_table.h"
#include "world/room.h"

namespace {

// The temporary fixture definition leaves the table on every way out, reports included (a report
// may be raised as a script exception).
struct FixtureGuard {
    CPhysicsFixture* fixture;
    ~FixtureGuard() { CPhysicsFixture::Delete(fixture->id); }
};

}  // namespace

void CInstance::CreatePhysicsBody(CRoom* room)
{
    if (!object || !object->physics || !Sprite_Exists(sprite_index) || !room || !room->physicsWorld) return;
    const CObject& o = *object;
    // The count and the list are read together; never read past the points the list holds.
    const int32_t count = std::min(o.physics_point_count, static_cast<int32_t>(o.physics_points.size()));
    if (count <= 0) {
        DebugConsole->Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(o.physics_points[i].x) || !std::isfinite(o.physics_points[i].y)) {
            Error_Report("Corrupt shape data for %s\n", Object_GetName(objectIndex));
            return;
        }
    }
    CPhysicsWorld* world = room->physicsWorld;
    const float k = world->scale;
    const float xs = image_xscale, ys = image_yscale;

    FixtureGuard guard{CPhysicsFixture::Create()};
    CPhysicsFixture* fixture = guard.fixture;
    float ox = 0, oy = 0;
    if (o.physics_shape == 0) {
        if (count < 2) {
            Error_Report("Corrupt shape data for %s\n", Object_GetName(objectIndex));
            return;
        }
        if (!(std::fabs(xs - ys) < 0.0001f)) {
            Error_Report("Image scale for physics object using circle collision should not vary across axes: %s\n",
                         Object_GetName(objectIndex));
            return;
        }
        // A circle mirrored on both axes is the same circle: the radius stays positive.
        fixture->SetCircleShape(std::fabs(k * o.physics_points[1].x * xs));
        ox = -o.physics_points[0].x * xs;
        oy = -o.physics_points[0].y * xs;
    } else if (o.physics_shape == 1 || o.physics_shape == 2) {
        fixture->SetPolygonShape();
        // A mirrored shape (one negative scale) is walked backwards so that it stays clockwise.
        const bool reverse = xs * ys < 0.0f;
        for (int32_t n = 0; n < count; ++n) {
            const PhysicsPoint& p = o.physics_points[reverse ? count - 1 - n : n];
            fixture->AddPoint(k * p.x * xs, k * p.y * ys);
        }
    }
    fixture->linearDamping = o.physics_linear_damping;
    fixture->angularDamping = o.physics_angular_damping;
    fixture->SetSensor(o.physics_sensor);
    fixture->SetCollisionGroup(o.physics_group);
    fixture->SetDensity(o.physics_density);
    fixture->SetRestitution(o.physics_restitution);
    fixture->SetFriction(o.physics_friction);
    fixture->awake = o.physics_awake;
    if (o.physics_kinematic) fixture->SetKinematic();
    CPhysicsWorld::BindFixture(world, fixture, this, ox, oy, true);
}

void CInstance::ResetPhysicsBody(CRoom* room)
{
    Physics_ReleaseInstanceBody(this);
    if (object && object->physics) CreatePhysicsBody(room);
}
