// The instance's physics body: made from the object's shape, scales and the world's scale, or
// refused with its message; properties copied; reset; bodies that fall with their instances.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <string>

#include "core/console.h"
#include "fx/physics_world.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/physics_room.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/instances/object_table.h"

namespace instance_physics_test {

// Gives the body's single fixture for callers to inspect. Its expectations don't stop the test,
// and physics_body is dereferenced unchecked, so callers assert that it is set before calling.
const b2Fixture* OnlyFixture(const CInstance* inst)
{
    const b2Fixture* f = inst->physics_body->body->GetFixtureList();
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(f->GetNext(), nullptr);
    return f;
}

// The text ends with the object's name and a newline, so a test that expects it must name its
// object o_ball. The raised case compares the whole string.
constexpr const char* kCircleScaleMessage = "Image scale for physics object using circle collision should not vary across axes: o_ball\n";

// Takes away one condition at a time: the sprite, the room, the room's world, then the object's
// physics flag. A refusal here is an ordinary outcome, so neither the error report nor the debug
// console may receive text.
TEST(InstancePhysicsTest, NoBodyWithoutObjectPhysicsSpriteOrWorld)
{
    PhysicsRoom r;
    ErrorScope errors(false);
    ConsoleCapture debug(OutputConsole);
    CObject* ball = r.AddObject("o_ball", 0, {0, 0, 8, 0});

    CInstance* noSprite = r.AddInstance(ball, 10, 10, false);
    noSprite->CreatePhysicsBody(&r.room);
    EXPECT_EQ(noSprite->physics_body, nullptr);

    CInstance* inst = r.AddInstance(ball, 10, 10);
    inst->CreatePhysicsBody(nullptr);
    EXPECT_EQ(inst->physics_body, nullptr);
    // The world pointer is kept aside and put back before the physics flag is cleared. The last
    // refusal can then come from the flag alone, and the body count below is still read from the
    // real world.
    CPhysicsWorld* world = r.room.physicsWorld;
    r.room.physicsWorld = nullptr;
    inst->CreatePhysicsBody(&r.room);
    EXPECT_EQ(inst->physics_body, nullptr);
    r.room.physicsWorld = world;
    ball->physics = false;
    inst->CreatePhysicsBody(&r.room);
    EXPECT_EQ(inst->physics_body, nullptr);

    EXPECT_EQ(world->Engine()->GetBodyCount(), 0);
    EXPECT_EQ(errors.shown(), "");
    EXPECT_EQ(debug.text(), "");
    EXPECT_EQ(CPhysicsFixture::Count(), 0);
}

// An empty point list is noted on the debug console and is not an error, so the two captures are
// checked separately.
TEST(InstancePhysicsTest, ObjectWithoutPointsOnlyWritesTheDebugLine)
{
    PhysicsRoom r;
    ErrorScope errors(false);
    ConsoleCapture debug(OutputConsole);
    CInstance* inst = r.AddInstance(r.AddObject("o_empty", 2, {}), 10, 10);
    inst->CreatePhysicsBody(&r.room);
    EXPECT_EQ(inst->physics_body, nullptr);
    EXPECT_EQ(debug.text(), "Physics data with no vertices found, ignoring\n");
    EXPECT_EQ(errors.shown(), "");
}

// The object's circle is multiplied by the image scale first and by the world's scale second.
// Centre (4, 2) at scale 2 becomes (8, 4) pixels and radius 8 becomes 16 pixels, so at 0.1 metres
// per pixel the body stands at (10.8, 5.4) with radius 1.6.
TEST(InstancePhysicsTest, CircleRadiusAndCentreFollowTheScales)
{
    PhysicsRoom r(0.1f);
    // Centre 4 pixels right of and 2 below the origin, radius 8 pixels.
    CInstance* inst = r.AddInstance(r.AddObject("o_ball", 0, {4, 2, 8, 0}), 100, 50);
    // Both scales change together, since a circle with unequal scales is refused, and they change
    // before the body is made because creation reads them.
    inst->SetImageXScale(2);
    inst->SetImageYScale(2);
    inst->CreatePhysicsBody(&r.room);
    ASSERT_NE(inst->physics_body, nullptr);
    const b2Fixture* f = OnlyFixture(inst);
    ASSERT_EQ(f->GetType(), b2Shape::e_circle);
    EXPECT_FLOAT_EQ(f->GetShape()->m_radius, 0.1f * 8 * 2);
    // The body sits on the circle's centre; the instance keeps its origin.
    const b2Vec2 p = inst->physics_body->body->GetPosition();
    EXPECT_FLOAT_EQ(p.x, (100 + 8) * 0.1f);
    EXPECT_FLOAT_EQ(p.y, (50 + 4) * 0.1f);
    // The offset is the scaled centre negated, in pixels. Adding it to the body's place gives the
    // instance's origin back: 108 - 8 = 100.
    EXPECT_FLOAT_EQ(inst->physics_body->offsetX, -8);
    EXPECT_FLOAT_EQ(inst->physics_body->offsetY, -4);
    EXPECT_EQ(CPhysicsFixture::Count(), 0);  // the temporary definition is gone

    // Mirrored on both axes: the same circle, its centre mirrored.
    CInstance* mirrored = r.AddInstance(Object_FindByIndex(inst->objectIndex), 100, 50);
    // With scale -1 the centre (4, 2) turns into (-4, -2), so x is (100 - 4) * 0.1 = 9.6. The
    // radius uses the scale's magnitude and stays at 0.8.
    mirrored->SetImageXScale(-1);
    mirrored->SetImageYScale(-1);
    mirrored->CreatePhysicsBody(&r.room);
    ASSERT_NE(mirrored->physics_body, nullptr);
    EXPECT_FLOAT_EQ(OnlyFixture(mirrored)->GetShape()->m_radius, 0.8f);
    EXPECT_FLOAT_EQ(mirrored->physics_body->body->GetPosition().x, 9.6f);
}

// The first two cases fail on unequal scales, the last two on the points themselves. A refusal at
// either place must leave neither a body in the engine nor a fixture definition behind.
TEST(InstancePhysicsTest, CircleRefusalsReportAndLeaveNoBodyNorDefinition)
{
    struct Case {
        std::vector<float> points;
        float xscale, yscale;
        std::string message;
    };
    // A difference of 0.001 between the scales is already refused, so the comparison leaves no
    // such tolerance. The corrupt cases have equal scales, so the scale check can't be what stops
    // them: one list is too short for a circle, the other holds a NaN coordinate.
    const Case cases[] = {
        {{0, 0, 8, 0}, 2, 1, kCircleScaleMessage},
        {{0, 0, 8, 0}, 1, 1.001f, kCircleScaleMessage},
        {{0, 0}, 1, 1, "Corrupt shape data for o_ball\n"},
        {{0, 0, NAN, 0}, 1, 1, "Corrupt shape data for o_ball\n"},
    };
    for (const Case& c : cases) {
        // Each case gets its own room and world, so the body count read at the end can only come
        // from that case.
        PhysicsRoom r;
        ErrorScope errors(false);
        CInstance* inst = r.AddInstance(r.AddObject("o_ball", 0, c.points), 10, 10);
        inst->SetImageXScale(c.xscale);
        inst->SetImageYScale(c.yscale);
        inst->CreatePhysicsBody(&r.room);
        EXPECT_EQ(inst->physics_body, nullptr);
        EXPECT_NE(errors.shown().find(c.message), std::string::npos) << errors.shown();
        EXPECT_EQ(CPhysicsFixture::Count(), 0);
        EXPECT_EQ(r.world->Engine()->GetBodyCount(), 0);
    }
}

// Here the report is raised and leaves CreatePhysicsBody early. The temporary definition has to be
// released on that way out too, or the count would stay at 1.
TEST(InstancePhysicsTest, RaisedReportStillDeletesTheDefinition)
{
    PhysicsRoom r;
    ErrorScope errors(true);
    CInstance* inst = r.AddInstance(r.AddObject("o_ball", 0, {0, 0, 8, 0}), 10, 10);
    inst->SetImageXScale(3);
    const std::string message = RaisedMessage([&] { inst->CreatePhysicsBody(&r.room); });
    EXPECT_EQ(message, kCircleScaleMessage);
    EXPECT_EQ(inst->physics_body, nullptr);
    EXPECT_EQ(CPhysicsFixture::Count(), 0);
}

// One negative scale reverses the order of the points on screen, and a second one reverses it
// again. The cases therefore cover no flip, a flip on each axis alone, and two flips that cancel
// out.
TEST(InstancePhysicsTest, MirroredPolygonIsWalkedBackwardsToStayClockwise)
{
    // A clockwise triangle on screen (y down), in pixels.
    const std::vector<float> triangle = {0, 0, 10, 0, 10, 10};
    struct Case {
        float xscale, yscale;
        // Sign expected of the summed vertex x values. The y sum needs no such field because it is
        // multiplied by yscale with its sign.
        float vertexXSign;
    };
    for (const Case c : {Case{1, 1, 1}, Case{-1, 1, -1}, Case{1, -2, 1}, Case{-1, -1, -1}}) {
        PhysicsRoom r(0.5f);
        ErrorScope errors(false);
        CInstance* inst = r.AddInstance(r.AddObject("o_wedge", 2, triangle), 20, 20);
        inst->SetImageXScale(c.xscale);
        inst->SetImageYScale(c.yscale);
        inst->CreatePhysicsBody(&r.room);
        EXPECT_EQ(errors.shown(), "") << c.xscale << " " << c.yscale;
        ASSERT_NE(inst->physics_body, nullptr);
        // The cast relies on shape kind 2 being built as a polygon.
        const auto* poly = static_cast<const b2PolygonShape*>(OnlyFixture(inst)->GetShape());
        ASSERT_EQ(poly->m_count, 3);
        // Sums don't depend on which vertex comes first or on the direction of the walk, so one
        // check serves the forward and the backward order.
        float xSum = 0, ySum = 0;
        for (int i = 0; i < 3; ++i) {
            xSum += poly->m_vertices[i].x;
            ySum += poly->m_vertices[i].y;
        }
        // The triangle's x values add up to 20 and its y values to 10. At 0.5 metres per pixel
        // that gives 10 and 5, and with yscale -2 the y sum becomes -10.
        EXPECT_FLOAT_EQ(xSum, c.vertexXSign * 0.5f * 20 * std::fabs(c.xscale));
        EXPECT_FLOAT_EQ(ySum, 0.5f * 10 * c.yscale);
        EXPECT_FLOAT_EQ(inst->physics_body->body->GetPosition().x, 10.0f);  // no offset for polygons
    }
}

// Three points satisfy the count but enclose no area. The shape has to be refused before a body
// exists, and its definition released.
TEST(InstancePhysicsTest, PolygonOnOneLineIsRefusedWithoutBody)
{
    PhysicsRoom r;
    ErrorScope errors(false);
    CInstance* inst = r.AddInstance(r.AddObject("o_line", 2, {0, 0, 5, 0, 10, 0}), 10, 10);
    inst->CreatePhysicsBody(&r.room);
    EXPECT_EQ(inst->physics_body, nullptr);
    EXPECT_NE(errors.shown().find("Too few vertices in polygon shape fixture for o_line"), std::string::npos);
    EXPECT_EQ(CPhysicsFixture::Count(), 0);
}

// Density decides the body type before the kinematic flag does: zero density gives a static or a
// kinematic body depending on the flag, while 0.5 gives a dynamic body although the flag is set.
TEST(InstancePhysicsTest, ObjectPropertiesReachTheBodyAndFixture)
{
    struct Case {
        float density;
        bool kinematic;
        b2BodyType type;
    };
    for (const Case c : {Case{0, false, b2_staticBody}, Case{0, true, b2_kinematicBody}, Case{0.5f, true, b2_dynamicBody}}) {
        PhysicsRoom r;
        CObject* o = r.AddObject("o_crate", 1, {-8, -8, 8, -8, 8, 8, -8, 8}, c.density);
        o->physics_kinematic = c.kinematic;
        o->physics_friction = 0.7f;
        o->physics_restitution = 0.25f;
        o->physics_sensor = true;
        o->physics_group = 0x12345;  // kept to its low 16 bits
        o->physics_linear_damping = 0.3f;
        o->physics_angular_damping = 0.4f;
        o->physics_awake = false;
        CInstance* inst = r.AddInstance(o, 10, 10);
        inst->SetImageAngle(90);
        inst->CreatePhysicsBody(&r.room);
        ASSERT_NE(inst->physics_body, nullptr);
        b2Body* body = inst->physics_body->body;
        EXPECT_EQ(body->GetType(), c.type);
        EXPECT_FALSE(body->IsAwake());
        // Script angles are in degrees and the engine's in radians with the opposite sign, because
        // y points down: 90 becomes -pi/2.
        EXPECT_FLOAT_EQ(body->GetAngle(), -3.1415927f / 2);
        EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.3f);
        EXPECT_FLOAT_EQ(body->GetAngularDamping(), 0.4f);
        // The engine's user data holds the CPhysicsObject, and its owner leads from an engine body
        // back to the instance.
        EXPECT_EQ(reinterpret_cast<CPhysicsObject*>(body->GetUserData().pointer)->owner, inst);
        const b2Fixture* f = OnlyFixture(inst);
        EXPECT_FLOAT_EQ(f->GetDensity(), c.density);
        EXPECT_FLOAT_EQ(f->GetFriction(), 0.7f);
        EXPECT_FLOAT_EQ(f->GetRestitution(), 0.25f);
        EXPECT_TRUE(f->IsSensor());
        // 0x12345 & 0xFFFF is 0x2345, which is still positive in the engine's signed 16-bit group
        // index.
        EXPECT_EQ(f->GetFilterData().groupIndex, 0x2345);
    }
}

// Negative and NaN values are replaced by zero. Box2D asserts on such damping when it creates a
// body, so they have to be caught before that point.
TEST(InstancePhysicsTest, BadDampingAndFrictionFromDataDoNotReachTheEngine)
{
    PhysicsRoom r;
    CObject* o = r.AddObject("o_odd", 1, {-8, -8, 8, -8, 8, 8, -8, 8});
    o->physics_linear_damping = -1;
    o->physics_angular_damping = NAN;
    o->physics_friction = -0.5f;
    CInstance* inst = r.AddInstance(o, 10, 10);
    inst->CreatePhysicsBody(&r.room);
    ASSERT_NE(inst->physics_body, nullptr);
    EXPECT_EQ(inst->physics_body->body->GetLinearDamping(), 0.0f);
    EXPECT_EQ(inst->physics_body->body->GetAngularDamping(), 0.0f);
    EXPECT_EQ(OnlyFixture(inst)->GetFriction(), 0.0f);
}

// Covers the three outcomes of a reset: with no body yet it creates one, with a body it builds a
// new one at the instance's present place, and with physics switched off it only removes the old
// one.
TEST(InstancePhysicsTest, ResetReplacesTheBodyOrDropsIt)
{
    PhysicsRoom r;
    CObject* o = r.AddObject("o_crate", 1, {-8, -8, 8, -8, 8, 8, -8, 8});
    CInstance* inst = r.AddInstance(o, 10, 10);
    inst->ResetPhysicsBody(&r.room);
    ASSERT_NE(inst->physics_body, nullptr);
    inst->SetPosition(40, 10);
    inst->ResetPhysicsBody(&r.room);
    ASSERT_NE(inst->physics_body, nullptr);
    // A count of 1 shows that the first body was destroyed and not left beside its successor,
    // which now stands at 40 * 0.1 = 4.0.
    EXPECT_EQ(r.world->Engine()->GetBodyCount(), 1);
    EXPECT_FLOAT_EQ(inst->physics_body->body->GetPosition().x, 4.0f);

    o->physics = false;
    inst->ResetPhysicsBody(&r.room);
    EXPECT_EQ(inst->physics_body, nullptr);
    EXPECT_EQ(r.world->Engine()->GetBodyCount(), 0);
}

// Runs whole room updates, in which the world is stepped and body positions are written back to
// their instances.
TEST(InstancePhysicsTest, DynamicBodyFallsAndItsInstanceFollows)
{
    PhysicsRoom r(0.1f, 60);
    r.room.speed = 60;
    CInstance* ball = r.AddInstance(r.AddObject("o_ball", 0, {2, 0, 8, 0}), 100, 50);
    CInstance* floor = r.AddInstance(r.AddObject("o_floor", 1, {-8, -8, 8, -8, 8, 8, -8, 8}, 0), 200, 50);
    ball->CreatePhysicsBody(&r.room);
    floor->CreatePhysicsBody(&r.room);
    float y = ball->y;
    for (int frame = 0; frame < 5; ++frame) {
        PhysicsWorldUpdate(&r.room);
        // y grows downwards, so falling means a larger y after each of the five frames.
        EXPECT_GT(ball->y, y);
        y = ball->y;
    }
    // The body stands at the circle's centre, x = 102. The stored offset of -2 has to be added
    // when copying back, or the ball would jump sideways by two pixels.
    EXPECT_FLOAT_EQ(ball->x, 100);  // the circle's offset is put back
    EXPECT_EQ(ball->image_angle, 0);
    EXPECT_TRUE(ball->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    // The floor has density 0 and is therefore static, so gravity leaves it where it was.
    EXPECT_FLOAT_EQ(floor->y, 50);
}

}  // namespace instance_physics_test
