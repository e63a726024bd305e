// The physics_ built-ins in a room with a world: their checks and texts, fixture numbering per
// instance, impulses and forces on bodies, physics particles and groups, their export into a
// buffer, and particles drawn with a sprite frame (read back from the offscreen GPU).
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "fx/physics_checks.h"
#include "fx/physics_particles.h"
#include "fx/physics_world.h"
#include "gfx/draw_state.h"
#include "gfx/sprite.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/display_fixture.h"
#include "support/error_capture.h"
#include "support/physics_room.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/instances/object_table.h"
#include "world/physics/physics_builtins.h"
#include "world/physics/physics_debug_draw.h"

namespace physics_builtins_test {

// A built-in's real result (NaN for any other kind).
double Call(const char* name, const std::vector<double>& args, CInstance* self = nullptr)
{
    // The number is copied out before the RValue is destroyed, since destroying it releases
    // whatever the result holds.
    RValue r = Test_CallBuiltin(name, self, args);
    const double v = RValue_GetKind(&r) == KIND_REAL ? r.real : std::nan("");
    RValue_Destroy(&r);
    return v;
}

// Each test starts with a function table that holds just the physics built-ins, and leaves it
// empty with the buffers freed. The room is a member, so it exists before SetUp and outlives
// TearDown.
class PhysicsBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Function_Clear();
        Physics_RegisterFunctions();
    }
    void TearDown() override
    {
        Buffer_FreeAll();
        Code_Function_Clear();
    }
    // A fixture definition of a box w x h pixels with the density.
    double BoxFixture(double w, double h, double density)
    {
        const double f = Call("physics_fixture_create", {});
        // The built-in takes half extents: a box of 20 x 20 pixels is passed as 10 and 10.
        Call("physics_fixture_set_box_shape", {f, w / 2, h / 2});
        Call("physics_fixture_set_density", {f, density});
        return f;
    }

    // 0.1 metres per pixel, the factor behind the metre values expected in these tests: 10 pixels
    // are one metre.
    PhysicsRoom r{0.1f};
};

// Each row takes away the room, the world or nothing, calls one built-in with plain as self, and
// compares the report and the result. Several arguments are wrong on purpose, so the text shows
// which check answers first.
TEST_F(PhysicsBuiltinsTest, ChecksReportTheirTextsInOrder)
{
    // An object without instances: binding a fixture to its index finds nobody, which gives -1
    // without a report.
    CObject* lonely = r.AddObject("o_lonely", 1, {});
    // Has no points and no body, so built-ins that need a body refuse it.
    CInstance* plain = r.AddInstance(r.AddObject("o_plain", 1, {}), 0, 0);
    // A real definition, so the bind rows get past the fixture check and meet the later ones.
    // Being a circle, it also serves the row where adding a point is refused.
    const double circle = Call("physics_fixture_create", {});
    Call("physics_fixture_set_circle_shape", {circle, 4});
    // What is missing while the call runs: the current room, the room's world, or nothing.
    enum Place { kNoRoom, kNoWorld, kWorld };
    struct Case {
        Place place;
        const char* name;
        std::vector<double> args;
        const char* message;  // "" : silent
        double result;        // NaN: not looked at
    };
    const double none = std::nan("");
    const Case cases[] = {
        {kNoRoom, "physics_world_gravity", {0, 5}, "No room is available to create a physics world for", none},
        {kNoWorld, "physics_world_gravity", {0, 5}, "The current room does not have a physics world representation", none},
        {kNoWorld, "physics_fixture_set_circle_shape", {999, 3}, "The physics fixture does not exist", none},
        {kNoWorld, "physics_fixture_bind", {circle, static_cast<double>(plain->id)},
         "Cannot bind a fixture if no physics world exists for the current room", -1},
        {kWorld, "physics_fixture_bind", {circle, static_cast<double>(lonely->index)}, "", -1},
        {kWorld, "physics_fixture_add_point", {circle, 1, 1},
         "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points", none},
        {kWorld, "physics_apply_force", {0, 0, 1, 1}, "The instance does not have an associated physics representation", none},
        {kWorld, "physics_get_density", {0}, "The instance does not have an associated physics representation", -1},
        {kWorld, "physics_remove_fixture", {static_cast<double>(plain->id), 0}, "", -1},
        {kWorld, "physics_joint_get_value", {999, 0}, "A joint does not exist", none},
        {kNoWorld, "physics_pause_enable", {1}, "physics_pause_enable() The current room does not have a physics world representation", none},
        {kNoWorld, "physics_particle_count", {}, "physics_particle_count() The current room does not have a physics world representation", -1},
        {kNoWorld, "physics_particle_draw", {0, 0, 0, 0}, "physics_particles_draw() The current room does not have a physics world representation",
         none},
        {kWorld, "physics_particle_get_data", {99, 2}, "Illegal Buffer Index", -1},
        {kWorld, "physics_particle_delete_region_poly", {99}, "Data structure with index does not exist.", none},
    };
    ErrorScope errors(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.place == kNoRoom) Room_SetCurrentRoom(nullptr, -1);
        if (c.place == kNoWorld) r.room.physicsWorld = nullptr;
        const double result = Call(c.name, c.args, plain);
        // Room and world are both put back after each call, whether or not the row removed them,
        // so the next row starts complete.
        Room_SetCurrentRoom(&r.room, 0);
        r.room.physicsWorld = r.world;
        // Take also empties the collected text. Otherwise the silent rows would still see the
        // reports of the rows before them.
        const std::string shown = errors.Take();
        if (*c.message) {
            EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        } else {
            EXPECT_EQ(shown, "");
        }
        // NaN doesn't equal itself, so it can mark rows whose result is not compared, and it has
        // to be tested with isnan.
        if (!std::isnan(c.result)) {
            EXPECT_EQ(result, c.result);
        }
    }
}

// Fixture ids come from a counter kept per instance that doesn't step back. After ids 0 to 2 and
// the removal of 1, the next bind gives 3, so an id held by a script can't come to mean another
// fixture.
TEST_F(PhysicsBuiltinsTest, FixtureIdsCountOnPastRemovals)
{
    CInstance* inst = r.AddInstance(r.AddObject("o", 1, {}), 50, 50);
    const double id = inst->id;
    const double f = BoxFixture(10, 10, 1);
    // One definition is bound three times and makes a separate fixture each time. The instance
    // starts without a body, so the first bind creates that as well.
    for (double expected : {0, 1, 2}) EXPECT_EQ(Call("physics_fixture_bind", {f, id}), expected);
    EXPECT_EQ(Call("physics_remove_fixture", {id, 1}), 1);
    EXPECT_EQ(Call("physics_remove_fixture", {id, 1}), 0) << "already gone";
    EXPECT_EQ(Call("physics_get_density", {1}, inst), 0) << "a removed id reads 0";
    EXPECT_EQ(Call("physics_get_density", {2}, inst), 1);
    EXPECT_EQ(Call("physics_fixture_bind", {f, id}), 3);
    // Four binds less one removal leave three fixtures, so the third step from the head of the
    // list runs off its end.
    EXPECT_EQ(inst->physics_body->body->GetFixtureList()->GetNext()->GetNext()->GetNext(), nullptr) << "three fixtures left";
    // bind_ext shifts the shape by the offset turned with the instance: (10, 0) at 90 degrees is (0, -10).
    inst->image_angle = 90;
    EXPECT_EQ(Call("physics_fixture_bind_ext", {f, id, 10, 0}), 4);
    const auto* shape = static_cast<const b2PolygonShape*>(inst->physics_body->FindFixture(4)->GetShape());
    b2Vec2 centre(0, 0);
    // A box has four vertices, so a quarter of each adds up to their mean. The turned offset (0,
    // -10) pixels is (0, -1) metres.
    for (int i = 0; i < shape->m_count; ++i) centre += 0.25f * shape->m_vertices[i];
    EXPECT_NEAR(centre.x, 0, 1e-5);
    EXPECT_NEAR(centre.y, -1, 1e-5);
}

// Builds each shape the way a script does, by a create call, setters and points, and checks the
// engine type that binding produces. Box2D numbers circle 0, edge 1, polygon 2 and chain 3, so a
// box counts as a polygon.
TEST_F(PhysicsBuiltinsTest, EveryShapeKindBindsAsItsEngineShape)
{
    CObject* o = r.AddObject("o", 1, {});
    struct Case {
        const char* what;
        // The definition's id is left out of each row and added when the call is made: {kEdge,
        // -10, 0, 10, 0} becomes set_edge_shape(f, -10, 0, 10, 0).
        std::vector<std::vector<double>> calls;  // after physics_fixture_create: name index, then arguments
        int32_t type;                             // engine shape type, -1: refused
    };
    // The values index the names array below, so the two must keep the same order.
    enum Call_ { kCircle, kBox, kEdge, kPolygon, kChain, kPoint };
    const char* const names[] = {"physics_fixture_set_circle_shape", "physics_fixture_set_box_shape", "physics_fixture_set_edge_shape",
                                 "physics_fixture_set_polygon_shape", "physics_fixture_set_chain_shape", "physics_fixture_add_point"};
    const Case cases[] = {
        {"circle", {{kCircle, 8}}, 0},
        {"edge", {{kEdge, -10, 0, 10, 0}}, 1},
        {"box", {{kBox, 10, 5}}, 2},
        {"polygon", {{kPolygon}, {kPoint, 0, 0}, {kPoint, 10, 0}, {kPoint, 10, 10}}, 2},
        {"open chain", {{kChain, 0}, {kPoint, 0, 0}, {kPoint, 10, 0}, {kPoint, 20, 5}}, 3},
        {"loop", {{kChain, 1}, {kPoint, 0, 0}, {kPoint, 10, 0}, {kPoint, 10, 10}}, 3},
        {"chain of one point", {{kChain, 0}, {kPoint, 0, 0}}, -1},
        {"loop of two points", {{kChain, 1}, {kPoint, 0, 0}, {kPoint, 10, 0}}, -1},
        {"edge of no length", {{kEdge, 5, 5, 5, 5}}, -1},
    };
    ErrorScope errors(false);
    // With the handler installed a refused shape leaves a text behind, which the refused rows
    // expect to find.
    Physics_InstallAssertHandler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new instance for each case starts its fixture ids at 0, so the first bind can be
        // compared with 0 and the second with 1.
        CInstance* inst = r.AddInstance(o, 100, 100);
        const double f = Call("physics_fixture_create", {});
        for (const std::vector<double>& call : c.calls) {
            // Skips the name index in front of the row, and the definition's id then takes its
            // place as first argument.
            std::vector<double> args(call.begin() + 1, call.end());
            args.insert(args.begin(), f);
            Call(names[static_cast<int>(call[0])], args);
        }
        const double id = Call("physics_fixture_bind", {f, static_cast<double>(inst->id)});
        const std::string shown = errors.Take();
        // The refused shapes are a chain of one point, a loop of two and an edge whose ends
        // coincide. Binding returns -1 for each of them.
        if (c.type < 0) {
            EXPECT_EQ(id, -1);
            EXPECT_NE(shown, "") << "reported in debug runs";
        } else {
            ASSERT_EQ(id, 0) << shown;
            EXPECT_EQ(inst->physics_body->FindFixture(0)->GetShape()->GetType(), c.type);
        }
        // Binding the same definition again makes the same shape anew.
        if (c.type >= 0) {
            EXPECT_EQ(Call("physics_fixture_bind", {f, static_cast<double>(inst->id)}), 1);
        }
    }
    Physics_RemoveAssertHandler();
    // A box is whole: it takes no points.
    const double box = Call("physics_fixture_create", {});
    Call("physics_fixture_set_box_shape", {box, 4, 4});
    Call("physics_fixture_add_point", {box, 1, 1});
    EXPECT_NE(errors.Take().find("The fixture must be a polygon shape"), std::string::npos);
}

// The caller's fixtures are tested at the place and angle passed in, not where its body stands.
// Both boxes reach 10 pixels from their centre, so the target at x = 200 begins at x = 190.
TEST_F(PhysicsBuiltinsTest, OverlapTestsPlaceTheCallersShapes)
{
    CObject* o = r.AddObject("o", 1, {});
    CObject* other = r.AddObject("o_other", 1, {});
    CInstance* self = r.AddInstance(o, 100, 100);
    CInstance* target = r.AddInstance(other, 200, 100);
    const double f = BoxFixture(20, 20, 1);
    Call("physics_fixture_bind", {f, static_cast<double>(self->id)});
    Call("physics_fixture_bind", {f, static_cast<double>(target->id)});
    struct Case {
        double x, y, angle, target;
        double overlaps;
    };
    // At 185 the caller's right edge lies at 195 and overlaps, at 179 it lies at 189 and misses.
    // Turned by 45 degrees the half diagonal is about 14.1, so even from 178 a corner reaches 192.
    // A target of -1 includes the caller's own body, as the first row shows.
    const Case cases[] = {
        {100, 100, 0, -1, 1},                          // its own body where it stands
        {150, 100, 0, -1, 0},                          // moved off itself
        {185, 100, 0, static_cast<double>(other->index), 1},  // over the other object's instance
        {179, 100, 0, static_cast<double>(other->index), 0},  // just short of it
        {178, 100, 45, static_cast<double>(target->id), 1},   // turned: its corner reaches
    };
    for (const Case& c : cases) EXPECT_EQ(Call("physics_test_overlap", {c.x, c.y, c.angle, c.target}, self), c.overlaps) << c.x << "," << c.angle;
}

// An impulse changes the velocity at once, while a force works through the duration of an engine
// step. Both must leave a kinematic body untouched.
TEST_F(PhysicsBuiltinsTest, ImpulsesChangeVelocityByImpulseOverMassAndForcesActForOneEngineStep)
{
    // Without gravity, the velocities below can only come from the calls under test.
    r.world->SetGravity(0, 0);
    r.world->updateSpeed = 120;  // two engine steps in a 60-frame step
    CObject* o = r.AddObject("o", 1, {});
    CInstance* dyn = r.AddInstance(o, 100, 100);
    CInstance* kin = r.AddInstance(o, 300, 100);
    Call("physics_fixture_bind", {BoxFixture(20, 20, 2), static_cast<double>(dyn->id)});
    // Zero density together with the kinematic setting makes a body that forces do not move.
    const double k = BoxFixture(20, 20, 0);
    Call("physics_fixture_set_kinematic", {k});
    Call("physics_fixture_bind", {k, static_cast<double>(kin->id)});
    b2Body* body = dyn->physics_body->body;
    const float mass = body->GetMass();
    ASSERT_NEAR(mass, 8, 1e-4);  // 2 x 2 metres at density 2

    // Applied at the body's centre. With mass 8, the impulse (4, -2) gives the velocity (0.5,
    // -0.25).
    Call("physics_apply_impulse", {100, 100, 4, -2}, dyn);
    EXPECT_NEAR(body->GetLinearVelocity().x, 4 / mass, 1e-5);
    EXPECT_NEAR(body->GetLinearVelocity().y, -2 / mass, 1e-5);
    EXPECT_NEAR(body->GetAngularVelocity(), 0, 1e-6) << "at the centre of mass: no spin";

    // A force is cleared after the engine step it first acts in.
    body->SetLinearVelocity(b2Vec2(0, 0));
    Call("physics_apply_force", {100, 100, 16, 0}, dyn);
    Physics_StepRoom(&r.room, 60, false);
    // 16 / 8 / 120 is about 0.0167, the gain of one engine step. If the force stayed for both
    // steps, the speed would be twice that.
    EXPECT_NEAR(body->GetLinearVelocity().x, 16 / mass / 120, 1e-5);

    b2Body* kinematic = kin->physics_body->body;
    // Put to sleep by hand, so that a call which wakes the body becomes visible even if its
    // velocity stays zero.
    kinematic->SetAwake(false);
    Call("physics_apply_force", {300, 100, 50, 50}, kin);
    Call("physics_apply_impulse", {300, 100, 50, 50}, kin);
    EXPECT_FALSE(kinematic->IsAwake());
    EXPECT_EQ(kinematic->GetLinearVelocity(), b2Vec2(0, 0));
}

// Unlike fixture ids, group ids are places in a table: a deleted group's entry is used again
// before the table grows.
TEST_F(PhysicsBuiltinsTest, ParticleGroupsTakeTheirIdsFromTheTable)
{
    // The small radius lets a box two pixels wide hold more than four particles, which the count
    // check below needs.
    Call("physics_particle_set_radius", {0.25});  // pixels
    EXPECT_NEAR(Call("physics_particle_get_radius", {}), 0.25, 1e-6);
    // A box of 0 x 0 is one pixel each way around the group's place.
    Call("physics_particle_group_begin", {0, 0, 100, 50, 0, 0, 0, 0, 0xFF, 1, 1, 7});
    // Groups are made in order: begin sets the common properties, a shape call fills in the
    // outline, and end creates the group and returns its id.
    Call("physics_particle_group_box", {0, 0, 0});
    EXPECT_EQ(Call("physics_particle_group_end", {}), 0);
    const PhysicsParticleSystem& ps = r.world->Particles();
    ASSERT_GT(ps.Count(), 4);
    EXPECT_EQ(Call("physics_particle_group_count", {0}), ps.Count());
    for (int32_t i = 0; i < ps.Count(); ++i) {
        // Engine positions are in metres, so they are divided by the scale before being compared
        // with the pixel place (100, 50).
        EXPECT_LE(std::fabs(ps.Positions()[i].x / 0.1f - 100), 1.0f);
        EXPECT_LE(std::fabs(ps.Positions()[i].y / 0.1f - 50), 1.0f);
        // The 7 given last to group_begin reaches the particles as their user data.
        EXPECT_EQ(ps.UserData()[i], 7);
    }
    // The centre is worked out from where the particles lie and needs a tolerance, while the
    // group's x is the place passed to begin.
    EXPECT_NEAR(Call("physics_particle_group_get_centre_x", {0}), 100, 0.1);
    EXPECT_EQ(Call("physics_particle_group_get_x", {0}), 100);

    // Ending again without a new begin makes another group from the same definition. The join
    // below confirms it, as it exactly doubles the count.
    EXPECT_EQ(Call("physics_particle_group_end", {}), 1);  // the table grows to 3
    EXPECT_EQ(Call("physics_particle_group_end", {}), 2);
    Call("physics_particle_group_delete", {1});
    EXPECT_EQ(Call("physics_particle_group_count", {1}), 0) << "a cleared entry";
    // Entry 1 was cleared, so it is filled first. With entries 0 to 2 taken again, the following
    // group needs the larger table.
    EXPECT_EQ(Call("physics_particle_group_end", {}), 1);
    EXPECT_EQ(Call("physics_particle_group_end", {}), 3);  // the table grows to 6
    EXPECT_EQ(r.world->Particles().GroupTableSize(), 6);

    // Joining moves the particles of one group into the other, standing together.
    const double before = Call("physics_particle_group_count", {0});
    Call("physics_particle_group_join", {0, 2});
    // The second group is emptied into the first, and its id then reads as having no particles.
    EXPECT_EQ(Call("physics_particle_group_count", {0}), 2 * before);
    EXPECT_EQ(Call("physics_particle_group_count", {2}), 0);
}

// Writes the fields chosen by a bit mask, particle after particle, from the buffer's current
// position.
TEST_F(PhysicsBuiltinsTest, ParticleDataExportsTheChosenFieldsAndKeepsTheBufferPosition)
{
    EXPECT_EQ(Call("physics_particle_create", {0, 10, 20, 0, 0, 0x0000FF, 1, 3}), 0);
    EXPECT_EQ(Call("physics_particle_create", {0, 30, 40, 0, 0, 0x00FF00, 0.5, 4}), 1);
    const int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(index);
    // Starting at byte 4 shows that the export begins at the current position and not at the start
    // of the buffer.
    buffer->Seek(0, 4);
    // Mask 2 | 8 selects position and colour, 8 + 4 = 12 bytes a particle. Two particles fill
    // bytes 4 to 27. The result is -1 after this successful export too, so the written bytes have
    // to be checked.
    EXPECT_EQ(Call("physics_particle_get_data", {static_cast<double>(index), 2 | 8}), -1);
    EXPECT_EQ(buffer->position, 4) << "the position is put back";
    float f[2];
    uint32_t colour;
    // Memory is copied out with memcpy, which needs no alignment. The first record has its
    // position in bytes 4 to 11 and its colour in bytes 12 to 15.
    std::memcpy(f, buffer->data + 4, 8);
    std::memcpy(&colour, buffer->data + 12, 4);
    EXPECT_EQ(f[0], 10);
    EXPECT_EQ(f[1], 20);
    // Script colours keep red in the lowest byte, while the export has blue there. Script red
    // 0x0000FF with alpha 1 therefore becomes 0xFFFF0000.
    EXPECT_EQ(colour, 0xFFFF0000u) << "alpha, red, green, blue from the top byte down";
    std::memcpy(f, buffer->data + 16, 8);
    std::memcpy(&colour, buffer->data + 24, 4);
    EXPECT_EQ(f[0], 30);
    EXPECT_EQ(f[1], 40);
    // Alpha 0.5 gives 127.5, which is cut down to 0x7F and not rounded up.
    EXPECT_EQ(colour, 0x7F00FF00u);
    EXPECT_EQ(buffer->data[28], 0) << "24 bytes and no more";

    // One particle's category; the index equal to the count writes nothing.
    buffer->Seek(0, 0);
    // Mask 16 picks the category, the last argument of particle_create: 4 for particle 1.
    Call("physics_particle_get_data_particle", {1, static_cast<double>(index), 16});
    int32_t category;
    std::memcpy(&category, buffer->data, 4);
    EXPECT_EQ(category, 4);
    // The buffer is filled with a pattern first, so that a write for the index past the last
    // particle would show.
    std::memset(buffer->data, 0xAB, 8);
    Call("physics_particle_get_data_particle", {2, static_cast<double>(index), 16});
    EXPECT_EQ(buffer->data[0], 0xAB);
}

// Deleting only marks a particle. The count stays at 3 until the world is stepped, so scripts can
// go on using the indices within a frame.
TEST_F(PhysicsBuiltinsTest, DeletedParticlesLeaveAtTheNextStep)
{
    for (double x : {10, 20, 30}) Call("physics_particle_create", {0, x, 0, 0, 0, 0, 1, 0});
    Call("physics_particle_delete", {1});
    Call("physics_particle_delete", {7});  // outside: ignored
    EXPECT_EQ(Call("physics_particle_count", {}), 3);
    Physics_StepRoom(&r.room, 60, false);
    ASSERT_EQ(Call("physics_particle_count", {}), 2);
    // Indices are not stable across a step: the particle made at 30 pixels, 3.0 metres, now
    // answers to index 1. The tolerance allows for movement during the step.
    EXPECT_NEAR(r.world->Particles().Positions()[1].x, 3.0f, 0.05f) << "the last particle moved down";

    // A region takes those inside it.
    Call("physics_particle_delete_region_box", {10, 0, 2, 2});
    Physics_StepRoom(&r.room, 60, false);
    EXPECT_EQ(Call("physics_particle_count", {}), 1);
}

// Draws a water and a wall particle with the same sprite and reads single pixels back, to see
// which particles a type mask lets through and which colour they take.
TEST_F(PhysicsBuiltinsTest, ParticlesDrawWithTheSpriteFrameAndTheTypeMask)
{
    DisplayFixture display(GRDeviceBackend::kOffscreen, 32, 32);
    // A machine without an offscreen device skips the test, since the checks depend on pixels read
    // back.
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    display.BeginFrame();
    // A plain white frame takes on the drawing colour unchanged, so the pixels show the tint
    // directly.
    const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
    auto sprite = std::make_unique<CSprite>();
    sprite->SetFramesFromPixels(4, 4, 1, white.data());
    // The origin in the middle of the 4 x 4 frame centres it on the particle: at (8, 8) it covers
    // pixels 6 to 9.
    sprite->xoffset = sprite->yoffset = 2;
    const double s = Sprite_Add(std::move(sprite));
    r.world->SetGravity(0, 0);
    Call("physics_particle_create", {0, 8, 8, 0, 0, 0x0000FF, 1, 0});       // water, red
    Call("physics_particle_create", {1u << 2, 24, 24, 0, 0, 0x00FF00, 1, 0});  // a wall particle, green
    Call("physics_particle_draw", {0, 0, s, 0});
    EXPECT_EQ(display.FramePixel(8, 8) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(display.FramePixel(24, 24) & 0xFFFFFF, 0u) << "type mask 0 draws only flag-0 particles";
    // Mask 4 is 1 << 2, the wall particle's flag. The colour given to the call replaces the
    // particles' own, since both pixels end up as 0xFF0000.
    Call("physics_particle_draw_ext", {4, 0, s, 0, 1, 1, 0, 0xFF0000, 1});
    EXPECT_EQ(display.FramePixel(24, 24) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(display.FramePixel(8, 8) & 0xFFFFFF, 0xFF0000u) << "flag-0 particles are drawn whatever the mask";
    EXPECT_EQ(display.FramePixel(14, 14) & 0xFFFFFF, 0u) << "four pixels around each particle, no more";
    // The table is emptied while the display still exists, because display is destroyed only when
    // the test returns.
    Sprite_ClearTable();
}

// The flags choose what is drawn: 0 nothing, 1 the shapes. The 12 pixel box around (16, 16) spans
// 10 to 22, so (4, 4) has to stay black.
TEST_F(PhysicsBuiltinsTest, WorldDebugViewDrawsShapesInTheEngineColours)
{
    DisplayFixture display(GRDeviceBackend::kOffscreen, 32, 32);
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    display.BeginFrame();
    CInstance* inst = r.AddInstance(r.AddObject("o", 1, {}), 16, 16);
    Call("physics_fixture_bind", {BoxFixture(12, 12, 0), static_cast<double>(inst->id)});
    Call("physics_world_draw_debug", {0});
    EXPECT_EQ(display.FramePixel(16, 16) & 0xFFFFFF, 0u) << "no flags, nothing drawn";
    Call("physics_world_draw_debug", {1});
    // A static body's shape, filled in the engine's colour (0.5, 0.9, 0.5) at 256 steps a component.
    EXPECT_EQ(display.FramePixel(16, 16) & 0xFFFFFF, 0x80E680u);
    EXPECT_EQ(display.FramePixel(4, 4) & 0xFFFFFF, 0u);
    // A component of exactly 1 is full intensity.
    EXPECT_EQ(Physics_DebugColourByte(1.0f), 255u);
    // Components are multiplied by 256 and cut down: 0.5 gives 128 and 0.9 gives 230, or 0xE6.
    // Full intensity would give 256 and is held at 255, and negative values are held at 0.
    EXPECT_EQ(Physics_DebugColourByte(0.5f), 128u);
    EXPECT_EQ(Physics_DebugColourByte(-1.0f), 0u);
}

// The drawing colour separates this view from the rest of the frame, and the checks count green
// pixels in small squares where lines should or shouldn't be.
TEST_F(PhysicsBuiltinsTest, BodyDebugViewOutlinesItsOwnShapesAndJointsInTheDrawColour)
{
    DisplayFixture display(GRDeviceBackend::kOffscreen, 32, 32);
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    display.BeginFrame();
    CObject* o = r.AddObject("o", 1, {});
    CInstance* self = r.AddInstance(o, 16, 16);
    CInstance* partner = r.AddInstance(o, 28, 28);
    Call("physics_fixture_bind", {BoxFixture(12, 12, 0), static_cast<double>(self->id)});
    Call("physics_fixture_bind", {BoxFixture(4, 4, 1), static_cast<double>(partner->id)});
    // Both bodies have to exist before they can be joined. The anchor (5, 27) lies away from both
    // boxes, so its mark can be told apart from their outlines.
    ASSERT_GE(Call("physics_joint_revolute_create", {static_cast<double>(self->id), static_cast<double>(partner->id), 5, 27, 0, 0, 0, 0, 0, 0, 0}), 0);
    GR_Draw_SetColour(0x00FF00);
    Call("physics_draw_debug", {}, self);
    // The drawing colour is shared state that outlasts the call, so it is set to white again.
    GR_Draw_SetColour(0xFFFFFF);
    // The frame is read back once and searched in memory, row by row with 32 pixels to a row.
    const std::vector<uint32_t> px = display.FramePixels();
    // Green pixels in the square [x0, x1] x [y0, y1].
    auto lit = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += (px[static_cast<size_t>(y * 32 + x)] & 0xFFFFFF) == 0x00FF00u;
        return n;
    };
    // The box spans 10 to 22. Looking one pixel to either side of an edge allows for the way lines
    // are rasterised.
    EXPECT_GT(lit(13, 9, 19, 11), 0) << "the box's top edge";
    EXPECT_GT(lit(9, 13, 11, 19), 0) << "its left edge";
    EXPECT_EQ(lit(13, 13, 19, 19), 0) << "an outline, not filled";
    EXPECT_GT(lit(3, 25, 7, 29), 0) << "an X around the revolute anchor";
    EXPECT_EQ(lit(25, 25, 31, 31), 0) << "the partner's body is not this instance's";
    EXPECT_EQ(lit(23, 0, 31, 8), 0);
}

}  // namespace physics_builtins_test
