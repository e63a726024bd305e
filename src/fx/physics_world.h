#pragma once
// Rigid-body physics over the Box2D engine: a room's world (units, stepping, collision categories,
// the contacts of a step), fixture definitions in a global table, and the physics object that holds
// one owner's body. It knows nothing of instances: an owner is an opaque pointer with a slot that
// holds its physics object, and the world layer syncs owners with their bodies
// (world/physics/instance_physics.cpp).
//
// Units: room pixels x scale = engine metres; engine angle = -image_angle in radians. The engine's
// headers stay out of this one: only pointers to its types appear here.
//
// Collision categories are 32-bit (the engine's own filter holds 16 bits): each engine fixture
// carries its category bits and mask in its user data, and the world's contact filter compares
// them (the group index stays in the engine's filter and wins as the engine's rule says).
#include <cstdint>
#include <vector>

#include "core/hash_map.h"

class b2Body;
class b2Contact;
class b2Draw;
class b2Fixture;
class b2Joint;
class b2Shape;
class b2World;
struct b2FixtureDef;
class CPhysicsWorld;
class PhysicsParticleSystem;
struct PhysicsParticleGroupDef;

// A point of a fixture definition's point list, in metres.
struct PhysicsPoint2 {
    float x = 0;
    float y = 0;
};

// Shape kinds of a fixture definition (the engine's own numbering; -1: no shape yet).
constexpr int32_t PHYSICS_SHAPE_NONE = -1;
constexpr int32_t PHYSICS_SHAPE_CIRCLE = 0;
constexpr int32_t PHYSICS_SHAPE_EDGE = 1;
constexpr int32_t PHYSICS_SHAPE_POLYGON = 2;
constexpr int32_t PHYSICS_SHAPE_CHAIN = 3;

// Body kinds (the engine's numbering).
constexpr int32_t PHYSICS_BODY_STATIC = 0;
constexpr int32_t PHYSICS_BODY_KINEMATIC = 1;
constexpr int32_t PHYSICS_BODY_DYNAMIC = 2;

// Most points a polygon definition takes.
constexpr int32_t PHYSICS_POLYGON_MAX_POINTS = 8;

// A fixture definition: a shape and material, bound to instances to make engine fixtures. Lives in
// the global fixture table (ids from 1, never reused) until deleted.
class CPhysicsFixture {
public:
    float linearDamping = 0;
    float angularDamping = 0;
    bool awake = true;
    std::vector<PhysicsPoint2> points;  // collected polygon, chain or edge points (metres)
    bool kinematic = false;             // once set it stays set
    bool chainLoop = false;             // a chain closes on itself
    int32_t id = 0;
    // The collision filter bits written into bound fixtures (binding replaces them by the world's
    // category of the instance's object).
    uint32_t categoryBits = 1;
    uint32_t maskBits = 0xFFFF;

    // A new definition with the engine defaults (friction 0.2, restitution 0, density 0, not a
    // sensor, category 1, mask 0xFFFF, group 0, no shape), entered in the table.
    static CPhysicsFixture* Create();
    static CPhysicsFixture* Find(int32_t id);
    // Removes and frees the definition; false when the id is unknown.
    static bool Delete(int32_t id);
    // Frees every definition (program exit, tests). The id counter keeps counting.
    static void DeleteAll();
    static int32_t Count();

    // Each replaces the shape. Lengths in metres.
    void SetCircleShape(float radius);  // centred on (0, 0)
    void SetBoxShape(float halfWidth, float halfHeight);  // centred on (0, 0)
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();        // an empty polygon; points come from AddPoint
    void SetChainShape(bool loop);  // an empty chain; points come from AddPoint
    // Adds a polygon or chain point. False for a ninth polygon point, for a point that makes the
    // polygon concave or anti-clockwise (reported; the point stays in the list), for a circle, an
    // edge or a box, and without a shape (reported).
    bool AddPoint(float x, float y);

    void SetDensity(float v);
    void SetFriction(float v);  // values below 0 become 0
    void SetRestitution(float v);
    void SetSensor(bool v);
    void SetCollisionGroup(int32_t v);  // kept as a signed 16-bit value
    void SetKinematic() { kinematic = true; }
    float Density() const;
    float Friction() const;
    float Restitution() const;
    bool Sensor() const;
    int32_t CollisionGroup() const;

    int32_t ShapeType() const;  // PHYSICS_SHAPE_*
    // The engine definition (shape, friction, restitution, density, sensor, filter).
    const b2FixtureDef& EngineDef() const { return *def_; }

    // Turns the collected points into the engine shape before binding. False (after the report
    // "Too few vertices in polygon shape fixture for %s", with the owner's name) for a polygon whose
    // points enclose no area: fewer than 3 points, or all of them on one line. False too for a chain
    // or edge the engine cannot take (too few points, points closer than its tolerance), reported
    // in debug runs.
    bool BuildShape(const char* ownerName);

    ~CPhysicsFixture();

private:
    friend class CPhysicsWorld;  // binding shifts the shape in place and writes the filter
    CPhysicsFixture();
    void ReplaceShape(int32_t kind);
    bool BuildChain();
    b2FixtureDef* def_;
    bool box_ = false;  // the polygon was set whole as a box
};

// One owner's body with its fixtures, numbered per owner from 0. The owner's slot points at it
// while it lives; a world that goes away clears the slots of the objects it frees.
class CPhysicsObject {
public:
    CPhysicsWorld* world = nullptr;  // the world that made the body
    b2Body* body = nullptr;
    void* owner = nullptr;                 // the instance the body moves
    CPhysicsObject** ownerSlot = nullptr;  // the owner's pointer to this object
    float offsetX = 0, offsetY = 0;        // instance origin relative to the body origin, pixels
    float previousX = 0, previousY = 0;    // body position before the last step, metres
    int32_t collisionCategory = -1;        // the world's slot for the instance's object, -1 none
    int32_t nextFixtureId = 0;
    RobinHoodMap<int32_t, b2Fixture*, IntKeyHash> fixtures{16};

    CPhysicsObject() = default;
    ~CPhysicsObject() { fixtures.Free(); }
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // Takes the next id for the fixture; maps it only when the fixture is on the body.
    int32_t AddFixture(b2Fixture* fixture);
    // The engine fixture of an id, null when it is not mapped.
    b2Fixture* FindFixture(int32_t id) const;
    // Destroys the fixture of an id (its pending contacts forget it first); false when the id is
    // not mapped. The body stays, also without fixtures.
    bool RemoveFixture(int32_t id);
    // Material of the fixture of an id: 0 when the id is not mapped; setting it does nothing then.
    // A new density has the body recompute its mass.
    float GetFixtureDensity(int32_t id) const;
    float GetFixtureFriction(int32_t id) const;
    float GetFixtureRestitution(int32_t id) const;
    void SetFixtureDensity(int32_t id, float v);
    void SetFixtureFriction(int32_t id, float v);
    void SetFixtureRestitution(int32_t id, float v);
    // Moves the body to (x, y) metres keeping its angle, and wakes it.
    void SetPosition(float x, float y);
    int32_t BodyKind() const;  // PHYSICS_BODY_*
    // The body's position (metres) and engine angle (radians).
    void GetTransform(float* x, float* y, float* angle) const;
    // previousX/Y = the body's position now (before a step).
    void RememberPosition();

    // ---- the body as scripts see it (metres, radians, seconds) ----
    struct State {
        float x, y, angle;
        float vx, vy, angularVelocity;
        float linearDamping, angularDamping;
        float mass, inertia;  // inertia about the body origin
        float comX, comY;     // world centre of mass
        bool bullet, fixedRotation, active, awake;
        int32_t kind;  // PHYSICS_BODY_*
    };
    State GetState() const;
    // Angle set (degrees), position kept, woken.
    void SetRotation(float degrees);
    // The velocity rule: a static body given a velocity becomes kinematic first; a body that is
    // (still) static keeps none; the body is woken in every case.
    void SetLinearVelocity(float vx, float vy);
    // Unless static: set (degrees per second, stored in radians); woken in every case.
    void SetAngularVelocity(float degreesPerSecond);
    void SetLinearDamping(float v);
    void SetAngularDamping(float v);
    void SetBullet(bool on);
    void SetFixedRotation(bool on);
    void SetActive(bool on);
    // Sets the awake flag (and clears the sleep time) when it is clear.
    void Wake();

    // ---- forces (metres, newtons, seconds); dynamic bodies only, others are left asleep ----
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    // The point in body coordinates, the vector turned with the body.
    void ApplyLocalForce(float lx, float ly, float fx, float fy);
    void ApplyLocalImpulse(float lx, float ly, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    // Mass, centre (body coordinates) and rotational inertia about the origin.
    void SetMassProperties(float mass, float cx, float cy, float inertia);
};

// Where an owner stands when its first fixture is bound: pixels and degrees, as instances hold them.
struct PhysicsPose {
    float x = 0, y = 0;
    float angleDegrees = 0;  // image_angle
};

// One room's physics world.
class CPhysicsWorld {
public:
    struct CollisionCategory {
        int32_t object = -1;  // -1: free slot
        uint32_t bit = 0;
        uint32_t mask = 0;
    };
    static constexpr int kCategoryCount = 32;
    static constexpr int kMaxManifolds = 8;

    // A world with gravity (0, 10), 10 iterations, not paused, no particles.
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // A world with the settings of `source` (update speed, iterations, scale, gravity).
    static CPhysicsWorld* CopyConstruct(const CPhysicsWorld& source);
    // Frees the particles, the joint records of this world's joints, the physics objects whose
    // bodies are in this world (clearing their owners' slots), then the engine world.
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // Metres per second squared. Wakes every dynamic body unless both are 0.
    void SetGravity(float x, float y);
    void GetGravity(float* x, float* y) const;

    // Adds an engine fixture made from `fixture` to the owner's body, creating the physics object
    // and body (at `pose`, stored in `slot`) when the slot is empty. `category` is the owner's
    // collision category slot (AssignCollisionCategory), `ownerName` names it in reports.
    // keepOffset: the offset (pixels) says where the owner's origin lies from the body origin
    // (object shapes); otherwise the shape is shifted by it. Returns the fixture's id within the
    // owner, or -1 (reported) when nothing was bound.
    static int32_t BindFixture(CPhysicsWorld* world, CPhysicsFixture* fixture, void* owner, CPhysicsObject*& slot, const PhysicsPose& pose,
                               int32_t category, const char* ownerName, float offsetX, float offsetY, bool keepOffset);
    // Destroys the engine body of the physics object (its fixtures go with it) in the world that
    // made it, which is `world` for every caller. The records of the joints on the body leave the
    // joint table first. The caller frees the physics object and clears the instance's pointer.
    static void DestroyBody(CPhysicsWorld* world, CPhysicsObject* object);

    // The engine steps updateSpeed / frameRate times (the last step a fraction), each after the
    // particles' solve of the same length; then the forces are cleared. frameRate <= 0 does
    // nothing.
    void Step(float frameRate);
    // Every physics object of the world's bodies; fn may destroy the body it is given.
    template <class F>
    void ForEachObject(F&& fn)
    {
        ForEachObjectFn([](CPhysicsObject* o, void* f) { (*static_cast<F*>(f))(o); }, &fn);
    }
    // Hands each contact record of the last step to fn (owners A and B), last recorded first, and
    // empties the list. fn may destroy bodies: their fixtures leave the records still waiting and
    // the one being handed over, and a record that lost a fixture is skipped.
    using ContactFn = void (*)(void* ownerA, void* ownerB, void* context);
    void DispatchContacts(ContactFn fn, void* context);

    // The category slot of an object (`owner`: the object whose collision set it shares; created
    // on first use) with the objects it collides with, -1 when it has no partners or all slots are
    // taken (reported with `objectName`).
    int32_t AssignCollisionCategory(int32_t owner, const std::vector<int32_t>& partners, const char* objectName);
    const CollisionCategory& Category(int i) const { return categories_[i]; }

    // Records a contact of the step (called by the contact listener).
    void PushContact(b2Contact* contact);
    // Clears the fixture from every contact record still pending.
    void ForgetFixtureContacts(b2Fixture* fixture);
    int32_t PendingContactCount() const;
    // Queries against the contact whose Collision events are being performed (none outside them),
    // for an owner that is one of its two bodies' owners: the points of all its manifolds counted
    // in order; point n in metres and the normal of its manifold. 0 / false otherwise.
    int32_t GetContactPointCount(const void* owner) const;
    bool GetContactPoint(const void* owner, int32_t n, float* x, float* y) const;
    bool GetContactNormal(const void* owner, int32_t n, float* x, float* y) const;

    // Whether the fixtures of `self` placed at (x, y) metres with engine angle `angle` overlap a
    // fixture of `target` where it stands (child 0 of each shape).
    static bool TestOverlap(const CPhysicsObject& self, float x, float y, float angle, const CPhysicsObject& target);

    // Has the engine draw its debug view through the renderer: script flags 1 shapes, 2 joints,
    // 4 centres of mass, 8 bounding boxes, 64 broad-phase pairs; other bits are ignored.
    void DrawDebug(uint32_t scriptFlags, b2Draw* renderer);

    // ---- particles ----
    PhysicsParticleSystem& Particles() { return *particles_; }
    // The pending group definition and shape that the group built-ins fill in.
    PhysicsParticleGroupDef& PendingGroup() { return *pendingGroup_; }
    void SetPendingCircle(float radius);
    void SetPendingBox(float halfWidth, float halfHeight);
    void SetPendingPolygon();
    // Appends a vertex while the pending shape is a polygon of fewer than 8 vertices.
    void AddPendingPoint(float x, float y);
    // Creates a group from the pending definition and shape (a polygon is set again from its own
    // vertices first); its table index, or -1 without a usable shape. Both stay for the next group.
    int32_t EndPendingGroup();

    // Whether the engine can make a polygon of the points (three or more, at most 8, enclosing some
    // area); reported in debug runs when it cannot.
    static bool CheckPolygon(const std::vector<PhysicsPoint2>& points);

    // The 32-bit collision bits of an engine fixture (its user data).
    static void SetFilterBits(b2Fixture* fixture, uint32_t categoryBits, uint32_t maskBits);
    static uint32_t CategoryBits(const b2Fixture* fixture);
    static uint32_t MaskBits(const b2Fixture* fixture);

    b2World* Engine() { return world_; }
    float scale;
    int32_t updateSpeed;
    int32_t iterations = 10;
    bool paused = false;

private:
    struct ContactRecord;
    class Listener;
    class Filter;

    void RefreshFilters();
    void ForEachObjectFn(void (*fn)(CPhysicsObject*, void*), void* context);

    // The manifold of the current contact that holds point n for the owner, or -1; *index the point
    // within it.
    int32_t ContactManifold(const void* owner, int32_t n, int32_t* index) const;

    b2World* world_;
    Listener* listener_;
    Filter* filter_;
    PhysicsParticleSystem* particles_;
    PhysicsParticleGroupDef* pendingGroup_;
    b2Shape* pendingShape_ = nullptr;
    // The record of the fixture pair on the stack, or null; *slot the index entry to fill when the
    // caller appends one.
    ContactRecord* FindContact(const b2Fixture* a, const b2Fixture* b, int32_t** slot);
    void RebuildContactIndex(size_t records);

    std::vector<ContactRecord> contacts_;
    // Where each fixture pair's record stands on the stack: open addressing over record indices
    // (-1 empty), rebuilt whenever records were popped or a fixture was forgotten, so that a pair
    // is found as the scan of the stack from the bottom would find it.
    std::vector<int32_t> contactIndex_;
    bool contactIndexStale_ = true;
    ContactRecord* currentContact_ = nullptr;
    CollisionCategory categories_[kCategoryCount];
};

// Releases a physics object: its body leaves the engine world, the owner's slot is cleared and the
// object is freed. Nothing happens for null. Main thread only.
void Physics_ReleaseObject(CPhysicsObject* object);
