#pragma once
// Physics particles: the soft particles (water, walls, particle groups) of a room's physics world.
// The rigid-body engine has none, so this is our own particle layer beside it. Each engine step of
// the world first solves the particles (CPhysicsWorld::Step): pressure between particles that
// crowd closer than a diameter, damping, gravity, pushes from and onto the world's fixtures, rigid
// groups, walls; then the engine steps the bodies, which feel the impulses the particles gave.
//
// Particles live in parallel buffers indexed 0 .. Count() - 1; a particle marked as a zombie
// leaves at the start of the next solve and the later ones move down. The particles of a group
// always stand together, [first, last), in the buffers. Groups are addressed by their index in
// the system's group table; entries are cleared when a group is deleted, joined into another or
// emptied away, and reused by later groups.
//
// Units are the engine's: metres, seconds, radians. Main thread only, never while the engine steps.
#include <cstdint>
#include <functional>
#include <vector>

class b2Body;
class b2Fixture;
class b2Shape;
class b2World;
struct b2Transform;
struct b2Vec2;

// Particle flags (bits that pass through from scripts; 0 is an ordinary water particle).
constexpr uint32_t PARTICLE_FLAG_ZOMBIE = 1u << 1;  // leaves at the next solve
constexpr uint32_t PARTICLE_FLAG_WALL = 1u << 2;    // never moves
constexpr uint32_t PARTICLE_FLAG_SPRING = 1u << 3;  // keeps its distance to the neighbours it was bonded to
constexpr uint32_t PARTICLE_FLAG_ELASTIC = 1u << 4;  // keeps the shape of the triangles it was bonded into
constexpr uint32_t PARTICLE_FLAG_VISCOUS = 1u << 5;  // shares its velocity with the particles it touches
constexpr uint32_t PARTICLE_FLAG_POWDER = 1u << 6;   // no pressure; pushed off only where it overlaps
constexpr uint32_t PARTICLE_FLAG_TENSILE = 1u << 7;  // drawn towards touching tensile particles
constexpr uint32_t PARTICLE_FLAG_COLOUR_MIXING = 1u << 8;  // blends colours with touching mixing particles
constexpr uint32_t PARTICLE_FLAG_DESTRUCTION_LISTENER = 1u << 9;  // reported to the listener as it leaves
constexpr uint32_t PARTICLE_FLAG_BARRIER = 1u << 10;  // its bonds are lines no other particle crosses
constexpr uint32_t PARTICLE_FLAG_STATIC_PRESSURE = 1u << 11;  // pressure carried through the fluid at rest
constexpr uint32_t PARTICLE_FLAG_REACTIVE = 1u << 12;  // bonds with what it touches
constexpr uint32_t PARTICLE_FLAG_REPULSIVE = 1u << 13;  // pushes off particles of other groups
// Group flags.
constexpr uint32_t PARTICLE_GROUP_SOLID = 1u << 0;  // particles of other groups are pushed out of it
constexpr uint32_t PARTICLE_GROUP_RIGID = 1u << 1;      // moves as one rigid piece
constexpr uint32_t PARTICLE_GROUP_CAN_BE_EMPTY = 1u << 2;  // not destroyed when it loses its last particle

struct PhysicsVec {
    float x = 0;
    float y = 0;
};

// What a new group is made of, besides its shape.
struct PhysicsParticleGroupDef {
    uint32_t flags = 0;       // of each particle
    uint32_t groupFlags = 0;  // PARTICLE_GROUP_*
    float x = 0, y = 0, angle = 0;  // where the shape is placed
    float vx = 0, vy = 0;
    float angularVelocity = 0;
    uint32_t colour = 0;  // bytes red, green, blue, alpha from the low byte up
    float strength = 1;
    bool destroyAutomatically = true;
    int64_t userData = 0;
};

class PhysicsParticleGroup {
public:
    int32_t first = 0, last = 0;  // its particles: [first, last)
    uint32_t groupFlags = 0;
    float strength = 1;
    bool destroyAutomatically = true;
    int64_t userData = 0;
    float x = 0, y = 0, angle = 0;  // its transform: where it was made, moved along for rigid groups
    bool depthValid = false;  // solid groups: the depth of each particle below the surface is known

    // Mass-weighted sums over its particles, recomputed on each call.
    struct Statistics {
        float mass = 0, inertia = 0;  // inertia about the centre
        float cx = 0, cy = 0;         // centre of mass
        float vx = 0, vy = 0;         // linear velocity of the centre
        float angularVelocity = 0;
    };
};

class PhysicsParticleSystem {
public:
    explicit PhysicsParticleSystem(b2World* world);
    ~PhysicsParticleSystem();
    PhysicsParticleSystem(const PhysicsParticleSystem&) = delete;
    PhysicsParticleSystem& operator=(const PhysicsParticleSystem&) = delete;

    // ---- settings ----
    int32_t maxCount = 0;  // 0: no limit
    float density = 1.0f;
    float damping = 1.0f;
    float gravityScale = 1.0f;
    float pressureStrength = 0.05f;
    // Called with a particle's index as a particle with PARTICLE_FLAG_DESTRUCTION_LISTENER leaves
    // (before the later ones move down); none by default.
    std::function<void(int32_t index)> destructionListener;
    float Radius() const { return radius_; }
    void SetRadius(float r);  // non-finite or non-positive values are refused

    // ---- particles ----
    int32_t Count() const { return static_cast<int32_t>(flags_.size()); }
    // A new particle at the end of the buffers; -1 when the count has reached maxCount.
    int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, int64_t userData);
    // Marks every particle whose centre lies in the shape placed by xf as a zombie; the count marked.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
    uint32_t* Flags() { return flags_.data(); }
    const PhysicsVec* Positions() const { return positions_.data(); }
    const PhysicsVec* Velocities() const { return velocities_.data(); }
    const uint32_t* Colours() const { return colours_.data(); }
    const int64_t* UserData() const { return userData_.data(); }
    int32_t PairCount() const;   // bonds of two
    int32_t TriadCount() const;  // bonds of three
    float ParticleMass() const;

    // ---- groups ----
    // A group of particles on a lattice of the particle spacing filling the shape (circle or
    // polygon) placed at the definition's position and angle; the table index it was stored at.
    int32_t CreateGroup(const PhysicsParticleGroupDef& def, const b2Shape& shape);
    // The group at a table index; null for an index outside the table or a cleared entry.
    PhysicsParticleGroup* Group(int32_t id) const;
    int32_t GroupTableSize() const { return static_cast<int32_t>(groups_.size()); }
    // Moves the particles of `from` into `to`; from's entry is cleared. Nothing unless both exist
    // and differ.
    void JoinGroups(int32_t to, int32_t from);
    // Marks the group's particles as zombies and clears its entry.
    void DestroyGroup(int32_t id);
    PhysicsParticleGroup::Statistics GroupStatistics(const PhysicsParticleGroup& group) const;

    // ---- the solve ----
    // One engine step of dt seconds under the world's gravity (metres per second squared). Zombies
    // leave first; then the particle sub-steps run.
    void Solve(float dt, float gravityX, float gravityY);

private:
    struct Contact;
    struct BodyContact;
    struct Proxy;
    struct Pair;
    struct Triad;

    void RemoveZombies();
    void RefreshGroupRanges();
    // Rotates [start, end) of every buffer so that mid comes first.
    void RotateBuffers(int32_t start, int32_t mid, int32_t end);
    void SolveStep(float dt, float gravityX, float gravityY);
    void UpdateContacts();
    void UpdateBodyContacts();
    void SolvePressure(float dt);
    void SolveDamping(float dt);
    void LimitVelocity(float dt);
    void SolveCollision(float dt);
    void SolveRigid(float dt);

    // ---- flags (physics_particle_flags.cpp) ----
    // Bonds among the candidates closer than reach whose flags ask for them and that pass the
    // filter (accepting two or three indices); an existing bond is kept as it was.
    template <class Filter>
    void MakeBonds(std::vector<int32_t>& candidates, float reach, Filter&& filter);
    void MakeGroupBonds(int32_t first, int32_t last, int32_t split);
    void RemapBonds(const std::vector<int32_t>& newIndex);
    float BondStrength(int32_t i) const;
    void UpdateReactiveBonds();
    void ComputeDepth(PhysicsParticleGroup& group);
    void SolveStaticPressure(float dt);
    void SolveViscous();
    void SolvePowder(float dt);
    void SolveTension(float dt);
    void SolveRepulsive(float dt);
    void SolveSolid(float dt);
    void SolveElastic(float dt);
    void SolveSpring(float dt);
    void SolveBarrier(float dt);
    void SolveColourMixing();
    // The fixtures whose boxes meet [lower, upper], sensors left out.
    void QueryFixtures(const b2Vec2& lower, const b2Vec2& upper);
    // Calls fn(index) for each particle whose cell lies inside the box.
    template <class F>
    void ForEachInBox(const b2Vec2& lower, const b2Vec2& upper, F&& fn) const;

    b2World* world_;
    float radius_ = 1.0f;

    // Parallel buffers.
    std::vector<uint32_t> flags_;
    std::vector<PhysicsVec> positions_;
    std::vector<PhysicsVec> velocities_;
    std::vector<uint32_t> colours_;
    std::vector<int64_t> userData_;
    std::vector<int32_t> groupOf_;  // table index of the particle's group, -1 none
    std::vector<float> depth_;      // below the surface of its solid group; 0 elsewhere

    std::vector<Pair> pairs_;
    std::vector<Triad> triads_;
    uint32_t allFlags_ = 0;       // every particle's flags together, as of the start of the solve
    bool anySolid_ = false;       // some group is solid

    std::vector<PhysicsParticleGroup*> groups_;  // the group table

    // Scratch of one sub-step.
    std::vector<Proxy> proxies_;  // particles sorted by cell
    std::vector<Contact> contacts_;
    std::vector<BodyContact> bodyContacts_;
    std::vector<float> weights_;
    std::vector<float> pressures_;
    std::vector<float> staticPressures_;
    std::vector<float> accumulation_;
    std::vector<int32_t> candidates_;
    std::vector<b2Fixture*> fixtures_;
};
