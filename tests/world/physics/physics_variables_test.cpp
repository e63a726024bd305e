// The phy_ built-in variables on an instance with a body: reads in pixels, degrees and frames, writes
// through the body rules (a static body given a velocity turns kinematic), and the reports of
// instances without a body.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <string>

#include "core/clock.h"
#include "fx/physics_world.h"
#include "script/builtin_variables.h"
#include "support/error_capture.h"
#include "support/physics_room.h"
#include "support/value_fixtures.h"
#include "world/instances/builtin_variables.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"

namespace physics_variables_test {

// Gives each test a ball instance at (100, 50) with a body in a world of scale 0.1, so 10 pixels
// are one metre. Tests go through Get and Set by variable name and compare with what the engine's
// body holds, which shows the unit conversion in both directions.
class PhysicsVariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuiltinVariables_Init();
        r.room.speed = 30;  // the frame rate outside the layer format
        ball = r.AddObject("o_ball", 0, {0, 0, 8, 0});
        inst = r.AddInstance(ball, 100, 50);
        inst->CreatePhysicsBody(&r.room);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use Body()
        // without checking for null.
        ASSERT_NE(inst->physics_body, nullptr);
    }
    void TearDown() override { BuiltinVariables_Free(); }

    double Get(const char* name, int32_t index = ARRAY_INDEX_WHOLE)
    {
        Value out;
        EXPECT_TRUE(Variable_BuiltIn_Get(inst, Variable_BuiltIn_Find(name), index, out.p())) << name;
        // A result that is not a real reads as -999, a value none of the tests expects.
        return RValue_GetKind(out.p()) == KIND_REAL ? out->real : -999;
    }
    // The outcome is returned and not checked here, because the tests expect some writes to be
    // refused. With no instance given, the ball is written.
    bool Set(const char* name, double v, CInstance* who = nullptr)
    {
        Value x = Value::Real(v);
        return Variable_BuiltIn_Set(who ? who : inst, Variable_BuiltIn_Find(name), ARRAY_INDEX_WHOLE, x.p());
    }
    b2Body* Body() { return inst->physics_body->body; }

    PhysicsRoom r{0.1f};
    CObject* ball = nullptr;
    CInstance* inst = nullptr;
};

TEST_F(PhysicsVariablesTest, ReadsAndWritesGoThroughTheBody)
{
    // Position in pixels over the world's scale; the body sits at the instance.
    EXPECT_NEAR(Get("phy_position_x"), 100, 1e-3);
    EXPECT_NEAR(Get("phy_position_y"), 50, 1e-3);
    ASSERT_TRUE(Set("phy_position_x", 40));
    // 40 pixels at scale 0.1 are 4 metres; y stays at 50 pixels, 5 metres.
    EXPECT_NEAR(Body()->GetPosition().x, 4, 1e-5);
    EXPECT_NEAR(Body()->GetPosition().y, 5, 1e-5) << "the other axis kept";

    ASSERT_TRUE(Set("phy_rotation", 90));
    // Positive degrees are positive radians on the body, while image_angle runs the other way.
    EXPECT_NEAR(Body()->GetAngle(), b2_pi / 2, 1e-5);
    EXPECT_NEAR(Get("phy_rotation"), 90, 1e-3);

    // Velocity in pixels per second, speed in pixels per frame at the room's 30 frames.
    ASSERT_TRUE(Set("phy_linear_velocity_x", 30));
    EXPECT_NEAR(Body()->GetLinearVelocity().x, 3, 1e-5);
    // 30 pixels per second over 30 frames is 1 pixel per frame. The next write goes back the same
    // way: 2 x 30 x 0.1 = 6 metres per second.
    EXPECT_NEAR(Get("phy_speed_x"), 1, 1e-5);
    ASSERT_TRUE(Set("phy_speed_y", 2));
    EXPECT_NEAR(Body()->GetLinearVelocity().y, 6, 1e-5);
    EXPECT_NEAR(Body()->GetLinearVelocity().x, 3, 1e-5) << "the other axis kept";
    // The length of (1, 2) in pixels per frame, from the two speeds set above.
    EXPECT_NEAR(Get("phy_speed"), std::sqrt(5.0), 1e-4);

    ASSERT_TRUE(Set("phy_angular_velocity", 180));
    EXPECT_NEAR(Body()->GetAngularVelocity(), b2_pi, 1e-4);
    ASSERT_TRUE(Set("phy_linear_damping", 0.25));
    EXPECT_FLOAT_EQ(Body()->GetLinearDamping(), 0.25f);
    ASSERT_TRUE(Set("phy_bullet", 1));
    EXPECT_TRUE(Body()->IsBullet());
    EXPECT_EQ(Get("phy_bullet"), 1);
    // 0.7 and not 1, to show that a fraction can count as true.
    ASSERT_TRUE(Set("phy_fixed_rotation", 0.7));
    EXPECT_TRUE(Body()->IsFixedRotation());

    EXPECT_EQ(Get("phy_dynamic"), 1);
    EXPECT_EQ(Get("phy_kinematic"), 0);
    // Mass is the engine's own figure, with no scaling by pixels, unlike the centre of mass below.
    EXPECT_NEAR(Get("phy_mass"), Body()->GetMass(), 1e-6);
    EXPECT_GT(Get("phy_mass"), 0);
    EXPECT_NEAR(Get("phy_com_x"), Body()->GetWorldCenter().x / 0.1, 1e-3);
    // No contact outside a Collision event.
    EXPECT_EQ(Get("phy_collision_points"), 0);
}

TEST_F(PhysicsVariablesTest, AStaticBodyGivenAVelocityTurnsKinematic)
{
    Body()->SetType(b2_staticBody);
    Body()->SetAwake(false);
    // The write reports success although the body keeps nothing, and it leaves the body static;
    // the linear velocity is what changes the type.
    ASSERT_TRUE(Set("phy_angular_velocity", 90));
    EXPECT_EQ(Body()->GetAngularVelocity(), 0) << "a static body keeps none";
    ASSERT_TRUE(Set("phy_linear_velocity_x", 5));
    EXPECT_EQ(Body()->GetType(), b2_kinematicBody);
    // 5 pixels per second x 0.1.
    EXPECT_NEAR(Body()->GetLinearVelocity().x, 0.5, 1e-6);
    EXPECT_TRUE(Body()->IsAwake());
    EXPECT_EQ(Get("phy_kinematic"), 1);
}

TEST_F(PhysicsVariablesTest, WithoutABodyReadsAreUndefinedAndWritesReport)
{
    CInstance* plain = r.AddInstance(ball, 0, 0, false);
    ASSERT_EQ(plain->physics_body, nullptr);
    Value out;
    // Called directly and not through Get, which would hide the undefined result behind -999. The
    // read succeeds, unlike the write below.
    ASSERT_TRUE(Variable_BuiltIn_Get(plain, Variable_BuiltIn_Find("phy_position_x"), ARRAY_INDEX_WHOLE, out.p()));
    EXPECT_EQ(RValue_GetKind(out.p()), KIND_UNDEFINED);
    ErrorScope errors(false);
    EXPECT_FALSE(Set("phy_rotation", 3, plain));
    EXPECT_NE(errors.Take().find("Can not set the physics property for object \"o_ball\""), std::string::npos);
    // Asked of the ball, which has a body, so the refusal comes from the index -1 alone.
    EXPECT_FALSE(Variable_BuiltIn_Get(inst, Variable_BuiltIn_Find("phy_collision_x"), -1, out.p()));
    EXPECT_NE(errors.Take().find("Invalid index passed to phy_collision_x -1"), std::string::npos);
}

}  // namespace physics_variables_test
