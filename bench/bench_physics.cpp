// The physics step of a room against the engine's own step, and the physics particle solve.
//
// Step: 500 dynamic 1 x 1 metre boxes resting in a pile on a static floor (a Collision event for
// every box-floor and box-box pair, whose handler only counts). Our side is the room's step
// (removed-instance pass, engine step, write-back of every instance, the contacts merged and
// performed as Collision events); the peer is the engine's Step alone on an identical world. Both
// settle the same pile first, so they time the same work; sleeping is off, so that every step solves
// every contact of the pile. The ratio printed is ours / engine.
//
// Particles: 5,000 water particles of radius 0.5 m settled in a pool on a static floor; one solve
// of a 1/60 s step (the contact search, pressure, damping, fixture collisions).
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/gc.h"
#include "fx/physics_particles.h"
#include "fx/physics_world.h"
#include "gfx/sprite.h"
#include "ratio_report.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

namespace {

constexpr int kBoxes = 500;
constexpr int kSettle = 240;  // steps before timing

int64_t g_collisions = 0;
void CountCollision(CInstance*, CInstance*) { ++g_collisions; }

RatioReport& Report()
{
    static RatioReport r("physics room step vs the engine's Step alone, 500 resting boxes", "room step", "engine Step");
    return r;
}

// A room of scale 0.1 with a floor and a pile of boxes, built the same way for both sides.
class Pile {
public:
    Pile()
    {
        Sprite_ClearTable();
        Event_ClearHandlers();
        Object_Init();
        box_ = Object_Add("o_box", -1);
        floor_ = Object_Add("o_floor", -1);
        Event_SetHandler(box_->index, EV_COLLISION, floor_->index, CountCollision);
        Event_SetHandler(box_->index, EV_COLLISION, box_->index, CountCollision);
        // Objects using physics: their Collision events enter the pair set the categories come from.
        box_->physics = floor_->physics = true;
        ObjectLists_Build();
        room_.speed = 60;
        Room_SetCurrentRoom(&room_, 0);
        world_ = new CPhysicsWorld(0.1f, 60);
        // Awake all the time, so that every step solves every contact of the pile.
        world_->Engine()->SetAllowSleeping(false);
        room_.physicsWorld = world_;
        Bind(floor_, 600, 1000, 600, 10, 0);
        for (int i = 0; i < kBoxes; ++i) Bind(box_, 100 + (i % 50) * 20.5f, 980 - (i / 50) * 20.5f, 10, 10, 1);
    }
    ~Pile()
    {
        for (CInstance* inst : instances_) {
            Physics_ReleaseInstanceBody(inst);
            GC_RemoveRoot(inst);
        }
        room_.Active().Clear();
        delete world_;
        room_.physicsWorld = nullptr;
        Room_SetCurrentRoom(nullptr, -1);
        Event_ClearHandlers();
        Object_FreeAll();
        GC_FullCollect();
    }
    CRoom& room() { return room_; }
    CPhysicsWorld& world() { return *world_; }

private:
    // An instance at (x, y) pixels with a box of half extents (hw, hh) pixels.
    void Bind(CObject* object, float x, float y, float hw, float hh, float density)
    {
        auto* inst = new CInstance(INSTANCE_ID_FIRST + static_cast<int32_t>(instances_.size()), object->index);
        GC_AddRoot(inst);
        instances_.push_back(inst);
        inst->InitPosition(x, y);
        room_.Active().Add(inst);
        CPhysicsFixture* f = CPhysicsFixture::Create();
        f->SetBoxShape(hw * world_->scale, hh * world_->scale);
        f->SetDensity(density);
        Physics_BindFixture(world_, f, inst, 0, 0, false);
        CPhysicsFixture::Delete(f->id);
    }

    CRoom room_;
    CPhysicsWorld* world_ = nullptr;
    CObject* box_ = nullptr;
    CObject* floor_ = nullptr;
    std::vector<CInstance*> instances_;
};

void BM_PhysicsRoomStep(benchmark::State& state)
{
    Pile pile;
    for (int i = 0; i < kSettle; ++i) Physics_StepRoom(&pile.room(), 60, false);
    g_collisions = 0;
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) Physics_StepRoom(&pile.room(), 60, false);
    Report().Record(state, "500 boxes", true, start);
    state.counters["collision events/step"] = static_cast<double>(g_collisions) / static_cast<double>(state.iterations());
}

void BM_EngineStep(benchmark::State& state)
{
    Pile pile;
    for (int i = 0; i < kSettle; ++i) Physics_StepRoom(&pile.room(), 60, false);
    b2World* engine = pile.world().Engine();
    // The engine alone: no contact listener gathering records that nobody pops.
    engine->SetContactListener(nullptr);
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) engine->Step(1.0f / 60, 10, 10);
    Report().Record(state, "500 boxes", false, start);
}

void BM_ParticleSolve(benchmark::State& state)
{
    b2World engine(b2Vec2(0, 10));
    b2BodyDef bd;
    bd.position.Set(0, 60);
    b2PolygonShape floor;
    floor.SetAsBox(200, 1);
    engine.CreateBody(&bd)->CreateFixture(&floor, 0);
    PhysicsParticleSystem ps(&engine);
    ps.SetRadius(0.5f);
    for (int i = 0; i < 5000; ++i) ps.CreateParticle(0, -37.5f + (i % 100) * 0.75f, 58 - (i / 100) * 0.75f, 0, 0, 0xFFFFFFFF, 0);
    for (int i = 0; i < 60; ++i) {
        ps.Solve(1.0f / 60, 0, 10);
        engine.Step(1.0f / 60, 10, 10);
    }
    for (auto _ : state) ps.Solve(1.0f / 60, 0, 10);
    state.counters["particles"] = ps.Count();
}

BENCHMARK(BM_PhysicsRoomStep)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_EngineStep)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_ParticleSolve)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
