// The game's script library at the sizes of a stage: anim_update of 200 actors, each in a 4-frame
// state with an update method (goal: under 2 us an actor-step), and move_y at yspd 6 and move_x
// among 2,000 solids and ground tops in a 4000 x 2000 room (goals: under 5 us and 2 us a call).
// The moves are measured against the raw collision_rectangle calls they make (7 for a free fall
// of 6 pixels, 1 for a free horizontal move), made from compiled code in the same room.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_orvandel.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "ratio_report.h"
#include "world/events/events.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"

using namespace game;

namespace {

constexpr int kActors = 200;
constexpr int32_t kSolid = 66;
constexpr int32_t kGroundTop = 185;
const Text kWalk{"walk"};

double g_animNs = 0;  // anim_update, ns an actor-step

RatioReport g_report("Game scripts (per call)", "script", "raw collision_rectangle calls", [](const RatioReport&) {
    if (g_animNs > 0) std::printf("  anim_update of %d actors: %.0f ns an actor-step (goal 2000)\n", kActors, g_animNs);
});

RValue& BenchState(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_BenchState");
    c[v_event] = 2;
    c[v_image] = Value::Array({0, 1, 2, 3});
    c[v_time] = Value::Array({4, 8, 12, 16});
    c[v_update] = c.arg(0);
    return c.ret();
}

RValue& BenchUpdate(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_BenchUpdate");
    return c.ret();
}

// The state's logic: nothing, so that the measure is the animation system's own.
void BenchLogic(CInstance*, CInstance*) {}

void BM_AnimUpdate(benchmark::State& state)
{
    BenchOrvandel game;
    const int32_t object = Object_Add("b_actor", -1)->index;
    Event_SetHandler(object, 7, 12, &BenchLogic);
    for (int i = 0; i < kActors; ++i) game.Place(object, static_cast<float>(16 * i), 100);
    game.Start();
    std::vector<Code> actors;
    for (int i = 0; i < kActors; ++i) {
        CInstance* inst = Instance_FindById(200001 + i);
        Code c(inst, inst);
        c.run(mvl_Script_anim_init);
        c.run(mvl_Script_anim_add, kWalk, c.construct(BenchState, c.method(BenchUpdate)));
        c.run(mvl_Script_anim_switch, kWalk);
        actors.push_back(c);
    }
    const auto start = RatioReport::Clock::now();
    for (auto _ : state)
        for (const Code& c : actors) c.run(mvl_Script_anim_update);
    state.SetItemsProcessed(state.iterations() * kActors);
    const double seconds = std::chrono::duration<double>(RatioReport::Clock::now() - start).count();
    g_animNs = seconds * 1e9 / static_cast<double>(state.iterations() * kActors);
}
BENCHMARK(BM_AnimUpdate)->Unit(benchmark::kMicrosecond);

// 2,000 solids and ground tops on a 50 x 40 grid of 80 x 50 cells; the mover's cell stays empty.
constexpr float kMoverX = 2000 + 40, kMoverY = 1000 + 25;

struct MoveRoom {
    BenchOrvandel game;
    Code mover{nullptr, nullptr};
    MoveRoom()
    {
        game.Room().width = 4000;
        game.Room().height = 2000;
        const int32_t object = Object_Add("b_mover", -1)->index;
        int n = 0;
        for (int row = 0; row < 40; ++row)
            for (int col = 0; col < 50; ++col) {
                const float x = 80.0f * static_cast<float>(col), y = 50.0f * static_cast<float>(row);
                if (x == 2000 && y == 1000) continue;
                game.Place(n++ % 2 ? kSolid : kGroundTop, x + 8, y + 8);
            }
        game.Place(kSolid, 0, 1992);  // the 2,000th
        game.Place(object, kMoverX, kMoverY);
        game.Start();
        CInstance* inst = Instance_FindById(200001 + 2000);
        mover = Code(inst, inst);
        mover[v_hw] = 6, mover[v_hh] = 23;
        mover[v_xspd] = 0, mover[v_xspd_ex] = 0, mover[v_xspd_rate] = 1, mover[v_yspd] = 0;
    }
    void Reset() const
    {
        mover[v_x] = kMoverX;
        mover[v_y] = kMoverY;
    }
};

// One move a step from the mover's place, made by a script or by the raw calls it makes.
template <class Move>
void MoveBench(benchmark::State& state, const char* key, bool script, Move move)
{
    MoveRoom room;
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        room.Reset();
        move(room.mover);
    }
    g_report.Record(state, key, script, start);
}

void BM_MoveY(benchmark::State& state)
{
    MoveBench(state, "move_y at yspd 6", true, [](const Code& c) {
        c[v_yspd] = 6;
        benchmark::DoNotOptimize(c.run(mvl_Script_move_y));
    });
}
BENCHMARK(BM_MoveY);

// A free fall of 6 pixels: a landing test before each pixel and before the remainder.
void BM_MoveYRaw(benchmark::State& state)
{
    MoveBench(state, "move_y at yspd 6", false, [](const Code& c) {
        c[v_yspd] = 6;
        for (int i = 0; i < 7; ++i)
            benchmark::DoNotOptimize(c.call(fn_collision_rectangle, kMoverX - 6, kMoverY + i, kMoverX + 5, kMoverY + i + 1, kGroundTop, false, true));
    });
}
BENCHMARK(BM_MoveYRaw);

void BM_MoveX(benchmark::State& state)
{
    MoveBench(state, "move_x at xspd 3", true, [](const Code& c) {
        c[v_xspd] = 3;
        benchmark::DoNotOptimize(c.run(mvl_Script_move_x));
    });
}
BENCHMARK(BM_MoveX);

// A free horizontal move: one probe ahead.
void BM_MoveXRaw(benchmark::State& state)
{
    MoveBench(state, "move_x at xspd 3", false, [](const Code& c) {
        c[v_xspd] = 3;
        benchmark::DoNotOptimize(c.call(fn_collision_rectangle, kMoverX, kMoverY - 22, kMoverX + 8, kMoverY, kSolid, false, true));
    });
}
BENCHMARK(BM_MoveXRaw);

// What the game's compiled code does most, on one actor among 8 of its object: reads and writes of
// its own and built-in variables, built-in calls on numbers and a with over the object's
// instances; a step of it is 8 variable reads, 4 writes, 3 calls and one with of 8 visits.
void BM_GameCodeAccessAndCalls(benchmark::State& state)
{
    BenchOrvandel game;
    const int32_t object = Object_Add("b_busy", -1)->index;
    for (int i = 0; i < 8; ++i) game.Place(object, static_cast<float>(16 * i), 100);
    game.Start();
    CInstance* inst = Instance_FindById(200001);
    const Code c(inst, inst);
    const Value target = object;
    c.with(target, [](const Code& w) { w[v_xspd] = 0; });
    c[v_hw] = 6, c[v_xspd] = 1.5, c[v_yspd] = 0;
    for (auto _ : state) {
        c[v_yspd] = c.call(fn_max, c[v_yspd] + 0.25, -4);
        c[v_x] = c[v_x] + c[v_xspd];
        c[v_hw] = c.call(fn_point_distance, c[v_x], c[v_y], 0, 0);
        c.with(target, [](const Code& w) { w[v_xspd] += 1; });
        benchmark::DoNotOptimize(c.call(fn_max, c[v_hw], c[v_xspd]));
    }
    if (c[v_x].real() == 0) state.SkipWithError("the actor did not move");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameCodeAccessAndCalls)->Unit(benchmark::kNanosecond);

}  // namespace
