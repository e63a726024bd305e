// Physics joints through their built-ins: instance arguments, the values of the joint kinds in
// script units, a rope holding two bodies, gear joints, limits checked before the engine sees them,
// and joint records that leave with their bodies and worlds.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <string>
#include <vector>

#include "fx/physics_checks.h"
#include "fx/physics_joints.h"
#include "fx/physics_world.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/error_capture.h"
#include "support/physics_room.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/instances/object_table.h"
#include "world/physics/physics_builtins.h"

namespace physics_joints_test {

// Runs a built-in by name and returns its number, or NaN for a result of another kind. The value
// is read before the RValue is released.
double Call(const char* name, const std::vector<double>& args, CInstance* self = nullptr)
{
    RValue r = Test_CallBuiltin(name, self, args);
    const double v = RValue_GetKind(&r) == KIND_REAL ? r.real : std::nan("");
    RValue_Destroy(&r);
    return v;
}

// Sets up the built-ins and one circle object that the bodies of a test share. TearDown also
// removes the assert handler, because the limits test installs it and leaves it in place.
class PhysicsJointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Function_Clear();
        Physics_RegisterFunctions();
        o = r.AddObject("o_body", 0, {0, 0, 8, 0});
    }
    void TearDown() override
    {
        Physics_RemoveAssertHandler();
        Code_Function_Clear();
    }
    // An instance with a circle body of radius 8 pixels.
    CInstance* Body(float x, float y, float linearDamping = 0)
    {
        CInstance* inst = r.AddInstance(o, x, y);
        // The damping is written to the shared object just before the body is made from it. Bodies
        // made earlier keep their own value, and the next call overwrites this one, by default
        // with 0.
        o->physics_linear_damping = linearDamping;
        inst->CreatePhysicsBody(&r.room);
        return inst;
    }
    // Returned as double so that ids can stand in the braced argument lists without a cast.
    static double Id(const CInstance* i) { return i->id; }

    PhysicsRoom r{0.1f};
    CObject* o = nullptr;
};

// Scripts use pixels and degrees, the engine metres and radians. The test checks the conversion
// both by reading values back and by looking at the engine's joint.
TEST_F(PhysicsJointsTest, ValuesReadAndWriteInScriptUnits)
{
    CInstance* a = Body(100, 100);
    CInstance* b = Body(150, 100);
    const double weld = Call("physics_joint_weld_create", {Id(a), Id(b), 120, 100, 90, 0, 0, 0});
    // The 90 degrees given arrive as -pi/2, with the sign turned because y points down. Kind 8
    // reads back that engine angle in radians, unlike the revolute limits below, which return in
    // degrees.
    EXPECT_NEAR(static_cast<b2WeldJoint*>(CPhysicsJoint::Find(weld)->joint)->GetReferenceAngle(), -b2_pi / 2, 1e-6);
    EXPECT_NEAR(Call("physics_joint_get_value", {weld, 8}), -b2_pi / 2, 1e-6);
    // Frequency and damping ratio are kept and become the engine's stiffness.
    Call("physics_joint_set_value", {weld, 18, 4});
    Call("physics_joint_set_value", {weld, 17, 0.5});
    // Box2D stores stiffness and damping instead of these two values, so they come back exactly
    // only because the joint's record keeps them.
    EXPECT_EQ(Call("physics_joint_get_value", {weld, 18}), 4);
    EXPECT_EQ(Call("physics_joint_get_value", {weld, 17}), 0.5);
    EXPECT_GT(static_cast<b2WeldJoint*>(CPhysicsJoint::Find(weld)->joint)->GetStiffness(), 0);

    const double distance = Call("physics_joint_distance_create", {Id(a), Id(b), 100, 100, 130, 100, 0});
    auto* engine = static_cast<b2DistanceJoint*>(CPhysicsJoint::Find(distance)->joint);
    // The length comes from the two anchors: 130 - 100 = 30 pixels, or 3 metres.
    EXPECT_NEAR(engine->GetLength(), 3, 1e-5);
    Call("physics_joint_set_value", {distance, 15, 50});
    EXPECT_NEAR(engine->GetLength(), 5, 1e-5);
    // Box2D holds a distance rigid when minimum and maximum are equal, so a new length of 50
    // pixels has to move all three values to 5 metres.
    EXPECT_NEAR(engine->GetMinLength(), 5, 1e-5) << "rigid at its new length";
    EXPECT_NEAR(engine->GetMaxLength(), 5, 1e-5);
    EXPECT_NEAR(Call("physics_joint_get_value", {distance, 15}), 50, 1e-4);
    EXPECT_NEAR(Call("physics_joint_get_value", {distance, 2}), 130, 1e-3) << "anchor B in pixels";
    EXPECT_EQ(Call("physics_joint_get_value", {distance, 19}), 0) << "a revolute kind on a distance joint";

    const double revolute = Call("physics_joint_revolute_create", {Id(a), Id(b), 125, 100, -30, 10, 1, 5, 2, 1, 0});
    EXPECT_NEAR(Call("physics_joint_get_value", {revolute, 19}), -30, 1e-4);
    EXPECT_NEAR(Call("physics_joint_get_value", {revolute, 20}), 10, 1e-4);
    EXPECT_EQ(Call("physics_joint_get_value", {revolute, 21}), 1);
    EXPECT_EQ(Call("physics_joint_get_value", {revolute, 7}), 2);
    EXPECT_EQ(Call("physics_joint_get_value", {revolute, 10}), 5);
    // A kind that doesn't exist reads as 0, like a kind that belongs to another type of joint.
    EXPECT_EQ(Call("physics_joint_get_value", {revolute, 99}), 0);
}

// Bad values must be refused both with and without the assert handler. The handler decides whether
// a text appears, not whether the value is accepted.
TEST_F(PhysicsJointsTest, LimitsAreCheckedBeforeTheEngineSeesThem)
{
    CInstance* a = Body(100, 100);
    CInstance* b = Body(150, 100);
    const double revolute = Call("physics_joint_revolute_create", {Id(a), Id(b), 125, 100, -30, 10, 1, 0, 0, 0, 0});
    // The 3 is the largest force and the 4 the largest torque, read back below as kinds 24 and 23.
    const double friction = Call("physics_joint_friction_create", {Id(a), Id(b), 125, 100, 3, 4, 0});
    struct Case {
        double joint;
        double kind;
        double value;
        const char* check;
    };
    // With limits of -30 and 10, a lower limit of 30 or an upper one of -40 would cross the other.
    // The friction limits may not be negative.
    const Case cases[] = {
        {revolute, 19, 30, "lower <= upper "},
        {revolute, 20, -40, "lower <= upper "},
        {friction, 23, -1, "b2IsValid(torque) && torque >= 0.0f "},
        {friction, 24, -1, "b2IsValid(force) && force >= 0.0f "},
    };
    ErrorScope errors(false);
    // The run without the handler comes first, as the handler stays installed once the second run
    // has set it up.
    for (bool debugRun : {false, true}) {
        if (debugRun) Physics_InstallAssertHandler();
        for (const Case& c : cases) {
            Call("physics_joint_set_value", {c.joint, c.kind, c.value});
            const std::string shown = errors.Take();
            if (debugRun) {
                EXPECT_NE(shown.find(c.check), std::string::npos) << shown;
            } else {
                EXPECT_EQ(shown, "");
            }
        }
        // Checked after both runs, so a refused value may not get through even when nothing was
        // reported.
        EXPECT_NEAR(Call("physics_joint_get_value", {revolute, 19}), -30, 1e-4) << "refused: the limits stay";
        EXPECT_NEAR(Call("physics_joint_get_value", {revolute, 20}), 10, 1e-4);
        EXPECT_EQ(Call("physics_joint_get_value", {friction, 23}), 4);
        EXPECT_EQ(Call("physics_joint_get_value", {friction, 24}), 3);
    }
}

// The run without the rope is the control: it shows that the two bodies really do drift apart, so
// that staying within 60 pixels can be credited to the joint.
TEST_F(PhysicsJointsTest, ARopeKeepsTwoFallingBodiesWithinItsLength)
{
    for (bool roped : {false, true}) {
        SCOPED_TRACE(roped);
        CInstance* slow = Body(100, 100, 20);  // heavily damped: falls slowly
        CInstance* fast = Body(100, 140);
        if (roped) Call("physics_joint_rope_create", {Id(slow), Id(fast), 100, 100, 100, 140, 60, 0});
        float longest = 0;
        for (int step = 0; step < 120; ++step) {
            Physics_StepRoom(&r.room, 60, false);
            // The largest distance over the 120 steps is kept, because a rope that gave way for a
            // moment could be back in range at the end.
            longest = std::max(longest, std::hypot(fast->x - slow->x, fast->y - slow->y));
        }
        if (roped) {
            // Half a pixel of stretch is allowed for the solver. The bodies start 40 pixels apart,
            // so passing 55 shows that the rope came under load.
            EXPECT_LT(longest, 60.5f);
            EXPECT_GT(longest, 55.0f) << "the rope was pulled tight";
        } else {
            EXPECT_GT(longest, 200.0f);
        }
        // Bodies are released between the runs, or the first pair would stay in the world and
        // could collide with the second.
        Physics_ReleaseInstanceBody(slow);
        Physics_ReleaseInstanceBody(fast);
    }
}

// A gear couples two existing joints, and only revolute and prismatic ones have the turning or
// sliding motion it needs. The distance joint is offered first and gives -1.
TEST_F(PhysicsJointsTest, GearJointsTurnOnlyRevoluteAndPrismaticJoints)
{
    CInstance* ground = r.AddInstance(o, 0, 0);
    CPhysicsFixture* f = CPhysicsFixture::Create();
    f->SetCircleShape(0.5f);
    // Binding the fixture directly gives ground its body. The gear's two joints both hang on it,
    // with the moving bodies a and b at their other ends.
    Physics_BindFixture(r.world, f, ground, 0, 0, false);  // static
    CInstance* a = Body(100, 100);
    CInstance* b = Body(200, 100);
    const double revolute = Call("physics_joint_revolute_create", {Id(ground), Id(a), 100, 100, 0, 0, 0, 0, 0, 0, 0});
    const double prismatic = Call("physics_joint_prismatic_create", {Id(ground), Id(b), 200, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    const double distance = Call("physics_joint_distance_create", {Id(ground), Id(b), 0, 0, 200, 100, 0});
    EXPECT_EQ(Call("physics_joint_gear_create", {Id(a), Id(b), revolute, distance, 1}), -1);
    const double gear = Call("physics_joint_gear_create", {Id(a), Id(b), revolute, prismatic, 2});
    ASSERT_GT(gear, 0);
    // The gear holds pointers into the joints it turns: deleting one takes the gear with it.
    Call("physics_joint_delete", {revolute});
    EXPECT_EQ(CPhysicsJoint::Find(gear), nullptr);
    // Four joints were made. The deleted revolute takes the gear along, which leaves the prismatic
    // and the distance joint.
    EXPECT_EQ(r.world->Engine()->GetJointCount(), 2);
}

// Follows the joint records through three endings: a joint that is refused, a body that is
// released, and a world that is deleted.
TEST_F(PhysicsJointsTest, InstanceArgumentsAndRecordsThatLeaveWithTheirBodies)
{
    CInstance* a = Body(100, 100);
    CInstance* b = Body(150, 100);
    CInstance* c = Body(200, 100);
    // An object index joins the first instance of that object.
    const double byObject = Call("physics_joint_distance_create", {static_cast<double>(o->index), Id(c), 100, 100, 200, 100, 0});
    // a was created first, so the object's index resolves to it. This joint therefore depends on a
    // just as the one between a and b does.
    EXPECT_EQ(CPhysicsJoint::Find(byObject)->joint->GetBodyA(), a->physics_body->body);
    const double ab = Call("physics_joint_distance_create", {Id(a), Id(b), 100, 100, 150, 100, 0});
    const double bc = Call("physics_joint_distance_create", {Id(b), Id(c), 150, 100, 200, 100, 0});

    ErrorScope errors(false);
    // Neither id exists, and the report names the first, so the arguments are looked up in order.
    EXPECT_EQ(Call("physics_joint_weld_create", {123456, 654321, 0, 0, 0, 0, 0, 0}), -1);
    EXPECT_NE(errors.Take().find("Unable to find instance: 123456"), std::string::npos) << "the first that fails";
    // An instance that exists but never got a body, which is refused with a different text from an
    // id that isn't found.
    CInstance* plain = r.AddInstance(o, 0, 0, false);
    EXPECT_EQ(Call("physics_joint_rope_create", {Id(a), Id(plain), 0, 0, 0, 0, 10, 0}), -1);
    EXPECT_NE(errors.Take().find("physics_rope_distance_create: An instance does not have an associated physics representation"),
              std::string::npos);

    // The instance's body goes (as when the instance is freed): its joints leave the table first.
    Physics_ReleaseInstanceBody(a);
    for (double id : {byObject, ab}) {
        // The record is gone, so a script still holding the id gets a report and no freed engine
        // joint is touched.
        Call("physics_joint_get_value", {id, 0});
        EXPECT_NE(errors.Take().find("A joint does not exist"), std::string::npos);
    }
    // This joint links b and c, so releasing a leaves it alone.
    EXPECT_NE(CPhysicsJoint::Find(bc), nullptr);
    // A world that goes away forgets the records of its joints.
    delete r.world;
    // Both pointers named the world just deleted, so both are cleared before the room is torn
    // down.
    r.world = r.room.physicsWorld = nullptr;
    EXPECT_EQ(CPhysicsJoint::Find(bc), nullptr);
    EXPECT_EQ(CPhysicsJoint::Count(), 0);
}

}  // namespace physics_joints_test
