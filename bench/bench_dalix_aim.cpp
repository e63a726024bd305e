// o_dalix's `try_shot` through its case table of 24 state names (goal: under 1 us a call), from the
// first name ("stand", which enters "shot") and from the last ("cshot_down45" with down held,
// which enters "cshot_down60"). The timed calls run on states without start methods, so that no
// bullet is made and the time is the aim scheme's own: the timer, the count, the table, the rule
// and the switch. A second pair times the table's lookup alone and reports its share of the call;
// a third runs on the real states, where entering "shot" makes a bullet, for comparison.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench_orvandel.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/players/o_dalix.h"
#include "world/instances/instance_table.h"
#include "world/rooms/room.h"

using namespace game;

namespace {

// CPU time of the benchmark's thread, in nanoseconds (the machine may be shared, so wall time
// would count other processes' turns).
double CpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

constexpr int32_t kGame = 150, kInput = 120, kDalix = 9, kNormal = 198;

const Text kStand{"stand"};
const Text kShot{"shot"};
const Text kCshotDown45{"cshot_down45"};
const Text kCshotDown60{"cshot_down60"};

std::map<std::string, double> g_ns;

struct Report {
    ~Report()
    {
        if (g_ns.empty()) return;
        std::printf("\no_dalix try_shot through its 24-name case table (goal 1000 ns a call; CPU time of the thread):\n");
        for (const char* from : {"first", "last"}) {
            const double call = g_ns[std::string("call/") + from], lookup = g_ns[std::string("lookup/") + from];
            const double fired = g_ns[std::string("fired/") + from];
            std::printf("  from the %-5s name  %6.0f ns a call, text comparisons %4.0f ns (%.0f%%), with the real states %6.0f ns\n", from,
                        call, lookup, call > 0 ? 100 * lookup / call : 0, fired);
        }
        std::printf("  (with the real states \"shot\" makes a bullet; the ladder family's states fire nothing yet)\n");
    }
} g_report;

// The room: the game controller (the team's values), the input controller, and dalix standing.
struct AimRoom {
    BenchOrvandel game;
    Code me{nullptr, nullptr};
    AimRoom()
    {
        game.StageRoom(640, 480);
        game.Place(kGame, 0, 0);
        game.Place(kInput, 0, 0);
        game.Place(kDalix, 100, 200);
        game.Start();
        me = Code(Instance_FindById(200003), nullptr);
    }
    // The states the calls pass through, registered again without start methods in a map of their
    // own, so that entering them fires nothing.
    void Silence()
    {
        const Value map = me.call(fn_ds_map_create);
        const struct {
            const Text& name;
            double event, frame;
        } states[] = {{kStand, 2, 0}, {kShot, 2, 9}, {kCshotDown45, 4, 62}, {kCshotDown60, 4, 61}};
        for (const auto& s : states)
            me.call(fn_ds_map_add, map, s.name, actor::NewState(me, s.event, Value::Array({s.frame}), Value(), Value(), Value()));
        me[v_anim_map] = map;
    }
};

const Text& From(bool last) { return last ? kCshotDown45 : kStand; }

void Aim(const Code& me, bool last)
{
    me[v_anim] = From(last);
    me[v_xd] = 0;
    me[v_yd] = last ? 1 : 0;
    me[v_shot_tm] = 0;
}

void BM_TryShot(benchmark::State& state)
{
    const bool last = state.range(0) != 0;
    AimRoom room;
    room.Silence();
    const Value tryShot = room.me[v_try_shot];
    const double start = CpuNs();
    for (auto _ : state) {
        Aim(room.me, last);
        benchmark::DoNotOptimize(room.me.invoke(tryShot));
    }
    g_ns[std::string("call/") + (last ? "last" : "first")] = (CpuNs() - start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TryShot)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// The lookup alone: the state's name read from the instance and compared down the table.
void BM_TryShotLookup(benchmark::State& state)
{
    const bool last = state.range(0) != 0;
    AimRoom room;
    room.me[v_anim] = From(last);
    const TextSwitch& table = dalix::AimTable();
    const double start = CpuNs();
    for (auto _ : state) benchmark::DoNotOptimize(table.Select(room.me[v_anim]));
    g_ns[std::string("lookup/") + (last ? "last" : "first")] = (CpuNs() - start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TryShotLookup)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// With the real states: each call makes a bullet; the bullets are cleared every 256 calls.
void BM_TryShotFiring(benchmark::State& state)
{
    const bool last = state.range(0) != 0;
    AimRoom room;
    const Value tryShot = room.me[v_try_shot];
    long n = 0;
    const double start = CpuNs();
    for (auto _ : state) {
        Aim(room.me, last);
        benchmark::DoNotOptimize(room.me.invoke(tryShot));
        if (++n % 256 == 0) {
            room.me.with(kNormal, [](Code& b) { b.call(fn_instance_destroy); });
            Room_Current()->RemoveDestroyedInstances(false);
        }
    }
    g_ns[std::string("fired/") + (last ? "last" : "first")] = (CpuNs() - start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TryShotFiring)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace
