// The physics built-ins of the world, the fixture definitions and the bodies, and the registration
// of the whole physics family.
#include "world/physics/physics_builtins.h"

#include <cmath>

#include "fx/physics_world.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"
#include "world/physics/instance_physics.h"
#include "world/physics/physics_builtins_internal.h"
#include "world/physics/physics_debug_draw.h"
#include "world/rooms/room.h"

namespace physics_builtins {

// Reports nothing itself, so each caller can choose its own message for a null.
CPhysicsWorld* World()
{
    CRoom* room = Room_Current();
    return room ? room->physicsWorld : nullptr;
}

void Real(RValue& result, double v)
{
    // The old value is released before it is overwritten, so a built-in can store a default result
    // first and replace it later, as Bind and F_TestOverlap do.
    RValue_Destroy(&result);
    RValue_FromReal(&result, v);
}

}  // namespace physics_builtins

using namespace physics_builtins;

namespace {

constexpr float kPi = 3.1415927f;

float F(int argc, RValue* args, int i) { return Arg_GetFloat(argc, args, i); }
int32_t I(int argc, RValue* args, int i) { return Arg_GetInt32(argc, args, i); }

// ---- the world ---------------------------------------------------------------------------------------

// The room's world, reported (T1 without a room, T2 without a world) when there is none.
CPhysicsWorld* RoomWorld()
{
    // World() gives null both without a room and without a world, so the room is tested first to
    // tell the two reports apart. A report can return normally, so callers still test for null.
    if (!Room_Current()) {
        Error_Report("%s", kNoRoom);
        return nullptr;
    }
    CPhysicsWorld* w = World();
    if (!w) Error_Report("%s", kNoWorld);
    return w;
}

void F_WorldCreate(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CRoom* room = Room_Current();
    if (!room) {
        Error_Report("%s", kNoRoom);
        return;
    }
    const float scale = F(argc, args, 0);
    // Any fraction of the frame rate is cut off: 59.9 becomes 59.
    const auto speed = static_cast<int32_t>(Physics_GameFrameRate(room));
    // A second call changes the existing world instead of replacing it, so bodies, gravity and the
    // pause flag stay. The new scale shifts where bodies appear: one at 3.2 metres is written back
    // to x = 32 with scale 0.1, but to x = 64 with scale 0.05.
    if (room->physicsWorld) {
        // Bodies already made keep their metre positions.
        room->physicsWorld->scale = scale;
        room->physicsWorld->updateSpeed = speed;
        return;
    }
    // CInstance::CreatePhysicsBody makes nothing while the room has no world, so instances that
    // went through it earlier have no body from it.
    room->physicsWorld = new CPhysicsWorld(scale, speed);
}

void F_WorldGravity(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The vector is passed on as given, without the world's scale.
    if (CPhysicsWorld* w = RoomWorld()) w->SetGravity(F(argc, args, 0), F(argc, args, 1));
}

void F_WorldUpdateSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A later physics_world_create in the same room overwrites this with the frame rate.
    if (CPhysicsWorld* w = RoomWorld()) w->updateSpeed = I(argc, args, 0);
}

void F_WorldUpdateIterations(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CPhysicsWorld* w = RoomWorld()) w->iterations = I(argc, args, 0);
}

void F_WorldDrawDebug(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // World() is used directly here, so a missing room is reported as a missing world.
    CPhysicsWorld* w = World();
    if (!w) {
        Error_Report("%s", kNoWorld);
        return;
    }
    Physics_DrawWorldDebug(w, Arg_GetUint32(argc, args, 0));
}

void F_PauseEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CPhysicsWorld* w = World();
    if (!w) {
        Error_Report("physics_pause_enable() %s", kNoWorld);
        return;
    }
    // Physics_StepRoom tests this flag after the path motion, so instances still follow their
    // paths while the world is paused; only the engine step, the write-back and the contacts stop.
    w->paused = Arg_GetBool(argc, args, 0);
}

// ---- fixture definitions -----------------------------------------------------------------------------

// The definition of argument 0, reported (T3) when the id is unknown.
CPhysicsFixture* Fixture(int argc, RValue* args)
{
    // Argument 0 is the id that physics_fixture_create returned.
    CPhysicsFixture* f = CPhysicsFixture::Find(I(argc, args, 0));
    if (!f) Error_Report("%s", kNoFixture);
    return f;
}

// A definition change: argument 0 names the definition.
template <void (*Change)(CPhysicsFixture&, int, RValue*)>
void FixtureChange(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The change is a template argument, so every setter gets its own callback while the lookup
    // and its report are written once. Change runs only with a definition that was found, and
    // takes its values from argument 1 on.
    if (CPhysicsFixture* f = Fixture(argc, args)) Change(*f, argc, args);
}

// A shape change that needs the world's scale: T3, then T2.
template <void (*Change)(CPhysicsFixture&, float, int, RValue*)>
void FixtureShape(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // With both missing, only the definition is reported.
    CPhysicsFixture* f = Fixture(argc, args);
    if (!f) return;
    CPhysicsWorld* w = World();
    if (!w) {
        Error_Report("%s", kNoWorld);
        return;
    }
    // Lengths become metres by multiplying: with scale 0.1 a radius of 32 is passed as 3.2. The
    // scale is applied at the time of the call, so a later change of the world's scale does not
    // reach a definition already filled in.
    Change(*f, w->scale, argc, args);
}

void SetKinematic(CPhysicsFixture& f, int, RValue*) { f.SetKinematic(); }
void SetAwake(CPhysicsFixture& f, int argc, RValue* args) { f.awake = Arg_GetBool(argc, args, 1); }
void SetDensity(CPhysicsFixture& f, int argc, RValue* args) { f.SetDensity(F(argc, args, 1)); }
void SetRestitution(CPhysicsFixture& f, int argc, RValue* args) { f.SetRestitution(F(argc, args, 1)); }
void SetFriction(CPhysicsFixture& f, int argc, RValue* args) { f.SetFriction(F(argc, args, 1)); }
void SetGroup(CPhysicsFixture& f, int argc, RValue* args) { f.SetCollisionGroup(I(argc, args, 1)); }
void SetSensor(CPhysicsFixture& f, int argc, RValue* args) { f.SetSensor(Arg_GetBool(argc, args, 1)); }
void SetLinearDamping(CPhysicsFixture& f, int argc, RValue* args) { f.linearDamping = F(argc, args, 1); }
void SetAngularDamping(CPhysicsFixture& f, int argc, RValue* args) { f.angularDamping = F(argc, args, 1); }
// Choosing a polygon or chain needs no scale, because the points come later through
// physics_fixture_add_point, which applies it. These two therefore work without a world, while
// adding the points does not.
void SetPolygon(CPhysicsFixture& f, int, RValue*) { f.SetPolygonShape(); }
void SetChain(CPhysicsFixture& f, int argc, RValue* args) { f.SetChainShape(Arg_GetBool(argc, args, 1)); }
void SetCircle(CPhysicsFixture& f, float s, int argc, RValue* args) { f.SetCircleShape(F(argc, args, 1) * s); }
void SetBox(CPhysicsFixture& f, float s, int argc, RValue* args) { f.SetBoxShape(F(argc, args, 1) * s, F(argc, args, 2) * s); }
void SetEdge(CPhysicsFixture& f, float s, int argc, RValue* args)
{
    f.SetEdgeShape(F(argc, args, 1) * s, F(argc, args, 2) * s, F(argc, args, 3) * s, F(argc, args, 4) * s);
}
void AddPoint(CPhysicsFixture& f, float s, int argc, RValue* args)
{
    // The definition can refuse a point, and the refusal is reported to the script.
    if (!f.AddPoint(F(argc, args, 1) * s, F(argc, args, 2) * s)) Error_Report("%s", kBadPoint);
}

// The script holds only the id; the definition stays in the table until physics_fixture_delete is
// called with it.
void F_FixtureCreate(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, CPhysicsFixture::Create()->id); }

void Bind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args, float ox, float oy)
{
    // Stored first, so that the early returns below leave -1 as the result.
    Real(result, -1);
    CPhysicsFixture* f = Fixture(argc, args);
    if (!f) return;
    CPhysicsWorld* w = World();
    if (!w) {
        Error_Report("%s", kNoWorldToBind);
        return;
    }
    int32_t id = -1;
    // Each target overwrites the id, so the script gets that of the last one. With three targets
    // it is the third one's id, or -1 if that binding failed, even when the first two succeeded.
    // Without a target it stays -1.
    ForEachTarget(I(argc, args, 1), self, other, [&](CInstance* inst) { id = Physics_BindFixture(w, f, inst, ox, oy, false); });
    Real(result, id);
}

void F_FixtureBind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) { Bind(result, self, other, argc, args, 0, 0); }

void F_FixtureBindExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // The offsets are passed on unscaled, unlike the lengths of a shape.
    Bind(result, self, other, argc, args, F(argc, args, 2), F(argc, args, 3));
}

// Bodies do not need the definition once it is bound: CInstance::CreatePhysicsBody also deletes
// its own right after binding.
void F_FixtureDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) { CPhysicsFixture::Delete(I(argc, args, 0)); }

// ---- bodies ------------------------------------------------------------------------------------------

// Self's physics object, reported (T5) when there is none.
CPhysicsObject* Body(CInstance* self)
{
    CPhysicsObject* o = self ? self->physics_body : nullptr;
    // A physics object can be there without an engine body; both cases count as having none.
    if (!o || !o->body) {
        Error_Report("%s", kNoBody);
        return nullptr;
    }
    return o;
}

// Self's body and the world: T5, then T2.
bool BodyAndWorld(CInstance* self, CPhysicsObject** body, CPhysicsWorld** world)
{
    *body = Body(self);
    // The world pointer is left unset on this path, so callers must not read it after a false
    // result.
    if (!*body) return false;
    *world = World();
    if (!*world) Error_Report("%s", kNoWorld);
    return *world != nullptr;
}

// A force or impulse at a point: (x, y) scaled, the vector as passed.
template <void (CPhysicsObject::*Apply)(float, float, float, float)>
void PointApply(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    CPhysicsObject* o;
    CPhysicsWorld* w;
    if (!BodyAndWorld(self, &o, &w)) return;
    // With scale 0.1 the point (100, 50) becomes (10, 5), while a vector of (0, 20) stays (0, 20).
    // The local variants scale their point in the same way.
    const float s = w->scale;
    (o->*Apply)(F(argc, args, 0) * s, F(argc, args, 1) * s, F(argc, args, 2), F(argc, args, 3));
}

void F_ApplyAngularImpulse(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    CPhysicsObject* o;
    CPhysicsWorld* w;
    // The impulse is not scaled; the world is required here but its values are not used.
    if (BodyAndWorld(self, &o, &w)) o->ApplyAngularImpulse(F(argc, args, 0));
}

void F_ApplyTorque(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // Needs only the body, so a missing world is not reported here as it is for the angular
    // impulse.
    if (CPhysicsObject* o = Body(self)) o->ApplyTorque(F(argc, args, 0));
}

void F_MassProperties(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    CPhysicsObject* o;
    CPhysicsWorld* w;
    if (!BodyAndWorld(self, &o, &w)) return;
    // Only the two middle values are scaled: with scale 0.1 the arguments (5, 10, 20, 3) are
    // passed as (5, 1, 2, 3).
    o->SetMassProperties(F(argc, args, 0), F(argc, args, 1) * w->scale, F(argc, args, 2) * w->scale, F(argc, args, 3));
}

void F_DrawDebug(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    CPhysicsWorld* w = World();
    if (!w) {
        Error_Report("%s", kNoWorld);
        return;
    }
    // The inverse scale turns metres back into room units: 0.1 gives a factor of 10. An instance
    // without a body draws nothing and, unlike in the other body built-ins, is not reported.
    if (self && self->physics_body && self->physics_body->body) Physics_DrawObjectDebug(*self->physics_body, 1.0f / w->scale);
}

void F_TestOverlap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Real(result, 0);
    CPhysicsObject* o;
    CPhysicsWorld* w;
    if (!BodyAndWorld(self, &o, &w)) return;
    const float s = w->scale;
    // The position goes to metres and the angle from degrees to radians, so 90 becomes about
    // 1.5708.
    const float x = F(argc, args, 0) * s, y = F(argc, args, 1) * s, angle = F(argc, args, 2) * kPi / 180.0f;
    int32_t target = I(argc, args, 3);
    // -1 stands for self, which cannot be null here because BodyAndWorld has found its body. The
    // test then compares the body at the given place with the same body where it is now.
    if (target == -1) target = self->id;
    bool found = false;
    ForEachTarget(target, self, other, [&](CInstance* inst) {
        // The callback cannot stop the walk over the targets, so once a hit is found the remaining
        // ones are skipped by this test. Targets without a physics object are passed over.
        if (!found && inst->physics_body) found = CPhysicsWorld::TestOverlap(*o, x, y, angle, *inst->physics_body);
    });
    Real(result, found ? 1 : 0);
}

void F_RemoveFixture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Real(result, -1);
    if (!World()) {
        Error_Report("%s", kNoWorldToBind);
        return;
    }
    // The target comes first and the fixture id second. Ids count within one instance, so with
    // several targets the same number is looked up separately in each.
    const int32_t id = I(argc, args, 1);
    ForEachTarget(I(argc, args, 0), self, other, [&](CInstance* inst) {
        // The last target that has a body decides the result: 1 when the fixture was removed, 0
        // when not. If none has a body, the result stays -1.
        if (inst->physics_body && inst->physics_body->body) Real(result, inst->physics_body->RemoveFixture(id) ? 1 : 0);
    });
}

// Material of one of self's fixtures by id.
template <float (CPhysicsObject::*Get)(int32_t) const>
void MaterialGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // Remains the result when self has no body.
    Real(result, -1);
    if (CPhysicsObject* o = Body(self)) Real(result, (o->*Get)(I(argc, args, 0)));
}

template <void (CPhysicsObject::*Set)(int32_t, float)>
void MaterialSet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The result is 0 in every case, so the script cannot tell from it whether the fixture id was
    // known.
    Real(result, 0);
    if (CPhysicsObject* o = Body(self)) (o->*Set)(I(argc, args, 0), F(argc, args, 1));
}

}  // namespace

void Physics_RegisterFunctions()
{
    // The number in each row is the argument count, which must cover the highest index its
    // callback reads: the edge shape takes 5, the definition's id and four lengths. The template
    // rows give each built-in its own function without a separate wrapper.
    static const BuiltinRow kRows[] = {
        {"physics_world_create", F_WorldCreate, 1},
        {"physics_world_gravity", F_WorldGravity, 2},
        {"physics_world_update_speed", F_WorldUpdateSpeed, 1},
        {"physics_world_update_iterations", F_WorldUpdateIterations, 1},
        {"physics_world_draw_debug", F_WorldDrawDebug, 1},
        {"physics_pause_enable", F_PauseEnable, 1},
        {"physics_fixture_create", F_FixtureCreate, 0},
        {"physics_fixture_set_kinematic", FixtureChange<SetKinematic>, 1},
        {"physics_fixture_set_awake", FixtureChange<SetAwake>, 2},
        {"physics_fixture_set_density", FixtureChange<SetDensity>, 2},
        {"physics_fixture_set_restitution", FixtureChange<SetRestitution>, 2},
        {"physics_fixture_set_friction", FixtureChange<SetFriction>, 2},
        {"physics_fixture_set_collision_group", FixtureChange<SetGroup>, 2},
        {"physics_fixture_set_sensor", FixtureChange<SetSensor>, 2},
        {"physics_fixture_set_linear_damping", FixtureChange<SetLinearDamping>, 2},
        {"physics_fixture_set_angular_damping", FixtureChange<SetAngularDamping>, 2},
        {"physics_fixture_set_circle_shape", FixtureShape<SetCircle>, 2},
        {"physics_fixture_set_box_shape", FixtureShape<SetBox>, 3},
        {"physics_fixture_set_edge_shape", FixtureShape<SetEdge>, 5},
        {"physics_fixture_set_polygon_shape", FixtureChange<SetPolygon>, 1},
        {"physics_fixture_set_chain_shape", FixtureChange<SetChain>, 2},
        {"physics_fixture_add_point", FixtureShape<AddPoint>, 3},
        {"physics_fixture_bind", F_FixtureBind, 2},
        {"physics_fixture_bind_ext", F_FixtureBindExt, 4},
        {"physics_fixture_delete", F_FixtureDelete, 1},
        {"physics_apply_force", PointApply<&CPhysicsObject::ApplyForce>, 4},
        {"physics_apply_impulse", PointApply<&CPhysicsObject::ApplyImpulse>, 4},
        {"physics_apply_angular_impulse", F_ApplyAngularImpulse, 1},
        {"physics_apply_local_force", PointApply<&CPhysicsObject::ApplyLocalForce>, 4},
        {"physics_apply_local_impulse", PointApply<&CPhysicsObject::ApplyLocalImpulse>, 4},
        {"physics_apply_torque", F_ApplyTorque, 1},
        {"physics_mass_properties", F_MassProperties, 4},
        {"physics_draw_debug", F_DrawDebug, 0},
        {"physics_test_overlap", F_TestOverlap, 4},
        {"physics_remove_fixture", F_RemoveFixture, 2},
        {"physics_get_friction", MaterialGet<&CPhysicsObject::GetFixtureFriction>, 1},
        {"physics_get_density", MaterialGet<&CPhysicsObject::GetFixtureDensity>, 1},
        {"physics_get_restitution", MaterialGet<&CPhysicsObject::GetFixtureRestitution>, 1},
        {"physics_set_friction", MaterialSet<&CPhysicsObject::SetFixtureFriction>, 2},
        {"physics_set_density", MaterialSet<&CPhysicsObject::SetFixtureDensity>, 2},
        {"physics_set_restitution", MaterialSet<&CPhysicsObject::SetFixtureRestitution>, 2},
    };
    Code_Function_AddRows(kRows);
    RegisterJoints();
    RegisterParticles();
}
