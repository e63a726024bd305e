// One game step (Run_Update) over 10,000 instances of an object whose only handler is an empty
// Step event, against the least such a step could cost: a plain loop over 10,000 objects calling
// an empty function through a pointer each holds. The instances have a 4-frame sprite and stand
// still, so the step's other stages find little to do: the animation advance, the alarm, other and
// collision passes over objects without handlers, the motion pass, and the three step passes. At
// exit the nanoseconds per instance of each side and the ratio (Update / plain loop) are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/gc.h"
#include "shell/run.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_list.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/collision/spatial_tree_collision.h"

namespace {

constexpr int kInstances = 10000;

struct Results {
    double updateNs = 0, loopNs = 0;  // best time per instance
    ~Results()
    {
        if (updateNs == 0 || loopNs == 0) return;
        std::printf("\nRun_Update with an empty Step event vs a plain loop calling an empty function through a pointer, %d instances:\n",
                    kInstances);
        std::printf("  Update %.2f ns per instance  plain loop %.2f ns per instance  ratio %.1fx\n", updateNs, loopNs, updateNs / loopNs);
    }
} g_results;

void Record(double& best, std::chrono::steady_clock::time_point start, int64_t iterations)
{
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      (static_cast<double>(iterations) * kInstances);
    if (best == 0 || ns < best) best = ns;
}

void EmptyStep(CInstance*, CInstance*) {}

bool FourFrames(int32_t sprite, InstanceSpriteInfo* out)
{
    if (sprite != 0) return false;
    *out = InstanceSpriteInfo{};
    out->frames = 4;
    out->width = out->height = 16;
    out->bboxRight = out->bboxBottom = 15;
    return true;
}

void BM_Update(benchmark::State& state)
{
    Run_Reset();
    Event_ClearHandlers();
    Object_Init();
    Instance_SetSpriteLookup(FourFrames);
    CObject* object = Object_Add("o_idle", -1);
    object->sprite_index = 0;
    Event_SetHandler(object->index, EV_STEP, EV_STEP_NORMAL, EmptyStep);
    ObjectLists_Build();
    auto* room = new CRoom();
    Room_SetCurrentRoom(room, 0);
    Collision_State().ResetTree();

    std::vector<CInstance*> instances;
    for (int i = 0; i < kInstances; ++i) {
        auto* inst = new CInstance(INSTANCE_ID_FIRST + i, object->index);
        GC_AddRoot(inst);
        CObject::AddInstance(object, inst);
        inst->InitPosition(static_cast<float>(i % 100) * 16, static_cast<float>(i / 100) * 16);
        room->Active().Add(inst);
        instances.push_back(inst);
    }
    Run_Update();  // settles the first boxes and queues
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) Run_Update();
    Record(g_results.updateNs, start, static_cast<int64_t>(state.iterations()));
    state.SetLabel("Run_Update");

    Room_SetCurrentRoom(nullptr, -1);
    room->Active().Clear();
    delete room;
    Collision_State().ResetTree();
    Event_ClearHandlers();
    for (CInstance* inst : instances) {
        inst->RemoveFromCollision();
        CObject::RemoveInstance(object, inst);
        GC_RemoveRoot(inst);
    }
    Object_FreeAll();
    GC_FullCollect();
    Instance_SetSpriteLookup(nullptr);
}

struct Plain {
    void (*step)(Plain* self);
    float x, y;
};

__attribute__((noinline)) void EmptyPlainStep(Plain* self) { benchmark::DoNotOptimize(self); }

void BM_PlainLoop(benchmark::State& state)
{
    std::vector<Plain> objects(kInstances, Plain{&EmptyPlainStep, 0, 0});
    benchmark::DoNotOptimize(objects.data());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (Plain& p : objects) p.step(&p);
        benchmark::ClobberMemory();
    }
    Record(g_results.loopNs, start, static_cast<int64_t>(state.iterations()));
    state.SetLabel("plain loop through a pointer");
}

BENCHMARK(BM_Update)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
