#pragma once
// Joints between the bodies of two physics objects: the global joint table that maps a script's
// joint id to the engine joint (ids from 1, never reused, across rooms), the nine constructors, and
// the values a joint is read and changed by.
//
// The table never holds a record whose engine joint is gone: releasing a body deletes the records
// of its joints first (CPhysicsWorld::DestroyBody), a world that goes away forgets those of its
// joints, and deleting a joint deletes the gear joints built over it first.
//
// Frequencies and damping ratios are kept in the record and turned into the engine's stiffness and
// damping from the bodies' masses whenever either changes. A rope is an engine distance joint that
// only holds its bodies within a maximum length. Main thread only, never while the engine steps.
#include <cstdint>

class b2Joint;
class CPhysicsObject;
class CPhysicsWorld;

// Joint kinds (the engine numbering of the kinds scripts can make).
enum PhysicsJointKind : int32_t {
    PHYSICS_JOINT_REVOLUTE = 1,
    PHYSICS_JOINT_PRISMATIC = 2,
    PHYSICS_JOINT_DISTANCE = 3,
    PHYSICS_JOINT_PULLEY = 4,
    PHYSICS_JOINT_GEAR = 6,
    PHYSICS_JOINT_WHEEL = 7,
    PHYSICS_JOINT_WELD = 8,
    PHYSICS_JOINT_FRICTION = 9,
    PHYSICS_JOINT_ROPE = 10,
};

class CPhysicsJoint {
public:
    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int32_t id = 0;
    int32_t kind = 0;  // PHYSICS_JOINT_*
    float frequency = 0;
    float dampingRatio = 0;

    static CPhysicsJoint* Find(int32_t id);
    static CPhysicsJoint* FindByEngineJoint(const b2Joint* joint);
    // Destroys the engine joint and frees its record; false for an unknown id.
    static bool Delete(int32_t id);
    // The same by engine joint (a joint without a record is destroyed all the same).
    static void Delete(b2Joint* joint);
    // Frees the record of an engine joint that its world is about to destroy itself.
    static void Forget(b2Joint* joint);
    static int32_t Count();

    // Revolute, prismatic and wheel joints: wakes both bodies and switches the motor.
    void EnableMotor(bool on);
    // Value kinds 0 to 24 (pixels, degrees and radians as scripts see them); a kind that does not
    // apply to the joint's kind reads 0 and sets nothing.
    float GetValue(int32_t valueKind) const;
    void SetValue(int32_t valueKind, float value);

    // Turns frequency and damping ratio into the engine's stiffness and damping.
    void ApplySpring();
};

// The constructors: the two bodies, then the built-in's arguments in pixels, degrees and script
// units. Both bodies are woken. The new joint's id, or -1 when the engine would refuse it (a body
// joined to itself; reported in debug runs).
int32_t PhysicsJoint_CreateDistance(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x1, float y1, float x2, float y2,
                                    bool collide);
int32_t PhysicsJoint_CreateRope(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x1, float y1, float x2, float y2,
                                float maxLength, bool collide);
int32_t PhysicsJoint_CreateRevolute(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x, float y, float lower, float upper,
                                    bool limit, float maxTorque, float speed, bool motor, bool collide);
int32_t PhysicsJoint_CreatePrismatic(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x, float y, float axisX, float axisY,
                                     float lower, float upper, bool limit, float maxForce, float speed, bool motor, bool collide);
int32_t PhysicsJoint_CreatePulley(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float groundX1, float groundY1,
                                  float groundX2, float groundY2, float localX1, float localY1, float localX2, float localY2, float ratio,
                                  bool collide);
int32_t PhysicsJoint_CreateWheel(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x, float y, float axisX, float axisY,
                                 bool motor, float maxTorque, float speed, float frequency, float dampingRatio, bool collide);
int32_t PhysicsJoint_CreateWeld(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x, float y, float referenceAngle,
                                float frequency, float dampingRatio, bool collide);
int32_t PhysicsJoint_CreateFriction(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, float x, float y, float maxForce,
                                    float maxTorque, bool collide);
// -1 without a message when either joint is neither revolute nor prismatic.
int32_t PhysicsJoint_CreateGear(CPhysicsWorld& world, CPhysicsObject& a, CPhysicsObject& b, const CPhysicsJoint& first,
                                const CPhysicsJoint& second, float ratio);
