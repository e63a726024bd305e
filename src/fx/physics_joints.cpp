// The joint table, the joint constructors and the joint values.
#include "fx/physics_joints.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cmath>

#include "core/hash_map.h"
#include "fx/physics_checks.h"
#include "fx/physics_world.h"

namespace {

// Ties pairs of physics bodies together with engine joints and keeps one heap record for each
// joint made here. A constructor checks its arguments, wakes both bodies, fills an engine
// definition in metres and radians and passes it to Make. Make creates the joint and its record
// and links them both ways: the table leads from id to record, the joint's user data from joint to
// record. Later reads and writes go through the record, whose kind decides which engine class the
// joint is cast to. Deletion undoes both links before the engine joint is destroyed.
constexpr float kPi = 3.1415927f;

// Owns its records: Make allocates them and Forget frees them. The storage is only allocated by
// Init at the first insert, so lookups test entries before they search.
RobinHoodMap<int32_t, CPhysicsJoint*, IntKeyHash> g_joints{16};
int32_t g_jointCounter = 0;

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
// The test comes after the scaling, so a product that overflows also becomes 0: 1e38 times 10 is
// infinite as a float and yields 0. With a scale of 0.1, pixel (50, 20) becomes (5, 2) metres.
b2Vec2 Scaled(float x, float y, float s) { return b2Vec2(Finite(x * s), Finite(y * s)); }

// User data of 0 gives null, which is how a joint without a record looks. The const_cast is there
// because the engine's GetUserData is not const; nothing is changed through it.
CPhysicsJoint* RecordOf(const b2Joint* joint)
{
    return joint ? reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer) : nullptr;
}

// Both bodies woken; false (reported in debug runs) for a body joined to itself.
bool Joinable(CPhysicsObject& a, CPhysicsObject& b)
{
    // A missing body is refused silently, because the test stops before Physics_Check; only a body
    // joined to itself is reported.
    if (!a.body || !b.body || !Physics_Check(a.body != b.body, "def->bodyA != def->bodyB")) return false;
    // Creating a joint does not wake bodies in Box2D, so two sleeping bodies would ignore the new
    // joint until something else woke them.
    a.Wake();
    b.Wake();
    return true;
}

// The shared last step of the constructors. The definition is only read during the call, so
// callers keep it on their stack. The engine must not be stepping, since CreateJoint then gives no
// joint and the next lines use it at once.
int32_t Make(CPhysicsWorld& world, const b2JointDef& def, int32_t kind, float frequency = 0, float dampingRatio = 0)
{
    auto* r = new CPhysicsJoint();
    r->world = &world;
    r->joint = world.Engine()->CreateJoint(&def);
    r->id = ++g_jointCounter;
    r->kind = kind;
    r->frequency = frequency;
    r->dampingRatio = dampingRatio;
    // The way back from engine joint to record, which FindByEngineJoint and Forget depend on.
    r->joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(r);
    if (!g_joints.entries) g_joints.Init();
    g_joints.Insert(r->id, r);
    // Needs the created joint, because the stiffness comes from its bodies' masses. With frequency
    // 0 the formula gives zero stiffness and damping, which the definitions already hold; the
    // damping ratio still stays in the record for a frequency set later.
    if (frequency != 0) r->ApplySpring();
    return r->id;
}

// A lower limit above the upper one is refused as the engine's check would; the upper limit then
// becomes the lower one.
void CheckLimits(float lower, float* upper, const char* expression)
{
    // With lower 45 and upper 10 both end at 45, so an enabled limit pins the joint at its lower
    // bound. The caller's definition is changed through the pointer.
    if (!Physics_Check(lower <= *upper, expression)) *upper = lower;
}

}  // namespace

// ---- the table -------------------------------------------------------------------------------------

CPhysicsJoint* CPhysicsJoint::Find(int32_t id)
{
    // No joint has been made yet, so no id can match.
    if (!g_joints.entries) return nullptr;
    auto* e = g_joints.Find(id);
    return e ? e->value : nullptr;
}

// The record is accepted only if the table holds this same record under its id. The id is read
// from the record before that test, so user data must be 0 or point to a living record; Forget
// keeps this true by clearing it.
CPhysicsJoint* CPhysicsJoint::FindByEngineJoint(const b2Joint* joint)
{
    CPhysicsJoint* r = RecordOf(joint);
    return r && Find(r->id) == r ? r : nullptr;
}

int32_t CPhysicsJoint::Count() { return g_joints.count; }

// Does nothing for a joint without a record, so a second call is harmless. The engine joint itself
// stays alive; destroying it is left to the caller.
void CPhysicsJoint::Forget(b2Joint* joint)
{
    CPhysicsJoint* r = FindByEngineJoint(joint);
    if (!r) return;
    // The id is read from the record, so the table entry goes before the record is freed.
    g_joints.Remove(r->id);
    joint->GetUserData().pointer = 0;
    delete r;
}

// For example, with revolute joint 1, prismatic joint 2 and gear 3 over both, deleting 1 destroys
// 3 first and then 1, while 2 stays. CreateGear accepts no gear as a part, so the recursion finds
// nothing further to delete below a gear made there.
void CPhysicsJoint::Delete(b2Joint* joint)
{
    b2World* engine = joint->GetBodyA()->GetWorld();
    // A gear joint keeps pointers into the joints it turns: it goes first.
    for (b2Joint* j = engine->GetJointList(); j;) {
        // Read before any deletion, because j is freed by Delete and could not be asked for its
        // successor afterwards.
        b2Joint* next = j->GetNext();
        if (j->GetType() == e_gearJoint) {
            auto* gear = static_cast<b2GearJoint*>(j);
            if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) {
                Delete(j);
                next = engine->GetJointList();  // the list changed: walk it again
            }
        }
        j = next;
    }
    // Must precede DestroyJoint: Forget reads and clears the joint's user data, which is gone once
    // the engine frees the joint.
    Forget(joint);
    engine->DestroyJoint(joint);
}

bool CPhysicsJoint::Delete(int32_t id)
{
    CPhysicsJoint* r = Find(id);
    if (!r) return false;
    Delete(r->joint);
    return true;
}

// ---- values ----------------------------------------------------------------------------------------

void CPhysicsJoint::EnableMotor(bool on)
{
    // The casts are unchecked, so the record's kind must match the engine class. Kinds without a
    // motor return here and leave their bodies asleep.
    switch (kind) {
        case PHYSICS_JOINT_REVOLUTE: static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on); break;
        case PHYSICS_JOINT_PRISMATIC: static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on); break;
        case PHYSICS_JOINT_WHEEL: static_cast<b2WheelJoint*>(joint)->EnableMotor(on); break;
        default: return;
    }
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// Recomputes from the record and the bodies' masses at the time of the call. For linear springs,
// two bodies of mass 2 act as one mass of 1; at frequency 1 and damping ratio 0.5 the stiffness is
// (2 pi)^2, about 39.5, and the damping 2 * 0.5 * 2 pi, about 6.28.
void CPhysicsJoint::ApplySpring()
{
    float stiffness = 0, damping = 0;
    switch (kind) {
        case PHYSICS_JOINT_DISTANCE: {
            auto* d = static_cast<b2DistanceJoint*>(joint);
            if (frequency > 0) {
                // A spring: free to stretch, pulled back to its length.
                b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
                d->SetMaxLength(FLT_MAX);
                d->SetMinLength(b2_linearSlop);
            } else {
                // Rigid at its length.
                const float length = d->GetLength();
                // The engine clamps each bound against the other, so the minimum drops out of the
                // way first. Shortening a rigid joint from 2 to 1 by setting the maximum first
                // would leave it at 2, held up by the old minimum.
                d->SetMinLength(b2_linearSlop);
                d->SetMaxLength(length);
                d->SetMinLength(length);
            }
            // In the rigid case both are still 0, which also clears what an earlier spring left
            // behind.
            d->SetStiffness(stiffness);
            d->SetDamping(damping);
            return;
        }
        case PHYSICS_JOINT_WHEEL: {
            // Frequency 0 gives a wheel no spring at all, so the body slides freely along the
            // axis, whereas a distance joint becomes rigid.
            b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
            static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
            static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
            return;
        }
        case PHYSICS_JOINT_WELD: {
            // A weld springs in rotation only, so this uses the bodies' moments of inertia instead
            // of their masses. Zero stiffness makes the angle rigid.
            b2AngularStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
            static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
            static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
            return;
        }
        default: return;
    }
}

// Lengths and anchors are divided by the scale to come back in pixels: 5 metres at 0.1 read as 50.
// The scale must therefore not be 0.
float CPhysicsJoint::GetValue(int32_t valueKind) const
{
    const float s = world->scale;
    // An updateSpeed of 0 or less gives a factor of 0, so reaction and motor forces read 0 instead
    // of dividing by zero.
    const float inv = world->updateSpeed > 0 ? 1.0f / static_cast<float>(world->updateSpeed) : 0.0f;
    const bool revolute = kind == PHYSICS_JOINT_REVOLUTE, prismatic = kind == PHYSICS_JOINT_PRISMATIC, wheel = kind == PHYSICS_JOINT_WHEEL;
    // Each engine kind is reached only after its kind was checked.
    auto rj = [this] { return static_cast<b2RevoluteJoint*>(joint); };
    auto pj = [this] { return static_cast<b2PrismaticJoint*>(joint); };
    auto wj = [this] { return static_cast<b2WheelJoint*>(joint); };
    switch (valueKind) {
        case 0: return joint->GetAnchorA().x / s;
        case 1: return joint->GetAnchorA().y / s;
        case 2: return joint->GetAnchorB().x / s;
        case 3: return joint->GetAnchorB().y / s;
        case 4: return joint->GetReactionForce(inv).x;
        case 5: return joint->GetReactionForce(inv).y;
        case 6: return joint->GetReactionTorque(inv);
        case 7: return revolute ? rj()->GetMotorSpeed() : prismatic ? pj()->GetMotorSpeed() : wheel ? wj()->GetMotorSpeed() : 0.0f;
        case 8:
            // Both angles are in radians, unlike the limits of kinds 19 and 20, which are
            // converted to degrees.
            return revolute                     ? rj()->GetJointAngle()
                   : kind == PHYSICS_JOINT_WELD ? static_cast<b2WeldJoint*>(joint)->GetReferenceAngle()
                                                : 0.0f;
        case 9: return revolute ? rj()->GetMotorTorque(inv) : wheel ? wj()->GetMotorTorque(inv) : 0.0f;
        case 10: return revolute ? rj()->GetMaxMotorTorque() : wheel ? wj()->GetMaxMotorTorque() : 0.0f;
        case 11: return prismatic ? pj()->GetJointTranslation() / s : wheel ? wj()->GetJointTranslation() / s : 0.0f;
        case 12: return prismatic ? pj()->GetJointSpeed() : wheel ? wj()->GetJointLinearSpeed() : 0.0f;
        case 13: return prismatic ? pj()->GetMotorForce(inv) : 0.0f;
        case 14: return prismatic ? pj()->GetMaxMotorForce() : 0.0f;
        case 15:
            // This is the length the joint aims for, not the present distance between the anchors.
            // A rope reads 0 here although the engine also sees it as a distance joint; its
            // maximum is value kind 22.
            if (kind == PHYSICS_JOINT_DISTANCE) return static_cast<b2DistanceJoint*>(joint)->GetLength() / s;
            return kind == PHYSICS_JOINT_PULLEY ? static_cast<b2PulleyJoint*>(joint)->GetLengthA() / s : 0.0f;
        case 16: return kind == PHYSICS_JOINT_PULLEY ? static_cast<b2PulleyJoint*>(joint)->GetLengthB() / s : 0.0f;
        case 17:
        case 18: {
            const bool sprung = kind == PHYSICS_JOINT_DISTANCE || wheel || kind == PHYSICS_JOINT_WELD;
            // Read from the record, since the engine joint holds only the derived stiffness and
            // damping.
            return !sprung ? 0.0f : valueKind == 17 ? dampingRatio : frequency;
        }
        case 19: return revolute ? rj()->GetLowerLimit() * 180.0f / kPi : 0.0f;
        case 20: return revolute ? rj()->GetUpperLimit() * 180.0f / kPi : 0.0f;
        case 21: return revolute && rj()->IsLimitEnabled() ? 1.0f : 0.0f;
        case 22: return kind == PHYSICS_JOINT_ROPE ? static_cast<b2DistanceJoint*>(joint)->GetMaxLength() / s : 0.0f;
        case 23: return kind == PHYSICS_JOINT_FRICTION ? static_cast<b2FrictionJoint*>(joint)->GetMaxTorque() : 0.0f;
        case 24: return kind == PHYSICS_JOINT_FRICTION ? static_cast<b2FrictionJoint*>(joint)->GetMaxForce() : 0.0f;
        default: return 0.0f;
    }
}

// Values that the engine works out, such as anchors, reactions, joint angle and translation, fall
// to the default and cannot be set. Value kind 15 can be read from a pulley but is set only on a
// distance joint.
void CPhysicsJoint::SetValue(int32_t valueKind, float value)
{
    const float s = world->scale;
    const float v = Finite(value);
    const bool revolute = kind == PHYSICS_JOINT_REVOLUTE, prismatic = kind == PHYSICS_JOINT_PRISMATIC, wheel = kind == PHYSICS_JOINT_WHEEL;
    auto rj = [this] { return static_cast<b2RevoluteJoint*>(joint); };
    switch (valueKind) {
        case 7:
            if (!revolute && !prismatic && !wheel) return;
            joint->GetBodyA()->SetAwake(true);
            joint->GetBodyB()->SetAwake(true);
            if (revolute) rj()->SetMotorSpeed(v);
            else if (prismatic) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(v);
            else static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(v);
            return;
        case 10:
            if (revolute) rj()->SetMaxMotorTorque(v);
            else if (wheel) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(v);
            return;
        case 14:
            if (prismatic) static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(v);
            return;
        case 15:
            if (kind != PHYSICS_JOINT_DISTANCE) return;
            // Changes only the rest length; the minimum and maximum that make a joint rigid still
            // hold the old one until ApplySpring moves them.
            static_cast<b2DistanceJoint*>(joint)->SetLength(v * s);
            ApplySpring();  // a rigid joint holds its new length
            return;
        case 17:
        case 18:
            if (kind != PHYSICS_JOINT_DISTANCE && !wheel && kind != PHYSICS_JOINT_WELD) return;
            (valueKind == 17 ? dampingRatio : frequency) = v;
            // Either value needs both for the result. On a distance joint, raising the frequency
            // from 0 turns a rigid joint into a spring, and setting it back to 0 makes it rigid
            // again.
            ApplySpring();
            return;
        case 19:
        case 20: {
            if (!revolute) return;
            // The limit not being set is read back from the engine, and a crossing pair is refused
            // with both left as they were. To go from 0..10 to 20..30 degrees, set the upper limit
            // first: a lower limit of 20 against an upper of 10 would be refused.
            const float lower = valueKind == 19 ? v * kPi / 180.0f : rj()->GetLowerLimit();
            const float upper = valueKind == 20 ? v * kPi / 180.0f : rj()->GetUpperLimit();
            if (Physics_Check(lower <= upper, "lower <= upper")) rj()->SetLimits(lower, upper);
            return;
        }
        case 21:
            if (revolute) rj()->EnableLimit(v > 0.5f);
            return;
        case 22:
            if (kind == PHYSICS_JOINT_ROPE) static_cast<b2DistanceJoint*>(joint)->SetMaxLength(v * s);
            return;
        case 23:
            // Tests the raw value, not v, so that NaN or infinity is reported and ignored instead
            // of being set as 0.
            if (kind == PHYSICS_JOINT_FRICTION && Physics_Check(value >= 0.0f && std::isfinite(value), "b2IsValid(torque) && torque >= 0.0f"))
                static_cast<b2FrictionJoint*>(joint)->SetMaxTorque(value);
            return;
        case 24:
            if (kind == PHYSICS_JOINT_FRICTION && Physics_Check(value >= 0.0f && std::isfinite(value), "b2IsValid(force) && force >= 0.0f"))
                static_cast<b2FrictionJoint*>(joint)->SetMaxForce(value);
            return;
        default: return;
    }
}

// ---- constructors ----------------------------------------------------------------------------------

int32_t PhysicsJoint_CreateDistance(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x1, float y1, float x2, float y2,
                                    bool collide)
{
    if (!Joinable(a, b)) return -1;
    const float s = world.scale;
    b2DistanceJointDef def;
    def.Initialize(a.body, b.body, Scaled(x1, y1, s), Scaled(x2, y2, s));  // rigid at the anchors' distance
    def.collideConnected = collide;
    return Make(world, def, PHYSICS_JOINT_DISTANCE);
}

int32_t PhysicsJoint_CreateRope(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x1, float y1, float x2, float y2,
                                float maxLength, bool collide)
{
    if (!Joinable(a, b)) return -1;
    const float s = world.scale;
    b2DistanceJointDef def;
    // Filled by hand because Initialize would set both length bounds to the anchors' present
    // distance and make the joint rigid. The anchors are given as world points and stored relative
    // to each body.
    def.bodyA = a.body;
    def.bodyB = b.body;
    def.localAnchorA = a.body->GetLocalPoint(Scaled(x1, y1, s));
    def.localAnchorB = b.body->GetLocalPoint(Scaled(x2, y2, s));
    // No spring and no lower bound: only the maximum length holds.
    def.minLength = 0;
    // At a scale of 0.1, a maximum of 200 pixels lets the anchors drift up to 20 metres apart.
    def.maxLength = Finite(maxLength * s);
    def.length = def.maxLength;
    def.stiffness = 0;
    def.damping = 0;
    def.collideConnected = collide;
    return Make(world, def, PHYSICS_JOINT_ROPE);
}

int32_t PhysicsJoint_CreateRevolute(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x, float y, float lower, float upper,
                                    bool limit, float maxTorque, float speed, bool motor, bool collide)
{
    if (!Joinable(a, b)) return -1;
    b2RevoluteJointDef def;
    // Initialize takes the bodies' present relative angle as zero, so the limits count from the
    // pose at creation.
    def.Initialize(a.body, b.body, Scaled(x, y, world.scale));
    def.lowerAngle = Finite(lower * kPi / 180.0f);
    def.upperAngle = Finite(upper * kPi / 180.0f);
    // Runs even when the limit is disabled, so that a later EnableLimit finds an ordered pair.
    CheckLimits(def.lowerAngle, &def.upperAngle, "lower <= upper");
    def.enableLimit = limit;
    def.maxMotorTorque = Finite(maxTorque);
    // Passed on without conversion: the engine reads it as radians per second, while the limits
    // above arrive in degrees.
    def.motorSpeed = Finite(speed);
    def.enableMotor = motor;
    def.collideConnected = collide;
    return Make(world, def, PHYSICS_JOINT_REVOLUTE);
}

int32_t PhysicsJoint_CreatePrismatic(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x, float y, float axisX, float axisY,
                                     float lower, float upper, bool limit, float maxForce, float speed, bool motor, bool collide)
{
    if (!Joinable(a, b)) return -1;
    const float s = world.scale;
    b2Vec2 axis(Finite(axisX), Finite(axisY));
    // A zero axis gives no direction to slide along, so the world's x axis stands in and the joint
    // is still made. The axis is not scaled because the engine uses only its direction.
    if (!Physics_Check(axis.LengthSquared() > 0.0f, "b2IsValid(axis) && axis.LengthSquared() > 0.0f")) axis.Set(1, 0);
    b2PrismaticJointDef def;
    def.Initialize(a.body, b.body, Scaled(x, y, s), axis);
    // Translation is 0 at the pose of creation; at a scale of 0.1, limits of 0 and 50 pixels allow
    // 5 metres of travel along the axis.
    def.lowerTranslation = Finite(lower * s);
    def.upperTranslation = Finite(upper * s);
    CheckLimits(def.lowerTranslation, &def.upperTranslation, "m_lowerTranslation <= m_upperTranslation");
    def.enableLimit = limit;
    def.maxMotorForce = Finite(maxForce);
    def.motorSpeed = Finite(speed);
    def.enableMotor = motor;
    def.collideConnected = collide;
    return Make(world, def, PHYSICS_JOINT_PRISMATIC);
}

int32_t PhysicsJoint_CreatePulley(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float groundX1, float groundY1,
                                  float groundX2, float groundY2, float localX1, float localY1, float localX2, float localY2, float ratio,
                                  bool collide)
{
    // Tested before Joinable, so a refused ratio leaves both bodies asleep. NaN fails the
    // comparison as well.
    if (!Physics_Check(ratio > b2_epsilon && std::isfinite(ratio), "ratio > b2_epsilon")) return -1;
    if (!Joinable(a, b)) return -1;
    const float s = world.scale;
    // The body anchors are taken as passed, in metres.
    const b2Vec2 anchorA = a.body->GetWorldPoint(b2Vec2(Finite(localX1), Finite(localY1)));
    const b2Vec2 anchorB = b.body->GetWorldPoint(b2Vec2(Finite(localX2), Finite(localY2)));
    b2PulleyJointDef def;
    // Initialize wants world points and measures both rope lengths from them. The engine keeps
    // length A plus ratio times length B constant: with ratio 2 and lengths 3 and 4 the sum is 11,
    // so A growing to 5 pulls B down to 3.
    def.Initialize(a.body, b.body, Scaled(groundX1, groundY1, s), Scaled(groundX2, groundY2, s), anchorA, anchorB, ratio);
    def.collideConnected = collide;
    return Make(world, def, PHYSICS_JOINT_PULLEY);
}

int32_t PhysicsJoint_CreateWheel(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x, float y, float axisX, float axisY,
                                 bool motor, float maxTorque, float speed, float frequency, float dampingRatio, bool collide)
{
    if (!Joinable(a, b)) return -1;
    b2Vec2 axis(Finite(axisX), Finite(axisY));
    if (!Physics_Check(axis.LengthSquared() > 0.0f, "b2IsValid(axis) && axis.LengthSquared() > 0.0f")) axis.Set(1, 0);
    b2WheelJointDef def;
    def.Initialize(a.body, b.body, Scaled(x, y, world.scale), axis);
    def.enableMotor = motor;
    def.maxMotorTorque = Finite(maxTorque);
    def.motorSpeed = Finite(speed);
    // Placeholders: Make computes the real values from the frequency once the joint exists.
    def.stiffness = 0;
    def.damping = 0;
    def.collideConnected = collide;
    return Make(world, def, PHYSICS_JOINT_WHEEL, Finite(frequency), Finite(dampingRatio));
}

int32_t PhysicsJoint_CreateWeld(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x, float y, float referenceAngle,
                                float frequency, float dampingRatio, bool collide)
{
    if (!Joinable(a, b)) return -1;
    b2WeldJointDef def;
    def.Initialize(a.body, b.body, Scaled(x, y, world.scale));
    // Replaces the angle difference that Initialize took from the present pose, with the sign
    // turned: 90 degrees is held as about -1.571 radians, which is also what value kind 8 reads
    // back.
    def.referenceAngle = Finite(-referenceAngle * kPi / 180.0f);
    def.stiffness = 0;
    def.damping = 0;
    def.collideConnected = collide;
    return Make(world, def, PHYSICS_JOINT_WELD, Finite(frequency), Finite(dampingRatio));
}

int32_t PhysicsJoint_CreateFriction(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x, float y, float maxForce,
                                    float maxTorque, bool collide)
{
    if (!Joinable(a, b)) return -1;
    b2FrictionJointDef def;
    def.Initialize(a.body, b.body, Scaled(x, y, world.scale));
    // A negative or non-finite limit becomes 0 and the joint is still made, but that part of it
    // then applies no friction.
    def.maxForce = Physics_Check(maxForce >= 0.0f && std::isfinite(maxForce), "b2IsValid(force) && force >= 0.0f") ? maxForce : 0.0f;
    def.maxTorque = Physics_Check(maxTorque >= 0.0f && std::isfinite(maxTorque), "b2IsValid(torque) && torque >= 0.0f") ? maxTorque : 0.0f;
    def.collideConnected = collide;
    return Make(world, def, PHYSICS_JOINT_FRICTION);
}

int32_t PhysicsJoint_CreateGear(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, const CPhysicsJoint& first,
                                const CPhysicsJoint& second, float ratio)
{
    // The engine can build gears only over these two kinds, whose angle or translation is the
    // coordinate that the gear couples.
    auto turns = [](const CPhysicsJoint& j) { return j.kind == PHYSICS_JOINT_REVOLUTE || j.kind == PHYSICS_JOINT_PRISMATIC; };
    if (!turns(first) || !turns(second)) return -1;
    if (!Physics_Check(std::isfinite(ratio), "b2IsValid(ratio)")) return -1;
    if (!Joinable(a, b)) return -1;
    b2GearJointDef def;
    def.bodyA = a.body;
    def.bodyB = b.body;
    // The gear keeps these two pointers for its whole life, which is why Delete removes gears
    // before the joints under them.
    def.joint1 = first.joint;
    def.joint2 = second.joint;
    // The engine holds coordinate 1 plus ratio times coordinate 2 constant: with ratio 2, moving
    // the second by 1 moves the first by -2.
    def.ratio = ratio;
    def.collideConnected = false;
    return Make(world, def, PHYSICS_JOINT_GEAR);
}
