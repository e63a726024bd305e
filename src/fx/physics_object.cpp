// Physics objects: an instance's body, its fixtures, transform, velocities, damping, forces and
// mass.
#include "fx/physics_world.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>

#include "fx/physics_checks.h"
#include "fx/physics_world_internal.h"

using physics_internal::Finite;
using physics_internal::NonNegative;

// ---- physics objects -----------------------------------------------------------------------------

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture)
{
    // The id is used up and returned even when the fixture is not on this body; no entry is stored
    // then, and FindFixture gives null for that id.
    const int32_t fid = nextFixtureId++;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f != fixture) continue;
        if (!fixtures.entries) fixtures.Init();
        fixtures.Insert(fid, fixture);
        break;
    }
    return fid;
}

void CPhysicsObject::SetPosition(float x, float y)
{
    // Takes metres, not pixels, and keeps the angle. SetTransform does not wake a body by itself,
    // hence the next line.
    body->SetTransform(b2Vec2(Finite(x), Finite(y)), body->GetAngle());
    body->SetAwake(true);
}

int32_t CPhysicsObject::BodyKind() const { return static_cast<int32_t>(body->GetType()); }

void CPhysicsObject::GetTransform(float* x, float* y, float* angle) const
{
    *x = body->GetPosition().x;
    *y = body->GetPosition().y;
    *angle = body->GetAngle();
}

void CPhysicsObject::RememberPosition()
{
    previousX = body->GetPosition().x;
    previousY = body->GetPosition().y;
}

// A snapshot in engine units: the angle is in radians although SetRotation takes degrees. x and y
// are the body's origin, comX and comY its centre of mass in the world.
CPhysicsObject::State CPhysicsObject::GetState() const
{
    State s{};
    const b2Vec2 p = body->GetPosition();
    const b2Vec2 v = body->GetLinearVelocity();
    const b2Vec2 c = body->GetWorldCenter();
    const b2Vec2 local = body->GetLocalCenter();
    s.x = p.x;
    s.y = p.y;
    s.angle = body->GetAngle();
    s.vx = v.x;
    s.vy = v.y;
    s.angularVelocity = body->GetAngularVelocity();
    s.linearDamping = body->GetLinearDamping();
    s.angularDamping = body->GetAngularDamping();
    s.mass = body->GetMass();
    // The engine keeps the inertia about the centre of mass; scripts see it about the origin.
    s.inertia = body->GetInertia() + s.mass * b2Dot(local, local);
    s.comX = c.x;
    s.comY = c.y;
    s.bullet = body->IsBullet();
    s.fixedRotation = body->IsFixedRotation();
    s.active = body->IsEnabled();
    s.awake = body->IsAwake();
    s.kind = BodyKind();
    return s;
}

// Skips an awake body because SetAwake would also restart its sleep timer, and repeated calls
// would then keep a resting body from falling asleep.
void CPhysicsObject::Wake()
{
    if (!body->IsAwake()) body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees)
{
    // Turns the body about its origin, not its centre of mass; 90 degrees becomes about 1.571
    // radians.
    body->SetTransform(body->GetPosition(), Finite(degrees) * b2_pi / 180.0f);
    Wake();
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    const b2Vec2 v(Finite(vx), Finite(vy));
    const bool moving = v.LengthSquared() > 0;
    // A static body cannot move, so a nonzero velocity makes it kinematic, and a later zero
    // velocity does not turn it back. Zero on a static body leaves it static.
    if (moving && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) {
        if (moving) Wake();
        body->SetLinearVelocity(v);
    }
    Wake();
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    // Unlike a linear velocity, this leaves a static body static and drops the spin.
    if (body->GetType() != b2_staticBody) {
        const float w = Finite(degreesPerSecond) * b2_pi / 180.0f;
        if (w * w > 0) Wake();
        body->SetAngularVelocity(w);
    }
    Wake();
}

void CPhysicsObject::SetLinearDamping(float v) { body->SetLinearDamping(v); }
void CPhysicsObject::SetAngularDamping(float v) { body->SetAngularDamping(v); }
void CPhysicsObject::SetBullet(bool on) { body->SetBullet(on); }
// When the flag changes, the engine stops the spin and recomputes the mass from the fixtures,
// which replaces values given through SetMassProperties.
void CPhysicsObject::SetFixedRotation(bool on) { body->SetFixedRotation(on); }
void CPhysicsObject::SetActive(bool on) { body->SetEnabled(on); }

b2Fixture* CPhysicsObject::FindFixture(int32_t id) const
{
    if (!fixtures.entries) return nullptr;
    auto* e = const_cast<RobinHoodMap<int32_t, b2Fixture*, IntKeyHash>&>(fixtures).Find(id);
    return e ? e->value : nullptr;
}

bool CPhysicsObject::RemoveFixture(int32_t id)
{
    b2Fixture* f = FindFixture(id);
    if (!f || !body) return false;
    // Must come before DestroyFixture, while the pointer still names a living fixture. The table
    // entry goes last, so a second call with the same id returns false.
    if (world) world->ForgetFixtureContacts(f);
    body->DestroyFixture(f);  // the body's mass is recomputed
    fixtures.Remove(id);
    return true;
}

// An unknown id reads 0, which cannot be told from a density that really is 0. Friction and
// restitution behave the same way.
float CPhysicsObject::GetFixtureDensity(int32_t id) const
{
    const b2Fixture* f = FindFixture(id);
    return f ? f->GetDensity() : 0.0f;
}

float CPhysicsObject::GetFixtureFriction(int32_t id) const
{
    const b2Fixture* f = FindFixture(id);
    return f ? f->GetFriction() : 0.0f;
}

float CPhysicsObject::GetFixtureRestitution(int32_t id) const
{
    const b2Fixture* f = FindFixture(id);
    return f ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFixtureDensity(int32_t id, float v)
{
    b2Fixture* f = FindFixture(id);
    if (!f || !Physics_Check(std::isfinite(v) && v >= 0.0f, "b2IsValid(density) && density >= 0.0f")) return;
    f->SetDensity(v);
    // SetDensity alone leaves the body's mass unchanged. The reset sums all fixtures again, so it
    // also discards a mass set through SetMassProperties.
    body->ResetMassData();
}

void CPhysicsObject::SetFixtureFriction(int32_t id, float v)
{
    // Contacts that already exist keep the friction they were created with.
    if (b2Fixture* f = FindFixture(id)) f->SetFriction(NonNegative(v));
}

void CPhysicsObject::SetFixtureRestitution(int32_t id, float v)
{
    if (b2Fixture* f = FindFixture(id)) f->SetRestitution(Finite(v));
}

// The point is in world metres, and a force off the centre of mass also turns the body. Forces add
// up until the next step, whereas an impulse changes the velocity at once.
void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy)
{
    body->ApplyForce(b2Vec2(Finite(fx), Finite(fy)), b2Vec2(Finite(px), Finite(py)), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy)
{
    body->ApplyLinearImpulse(b2Vec2(Finite(ix), Finite(iy)), b2Vec2(Finite(px), Finite(py)), true);
}

void CPhysicsObject::ApplyLocalForce(float lx, float ly, float fx, float fy)
{
    // The point is rotated and moved, the force only rotated. For a body at (10, 0) turned by 90
    // degrees, local point (1, 0) becomes (10, 1) and force (5, 0) becomes (0, 5).
    const b2Vec2 p = body->GetWorldPoint(b2Vec2(Finite(lx), Finite(ly)));
    const b2Vec2 f = body->GetWorldVector(b2Vec2(Finite(fx), Finite(fy)));
    body->ApplyForce(f, p, true);
}

void CPhysicsObject::ApplyLocalImpulse(float lx, float ly, float ix, float iy)
{
    const b2Vec2 p = body->GetWorldPoint(b2Vec2(Finite(lx), Finite(ly)));
    const b2Vec2 i = body->GetWorldVector(b2Vec2(Finite(ix), Finite(iy)));
    body->ApplyLinearImpulse(i, p, true);
}

void CPhysicsObject::ApplyTorque(float torque) { body->ApplyTorque(Finite(torque), true); }
void CPhysicsObject::ApplyAngularImpulse(float impulse) { body->ApplyAngularImpulse(Finite(impulse), true); }

void CPhysicsObject::SetMassProperties(float mass, float cx, float cy, float inertia)
{
    b2MassData m;
    m.mass = Finite(mass);
    m.center.Set(Finite(cx), Finite(cy));
    m.I = Finite(inertia);
    // The engine keeps the inertia about the centre, which must stay positive.
    const float massUsed = m.mass > 0.0f ? m.mass : 1.0f;
    // Only in this case does the engine derive a central inertia, so only then is it tested. Mass
    // 2 with its centre at (1, 0) needs an inertia above 2: 3 leaves 1 and passes, while 2 leaves
    // 0 and the old mass data stays.
    const bool rotates = body->GetType() == b2_dynamicBody && m.I > 0.0f && !body->IsFixedRotation();
    if (rotates && !Physics_Check(m.I - massUsed * b2Dot(m.center, m.center) > 0.0f, "m_I > 0.0f")) return;
    body->SetMassData(&m);
}

void Physics_ReleaseObject(CPhysicsObject* object)
{
    if (!object) return;
    // The body goes first, while the object it belongs to still exists. The owner's slot is
    // cleared next, so that it does not point to freed memory after the delete.
    CPhysicsWorld::DestroyBody(object->world, object);
    if (object->ownerSlot) *object->ownerSlot = nullptr;
    delete object;
}
