// Instances and their bodies in the room's physics world: bodies built from the object's physics
// properties, collision categories from the Collision events, the room's step with path motion,
// write-back of positions and angles, and the step's contacts performed as Collision events.
#include "world/physics/instance_physics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/clock.h"
#include "core/console.h"
#include "fx/physics_world.h"
#include "gfx/sprite.h"
#include "script/error.h"
#include "script/profiler.h"
#include "world/events/event_lists.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"
#include "world/motion/path_instance.h"
#include "world/rooms/room.h"

namespace {

// The temporary fixture definition leaves the table on every way out, reports included (a report
// may be raised as a script exception).
struct FixtureGuard {
    CPhysicsFixture* fixture;
    ~FixtureGuard() { CPhysicsFixture::Delete(fixture->id); }
};

constexpr float kPi = 3.1415927f;

// The objects joined to `index` by a Collision event in either direction (itself for its own pair).
void CollisionPartners(const std::vector<uint64_t>& keys, int32_t index, std::vector<int32_t>& out)
{
    out.clear();
    for (uint64_t k : keys) {
        const auto hi = static_cast<int32_t>(k >> 32);
        const auto lo = static_cast<int32_t>(static_cast<uint32_t>(k));
        const int32_t partner = hi == index ? lo : lo == index ? hi : -1;
        if (partner != -1) out.push_back(partner);
    }
}

// The object's category slot in the world: objects that share their parent's collision set share
// its category.
int32_t CollisionCategory(CPhysicsWorld* world, int32_t objectIndex)
{
    std::vector<uint64_t> keys;
    CollisionPairs_CopyKeys(keys);
    std::vector<int32_t> partners, parentPartners;
    CollisionPartners(keys, objectIndex, partners);
    if (partners.empty()) return -1;
    int32_t owner = objectIndex;
    for (const CObject* o = Object_FindByIndex(owner); o && o->parent;) {
        CollisionPartners(keys, o->parent->index, parentPartners);
        if (parentPartners.size() != partners.size()) break;
        owner = o->parent->index;
        o = o->parent;
    }
    return world->AssignCollisionCategory(owner, partners, Object_GetName(objectIndex));
}

// The instance moved and turned to its body's place.
void WriteBack(CPhysicsWorld* world, CPhysicsObject* object)
{
    auto* inst = static_cast<CInstance*>(object->owner);
    float x, y, a;
    object->GetTransform(&x, &y, &a);
    const float ox = object->offsetX, oy = object->offsetY;
    inst->x = x / world->scale;
    inst->y = y / world->scale;
    if (ox != 0.0f || oy != 0.0f) {
        const float c = std::cos(a), s = std::sin(a);
        inst->x += ox * c - oy * s;
        inst->y += oy * c + ox * s;
    }
    inst->SetImageAngle(-a * 180.0f / kPi);
    inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    inst->MarkCollisionDirty();
}

// One contact of the step: a Collision event each way between two instances still in the room.
void PerformContact(void* ownerA, void* ownerB, void*)
{
    auto* a = static_cast<CInstance*>(ownerA);
    auto* b = static_cast<CInstance*>(ownerB);
    constexpr uint32_t kGone = INSTANCE_FLAG_REMOVED | INSTANCE_FLAG_DESTROY_PENDING;
    if ((a->instanceFlags & kGone) || (b->instanceFlags & kGone)) return;
    Event_Perform(a, b, EV_COLLISION, b->objectIndex);
    Event_Perform(b, a, EV_COLLISION, a->objectIndex);
}

}  // namespace

int32_t Physics_BindFixture(CPhysicsWorld* world, CPhysicsFixture* fixture, CInstance* inst, float offsetX, float offsetY, bool keepOffset)
{
    if (!world || !fixture || !inst) return -1;
    const PhysicsPose pose{inst->x, inst->y, inst->image_angle};
    const char* name = Object_GetName(inst->objectIndex);
    // A shape that cannot be built is reported before a category is taken for it.
    if (!fixture->BuildShape(name)) return -1;
    const int32_t category = fixture->ShapeType() == PHYSICS_SHAPE_NONE ? -1 : CollisionCategory(world, inst->objectIndex);
    return CPhysicsWorld::BindFixture(world, fixture, inst, inst->physics_body, pose, category, name, offsetX, offsetY, keepOffset);
}

void Physics_ReleaseInstanceBody(CInstance* inst) { Physics_ReleaseObject(inst->physics_body); }

void Physics_StepRoom(CRoom* room, float frameRate, bool followsPath)
{
    CPhysicsWorld* world = room ? room->physicsWorld : nullptr;
    if (!world || !(frameRate > 0.0f)) return;
    if (followsPath) {
        InstanceList& list = room->Active();
        for (int i = 0; i < list.Count(); ++i) {
            CInstance* inst = list.At(i);
            if (!inst->IsActive() || !inst->path_timeline) continue;
            if (PathFollow_AdvanceInstance(inst)) Event_Perform(inst, inst, EV_OTHER, EV_OTHER_END_OF_PATH);
            CPhysicsObject* object = inst->physics_body;
            if (object && object->body && object->BodyKind() != PHYSICS_BODY_DYNAMIC)
                object->SetPosition(inst->x * world->scale, inst->y * world->scale);
        }
    }
    if (world->paused) return;

    // Removed instances lose their bodies; the others remember where they were.
    world->ForEachObject([](CPhysicsObject* object) {
        if (static_cast<CInstance*>(object->owner)->HasFlag(INSTANCE_FLAG_REMOVED)) Physics_ReleaseObject(object);
        else object->RememberPosition();
    });
    world->Step(frameRate);
    world->ForEachObject([world](CPhysicsObject* object) { WriteBack(world, object); });
    world->DispatchContacts(PerformContact, nullptr);
}

float Physics_GameFrameRate(const CRoom* room)
{
    if (GameSpeed_IsVersion2Timing()) return static_cast<float>(GameSpeed_GetFPS());
    return room ? static_cast<float>(room->speed) : 0.0f;
}

void PhysicsWorldUpdate(CRoom* room)
{
    if (!room || !room->physicsWorld) return;
    ProfilerScope marker(PROFILE_PHYSICS_WORLD_UPDATE);
    const float rate = Physics_GameFrameRate(room);
    bool followsPath = false;
    InstanceList& list = room->Active();
    for (int i = 0; i < list.Count() && !followsPath; ++i) followsPath = list.At(i)->GetPathIndex() >= 0;
    Physics_StepRoom(room, rate, followsPath);
}

void CInstance::CreatePhysicsBody(CRoom* room)
{
    if (!object || !object->physics || !Sprite_Exists(sprite_index) || !room || !room->physicsWorld) return;
    const CObject& o = *object;
    // The count and the list are read together; never read past the points the list holds.
    const int32_t count = std::min(o.physics_point_count, static_cast<int32_t>(o.physics_points.size()));
    if (count <= 0) {
        OutputConsole->Output("Physics data with no vertices found, ignoring\n");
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
    Physics_BindFixture(world, fixture, this, ox, oy, true);
}

void CInstance::ResetPhysicsBody(CRoom* room)
{
    Physics_ReleaseInstanceBody(this);
    if (object && object->physics) CreatePhysicsBody(room);
}
