// The physics particle layer beside the engine's bodies: water that settles on a static box,
// particles that push a dynamic body, rigid groups, walls, and the group table with joining and
// deletion.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fx/physics_particles.h"
#include "fx/physics_world.h"

namespace physics_particles_test {

// A world of scale 0.1 with one body: a box of half extents (hw, hh) metres at (x, y).
struct BoxWorld {
    BoxWorld(float x, float y, float hw, float hh, float density)
    {
        CPhysicsFixture* f = CPhysicsFixture::Create();
        f->SetBoxShape(hw, hh);
        f->SetDensity(density);
        CPhysicsWorld::BindFixture(&world, f, &owner, slot, PhysicsPose{x / world.scale, y / world.scale, 0}, -1, "box", 0, 0, false);
        CPhysicsFixture::Delete(f->id);
    }
    ~BoxWorld() { Physics_ReleaseObject(slot); }
    // A square of water particles of the given half size centred at (x, y) metres.
    int32_t Water(float x, float y, float half, uint32_t groupFlags = 0, uint32_t flags = 0)
    {
        PhysicsParticleGroupDef def;
        def.x = x;
        def.y = y;
        def.flags = flags;
        def.groupFlags = groupFlags;
        b2PolygonShape box;
        box.SetAsBox(half, half);
        return world.Particles().CreateGroup(def, box);
    }
    float MaxSpeed()
    {
        float top = 0;
        const PhysicsParticleSystem& ps = world.Particles();
        for (int32_t i = 0; i < ps.Count(); ++i) top = std::max(top, std::hypot(ps.Velocities()[i].x, ps.Velocities()[i].y));
        return top;
    }

    CPhysicsWorld world{0.1f, 60};
    int owner = 0;
    CPhysicsObject* slot = nullptr;
};

TEST(PhysicsParticlesTest, WaterDroppedOnAStaticBoxComesToRestAboveIt)
{
    BoxWorld w(0, 5, 10, 0.5f, 0);  // top at y = 4.5
    PhysicsParticleSystem& ps = w.world.Particles();
    ps.SetRadius(0.05f);
    w.Water(0, 3, 0.25f);  // a single layer once spread
    const int32_t count = ps.Count();
    ASSERT_GT(count, 40);
    int settledAt = -1;
    for (int step = 0; step < 300 && settledAt < 0; ++step) {
        w.world.Step(60);
        float lowest = -1e9f;
        for (int32_t i = 0; i < count; ++i) lowest = std::max(lowest, ps.Positions()[i].y);
        ASSERT_LT(lowest, 4.5f) << "step " << step << ": a particle went into the box";
        if (step > 30 && w.MaxSpeed() < 0.05f) settledAt = step;
    }
    EXPECT_GE(settledAt, 0) << "still moving at " << w.MaxSpeed() << " m/s";
    EXPECT_EQ(ps.Count(), count);
    for (int32_t i = 0; i < count; ++i) EXPECT_GT(ps.Positions()[i].y, 4.5f - 0.15f) << "resting on the top, not hovering";
}

TEST(PhysicsParticlesTest, ParticlesPushDynamicBodiesAndWallsStayPut)
{
    BoxWorld w(0, 3, 0.25f, 0.25f, 1);  // a small dynamic box under a column of water
    w.world.SetGravity(0, 0);
    PhysicsParticleSystem& ps = w.world.Particles();
    ps.SetRadius(0.05f);
    // Water moving down onto the box pushes it down.
    PhysicsParticleGroupDef def;
    def.x = 0;
    def.y = 2;
    def.vy = 3;
    b2PolygonShape box;
    box.SetAsBox(0.2f, 0.4f);
    ps.CreateGroup(def, box);
    const int32_t wall = ps.CreateParticle(PARTICLE_FLAG_WALL, 5, 5, 1, 1, 0, 0);
    for (int step = 0; step < 30; ++step) w.world.Step(60);
    EXPECT_GT(w.slot->body->GetLinearVelocity().y, 0.1f);
    EXPECT_EQ(ps.Positions()[wall].x, 5);
    EXPECT_EQ(ps.Velocities()[wall].x, 0);
}

TEST(PhysicsParticlesTest, RigidGroupsMoveAsOnePiece)
{
    BoxWorld w(0, 50, 1, 1, 0);
    w.world.SetGravity(0, 0);
    PhysicsParticleSystem& ps = w.world.Particles();
    ps.SetRadius(0.1f);
    PhysicsParticleGroupDef def;
    def.groupFlags = PARTICLE_GROUP_RIGID;
    def.angularVelocity = 1;  // radians per second about its centre
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    const int32_t id = ps.CreateGroup(def, box);
    PhysicsParticleGroup* g = ps.Group(id);
    const float d0 = std::hypot(ps.Positions()[g->first].x - ps.Positions()[g->last - 1].x,
                                ps.Positions()[g->first].y - ps.Positions()[g->last - 1].y);
    for (int step = 0; step < 60; ++step) w.world.Step(60);
    const float d1 = std::hypot(ps.Positions()[g->first].x - ps.Positions()[g->last - 1].x,
                                ps.Positions()[g->first].y - ps.Positions()[g->last - 1].y);
    EXPECT_NEAR(d1, d0, 0.02f) << "distances within the piece are kept";
    EXPECT_NEAR(g->angle, 1.0f, 0.05f) << "turned for a second";
    EXPECT_NEAR(ps.GroupStatistics(*g).angularVelocity, 1.0f, 0.05f);
}

TEST(PhysicsParticlesTest, GroupTableJoinsAndEmptiedGroups)
{
    b2World engine(b2Vec2(0, 10));
    PhysicsParticleSystem ps(&engine);
    ps.SetRadius(0.5f);
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    PhysicsParticleGroupDef def;
    const int32_t a = ps.CreateGroup(def, box);
    ps.CreateParticle(0, 50, 50, 0, 0, 0, 9);  // a single particle between the groups
    def.x = 10;
    const int32_t b = ps.CreateGroup(def, box);
    def.groupFlags = PARTICLE_GROUP_CAN_BE_EMPTY;
    def.x = 20;
    const int32_t keep = ps.CreateGroup(def, box);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(keep, 2);
    EXPECT_EQ(ps.GroupTableSize(), 3);
    const int32_t per = ps.Group(a)->last - ps.Group(a)->first;
    ASSERT_GT(per, 0);

    ps.JoinGroups(a, b);
    EXPECT_EQ(ps.Group(b), nullptr);
    const PhysicsParticleGroup* joined = ps.Group(a);
    EXPECT_EQ(joined->last - joined->first, 2 * per);
    for (int32_t i = joined->first; i < joined->last; ++i) EXPECT_NE(ps.UserData()[i], 9) << "the single particle is not in it";

    // Emptied groups go at the next solve unless they may be empty; deletion clears the entry at once.
    b2PolygonShape far;
    far.SetAsBox(1, 1);
    EXPECT_EQ(ps.DestroyParticlesInShape(far, b2Transform(b2Vec2(20, 0), b2Rot(0))), per) << "the third group's particles";
    ps.DestroyGroup(a);
    EXPECT_EQ(ps.Group(a), nullptr);
    ps.Solve(1.0f / 60, 0, 10);
    EXPECT_EQ(ps.Count(), 1);
    ASSERT_NE(ps.Group(keep), nullptr);
    EXPECT_EQ(ps.Group(keep)->last - ps.Group(keep)->first, 0);
    def.groupFlags = 0;
    EXPECT_EQ(ps.CreateGroup(def, box), 0) << "the first free entry";
}

// Bonds follow their particles when the buffers move (a join, particles leaving): a bonded body
// at rest stays at rest, and a join bonds the two bodies along their seam only.
TEST(PhysicsParticlesTest, BondsFollowTheirParticlesThroughJoinsAndRemovals)
{
    b2World engine(b2Vec2(0, 0));
    PhysicsParticleSystem ps(&engine);
    ps.SetRadius(0.5f);
    b2PolygonShape box;
    box.SetAsBox(1.6f, 1.6f);  // 5 x 5 particles
    PhysicsParticleGroupDef def;
    def.flags = PARTICLE_FLAG_SPRING | PARTICLE_FLAG_ELASTIC;
    ps.CreateParticle(0, -20, 0, 0, 0, 0, 0);  // unbonded, before both groups
    const int32_t a = ps.CreateGroup(def, box);
    def.flags = 0;
    def.x = 40;
    ps.CreateGroup(def, box);  // water between the bodies
    def.flags = PARTICLE_FLAG_SPRING | PARTICLE_FLAG_ELASTIC;
    def.x = 3.75f;  // one spacing right of a's last column
    const int32_t b = ps.CreateGroup(def, box);
    const int32_t pairs = ps.PairCount(), triads = ps.TriadCount();
    ASSERT_GT(pairs, 0);
    ASSERT_GT(triads, 0);
    ps.JoinGroups(a, b);
    EXPECT_GT(ps.PairCount(), pairs) << "bonds across the seam";
    EXPECT_LT(ps.PairCount(), pairs * 3 / 2) << "only across the seam";
    EXPECT_GT(ps.TriadCount(), triads);

    // Push the water group from the middle of the buffers and the first particle out, then let the
    // rest stand: wrongly renumbered bonds would pull particles to the wrong distances.
    ps.Flags()[0] |= PARTICLE_FLAG_ZOMBIE;
    b2PolygonShape far;
    far.SetAsBox(2, 2);
    ps.DestroyParticlesInShape(far, b2Transform(b2Vec2(40, 0), b2Rot(0)));
    const int32_t bondsBefore = ps.PairCount();
    ps.Solve(1.0f / 60, 0, 0);
    ASSERT_EQ(ps.Count(), 50);
    EXPECT_EQ(ps.PairCount(), bondsBefore) << "no bond lost a particle";
    std::vector<PhysicsVec> start(ps.Positions(), ps.Positions() + ps.Count());
    for (int step = 0; step < 30; ++step) ps.Solve(1.0f / 60, 0, 0);
    for (int32_t i = 0; i < ps.Count(); ++i) {
        EXPECT_NEAR(ps.Positions()[i].x, start[i].x, 1e-3f) << i;
        EXPECT_NEAR(ps.Positions()[i].y, start[i].y, 1e-3f) << i;
    }
}

}  // namespace physics_particles_test
