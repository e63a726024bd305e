// The collision pass against an all-pairs brute-force overlap count, on 2,000 instances with
// 16 x 16 boxes spread at random over a 2048 x 2048 room, every instance moving by a small random
// step each game step. The pass side is a real game step's collision work: the moves through the
// position setter, then Collision_RunPass (tree refresh of the moved instances, testing, and the
// collision events of every touching pair, whose handler only counts). The brute-force side makes
// the same moves on plain boxes and tests every pair with the same overlap rule (boxes overlap and
// the overlap covers a pixel centre in both axes). At exit the ratio (brute-force time / pass time)
// is printed, with the pairs each side found per step. Both run the same number of steps from the
// same start, so the pair counts must agree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "core/gc.h"
#include "gfx/sprite.h"
#include "world/collision/collision.h"
#include "world/collision/collision_pass.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

namespace {

constexpr int kInstances = 2000;
constexpr float kRoom = 2048;
constexpr float kSize = 16;
constexpr int kSteps = 64;  // game steps per benchmark iteration (the moves repeat after them)

int64_t g_events = 0;
void CountCollision(CInstance*, CInstance*) { ++g_events; }

// Start positions and the per-step moves, the same for both sides.
struct Motion {
    std::vector<float> x, y;
    std::vector<float> dx, dy;  // kSteps x kInstances
    Motion()
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> at(0, kRoom - kSize), step(-2, 2);
        for (int i = 0; i < kInstances; ++i) x.push_back(at(rng)), y.push_back(at(rng));
        for (int i = 0; i < kSteps * kInstances; ++i) dx.push_back(step(rng)), dy.push_back(step(rng));
    }
};
const Motion& TheMotion()
{
    static const Motion m;
    return m;
}

struct Results {
    double passNs = 0, bruteNs = 0;  // best time per game step
    double passPairs = 0, brutePairs = 0;
    ~Results()
    {
        if (passNs == 0 || bruteNs == 0) return;
        std::printf("\ncollision pass vs all-pairs brute-force overlap count, %d moving instances, per game step:\n", kInstances);
        std::printf("  pass %10.1f us (%.1f touching pairs)  brute force %10.1f us (%.1f touching pairs)  ratio %.2fx\n", passNs / 1000,
                    passPairs, bruteNs / 1000, brutePairs, bruteNs / passNs);
        if (passPairs != brutePairs) std::printf("  MISMATCH: the two sides found different pairs\n");
    }
} g_results;

void Record(double& best, std::chrono::steady_clock::time_point start, int64_t iterations)
{
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      (static_cast<double>(iterations) * kSteps);
    if (best == 0 || ns < best) best = ns;
}

void BM_CollisionPass(benchmark::State& state)
{
    auto sprite = std::make_unique<CSprite>();
    sprite->width = sprite->height = 16;
    sprite->bboxRight = sprite->bboxBottom = 15;
    sprite->frames = 1;
    Sprite_ClearTable();
    const int32_t spriteIndex = Sprite_Add(std::move(sprite));
    Instance_UseSpriteTable();
    Event_ClearHandlers();
    Object_Init();
    CObject* object = Object_Add("o_mover", -1);
    object->sprite_index = spriteIndex;
    Event_SetHandler(object->index, EV_COLLISION, object->index, CountCollision);
    ObjectLists_Build();
    CRoom room;
    Room_SetCurrentRoom(&room, 0);
    Collision_ResetTree();

    const Motion& m = TheMotion();
    std::vector<CInstance*> instances;
    for (int i = 0; i < kInstances; ++i) {
        auto* inst = new CInstance(INSTANCE_ID_FIRST + i, object->index);
        GC_AddRoot(inst);
        instances.push_back(inst);
        inst->SetObjectIndex(object->index, true);
        inst->InitPosition(m.x[static_cast<size_t>(i)], m.y[static_cast<size_t>(i)]);
        Collision_AddInstance(inst);
    }
    g_events = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int s = 0; s < kSteps; ++s) {
            const float* dx = &m.dx[static_cast<size_t>(s) * kInstances];
            const float* dy = &m.dy[static_cast<size_t>(s) * kInstances];
            for (int i = 0; i < kInstances; ++i) {
                CInstance* inst = instances[static_cast<size_t>(i)];
                inst->SetPosition(inst->x + dx[i], inst->y + dy[i]);
            }
            Collision_RunPass();
        }
    }
    Record(g_results.passNs, start, static_cast<int64_t>(state.iterations()));
    g_results.passPairs = static_cast<double>(g_events) / 2 / (static_cast<double>(state.iterations()) * kSteps);
    state.SetLabel("collision pass");

    Collision_ResetTree();
    Room_SetCurrentRoom(nullptr, -1);
    Event_ClearHandlers();
    for (CInstance* inst : instances) GC_RemoveRoot(inst);
    Object_FreeAll();
    GC_FullCollect();
    Instance_SetSpriteLookup(nullptr);
    Sprite_ClearTable();
}

void BM_BruteForce(benchmark::State& state)
{
    const Motion& m = TheMotion();
    std::vector<float> x = m.x, y = m.y;
    std::vector<float> l(kInstances), t(kInstances), r(kInstances), b(kInstances);
    int64_t pairs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int s = 0; s < kSteps; ++s) {
            const float* dx = &m.dx[static_cast<size_t>(s) * kInstances];
            const float* dy = &m.dy[static_cast<size_t>(s) * kInstances];
            for (int i = 0; i < kInstances; ++i) {
                x[static_cast<size_t>(i)] += dx[i];
                y[static_cast<size_t>(i)] += dy[i];
                l[static_cast<size_t>(i)] = x[static_cast<size_t>(i)];
                t[static_cast<size_t>(i)] = y[static_cast<size_t>(i)];
                r[static_cast<size_t>(i)] = x[static_cast<size_t>(i)] + kSize;
                b[static_cast<size_t>(i)] = y[static_cast<size_t>(i)] + kSize;
            }
            for (size_t i = 0; i < kInstances; ++i) {
                for (size_t j = i + 1; j < kInstances; ++j) {
                    const float L = std::max(l[i], l[j]), R = std::min(r[i], r[j]);
                    const float T = std::max(t[i], t[j]), B = std::min(b[i], b[j]);
                    pairs +=
                        (L <= R) & (T <= B) && std::floor(L + 0.5f) != std::floor(R + 0.5f) && std::floor(T + 0.5f) != std::floor(B + 0.5f);
                }
            }
        }
        benchmark::DoNotOptimize(pairs);
    }
    Record(g_results.bruteNs, start, static_cast<int64_t>(state.iterations()));
    g_results.brutePairs = static_cast<double>(pairs) / (static_cast<double>(state.iterations()) * kSteps);
    state.SetLabel("all-pairs brute force");
}

BENCHMARK(BM_CollisionPass)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_BruteForce)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
