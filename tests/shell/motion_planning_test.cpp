// Linear and potential-field motion in a running room: potential steps against walls set at chosen
// candidate points (which direction is taken, the turn limit, the look-ahead, the turn on the
// spot), linear steps and the solid / all / object free tests, the path forms with the instance
// put back, and the reported errors (zero step, missing path, self not an instance).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/rvalue.h"
#include "gfx/sprite.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/error_capture.h"
#include "support/frame_driver.h"
#include "support/sprite_fixture.h"
#include "world/rooms/game_builtins.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/motion/motion_planning.h"
#include "world/instances/object_table.h"
#include "world/motion/path.h"
#include "world/rooms/world_state.h"

namespace motion_planning_test {

constexpr float kPi = 3.1415927f;

// Takes over the value: the number is read out before the value is destroyed. Anything that is not
// a real becomes -999, which matches none of the 0 and 1 results expected here, so a wrong kind
// fails the comparison.
double Real(RValue v)
{
    const double r = v.kind == KIND_REAL ? v.real : -999;
    RValue_Destroy(&v);
    return r;
}

using Points = std::vector<std::pair<float, float>>;

// Copies only the positions and drops the speed of each point, so routes compare with plain pairs.
// The path must exist, since the pointer is used unchecked.
Points Route(int32_t path)
{
    Points out;
    const CPath* p = Path_Get(path);
    for (int32_t i = 0; i < p->GetNumberOfPoints(); ++i) out.emplace_back(p->GetPoint(i).x, p->GetPoint(i).y);
    return out;
}

// The mover is a 2 x 2 box and a wall a 4 x 4 box, both centred on their position: a wall set on
// one candidate point blocks that candidate only (candidates 10 degrees apart at 100 units lie
// 17 units apart).
class MotionPlanningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order fixes the sprite indexes: the first box becomes sprite 0, used by the mover,
        // and the added one sprite 1, shared by wall and ghost. Those two then differ only in the
        // solid flag set below.
        TestSprite_ResetWithBox(2, 2, 1, 1);
        TestSprite_AddBox(4, 4, 2, 2);
        wall = d.AddObject("o_wall");
        ghost = d.AddObject("o_ghost");
        mover = d.AddObject("o_mover");
        Object_FindByIndex(wall)->flags |= OBJECT_FLAG_SOLID;
        Object_FindByIndex(wall)->sprite_index = 1;
        Object_FindByIndex(ghost)->sprite_index = 1;
        Object_FindByIndex(mover)->sprite_index = 0;
        RoomTemplate r;
        r.width = 640;
        r.height = 480;
        d.AddRoom(r);
        d.Start();
        Code_Function_Clear();
        Game_RegisterFunctions();
        self = Command_CreateAtDepth(mover, 200, 200, 0, nullptr, nullptr);
    }
    void TearDown() override { Sprite_ClearTable(); }

    // A wall at `distance` from (200, 200) in direction `angle` (degrees).
    CInstance* WallAt(float angle, float distance, int32_t object = -1)
    {
        const float r = angle * kPi / 180.0f;
        // Room y grows downwards, so the sine is subtracted: angle 90 at distance 50 gives (200,
        // 150), above the mover.
        return Command_CreateAtDepth(object < 0 ? wall : object, 200 + std::cos(r) * distance, 200 - std::sin(r) * distance, 0, nullptr,
                                     nullptr);
    }
    // Restores position and direction only. The potential settings outlive a reset, so a test that
    // depends on them sets them itself.
    void Reset(float direction)
    {
        self->SetPosition(200, 200);
        self->SetDirection(direction);
    }
    // A null caller falls back to the mover, so this helper cannot make a call without an
    // instance; ReportedErrors goes to Test_CallBuiltin directly for that.
    double Call(const char* name, const std::vector<double>& args, CInstance* caller = nullptr)
    {
        return Real(Test_CallBuiltin(name, caller ? caller : self, args));
    }

    FrameDriver d;
    int32_t wall = -1, ghost = -1, mover = -1;
    CInstance* self = nullptr;
};

TEST_F(MotionPlanningTest, PotentialStepsOfHandWorkedCases)
{
    struct Case {
        const char* name;
        std::vector<double> settings;  // maxrot, rotstep, ahead, onspot
        float direction;
        std::vector<std::pair<float, float>> walls;  // angle, distance
        float xg, yg;
        double result;
        float x, y, dir;
    };
    // The seven directions reachable from 0 with a turn limit of 30 in steps of 10. Blocking them
    // all leaves only the turn on the spot.
    const std::vector<std::pair<float, float>> within30 = {{0, 100},   {350, 100}, {10, 100}, {340, 100},
                                                           {20, 100},  {330, 100}, {30, 100}};
    // Leaves exactly one candidate open. Comparing floats with != is exact here because both sides
    // come from the same whole-number literals.
    auto without = [&](float angle) {
        std::vector<std::pair<float, float>> w;
        for (auto a : within30)
            if (a.first != angle) w.push_back(a);
        return w;
    };
    // About 98.48 and 17.36. Direction 350 points slightly down the screen and so ends at (298.48,
    // 217.36), while 10 ends at (298.48, 182.64); the sign of s10 tells the two apart.
    const float c10 = 100 * std::cos(10 * kPi / 180), s10 = 100 * std::sin(10 * kPi / 180);
    // The turn limit holds for a full step: facing 90 with the goal at 0, the nearest direction
    // allowed is 90 - 30 = 60, which ends at (250, 113.4). It does not hold for a goal nearer than
    // the step: from 180 the mover lands on (200, 150) facing 90. A near goal gives 1 even when a
    // wall keeps the mover where it was, and then its direction stays as well.
    const Case cases[] = {
        {"free: straight at the goal", {30, 10, 1, 1}, 0, {}, 400, 200, 0, 300, 200, 0},
        {"ahead blocked: 350 is tried before 10", {30, 10, 1, 1}, 0, {{0, 100}}, 400, 200, 0, 200 + c10, 200 + s10, 350},
        {"then 10", {30, 10, 1, 1}, 0, {{0, 100}, {350, 100}}, 400, 200, 0, 200 + c10, 200 - s10, 10},
        {"only 30 left within the turn", {30, 10, 1, 1}, 0, without(30), 400, 200, 0, 200 + 100 * std::cos(kPi / 6), 150, 30},
        {"all within 30 blocked: turns on the spot", {30, 10, 1, 1}, 0, within30, 400, 200, 0, 200, 200, 30},
        {"all within 30 blocked, no turn on the spot", {30, 10, 1, 0}, 0, within30, 400, 200, 0, 200, 200, 0},
        {"facing up: the nearest allowed turn is 60", {30, 10, 1, 1}, 90, {}, 400, 200, 0, 250, 200 - 100 * std::sin(kPi / 3), 60},
        {"look-ahead two steps sees the far wall", {30, 10, 2, 1}, 0, {{0, 200}}, 400, 200, 0, 200 + c10, 200 + s10, 350},
        {"look-ahead of one ignores it", {30, 10, 1, 1}, 0, {{0, 200}}, 450, 200, 0, 300, 200, 0},
        {"wider steps: 315 before 45", {90, 45, 1, 0}, 0, {{0, 100}}, 400, 200, 0, 200 + 100 * std::cos(kPi / 4), 200 + 100 * std::sin(kPi / 4), 315},
        {"goal within one step", {30, 10, 3, 1}, 180, {}, 200, 150, 1, 200, 150, 90},
        {"goal within one step but blocked", {30, 10, 3, 1}, 180, {{90, 50}}, 200, 150, 1, 200, 200, 180},
        {"at the goal", {30, 10, 3, 1}, 45, {}, 200, 200, 1, 200, 200, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, since the settings would otherwise carry over from the case before.
        Call("mp_potential_settings", c.settings);
        Reset(c.direction);
        std::vector<CInstance*> walls;
        for (auto [angle, distance] : c.walls) walls.push_back(WallAt(angle, distance));
        EXPECT_EQ(Call("mp_potential_step_object", {c.xg, c.yg, 100, static_cast<double>(wall)}), c.result);
        // The expected points come from float sines and cosines, so positions and directions are
        // compared with a tolerance, while the result must match exactly.
        EXPECT_NEAR(self->x, c.x, 1e-3);
        EXPECT_NEAR(self->y, c.y, 1e-3);
        EXPECT_NEAR(self->direction, c.dir, 1e-3);
        // Walls are moved far out of reach, not destroyed; one left in place would block
        // candidates of the next case.
        for (CInstance* w : walls) w->SetPosition(-5000, -5000);
    }
}

TEST_F(MotionPlanningTest, SettingsAreRaisedToOne)
{
    // Not-a-number has to end up as 1 too. Every ordered comparison with it is false, so a plain
    // "below 1" test would let it through.
    Call("mp_potential_settings", {0.5, 0, std::nan(""), 0});
    const PotentialSettings& p = Motion_GetPotentialSettings();
    EXPECT_EQ(p.maxRotation, 1);
    EXPECT_EQ(p.rotationStep, 1);
    EXPECT_EQ(p.ahead, 1);
    EXPECT_FALSE(p.onSpot);
    // Values above 1 are kept as they are, fractions included; 2.5 has an exact float form, so
    // equality is fair.
    Call("mp_potential_settings", {45, 15, 2.5, 1});
    EXPECT_EQ(p.maxRotation, 45);
    EXPECT_EQ(p.rotationStep, 15);
    EXPECT_EQ(p.ahead, 2.5f);
    EXPECT_TRUE(p.onSpot);
}

TEST_F(MotionPlanningTest, LinearStepsAndTheirFreeTests)
{
    // Ten units in steps of four: 4, 8, then the last 2 reach the goal.
    Reset(90);
    // The mover starts facing 90, and the first step turns it straight to 0: linear steps know no
    // turn limit.
    EXPECT_EQ(Call("mp_linear_step", {210, 200, 4, 0}), 0);
    EXPECT_EQ(self->x, 204);
    EXPECT_EQ(self->direction, 0);
    EXPECT_EQ(Call("mp_linear_step", {210, 200, 4, 0}), 0);
    EXPECT_EQ(self->x, 208);
    EXPECT_EQ(Call("mp_linear_step", {210, 200, 4, 0}), 1);
    EXPECT_EQ(self->x, 210);
    // Already standing on the goal still counts as having reached it.
    EXPECT_EQ(Call("mp_linear_step", {210, 200, 4, 0}), 1);

    // A solid wall blocks every form; a non-solid one only the all-instances test and its object.
    struct Case {
        const char* name;
        bool solid;
        const char* builtin;
        double last;  // checkall or the object (-1: the wall's own object)
        float xg;
        double result;
        float x;
    };
    // The obstacle stands at (220, 200), exactly one step of 20 away. With the goal at 240, a
    // blocked mover stays at 200 and a free one reaches 220, both with 0. With the goal at 220 the
    // result is 1 although the wall keeps the mover at 200, so 1 does not prove arrival. Object
    // 999 is not the ghost's object, so the ghost does not stop that step.
    const Case cases[] = {
        {"solid, place_free", true, "mp_linear_step", 0, 240, 0, 200},
        {"solid, place_empty", true, "mp_linear_step", 1, 240, 0, 200},
        {"solid goal within reach", true, "mp_linear_step", 0, 220, 1, 200},
        {"ghost, place_free", false, "mp_linear_step", 0, 240, 0, 220},
        {"ghost, place_empty", false, "mp_linear_step", 1, 240, 0, 200},
        {"ghost, its object", false, "mp_linear_step_object", -1, 240, 0, 200},
        {"ghost, another object", false, "mp_linear_step_object", 999, 240, 0, 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(0);
        const int32_t object = c.solid ? wall : ghost;
        CInstance* w = WallAt(0, 20, object);
        // The object index is known only at run time, so the table holds -1 and it is replaced
        // here.
        EXPECT_EQ(Call(c.builtin, {c.xg, 200, 20, c.last < 0 ? object : c.last}), c.result);
        EXPECT_EQ(self->x, c.x);
        w->SetPosition(-5000, -5000);
    }
}

TEST_F(MotionPlanningTest, PathFormsRecordTheStepsAndPutTheInstanceBack)
{
    const int32_t path = Path_Add();
    Reset(90);
    EXPECT_EQ(Call("mp_linear_path", {static_cast<double>(path), 210, 200, 4, 0}), 1);
    // The route begins with the starting position, so three steps give four points, and the last
    // one is the goal itself, not a full step to 212.
    EXPECT_EQ(Route(path), (Points{{200, 200}, {204, 200}, {208, 200}, {210, 200}}));
    EXPECT_EQ(Path_Get(path)->GetKind(), 0);
    EXPECT_FALSE(Path_Get(path)->IsClosed());
    // The steps moved the mover to 210 and turned it to 0; both position and direction must come
    // back.
    EXPECT_EQ(self->x, 200);
    EXPECT_EQ(self->direction, 90);

    // Blocked half-way: the route so far stays in the path.
    CInstance* w = WallAt(0, 8);
    // The wall at 208 covers 206 to 210. At 204 the mover's box ends at 205 and is clear, at 208
    // it overlaps, so only the first step is recorded. The path held four points before, which
    // shows that a new route replaces the old one.
    EXPECT_EQ(Call("mp_linear_path", {static_cast<double>(path), 212, 200, 4, 1}), 0);
    EXPECT_EQ(Route(path), (Points{{200, 200}, {204, 200}}));
    w->SetPosition(-5000, -5000);

    // Facing up it can only curve toward the goal and passes twice the straight distance first:
    // 0, with the route so far.
    Call("mp_potential_settings", {30, 10, 1, 1});
    EXPECT_EQ(Call("mp_potential_path", {static_cast<double>(path), 500, 200, 100, 2, 0}), 0);
    // The start and six steps of 100. The straight distance is 300 and the factor 2, so the route
    // is cut off around a length of 600.
    EXPECT_EQ(Path_Get(path)->GetNumberOfPoints(), 7);
    EXPECT_GT(Path_Get(path)->GetLength(), 600);
    // Turning from 90 to 60 moves x by 100 * cos(60) = 50.
    EXPECT_NEAR(Route(path)[1].first, 250, 1e-3) << "the first step turns by the maximum 30";
    EXPECT_EQ(self->x, 200);
    EXPECT_EQ(self->direction, 90);
    Reset(0);
    EXPECT_EQ(Call("mp_potential_path", {static_cast<double>(path), 500, 200, 100, 2, 0}), 1);
    EXPECT_EQ(Route(path), (Points{{200, 200}, {300, 200}, {400, 200}, {500, 200}}));
    EXPECT_EQ(self->x, 200);
    EXPECT_EQ(self->y, 200);
    EXPECT_EQ(self->direction, 0);

    // Walled in with no turn on the spot: 101 steps in a row add no length, then it gives up.
    Call("mp_potential_settings", {30, 10, 1, 0});
    Reset(0);
    std::vector<CInstance*> walls;
    // A full ring of 36 walls, one for each multiple of 10 degrees, so the mover has no free
    // candidate whichever way it faces.
    for (float a = 0; a < 360; a += 10) walls.push_back(WallAt(a, 100));
    EXPECT_EQ(Call("mp_potential_path_object", {static_cast<double>(path), 500, 200, 100, 10, static_cast<double>(wall)}), 0);
    // A step that does not move still adds a point, so the start and the 101 idle steps all show
    // in the count.
    EXPECT_EQ(Path_Get(path)->GetNumberOfPoints(), 1 + 101);
    EXPECT_EQ(self->x, 200);
    for (CInstance* inst : walls) inst->SetPosition(-5000, -5000);

    // Step size not above 0, a factor below 1 or a goal that is not a number: 0, path unchanged.
    Path_Get(path)->Clear();
    // A single marker point that none of these routes would produce; finding it alone at the end
    // proves that the refused calls neither cleared the path nor added to it.
    Path_Get(path)->AddPoint(1, 2, 100);
    const double p = path;
    for (const std::vector<double>& args : {std::vector<double>{p, 500, 200, 0, 2, 0}, {p, 500, 200, -5, 2, 0}, {p, 500, 200, 10, 0.5, 0},
                                            {p, 500, 200, 10, std::nan(""), 0}, {p, std::nan(""), 200, 10, 2, 0}})
        EXPECT_EQ(Call("mp_potential_path", args), 0);
    EXPECT_EQ(Call("mp_linear_path", {p, 500, 200, 0, 0}), 0);
    // An infinite goal is refused like one that is not a number; no count of steps could reach it.
    EXPECT_EQ(Call("mp_linear_path", {p, INFINITY, 200, 4, 0}), 0);
    EXPECT_EQ(Route(path), (Points{{1, 2}}));
    // Paths live in a table outside the fixture, so they are freed here and not in TearDown.
    Path_FreeAll();
}

TEST_F(MotionPlanningTest, ReportedErrors)
{
    ErrorScope errors(false);
    Reset(0);
    struct Case {
        const char* builtin;
        std::vector<double> args;
        bool hasSelf;
        const char* message;
    };
    // The messages are matched as substrings, so an entry may give only the beginning of the full
    // text.
    const Case cases[] = {
        {"mp_linear_step", {300, 200, 0, 0}, true, "mp_linear_step: the step size must be a number other than 0"},
        {"mp_potential_step", {300, 200, 0, 0}, true, "mp_potential_step: the step size must be a number other than 0"},
        {"mp_potential_step_object", {300, 200, std::nan(""), 0}, true, "mp_potential_step_object: the step size must be"},
        {"mp_linear_step", {300, 200, 4, 0}, false, "current self is not an instance"},
        {"mp_linear_path", {999, 300, 200, 4, 0}, true, "Trying to assign to a non-existing path."},
        {"mp_potential_path_object", {999, 300, 200, 4, 2, 0}, true, "Trying to assign to a non-existing path."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        // Called without the fixture's helper, which would put the mover in place of the null
        // self.
        RValue r = Test_CallBuiltin(c.builtin, c.hasSelf ? self : nullptr, c.args);
        EXPECT_NE(errors.Take().find(c.message), std::string::npos);
        RValue_Destroy(&r);
        // The mover is never reset inside the loop, so a move by any case would also show in the
        // ones after it.
        EXPECT_EQ(self->x, 200) << "no move";
    }
}

}  // namespace motion_planning_test
