// One Step of o_x at the size of a stage (goal: under 10 us a step): the character runs, dash-jumps
// and shoots, over and over, on a floor in a 4000 x 2000 room of 2,000 solids and ground tops, its
// intents given through o_input's action slots. A second run times the collision_rectangle and
// instance_position calls inside the same steps and reports their share of the step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench_instances.h"
#include "bench_orvandel.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "ratio_report.h"
#include "world/views/camera_manager.h"
#include "world/instances/instance_table.h"
#include "world/rooms/room.h"

using namespace game;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kSolid = 66, kGroundTop = 185, kX = 97, kBuster = 116, kShadow = 182;
constexpr int32_t kGame = 150, kInput = 120;
// o_input's action slots the player's Step reads.
constexpr int kRightHeld = 6, kShotHeld = 8, kJumpHeld = 10, kJumpPressed = 11, kRushPressed = 12;
// The character's floor and where each run starts.
constexpr float kFloorX = 1900, kFloorY = 1040, kStartX = 1960;
const Text kRush{"rush"};

struct Timed {
    const char* name;
    BuiltinRoutine original = nullptr;
    double ns = 0;
    long calls = 0;
};
Timed g_rect{"collision_rectangle"}, g_position{"instance_position"};

template <Timed& T>
void TimedRoutine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const auto start = Clock::now();
    T.original(result, self, other, argc, args);
    T.ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    ++T.calls;
}

double g_stepNs = 0, g_profiledStepNs = 0;
long g_profiledSteps = 0;

struct Report {
    ~Report()
    {
        if (g_stepNs <= 0) return;
        std::printf("\no_x Step (running, dash-jumping, shooting among 2,000 solids and ground tops):\n");
        std::printf("  %.0f ns a step (goal 10000)\n", g_stepNs);
        if (g_profiledSteps <= 0) return;
        for (const Timed* t : {&g_rect, &g_position})
            std::printf("  %-20s %.1f calls a step, %.0f ns a step, %.0f%% of the timed step\n", t->name,
                        static_cast<double>(t->calls) / static_cast<double>(g_profiledSteps), t->ns / static_cast<double>(g_profiledSteps),
                        100 * t->ns / (g_profiledStepNs * static_cast<double>(g_profiledSteps)));
    }
} g_stepReport;

// The room: the controllers the Step reads, the character on its floor under a view that follows
// it, and a 50 x 40 grid of 80 x 50 cells of solids and ground tops around, with no tile in the
// character's corridor; the tiles left out of the grid lie along the bottom.
struct XStepRoom {
    BenchOrvandel game;
    Code me{nullptr, nullptr};
    XStepRoom()
    {
        game.StageRoom(4000, 2000, 1880, 860);
        g_CameraManager.SetFirstFreeHint(g_CameraManager.LastIndex());
        game.Place(kGame, 0, 0);
        game.Place(kInput, 0, 0);
        game.Place(kX, kStartX, kFloorY - 1);
        int n = 0, left = 0;
        for (int row = 0; row < 40; ++row)
            for (int col = 0; col < 50; ++col) {
                const float x = 80.0f * static_cast<float>(col), y = 50.0f * static_cast<float>(row);
                if (x >= 1880 && x < 2240 && y >= 900 && y < 1050) {
                    ++left;
                    continue;
                }
                game.Place(n++ % 2 ? kSolid : kGroundTop, x + 8, y + 8);
            }
        game.Place(kGroundTop, kFloorX, kFloorY);  // the floor, 320 pixels wide
        game.Room().instances.back().xscale = 20;
        for (int i = 1; i < left; ++i) game.Place(kSolid, 24.0f * static_cast<float>(i), 1992);
        game.Start();
        me = Code(Instance_FindById(200003), nullptr);
        global(v_play) = 1;
    }
    // One step: the intents of the run's phase, the clock, the Step, and the removal of the
    // instances destroyed in it, which the frame runs after every step (without it the shots
    // destroyed at each landing would stay in the spatial tree and the object's list for good).
    void Step()
    {
        const Code::Target in = me.at(kInput);
        for (int slot : {kRightHeld, kShotHeld, kJumpHeld, kJumpPressed, kRushPressed}) in[v_action][slot] = 0;
        in[v_action][kRightHeld] = 1;
        in[v_action][kShotHeld] = 1;
        const Value anim = me[v_anim];
        if (me[v_anim_event] == 2 && !(anim == kRush)) {
            // Landed: back to the start, the shots and after-images gone (their own Steps, which
            // end them, do not run here), and a new dash.
            me[v_x] = kStartX;
            for (int32_t object : {kBuster, kShadow}) me.with(object, [](Code& s) { s.call(fn_instance_destroy); });
            in[v_action][kRushPressed] = 1;
        } else if (anim == kRush && me[v_anim_time] >= 4) {
            in[v_action][kJumpPressed] = 1;
            in[v_action][kJumpHeld] = 1;
        } else if (me[v_anim_event] == 3) {
            in[v_action][kJumpHeld] = 1;
        }
        global(v_time) += 1;
        mvl_Object_o_player_Step_0(reinterpret_cast<CInstance*>(me.self), reinterpret_cast<CInstance*>(me.self));
        Room_Current()->RemoveDestroyedInstances(false);
    }
};

void BM_XStep(benchmark::State& state)
{
    XStepRoom room;
    const BenchAlive alive(true);
    const auto start = Clock::now();
    for (auto _ : state) room.Step();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (!alive.Check(state, static_cast<double>(state.iterations()))) return;
    state.SetItemsProcessed(state.iterations());
    g_stepNs = ns / static_cast<double>(state.iterations());
}
BENCHMARK(BM_XStep)->Unit(benchmark::kMicrosecond);

// The same steps with the two collision queries timed from inside.
void BM_XStepProfiled(benchmark::State& state)
{
    XStepRoom room;
    for (Timed* t : {&g_rect, &g_position}) {
        int32_t index = -1;
        Code_Function_Find(t->name, &index);
        Code_Function_GetRow(index, nullptr, &t->original, nullptr);
        t->ns = 0, t->calls = 0;
    }
    Code_Function_Replace(g_rect.name, &TimedRoutine<g_rect>);
    Code_Function_Replace(g_position.name, &TimedRoutine<g_position>);
    const BenchAlive alive(true);
    const auto start = Clock::now();
    for (auto _ : state) room.Step();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    Code_Function_Replace(g_rect.name, g_rect.original);
    Code_Function_Replace(g_position.name, g_position.original);
    if (!alive.Check(state, static_cast<double>(state.iterations()))) return;
    g_profiledSteps = static_cast<long>(state.iterations());
    g_profiledStepNs = ns / static_cast<double>(state.iterations());
}
BENCHMARK(BM_XStepProfiled)->Unit(benchmark::kMicrosecond);

}  // namespace
