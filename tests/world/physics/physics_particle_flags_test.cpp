// Each physics particle flag and group flag, set through the physics_ built-ins, shown by the one
// effect it has: every scene runs once with the flag and once without it (or with the flag it
// adds to), and the two measures must differ the way the flag says.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fx/physics_particles.h"
#include "fx/physics_world.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/physics_room.h"
#include "world/physics/instance_physics.h"
#include "world/physics/physics_builtins.h"

namespace physics_particle_flags_test {

// Runs a built-in with no calling instance. A result that is not a real becomes NaN, which fails
// the comparisons in the table of cases, so a built-in that gives no number makes its case fail.
double Call(const char* name, const std::vector<double>& args)
{
    RValue r = Test_CallBuiltin(name, nullptr, args);
    const double v = RValue_GetKind(&r) == KIND_REAL ? r.real : std::nan("");
    RValue_Destroy(&r);
    return v;
}

constexpr double kRadius = 2;  // pixels: particles 4 pixels across, 3 apart in a group

// A room with a world of scale 0.1 and particles of kRadius; lengths in pixels, speeds in pixels
// per second.
struct Scene {
    // The room member is constructed before this body runs, so the physics world exists when the
    // built-ins, which are passed no world, look for it.
    explicit Scene(double gravityY)
    {
        Call("physics_world_gravity", {0, gravityY});
        Call("physics_particle_set_radius", {kRadius});
    }
    PhysicsParticleSystem& Particles() { return room.world->Particles(); }
    void Step(int frames)
    {
        // At 60 frames per second Step(60) is one second, and a speed of 600 pixels per second is
        // 10 pixels a frame.
        for (int i = 0; i < frames; ++i) Physics_StepRoom(&room.room, 60, false);
    }
    double Create(uint32_t flags, double x, double y, double vx = 0, double vy = 0, double colour = 0)
    {
        return Call("physics_particle_create", {static_cast<double>(flags), x, y, vx, vy, colour, 1, 0});
    }
    // A box group of half size (hw, hh) at (x, y).
    double Group(uint32_t flags, uint32_t groupFlags, double x, double y, double hw, double hh, double vx = 0)
    {
        // The begin, shape and end calls build one group between them and must stay in this order;
        // end gives the number by which the group is looked up later.
        Call("physics_particle_group_begin", {static_cast<double>(flags), static_cast<double>(groupFlags), x, y, 0, vx, 0, 0, 0, 1, 1, 0});
        Call("physics_particle_group_box", {hw, hh});
        return Call("physics_particle_group_end", {});
    }
    // A static box of half size (hw, hh) at (x, y).
    void Box(double x, double y, double hw, double hh)
    {
        const double f = Call("physics_fixture_create", {});
        Call("physics_fixture_set_box_shape", {f, hw, hh});
        Call("physics_fixture_bind", {f, static_cast<double>(room.AddInstance(room.AddObject("o_box", 1, {}), x, y, false)->id)});
        Call("physics_fixture_delete", {f});
    }
    // Positions are held in metres, so dividing by the scale gives pixels: 5 at scale 0.1 reads as
    // 50.
    double X(int32_t i) { return Particles().Positions()[i].x / room.world->scale; }
    double Y(int32_t i) { return Particles().Positions()[i].y / room.world->scale; }
    double Distance(int32_t i, int32_t j) { return std::hypot(X(i) - X(j), Y(i) - Y(j)); }
    // The particle of the group farthest along x.
    int32_t Rightmost(double group)
    {
        const PhysicsParticleGroup* g = Particles().Group(static_cast<int32_t>(group));
        int32_t best = g->first;
        for (int32_t i = g->first; i < g->last; ++i)
            if (X(i) > X(best)) best = i;
        return best;
    }

    PhysicsRoom room{0.1f};
};

// A bar 9 particles tall whose top row is made a wall: how far its bottom drops in a second.
double DropOfAHangingBar(uint32_t flags)
{
    Scene s(10);
    const double bar = s.Group(flags, 0, 50, 50, 4, 13);  // 3 columns of 9
    const PhysicsParticleGroup* g = s.Particles().Group(static_cast<int32_t>(bar));
    double top = 1e9;
    int32_t bottom = g->first;
    // Y grows downward, so the smallest value is the top row and the largest the bottom one.
    for (int32_t i = g->first; i < g->last; ++i) {
        top = std::min(top, s.Y(i));
        if (s.Y(i) > s.Y(bottom)) bottom = i;
    }
    // Rows are 3 pixels apart, so a margin of 1 takes in the top row alone. The scene's own flags
    // are passed along with the wall flag, so that the pinned row keeps the behaviour under test.
    for (int32_t i = g->first; i < g->last; ++i)
        if (s.Y(i) < top + 1) Call("physics_particle_set_flags", {static_cast<double>(i), static_cast<double>(flags | PARTICLE_FLAG_WALL)});
    const double y0 = s.Y(bottom);
    s.Step(60);
    return s.Y(bottom) - y0;
}

// How far two blocks that meet slowly head on have got into each other after a second (negative:
// still apart).
double OverlapAfterAMeeting(uint32_t groupFlags)
{
    Scene s(0);
    // Block a spans x 31 to 49 and block b 51 to 69. The gap of 2 pixels closes at 60 pixels per
    // second, which leaves most of the second for the blocks to push on each other.
    const double a = s.Group(0, groupFlags, 40, 50, 9, 9, 30);
    const double b = s.Group(0, groupFlags, 60, 50, 9, 9, -30);
    s.Step(60);
    const PhysicsParticleGroup* ga = s.Particles().Group(static_cast<int32_t>(a));
    const PhysicsParticleGroup* gb = s.Particles().Group(static_cast<int32_t>(b));
    double rightOfA = -1e9, leftOfB = 1e9;
    for (int32_t i = ga->first; i < ga->last; ++i) rightOfA = std::max(rightOfA, s.X(i));
    for (int32_t i = gb->first; i < gb->last; ++i) leftOfB = std::min(leftOfB, s.X(i));
    // Measured between particle centres: a at 50 and b at 48 give 2, while blocks that just touch
    // give about -4, one particle width.
    return rightOfA - leftOfB;
}

// Two particles gap pixels apart, the second moving off at vx pixels per second, in no gravity:
// their distance after the frames.
std::function<double(uint32_t)> PairDistance(double gap, double vx, int frames)
{
    // Captured by value, because the scene runs later from the table of cases, when the parameters
    // are gone.
    return [=](uint32_t f) {
        Scene s(0);
        s.Create(f, 50, 50);
        s.Create(f, 50 + gap, 50, vx, 0);
        s.Step(frames);
        return s.Distance(0, 1);
    };
}

// One row of the table. The scene runs with both masks; without is not zero where a flag adds to
// another, as barrier does to wall. In the group rows the mask goes to the group flags and the
// particle flags stay 0.
struct Case {
    const char* name;
    uint32_t flags;     // the scene's flags with the behaviour
    uint32_t without;   // the same scene without it
    std::function<double(uint32_t)> scene;
    std::function<bool(double with, double without)> holds;
    const char* effect;
};

TEST(PhysicsParticleFlagsTest, EachFlagHasItsEffect)
{
    Code_Function_Clear();
    Physics_RegisterFunctions();
    const Case cases[] = {
        {"zombie", PARTICLE_FLAG_ZOMBIE, 0,
         [](uint32_t f) {
             Scene s(0);
             s.Create(f, 50, 50);
             s.Step(1);
             return Call("physics_particle_count", {});
         },
         [](double with, double without) { return with == 0 && without == 1; }, "leaves at the next step"},
        {"wall", PARTICLE_FLAG_WALL, 0,
         [](uint32_t f) {
             Scene s(10);
             // Gravity and a starting speed both try to move it. At 30 pixels per second, 30
             // frames give 15 pixels sideways, already beyond the 10 asked of the free particle.
             s.Create(f, 50, 50, 30, 0);
             s.Step(30);
             return std::hypot(s.X(0) - 50, s.Y(0) - 50);
         },
         [](double with, double without) { return with == 0 && without > 10; }, "never moves"},
        {"spring", PARTICLE_FLAG_SPRING, 0, DropOfAHangingBar, [](double with, double without) { return with < 4 && without > 20; },
         "a bar of springs hangs from its pinned top"},
        {"elastic", PARTICLE_FLAG_ELASTIC, 0, DropOfAHangingBar, [](double with, double without) { return with < 4 && without > 20; },
         "an elastic bar hangs from its pinned top"},
        {"viscous", PARTICLE_FLAG_VISCOUS, 0,
         [](uint32_t f) {
             Scene s(0);
             s.Create(f, 50, 50, 0, 30);
             // The first particle moves across the line joining the pair, so at the start plain
             // contact pushes along x and passes on little of the y speed.
             s.Create(f, 52, 50);
             s.Step(6);
             // The ratio is 1 when the pair moves as one and 0 when the second is left behind.
             return static_cast<double>(s.Particles().Velocities()[1].y / s.Particles().Velocities()[0].y);
         },
         [](double with, double without) { return with > 0.5 && std::fabs(without) < 0.05; }, "a touching pair moves together"},
        {"powder", PARTICLE_FLAG_POWDER, 0,
         PairDistance(0.4, 0, 10),
         [](double with, double without) { return with >= 3 && without < 1; }, "an overlapping pair does not stay stuck together"},
        {"tensile", PARTICLE_FLAG_TENSILE, 0,
         PairDistance(3.6, 0, 30),
         [](double with, double without) { return with < 3.3 && std::fabs(without - 3.6) < 0.05; }, "a touching pair draws together"},
        {"colour mixing", PARTICLE_FLAG_COLOUR_MIXING, 0,
         [](uint32_t f) {
             Scene s(0);
             s.Create(f, 50, 50, 0, 0, 0x0000FF);
             s.Create(f, 53, 50, 0, 0, 0xFF0000);
             s.Step(10);
             const uint32_t* c = s.Particles().Colours();
             // The low bytes alone are compared: 0x0000FF against 0xFF0000 starts at 255 and
             // shrinks as the colours blend.
             return std::fabs(static_cast<double>(c[0] & 0xFF) - static_cast<double>(c[1] & 0xFF));
         },
         [](double with, double without) { return with < 40 && without == 255; }, "touching red and blue blend"},
        {"destruction listener", PARTICLE_FLAG_DESTRUCTION_LISTENER, 0,
         [](uint32_t f) {
             Scene s(0);
             std::vector<int32_t> heard;
             s.Particles().destructionListener = [&](int32_t i) { heard.push_back(i); };
             s.Create(0, 40, 50);
             s.Create(f, 50, 50);
             // Both are deleted before the step, while 0 and 1 still number the particles just
             // made. The unflagged one is there to show that its deletion is not reported.
             Call("physics_particle_delete", {0});
             Call("physics_particle_delete", {1});
             s.Step(1);
             // A single report gives the index heard, here 1. Otherwise the count is negated: no
             // report gives 0, and two give -2, which passes neither bound.
             return heard.size() == 1 ? heard[0] : -static_cast<double>(heard.size());
         },
         [](double with, double without) { return with == 1 && without == 0; }, "the listener hears of it as it leaves"},
        {"barrier", PARTICLE_FLAG_WALL | PARTICLE_FLAG_BARRIER, PARTICLE_FLAG_WALL,
         [](uint32_t f) {
             Scene s(0);
             s.Group(f, 0, 50, 50, 1, 30);  // one column of particles
             const int32_t first = s.Particles().Count();
             // These start at x 44, y 30 to 72, beside a column that spans y 20 to 80. At 10
             // pixels a frame one step can take them from 44 to 54, past the line at 50.
             for (int i = 0; i < 15; ++i) s.Create(0, 44, 30 + 3 * i, 600, 0);
             s.Step(20);
             int crossed = 0;
             for (int32_t i = first; i < s.Particles().Count(); ++i) crossed += s.X(i) > 50;
             return static_cast<double>(crossed);
         },
         [](double with, double without) { return with == 0 && without > 0; }, "fast particles do not get through the line"},
        {"static pressure", PARTICLE_FLAG_STATIC_PRESSURE, 0,
         [](uint32_t f) {
             Scene s(10);
             s.Box(50, 102, 20, 2);  // a narrow well
             // The inner faces of the walls are at 44 and 56 and the floor's top is at 100, so the
             // column, 12 pixels wide, fills the well and can sink but not spread.
             s.Box(42, 60, 2, 40);
             s.Box(58, 60, 2, 40);
             const double column = s.Group(f, 0, 50, 60, 6, 39);
             s.Step(180);
             const PhysicsParticleGroup* g = s.Particles().Group(static_cast<int32_t>(column));
             double top = 1e9;
             for (int32_t i = g->first; i < g->last; ++i) top = std::min(top, s.Y(i));
             return 100 - top;
         },
         [](double with, double without) { return with > without + 3; }, "a resting column is squeezed less"},
        {"reactive", PARTICLE_FLAG_SPRING | PARTICLE_FLAG_REACTIVE, PARTICLE_FLAG_SPRING,
         PairDistance(3, 60, 30),
         [](double with, double without) { return with < 6 && without > 20; }, "bonds with what it touches"},
        {"repulsive", PARTICLE_FLAG_REPULSIVE, 0,
         PairDistance(3.2, 0, 20),
         [](double with, double without) { return with > 4 && std::fabs(without - 3.2) < 0.05; }, "pushes off a particle of another group"},
        {"rigid group", PARTICLE_GROUP_RIGID, 0,
         [](uint32_t f) {
             Scene s(10);
             s.Box(50, 100, 40, 2);
             // The block's lower edge starts at 86 and the floor's top is at 98, so it falls 12
             // pixels before it lands.
             const double block = s.Group(0, f, 50, 80, 6, 6);
             const PhysicsParticleGroup* g = s.Particles().Group(static_cast<int32_t>(block));
             // The distance between two particles of the group stands for its shape: moving or
             // turning the block as a whole leaves it unchanged.
             const double d0 = s.Distance(g->first, g->last - 1);
             s.Step(120);
             return std::fabs(s.Distance(g->first, g->last - 1) - d0);
         },
         [](double with, double without) { return with < 0.5 && without > 2; }, "keeps its shape against a floor"},
        {"solid group", PARTICLE_GROUP_SOLID, 0, OverlapAfterAMeeting, [](double with, double without) { return with < 0 && without > 1; },
         "keeps another group out"},
        {"can be empty", PARTICLE_GROUP_CAN_BE_EMPTY, 0,
         [](uint32_t f) {
             Scene s(0);
             s.Group(0, f, 50, 50, 3, 3);
             Call("physics_particle_delete_region_circle", {50, 50, 20});
             s.Step(1);
             // No group has been begun here. The number handed back is 1 while the emptied group
             // still holds number 0, and 0 once that group is gone.
             return Call("physics_particle_group_end", {});
         },
         [](double with, double without) { return with == 1 && without == 0; }, "stays in the table once emptied"},
    };
    for (const Case& c : cases) {
        const double with = c.scene(c.flags), without = c.scene(c.without);
        EXPECT_TRUE(c.holds(with, without)) << c.name << ": " << c.effect << " (with " << with << ", without " << without << ")";
    }
    Code_Function_Clear();
}

}  // namespace physics_particle_flags_test
