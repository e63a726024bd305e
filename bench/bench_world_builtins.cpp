// World built-ins called through the built-in table, each against the least its work could cost:
// 1. collision_rectangle against 10,000 instances (16 x 16 boxes over a 3200 x 3200 room) through
//    the spatial tree, against a brute-force loop that asks every one of the same instances its
//    own rectangle test until the first hit.
// 2. instance_nearest over 10,000 instances, against a plain loop over 10,000 (x, y) pairs.
// 3. instance_create_depth then instance_destroy of 10,000 instances in one step, and of 200 as shots
//    and effects come and go, with the room's removal of the destroyed ones and the frame's collect
//    stage (which frees them, so that later steps reuse their memory), against new and delete of as
//    many plain objects in a vector (goal: under 1 us per instance). At 10,000 a step the collector is
//    given an 8 ms budget, as such a game would set it.
// 4. tilemap_set of every cell of a 256 x 256 tilemap, against plain stores into a 256 x 256
//    array of words.
// At exit the time per operation of each side and the ratios are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "core/clock.h"
#include "core/gc.h"
#include "core/rvalue.h"
#include "script/builtins.h"
#include "shell/run.h"
#include "world/events/events.h"
#include "world/rooms/game_builtins.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/instances/instance_list.h"
#include "world/layers/layer.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/collision/spatial_tree_collision.h"

namespace {

constexpr int kInstances = 10000;
constexpr int kQueries = 1000;
constexpr int kTiles = 256;
constexpr float kRoom = 3200;

using Clock = std::chrono::steady_clock;

struct Pair {
    double builtin = 0, plain = 0;  // best ns per operation
    double Ratio() const { return plain > 0 ? builtin / plain : 0; }
};

struct Results {
    Pair rectangle, nearest, life[2], tilemap;  // life: 10,000 a step, 200 a step
    ~Results()
    {
        if (rectangle.builtin > 0 && rectangle.plain > 0)
            std::printf("\ncollision_rectangle, %d instances: tree %.0f ns per query, brute-force loop %.0f ns  (brute / tree %.1fx)\n",
                        kInstances, rectangle.builtin, rectangle.plain, rectangle.plain / rectangle.builtin);
        if (nearest.builtin > 0 && nearest.plain > 0)
            std::printf("instance_nearest, %d instances: %.1f us per call, plain loop over (x, y) pairs %.1f us  (ratio %.1fx)\n",
                        kInstances, nearest.builtin / 1000, nearest.plain / 1000, nearest.Ratio());
        for (int i = 0; i < 2; ++i)
            if (life[i].builtin > 0 && life[i].plain > 0)
                std::printf("instance_create_depth + instance_destroy + removal + collect stage, %s a step: %.0f ns per instance, new + delete "
                            "of plain objects %.0f ns  (ratio %.1fx; goal under 1000 ns)\n",
                            i ? "200" : "10,000", life[i].builtin, life[i].plain, life[i].Ratio());
        if (tilemap.builtin > 0 && tilemap.plain > 0)
            std::printf("tilemap_set over %d x %d: %.1f ns per cell, plain stores %.2f ns  (ratio %.1fx)\n", kTiles, kTiles,
                        tilemap.builtin, tilemap.plain, tilemap.Ratio());
    }
} g_results;

void Record(double& best, Clock::time_point start, int64_t operations)
{
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(operations);
    if (best == 0 || ns < best) best = ns;
}

bool Box16(int32_t sprite, InstanceSpriteInfo* out)
{
    if (sprite != 0) return false;
    *out = InstanceSpriteInfo{};
    out->frames = 1;
    out->width = out->height = 16;
    out->bboxRight = out->bboxBottom = 15;
    return true;
}

// A current room with one object of a 16 x 16 box sprite and the game family registered; taken
// down by the destructor (the room frees what is left in it).
class World {
public:
    explicit World(bool layerMode = false)
    {
        GameSpeed_SetVersion2Timing(layerMode);
        Run_Reset();
        Event_ClearHandlers();
        Object_Init();
        Instance_SetSpriteLookup(Box16);
        object = Object_Add("o_box", -1);
        object->sprite_index = 0;
        ObjectLists_Build();
        room = new CRoom();
        Room_SetCurrentRoom(room, 0);
        Collision_State().ResetTree();
        Code_Function_Clear();
        Game_RegisterFunctions();
        layersys::CLayerManager::RegisterBuiltins();
    }
    ~World()
    {
        for (CInstance* inst : made) inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
        room->RemoveDestroyedInstances(false);
        Room_SetCurrentRoom(nullptr, -1);
        layersys::CLayerManager::ClearRoomLayers(&room->layers);
        delete room;
        Collision_State().ResetTree();
        Object_FreeAll();
        GC_FullCollect();
        Instance_SetSpriteLookup(nullptr);
        Code_Function_Clear();
        GameSpeed_SetVersion2Timing(false);
    }
    // Calls the built-in (found once) with real arguments; the result is released.
    void Call(int32_t id, std::initializer_list<double> numbers, CInstance* self = nullptr)
    {
        RValue args[8];
        int n = 0;
        for (double v : numbers) RValue_FromReal(&args[n++], v);
        RValue result;
        RValue_FromReal(&result, 0);
        Code_Function_Call(id, result, self, self, n, args);
        benchmark::DoNotOptimize(result.real);
        RValue_Destroy(&result);
    }
    static int32_t Find(const char* name)
    {
        int32_t id = -1;
        Code_Function_Find(name, &id);
        return id;
    }
    void Scatter(std::vector<float>* xs = nullptr, std::vector<float>* ys = nullptr)
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> at(0, kRoom - 16);
        for (int i = 0; i < kInstances; ++i) {
            const float x = at(rng), y = at(rng);
            made.push_back(Command_CreateAtDepth(object->index, x, y, 0, nullptr, nullptr));
            if (xs) xs->push_back(x), ys->push_back(y);
        }
    }

    CObject* object = nullptr;
    CRoom* room = nullptr;
    std::vector<CInstance*> made;
};

struct Query {
    float x1, y1, x2, y2;
};
std::vector<Query> Queries()
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> at(0, kRoom - 64), size(8, 64);
    std::vector<Query> q;
    for (int i = 0; i < kQueries; ++i) {
        const float x = at(rng), y = at(rng);
        q.push_back({x, y, x + size(rng), y + size(rng)});
    }
    return q;
}

void BM_CollisionRectangleTree(benchmark::State& state)
{
    World w;
    w.Scatter();
    const int32_t id = World::Find("collision_rectangle");
    const std::vector<Query> queries = Queries();
    for (const Query& q : queries) w.Call(id, {q.x1, q.y1, q.x2, q.y2, -3, 0, 0});  // tree built and settled
    const auto start = Clock::now();
    for (auto _ : state)
        for (const Query& q : queries) w.Call(id, {q.x1, q.y1, q.x2, q.y2, static_cast<double>(w.object->index), 0, 0});
    Record(g_results.rectangle.builtin, start, static_cast<int64_t>(state.iterations()) * kQueries);
}

void BM_CollisionRectangleBruteForce(benchmark::State& state)
{
    World w;
    w.Scatter();
    const std::vector<Query> queries = Queries();
    const auto start = Clock::now();
    for (auto _ : state) {
        for (const Query& q : queries) {
            CInstance* hit = nullptr;
            for (CInstance* inst : w.made)
                if (inst->CollisionRectangle(q.x1, q.y1, q.x2, q.y2, false)) {
                    hit = inst;
                    break;
                }
            benchmark::DoNotOptimize(hit);
        }
    }
    Record(g_results.rectangle.plain, start, static_cast<int64_t>(state.iterations()) * kQueries);
}

void BM_InstanceNearest(benchmark::State& state)
{
    World w;
    w.Scatter();
    const int32_t id = World::Find("instance_nearest");
    const auto start = Clock::now();
    for (auto _ : state) w.Call(id, {1234, 567, static_cast<double>(w.object->index)});
    Record(g_results.nearest.builtin, start, static_cast<int64_t>(state.iterations()));
}

void BM_NearestPlainLoop(benchmark::State& state)
{
    std::vector<float> xs, ys;
    {
        World w;
        w.Scatter(&xs, &ys);
    }
    const auto start = Clock::now();
    for (auto _ : state) {
        float best = 1e30f;
        int bestIndex = -1;
        for (size_t i = 0; i < xs.size(); ++i) {
            const float dx = xs[i] - 1234, dy = ys[i] - 567, d = dx * dx + dy * dy;
            if (d < best) best = d, bestIndex = static_cast<int>(i);
        }
        benchmark::DoNotOptimize(bestIndex);
    }
    Record(g_results.nearest.plain, start, static_cast<int64_t>(state.iterations()));
}

void BM_CreateAndDestroy(benchmark::State& state)
{
    const int perStep = static_cast<int>(state.range(0));
    World w;
    const int32_t create = World::Find("instance_create_depth"), destroy = World::Find("instance_destroy");
    std::vector<CInstance*> step;
    step.reserve(perStep);
    // The collector's default budget of 100 us a step frees a few thousand instances a step; a game
    // that makes 10,000 a step gives it more (gc_target_frame_time), or its memory grows step by step.
    const int64_t budget = GC_GetTargetFrameTime();
    if (perStep > 1000) GC_SetTargetFrameTime(8000);
    const auto start = Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < perStep; ++i)
            w.Call(create, {static_cast<double>(i % 100) * 32, static_cast<double>(i / 100) * 32, 0, static_cast<double>(w.object->index)});
        for (CInstance* inst : w.room->Active()) step.push_back(inst);
        for (CInstance* inst : step) w.Call(destroy, {}, inst);
        step.clear();
        w.room->RemoveDestroyedInstances(false);
        GC_Collect(-1);  // the frame's collect stage, which frees what the step destroyed
    }
    Record(g_results.life[perStep == 200].builtin, start, static_cast<int64_t>(state.iterations()) * perStep);
    GC_SetTargetFrameTime(budget);
}

struct PlainInstance {
    float x, y;
    int32_t object, depth;
    double fields[16];
};

void BM_CreateAndDestroyPlain(benchmark::State& state)
{
    const int perStep = static_cast<int>(state.range(0));
    std::vector<PlainInstance*> all;
    all.reserve(perStep);
    const auto start = Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < perStep; ++i)
            all.push_back(new PlainInstance{static_cast<float>(i % 100) * 32, static_cast<float>(i / 100) * 32, 0, 0, {}});
        benchmark::DoNotOptimize(all.data());
        for (PlainInstance* p : all) delete p;
        all.clear();
    }
    Record(g_results.life[perStep == 200].plain, start, static_cast<int64_t>(state.iterations()) * perStep);
}

void BM_TilemapSet(benchmark::State& state)
{
    World w(true);
    const int32_t layer = layersys::CLayerManager::AddLayer(&w.room->layers, 0, "tiles")->id;
    RValue args[6];
    RValue_FromReal(&args[0], layer);
    for (int i = 1; i < 4; ++i) RValue_FromReal(&args[i], 0);
    RValue_FromReal(&args[4], kTiles);
    RValue_FromReal(&args[5], kTiles);
    RValue made;
    RValue_FromReal(&made, -1);
    Code_Function_Call(World::Find("layer_tilemap_create"), made, nullptr, nullptr, 6, args);
    const double map = made.real;
    const int32_t set = World::Find("tilemap_set");
    const auto start = Clock::now();
    for (auto _ : state)
        for (int y = 0; y < kTiles; ++y)
            for (int x = 0; x < kTiles; ++x)
                w.Call(set, {map, static_cast<double>((x + y) & 7), static_cast<double>(x), static_cast<double>(y)});
    Record(g_results.tilemap.builtin, start, static_cast<int64_t>(state.iterations()) * kTiles * kTiles);
}

void BM_TilemapPlainStores(benchmark::State& state)
{
    std::vector<uint32_t> cells(kTiles * kTiles);
    const auto start = Clock::now();
    for (auto _ : state) {
        for (int y = 0; y < kTiles; ++y)
            for (int x = 0; x < kTiles; ++x) cells[static_cast<size_t>(y * kTiles + x)] = static_cast<uint32_t>((x + y) & 7);
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    Record(g_results.tilemap.plain, start, static_cast<int64_t>(state.iterations()) * kTiles * kTiles);
}

BENCHMARK(BM_CollisionRectangleTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionRectangleBruteForce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstanceNearest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearestPlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateAndDestroy)->Arg(10000)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateAndDestroyPlain)->Arg(10000)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TilemapSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TilemapPlainStores)->Unit(benchmark::kMillisecond);

}  // namespace
