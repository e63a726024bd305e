// Particle systems in running rooms of a writer-made game: systems of room layer elements made from
// the game's particle assets, the part_ built-ins on layers, the binding of persistent systems
// across room changes, the end-of-step update, particle_get_info, and the effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gc.h"
#include "fx/particle.h"
#include "gamedata/gen8.h"
#include "gamedata/particles.h"
#include "gamedata/room.h"
#include "script/builtins.h"
#include "shell/game_file.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/instances/builtin_variables.h"
#include "world/layers/layer.h"
#include "world/particles/particle_builtins.h"
#include "world/particles/particle_effects.h"
#include "world/rooms/room.h"

namespace particle_room_test {

using layersys::CLayer;
using layersys::CLayerManager;
using layersys::CLayerSet;

Value N(double x) { return Value::Real(x); }
Value S(const char* text) { return Value::Str(text); }
double Num(const char* name, const std::vector<Value>& args)
{
    const Value r = Test_Call(name, args);
    return r.v.kind == KIND_REAL || r.v.kind == KIND_BOOL ? r.v.real : -999;
}

CLayerSet* Layers() { return &Room_Current()->layers; }
int32_t LayerId(const char* name)
{
    const CLayer* l = CLayerManager::GetLayerFromName(Layers(), name);
    return l ? l->id : -1;
}

gamedata::RoomLayerRecord Layer(const char* name, int32_t id, int32_t depth, int32_t type = 2)
{
    gamedata::RoomLayerRecord l;
    l.name = name, l.id = id, l.depth = depth, l.type = type;
    return l;
}

class ParticleRooms : public ::testing::Test {
protected:
    // Rooms: 0 with layer "fx" (depth 100) holding an element of system asset 0 and a layer
    // "Instances"; 1 with its own "fx" at depth -50; 2 without "fx". With `assets`, emitter assets
    // A (burst 4), B (stream 2), C (stream 1, colours with alpha bytes) and system asset 0 [A, B, C].
    void Load(bool assets, float speed = 60)
    {
        gamedata::Writer w;
        gamedata::Gen8 header;
        header.windowWidth = 64, header.windowHeight = 48;
        header.roomOrder = {0, 1, 2};
        header.gameSpeed = speed;
        gamedata::WriteGen8(w, header);
        if (assets) {
            gamedata::ParticleEmitterRecord a, b, c;
            a.name = "A", a.mode = 1, a.number = 4, a.x = 10, a.y = 10;
            b.name = "B", b.mode = 0, b.number = 2;
            c.name = "C", c.mode = 0, c.number = 1, c.colours[0] = 0xFF0000FF;
            gamedata::WriteParticleEmitters(w, {a, b, c});
            gamedata::ParticleSystemRecord sys;
            sys.name = "ps_smoke", sys.xorigin = 3, sys.yorigin = 4, sys.emitters = {0, 1, 2};
            gamedata::WriteParticleSystems(w, {sys});
        }
        std::vector<std::optional<gamedata::RoomRecord>> rooms(3, gamedata::RoomRecord{});
        gamedata::RoomLayerRecord fx = Layer("fx", 1, 100, 3);
        if (assets) fx.particles.push_back({"ps_element", 0});
        rooms[0]->name = "r_a", rooms[0]->layers = {fx, Layer("Instances", 2, 0)};
        rooms[1]->name = "r_b", rooms[1]->layers = {Layer("fx", 3, -50, 3), Layer("Instances", 4, 0)};
        rooms[2]->name = "r_c", rooms[2]->layers = {Layer("Instances", 5, 0)};
        for (auto& r : rooms) r->width = 64, r->height = 48, r->speed = static_cast<int32_t>(speed);
        gamedata::WriteRoom(w, rooms);
        image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image, nullptr, Particle_RegisterFunctions)) << GameFile_Error();
        d.Start();
        ASSERT_EQ(d.Run(1), 1);
    }
    void Goto(int32_t room)
    {
        Command_RoomGoto(room);
        ASSERT_EQ(d.Run(1), 1);
        ASSERT_EQ(Room_Current()->index, room);
    }
    void TearDown() override { GC_FullCollect(); }

    ConsoleCapture output{OutputConsole};
    ConsoleCapture debug{DebugConsole};
    std::vector<uint8_t> image;
    FrameDriver d{false, GRDeviceBackend::kNull, 64, 48};
};

// The room's element made system 0 from the asset: emitter 0 is C, A burst at creation, B and C
// stream from the step on, and particle_get_info lists the emitters in asset order.
TEST_F(ParticleRooms, RoomElementsMakeSystemsFromAssets)
{
    ASSERT_NO_FATAL_FAILURE(Load(true));
    ASSERT_TRUE(ParticleSystem_Exists(0));
    const CParticleSystem& s = *ParticleSystem_Get(0);
    ASSERT_EQ(s.EmitterCount(), 3);
    EXPECT_STREQ(s.emitters[0]->name, "C");
    EXPECT_STREQ(s.emitters[2]->name, "A");
    EXPECT_EQ(Num("part_system_get_layer", {N(0)}), LayerId("fx"));
    // One step has run: 4 from the burst, 2 + 1 from the streams.
    EXPECT_EQ(Num("part_particles_count", {N(0)}), 7);
    Num("part_system_automatic_update", {N(0), N(0)});
    ASSERT_EQ(d.Run(2), 2);
    EXPECT_EQ(Num("part_particles_count", {N(0)}), 7);
    Num("part_system_update", {N(0)});
    EXPECT_EQ(Num("part_particles_count", {N(0)}), 10);

    Value info = Test_Call("particle_get_info", {N(0)});
    ASSERT_EQ(info.v.kind, KIND_OBJECT);
    QZObjectBase* o = info.v.obj;
    EXPECT_EQ(std::string(RValue_GetCString(o->FindMemberByName("name"))), "ps_smoke");
    EXPECT_EQ(o->FindMemberByName("xorigin")->real, 3);
    EXPECT_EQ(o->FindMemberByName("oldtonew")->real, 1);
    const RValue* emitters = o->FindMemberByName("emitters");
    ASSERT_EQ(emitters->kind, KIND_ARRAY);
    ASSERT_EQ(emitters->arr->length, 3);
    std::vector<std::string> names;
    for (int32_t i = 0; i < 3; ++i) names.push_back(RValue_GetCString(emitters->arr->items[i].obj->FindMemberByName("name")));
    EXPECT_EQ(names, std::vector<std::string>({"A", "B", "C"}));
    QZObjectBase* a = emitters->arr->items[0].obj;
    EXPECT_EQ(a->FindMemberByName("xmin")->real, 10);
    EXPECT_EQ(a->FindMemberByName("mode")->real, 1);
    QZObjectBase* type = emitters->arr->items[2].obj->FindMemberByName("parttype")->obj;
    EXPECT_EQ(type->FindMemberByName("ind")->real, 2);
    EXPECT_EQ(type->FindMemberByName("color1")->real, 4278190335.0);  // the alpha byte on top
    EXPECT_EQ(type->FindMemberByName("life_max")->real, 100);
    // Not a system asset: the result stays as it was.
    EXPECT_EQ(Test_Call("particle_get_info", {N(5)}).v.kind, KIND_UNDEFINED);
}

TEST_F(ParticleRooms, SystemBuiltinsOnLayers)
{
    ASSERT_NO_FATAL_FAILURE(Load(true));
    const double systems = ParticleSystem_Count().count;
    EXPECT_EQ(Num("part_system_create", {N(99)}), -1);
    EXPECT_EQ(Num("part_system_create_layer", {S("nope")}), -1);
    EXPECT_EQ(Num("part_system_create_layer", {S("fx"), N(1), N(7)}), -1);  // no asset 7
    EXPECT_EQ(ParticleSystem_Count().count, systems);
    EXPECT_EQ(Num("part_type_exists", {N(-1)}), 0);

    const double p = Num("part_system_create", {});
    ASSERT_GE(p, 0);
    // Made at depth 0, on a layer made for that depth.
    const CLayer* own = CLayerManager::GetLayerFromID(Layers(), static_cast<int32_t>(Num("part_system_get_layer", {N(p)})));
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->dynamic);
    EXPECT_EQ(Num("part_system_layer", {N(p), S("fx")}), -1);  // -1 also when moved
    EXPECT_EQ(Num("part_system_get_layer", {N(p)}), LayerId("fx"));
    EXPECT_EQ(ParticleSystem_Get(static_cast<int32_t>(p))->depth, 100);
    EXPECT_EQ(CLayerManager::GetLayerFromID(Layers(), own->id), nullptr) << "the emptied depth layer went";

    // A depth change moves the element at the deferred flush.
    const double q = Num("part_system_create_layer", {S("Instances"), N(0), N(0)});
    ASSERT_GE(q, 0);
    EXPECT_EQ(Num("part_emitter_create", {N(q)}), 3);  // three from the asset
    Num("part_system_depth", {N(q), N(-70)});
    ASSERT_EQ(d.Run(1), 1);
    const CLayer* moved = CLayerManager::GetLayerFromID(Layers(), static_cast<int32_t>(Num("part_system_get_layer", {N(q)})));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->depth, -70);
    // A clear takes the emitters and brings the element back to depth 0.
    Num("part_system_clear", {N(q)});
    EXPECT_EQ(Num("part_emitter_create", {N(q)}), 0);
    EXPECT_EQ(CLayerManager::GetLayerFromID(Layers(), static_cast<int32_t>(Num("part_system_get_layer", {N(q)})))->depth, 0);
    Num("part_system_destroy", {N(q)});
    EXPECT_EQ(Num("part_system_exists", {N(q)}), 0);
    EXPECT_EQ(Num("part_system_get_layer", {N(q)}), -1);
}

// A persistent system on "fx" of room 0 is on room 1's "fx", then on a new "fx" at its depth in
// room 2; the system of room 0's element, owned by the room, is gone.
TEST_F(ParticleRooms, PersistentSystemsFollowTheirLayerByName)
{
    ASSERT_NO_FATAL_FAILURE(Load(true));
    const double p = Num("part_system_create_layer", {S("fx"), N(1)});
    const double owned = Num("part_system_create_layer", {S("fx")});
    ASSERT_GE(owned, 0);
    ASSERT_NO_FATAL_FAILURE(Goto(1));
    EXPECT_FALSE(ParticleSystem_Exists(0));
    EXPECT_FALSE(ParticleSystem_Exists(static_cast<int32_t>(owned)));
    EXPECT_EQ(Num("part_system_get_layer", {N(p)}), LayerId("fx"));
    EXPECT_EQ(CLayerManager::GetLayerFromID(Layers(), LayerId("fx"))->depth, -50);
    ASSERT_NO_FATAL_FAILURE(Goto(2));
    const CLayer* made = CLayerManager::GetLayerFromName(Layers(), "fx");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->depth, 100);
    EXPECT_EQ(Num("part_system_get_layer", {N(p)}), made->id);
    // Unnamed layers are not remembered: a system on a depth layer gets one at its depth again.
    const double loose = Num("part_system_create", {});
    Num("part_system_depth", {N(loose), N(33)});
    ASSERT_NO_FATAL_FAILURE(Goto(0));
    const CLayer* depthLayer = CLayerManager::GetLayerFromID(Layers(), static_cast<int32_t>(Num("part_system_get_layer", {N(loose)})));
    ASSERT_NE(depthLayer, nullptr);
    EXPECT_EQ(depthLayer->depth, 33);
}

class ParticleEffects : public ParticleRooms {
protected:
    void SetFps(int32_t (*fps)())
    {
        BuiltinVariableHooks hooks = Variable_BuiltIn_Hooks();
        saved = hooks;
        hooks.fps = fps;
        Variable_BuiltIn_SetHooks(hooks);
    }
    void TearDown() override
    {
        Variable_BuiltIn_SetHooks(saved);
        ParticleRooms::TearDown();
    }
    BuiltinVariableHooks saved = Variable_BuiltIn_Hooks();
};

struct ExplosionCase {
    float speed;
    int32_t (*fps)();
    double tau;
    float v, k;
    int32_t lifeMin, lifeMax;
};

// effect_create_above (explosion, medium): 20 particles in the colour and one black centre.
void CheckExplosion(const ExplosionCase& c)
{
    EXPECT_EQ(Effect_TimeFactor(), c.tau);
    Test_Call("effect_create_above", {N(0), N(20), N(30), N(1), N(0x00FF00)});
    const int32_t above = g_Particles.effects.above;
    ASSERT_TRUE(ParticleSystem_Exists(above));
    ASSERT_TRUE(ParticleSystem_Exists(g_Particles.effects.below));
    EXPECT_EQ(ParticleSystem_Get(above)->depth, -15000);
    EXPECT_EQ(ParticleType_Count().count, 35);
    const std::vector<CParticle>& list = ParticleSystem_Get(above)->emitters[0]->particles;
    ASSERT_EQ(list.size(), 21u);
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_FLOAT_EQ(list[i].speed, c.v);
        EXPECT_TRUE(list[i].life >= c.lifeMin && list[i].life <= c.lifeMax) << list[i].life;
        EXPECT_EQ(list[i].colour, 0x00FF00u);
        EXPECT_FLOAT_EQ(ParticleType_Get(list[i].type)->speedIncr, -c.k);
    }
    EXPECT_EQ(list[20].colour, 0u);
    EXPECT_EQ(list[20].life, c.lifeMax);
}

// At 60 frames per second the effects take half the table's steps and twice its lives.
TEST_F(ParticleEffects, At60FramesPerSecond)
{
    ASSERT_NO_FATAL_FAILURE(Load(false, 60));
    SetFps([] { return 60; });
    CheckExplosion({60, nullptr, 0.5, 2, 0.09f, 24, 34});

    const int32_t above = g_Particles.effects.above;
    Test_Call("effect_clear", {});
    EXPECT_EQ(ParticleSystem_ParticleCount(above), 0);
    EXPECT_TRUE(ParticleSystem_Exists(above));
    EXPECT_EQ(ParticleType_Count().count, 35);
    EXPECT_EQ(Num("part_type_create", {}), 35);
    // Every kind and size makes its particles; a kind outside 0-11 makes none.
    for (int32_t kind = 0; kind <= 12; ++kind)
        for (int32_t size = 0; size <= 2; ++size) Test_Call("effect_create_below", {N(kind), N(10), N(10), N(size), N(0xFFFFFF)});
    EXPECT_EQ(ParticleSystem_ParticleCount(g_Particles.effects.below),
              3 * 21 + 3 + 3 + (75 + 150 + 250) + 2 * (6 + 11 + 16) + 3 + 3 + 3 + 3 + (2 + 5 + 9) + (1 + 3 + 7));
    EXPECT_EQ(ParticleSystem_Get(g_Particles.effects.below)->depth, 50);
}

TEST_F(ParticleEffects, At30FramesPerSecondTheTableHolds)
{
    ASSERT_NO_FATAL_FAILURE(Load(false, 30));
    SetFps([] { return 30; });
    CheckExplosion({30, nullptr, 1, 4, 0.18f, 12, 17});
}

}  // namespace particle_room_test
