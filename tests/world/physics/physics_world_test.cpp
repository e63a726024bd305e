// Instances in the physics world: binding (body kinds, offsets, refusals), stepping by update speed
// and frame rate, write-back, removed instances, gravity, copies, and the collision categories and
// contacts that become Collision events.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "fx/physics_world.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/physics_room.h"
#include "world/events/event_lists.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/instances/object_table.h"
#include "world/motion/path.h"
#include "world/motion/path_instance.h"

namespace physics_world_test {

// A 1 x 1 metre box definition with the given density.
CPhysicsFixture* Box(float density)
{
    // The points are in metres and not pixels: at scale 0.1 the box is 10 pixels wide. No body
    // exists yet; one is made when the definition is bound to an instance, and the density then
    // helps to decide its kind.
    CPhysicsFixture* f = CPhysicsFixture::Create();
    f->SetPolygonShape();
    f->AddPoint(-0.5f, -0.5f);
    f->AddPoint(0.5f, -0.5f);
    f->AddPoint(0.5f, 0.5f);
    f->AddPoint(-0.5f, 0.5f);
    f->SetDensity(density);
    return f;
}

TEST(PhysicsWorldTest, BodyKindFromDensityAndKinematicFlag)
{
    struct Case {
        float density;
        bool kinematic;
        int32_t kind;
    };
    // Density is looked at first: above zero the body is dynamic even with the kinematic flag set.
    // The flag counts at density zero, where it chooses between kinematic and static.
    for (const Case c :
         {Case{0, false, PHYSICS_BODY_STATIC}, Case{0, true, PHYSICS_BODY_KINEMATIC}, Case{0.5f, true, PHYSICS_BODY_DYNAMIC}}) {
        PhysicsRoom r;
        CInstance* inst = r.AddInstance(r.AddObject("o", 1, {}), 10, 20);
        CPhysicsFixture* f = Box(c.density);
        if (c.kinematic) f->SetKinematic();
        // The result is the number of the fixture on its instance, so the first binding gives 0
        // and a second one gives 1; a refusal gives -1.
        EXPECT_EQ(Physics_BindFixture(r.world, f, inst, 0, 0, false), 0);
        ASSERT_NE(inst->physics_body, nullptr);
        EXPECT_EQ(inst->physics_body->BodyKind(), c.kind);
        EXPECT_EQ(inst->physics_body->body->GetPosition(), b2Vec2(1.0f, 2.0f));
    }
}

TEST(PhysicsWorldTest, LaterBindingsAddFixturesAndKeepTheKindUntilEmpty)
{
    PhysicsRoom r;
    CInstance* inst = r.AddInstance(r.AddObject("o", 1, {}), 0, 0);
    EXPECT_EQ(Physics_BindFixture(r.world, Box(0), inst, 0, 0, false), 0);
    // Offset (10, 0) pixels on an instance turned by 90 degrees: the shape moves by (0, 10) x s.
    inst->image_angle = 90;
    CPhysicsFixture* dense = Box(2);
    EXPECT_EQ(Physics_BindFixture(r.world, dense, inst, 10, 0, false), 1);
    // The second definition has density 2, which would make a new body dynamic, but the kind was
    // settled by the first binding and the fixture joins the existing body.
    EXPECT_EQ(inst->physics_body->BodyKind(), PHYSICS_BODY_STATIC);
    EXPECT_EQ(r.world->Engine()->GetBodyCount(), 1);
    const b2Fixture* newest = inst->physics_body->body->GetFixtureList();  // the engine puts new ones first
    b2Vec2 centre(0, 0);
    const auto* poly = static_cast<const b2PolygonShape*>(newest->GetShape());
    // The mean of the four corners, each weighted by a quarter, is the centre of the shape. The
    // offset of 10 pixels is 1 metre, and the quarter turn brings it onto the y axis, at -1.
    for (int i = 0; i < poly->m_count; ++i) centre += 0.25f * poly->m_vertices[i];
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.y, -1.0f, 1e-5f);
    // The definition's own shape is put back.
    const auto* own = static_cast<const b2PolygonShape*>(dense->EngineDef().shape);
    centre.SetZero();
    for (int i = 0; i < own->m_count; ++i) centre += 0.25f * own->m_vertices[i];
    EXPECT_NEAR(centre.Length(), 0.0f, 1e-6f);
}

TEST(PhysicsWorldTest, BindingWithoutUsableShapeIsRefused)
{
    PhysicsRoom r;
    ErrorScope errors(false);
    CInstance* inst = r.AddInstance(r.AddObject("o_thing", 1, {}), 0, 0);
    // A definition with no shape at all. Each refusal in this test has to leave the instance
    // without a body, which the last two checks confirm.
    EXPECT_EQ(Physics_BindFixture(r.world, CPhysicsFixture::Create(), inst, 0, 0, false), -1);
    EXPECT_NE(errors.Take().find("No fixture shape data present for o_thing\n"), std::string::npos);
    CPhysicsFixture* two = CPhysicsFixture::Create();
    two->SetPolygonShape();
    two->AddPoint(0, 0);
    two->AddPoint(1, 0);
    EXPECT_EQ(Physics_BindFixture(r.world, two, inst, 0, 0, false), -1);
    EXPECT_NE(errors.Take().find("Too few vertices in polygon shape fixture for o_thing"), std::string::npos);
    // Three points of which two merge in the engine.
    CPhysicsFixture* merged = CPhysicsFixture::Create();
    merged->SetPolygonShape();
    // The first two points are 0.001 metre apart, close enough for the engine to weld them. The
    // count of three passes as given, so this refusal depends on what remains after welding.
    merged->AddPoint(0, 0);
    merged->AddPoint(0.001f, 0);
    merged->AddPoint(0, 1);
    EXPECT_EQ(Physics_BindFixture(r.world, merged, inst, 0, 0, false), -1);
    EXPECT_EQ(inst->physics_body, nullptr);
    EXPECT_EQ(r.world->Engine()->GetBodyCount(), 0);
}

// y of a body falling from rest under gravity 10 after the engine steps of the given lengths.
float FallAfter(const std::vector<float>& steps)
{
    // Velocity is advanced before position, the order the engine uses, so even the first step
    // moves the body. One step of 1/60 gives v = 1/6 and y = 1/360 metre, about 0.028 pixels at
    // scale 0.1.
    float v = 0, y = 0;
    for (float h : steps) {
        v += 10 * h;
        y += v * h;
    }
    return y;
}

TEST(PhysicsWorldTest, StepsFollowUpdateSpeedAndFrameRate)
{
    // The steps are the engine step lengths expected within one frame, and they feed FallAfter.
    struct Case {
        int32_t updateSpeed;
        float frameRate;
        std::vector<float> steps;
    };
    // A frame of 1/30 second holds two steps at update speed 60. At 45 it holds one and a half, so
    // a full step is followed by one of half length. A zero update speed or frame rate gives no
    // step, and the body stays at 100.
    const Case cases[] = {
        {60, 60, {1.0f / 60}}, {60, 30, {1.0f / 60, 1.0f / 60}}, {45, 30, {1.0f / 45, 0.5f / 45}}, {0, 60, {}}, {60, 0, {}},
    };
    for (const Case& c : cases) {
        PhysicsRoom r(0.1f, c.updateSpeed);
        CInstance* inst = r.AddInstance(r.AddObject("o", 1, {}), 50, 100);
        Physics_BindFixture(r.world, Box(1), inst, 0, 0, false);
        Physics_StepRoom(&r.room, c.frameRate, false);
        EXPECT_NEAR(inst->y, 100 + FallAfter(c.steps) / 0.1f, 1e-4f) << c.updateSpeed << "/" << c.frameRate;
        EXPECT_FLOAT_EQ(inst->x, 50);
    }
}

TEST(PhysicsWorldTest, WriteBackTurnsTheOffsetWithTheBody)
{
    PhysicsRoom r(0.1f);
    // Without gravity the transform set below is the one thing that moves the body.
    r.world->SetGravity(0, 0);
    CInstance* inst = r.AddInstance(r.AddObject("o", 1, {}), 100, 100);
    CPhysicsFixture* f = CPhysicsFixture::Create();
    f->SetCircleShape(1);
    f->SetDensity(1);
    // The instance is at 100 and the offset is -10, so the body's origin lies at 110 pixels, 11
    // metres, and the instance's origin 10 pixels to its left.
    Physics_BindFixture(r.world, f, inst, -10, 0, true);
    EXPECT_EQ(inst->physics_body->body->GetPosition(), b2Vec2(11.0f, 10.0f));
    inst->physics_body->body->SetTransform(b2Vec2(11.0f, 10.0f), 3.1415927f / 2);
    Physics_StepRoom(&r.room, 60, false);
    // The body stays at (110, 100) and its quarter turn carries the offset (-10, 0) to (0, -10),
    // which puts the instance at (110, 90). A positive body angle becomes a negative image_angle.
    EXPECT_NEAR(inst->x, 110, 1e-3f);
    EXPECT_NEAR(inst->y, 90, 1e-3f);
    EXPECT_NEAR(inst->image_angle, -90, 1e-3f);
}

TEST(PhysicsWorldTest, PausedWorldDoesNotStep)
{
    PhysicsRoom r;
    CInstance* inst = r.AddInstance(r.AddObject("o", 1, {}), 0, 0);
    // The box has density, so it is dynamic and would fall in a frame that was not paused.
    Physics_BindFixture(r.world, Box(1), inst, 0, 0, false);
    r.world->paused = true;
    Physics_StepRoom(&r.room, 60, false);
    EXPECT_EQ(inst->y, 0);
    EXPECT_EQ(inst->physics_body->body->GetPosition().y, 0);
}

TEST(PhysicsWorldTest, RemovedInstancesAndDestroyedBodiesLeaveTheWorld)
{
    PhysicsRoom r;
    CInstance* a = r.AddInstance(r.AddObject("o", 1, {}), 0, 0);
    CInstance* b = r.AddInstance(Object_FindByIndex(a->objectIndex), 50, 0);
    CInstance* c = r.AddInstance(Object_FindByIndex(a->objectIndex), 90, 0);
    for (CInstance* i : {a, b, c}) Physics_BindFixture(r.world, Box(1), i, 0, 0, false);
    // Setting the flag alone does not touch the body; the next step is what releases it.
    a->SetFlag(INSTANCE_FLAG_REMOVED, true);
    Physics_StepRoom(&r.room, 60, false);
    EXPECT_EQ(a->physics_body, nullptr);
    EXPECT_EQ(r.world->Engine()->GetBodyCount(), 2);

    // This takes the body out of the engine and clears the pointer to it, but the instance keeps
    // its physics_body. Physics_ReleaseInstanceBody then has to cope with a body that is already
    // null.
    CPhysicsWorld::DestroyBody(r.world, b->physics_body);
    EXPECT_EQ(b->physics_body->body, nullptr);
    EXPECT_EQ(r.world->Engine()->GetBodyCount(), 1);
    Physics_ReleaseInstanceBody(b);
    EXPECT_EQ(b->physics_body, nullptr);

    // A world torn down first clears the pointers of the instances it held.
    delete r.world;
    // Both pointers named the deleted world and would be left dangling when the room is torn down.
    r.world = r.room.physicsWorld = nullptr;
    EXPECT_EQ(c->physics_body, nullptr);
}

TEST(PhysicsWorldTest, GravityWakesDynamicBodiesAndCopiesKeepSettings)
{
    PhysicsRoom r(0.25f, 90);
    CInstance* inst = r.AddInstance(r.AddObject("o", 1, {}), 0, 0);
    Physics_BindFixture(r.world, Box(1), inst, 0, 0, false);
    b2Body* body = inst->physics_body->body;
    body->SetAwake(false);
    // Zero gravity gives a sleeping body nothing to react to, so it sleeps on; the change to 3 has
    // to wake it, or it would hang still.
    r.world->SetGravity(0, 0);
    EXPECT_FALSE(body->IsAwake());
    r.world->SetGravity(3, 0);
    EXPECT_TRUE(body->IsAwake());

    r.world->iterations = 4;
    r.world->paused = true;
    // Settings are copied, but the paused state and the bodies are not: the copy starts running
    // and empty. The test owns the copy and deletes it.
    CPhysicsWorld* copy = CPhysicsWorld::CopyConstruct(*r.world);
    float gx = 0, gy = 0;
    copy->GetGravity(&gx, &gy);
    EXPECT_EQ(gx, 3);
    EXPECT_EQ(gy, 0);
    EXPECT_EQ(copy->scale, 0.25f);
    EXPECT_EQ(copy->updateSpeed, 90);
    EXPECT_EQ(copy->iterations, 4);
    EXPECT_FALSE(copy->paused);
    EXPECT_EQ(copy->Engine()->GetBodyCount(), 0);
    delete copy;
}

// Counted in a global because the event handler is a plain function with nowhere else to keep
// state.
int g_pathEnds = 0;
void OnPathEnd(CInstance*, CInstance*) { ++g_pathEnds; }

TEST(PhysicsWorldTest, PathPassMovesBodiesThatAreNotDynamic)
{
    PhysicsRoom r(0.1f);
    r.room.speed = 60;
    r.world->SetGravity(0, 0);
    Path_FreeAll();
    const int32_t path = Path_Add();
    // The path is open and 20 pixels long. At 15 pixels a frame a follower is at 15 after the
    // first update and reaches the end in the second.
    Path_Get(path)->SetClosed(false);
    Path_Get(path)->AddPoint(0, 0, 100);
    Path_Get(path)->AddPoint(20, 0, 100);
    CObject* o = r.AddObject("o_mover", 1, {});
    Event_SetHandler(o->index, EV_OTHER, EV_OTHER_END_OF_PATH, OnPathEnd);
    g_pathEnds = 0;
    CInstance* kinematic = r.AddInstance(o, 0, 0);
    CInstance* dynamic = r.AddInstance(o, 0, 50);
    CPhysicsFixture* k = Box(0);
    k->SetKinematic();
    Physics_BindFixture(r.world, k, kinematic, 0, 0, false);
    Physics_BindFixture(r.world, Box(1), dynamic, 0, 0, false);
    for (CInstance* i : {kinematic, dynamic}) PathFollow_StartInstance(i, path, 15, 1, 0, true, 0);

    PhysicsWorldUpdate(&r.room);
    EXPECT_FLOAT_EQ(kinematic->x, 15);
    EXPECT_FLOAT_EQ(kinematic->physics_body->body->GetPosition().x, 1.5f);
    EXPECT_FLOAT_EQ(dynamic->x, 0);  // the body wins over the path
    PhysicsWorldUpdate(&r.room);
    // The dynamic instance also counts: its progress along the path runs on and ends, although its
    // body keeps it from being moved.
    EXPECT_EQ(g_pathEnds, 2);
    // Without a frame rate nothing happens, not even the path pass.
    kinematic->SetPosition(5, 5);
    Physics_StepRoom(&r.room, 0, true);
    EXPECT_FLOAT_EQ(kinematic->x, 5);
    // The body is still at 2 metres, the end of the path at 20 pixels, so the new instance
    // position was not passed on to it.
    EXPECT_FLOAT_EQ(kinematic->physics_body->body->GetPosition().x, 2.0f);
    Path_FreeAll();
}

std::vector<std::string> g_events;
void OnCollision(CInstance* self, CInstance* other)
{
    g_events.push_back(std::string(Object_GetName(self->objectIndex)) + ">" + Object_GetName(other->objectIndex));
}

TEST(PhysicsWorldTest, ContactsBecomeOnePairOfCollisionEventsPerFrame)
{
    g_events.clear();
    PhysicsRoom r(0.1f, 120);  // two engine steps per frame
    CObject* ball = r.AddObject("o_ball", 0, {0, 0, 8, 0});
    CObject* floor = r.AddObject("o_floor", 1, {-100, -8, 100, -8, 100, 8, -100, 8}, 0);
    CObject* ghost = r.AddObject("o_ghost", 0, {0, 0, 8, 0});  // no Collision event: meets nothing
    Event_SetHandler(ball->index, EV_COLLISION, floor->index, OnCollision);
    // The lists have to be built after the handler is set and before the bodies are created,
    // because the collision category of a body follows from which objects have Collision events
    // with each other.
    ObjectLists_Build();
    CInstance* b = r.AddInstance(ball, 0, 0);
    CInstance* g = r.AddInstance(ghost, 30, 0);
    CInstance* f = r.AddInstance(floor, 0, 20);
    for (CInstance* i : {b, g, f}) i->CreatePhysicsBody(&r.room);
    EXPECT_EQ(g->physics_body->collisionCategory, -1);
    // The ball's mask is exactly the floor's bit, so the ball can meet the floor and nothing else
    // here.
    EXPECT_EQ(r.world->Category(b->physics_body->collisionCategory).mask, r.world->Category(f->physics_body->collisionCategory).bit);

    int framesWithEvents = 0;
    for (int frame = 0; frame < 60; ++frame) {
        const size_t before = g_events.size();
        Physics_StepRoom(&r.room, 60, false);
        // The contacts gathered by the engine steps are used up within the frame, so none is left
        // to raise an event in the next one.
        EXPECT_EQ(r.world->PendingContactCount(), 0);
        if (g_events.size() == before) continue;
        ++framesWithEvents;
        // The floor has no handler of its own: one event per frame, the ball's.
        ASSERT_EQ(g_events.size(), before + 1);
        EXPECT_EQ(g_events.back(), "o_ball>o_floor");
    }
    EXPECT_GT(framesWithEvents, 10);  // resting on the floor keeps producing them
    // The floor's centre at 20, less its half thickness 8 and the ball's radius 8, gives a resting
    // y of 4; 1 pixel is allowed for settling.
    EXPECT_LT(b->y, 20 - 8 - 8 + 1);  // held up by the floor
    EXPECT_GT(g->y, 40);              // the ghost fell through
    g_events.clear();
}

TEST(PhysicsWorldTest, NineSubStepsOfOnePairKeepEightManifoldsAndWarnOnce)
{
    g_events.clear();
    PhysicsRoom r(0.1f, 540);  // nine engine steps in a 60-frame room
    ConsoleCapture debug(OutputConsole);
    CObject* ball = r.AddObject("o_ball", 0, {0, 0, 8, 0});
    CObject* floor = r.AddObject("o_floor", 1, {-100, -8, 100, -8, 100, 8, -100, 8}, 0);
    Event_SetHandler(ball->index, EV_COLLISION, floor->index, OnCollision);
    ObjectLists_Build();
    // At y 4 the ball's lower edge is at 12, where the floor's top is, so contact is there from
    // the first of the nine steps and the eight places run out within one frame.
    CInstance* b = r.AddInstance(ball, 0, 4);  // resting on the floor's top edge
    CInstance* f = r.AddInstance(floor, 0, 20);
    b->CreatePhysicsBody(&r.room);
    f->CreatePhysicsBody(&r.room);
    Physics_StepRoom(&r.room, 60, false);
    EXPECT_EQ(g_events, std::vector<std::string>{"o_ball>o_floor"});
    std::string warnings = debug.text();
    size_t count = 0;
    // The first search wants the exact message, and later ones accept any warning, so a second
    // warning of another kind would also raise the count.
    for (size_t at = warnings.find("WARNING: Too many manifolds in collision\n"); at != std::string::npos;
         at = warnings.find("WARNING", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << warnings;
    g_events.clear();
}

std::vector<int32_t> g_points;  // the contact points each Collision event of a ball sees
CPhysicsWorld* g_world = nullptr;
void OnBallCollision(CInstance* self, CInstance*) { g_points.push_back(g_world->GetContactPointCount(self)); }

TEST(PhysicsWorldTest, ManyPairsOverSubStepsKeepOneRecordEach)
{
    PhysicsRoom r(0.1f, 180);  // three engine steps in a 60-frame room
    CObject* ball = r.AddObject("o_ball", 0, {0, 0, 8, 0});
    CObject* floor = r.AddObject("o_floor", 1, {-450, -8, 450, -8, 450, 8, -450, 8}, 0);
    Event_SetHandler(ball->index, EV_COLLISION, floor->index, OnBallCollision);
    ObjectLists_Build();
    constexpr int kBalls = 40;
    // The balls stand 20 pixels apart with a radius of 8, so neighbours do not touch. They cover x
    // 10 to 790, well inside the floor, which spans -50 to 850.
    for (int i = 0; i < kBalls; ++i) r.AddInstance(ball, 10 + i * 20, 4)->CreatePhysicsBody(&r.room);  // resting on the floor
    r.AddInstance(floor, 400, 20)->CreatePhysicsBody(&r.room);
    // The handler receives instances and no world, so it reads the world from this global, which
    // must be set before the first step.
    g_world = r.world;
    for (int frame = 0; frame < 5; ++frame) {
        // Cleared each frame, so the comparison covers one frame's events: 40 entries of 3.
        g_points.clear();
        Physics_StepRoom(&r.room, 60, false);
        // One event a ball, whose record gathered the point of each of the three steps.
        EXPECT_EQ(g_points, std::vector<int32_t>(kBalls, 3)) << "frame " << frame;
        EXPECT_EQ(r.world->PendingContactCount(), 0);
    }
    // The world goes away with the room at the end of the test, so the global must not keep
    // pointing at it.
    g_world = nullptr;
}

}  // namespace physics_world_test
