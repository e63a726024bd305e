// The x characters' teleport actors: the entrance that starts gameplay and brings the character,
// the change that swaps the two members (departure and arrival), and the teleport-out at a stage
// clear; o_x2's actors, which take everything but the character they bring from o_x's, and sovek's
// and dalix's, which bring their own frames, sounds and character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/player_room.h"

namespace x_actors_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kX = 97, kX2 = 110, kSovek = 7, kDalix = 9;
constexpr int32_t kGroundTop = 185;
constexpr int32_t kSpace = 32;

const Text kClimb{"climb"};

const Code kCode(nullptr, nullptr);
bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }
std::string Anim(const Code::Target& t) { return t[v_anim].get().text(); }

// The controllers with a floor of ground tops whose top row is y = 201; the camera stays at (0, 0).
struct ActorRoom : PlayerRoom {
    ActorRoom()
    {
        Start();
        global(v_ri) = 0;
        global(v_role) = Value::Array({0, 3});
        global(v_hp) = Value::Array({30, 30});
        global(v_rp) = Value::Array({30, 30});
        global(v_mp) = Value::Array({70, 70});
        for (double x = 0; x < 320; x += 16) Create(x, kFloor + 1, kGroundTop);
    }
    static constexpr double kFloor = 200;
    // Every instance of the objects gone.
    static void Clear(std::initializer_list<int32_t> objects)
    {
        for (int32_t object : objects) kCode.with(object, [](Code& s) { s.call(fn_instance_destroy); });
    }
};

// The entrance drops from 192 pixels above the spawn point at 10 a step, lands on its 20th step
// and, when the 15 landing frames have played (76 steps), starts gameplay and gives way to the
// character, on its 95th step.
TEST(XActors, TheEntranceLandsThenStartsGameplayWithTheCharacter)
{
    ActorRoom room;
    struct Case {
        int32_t actor, character, sound;
        double lastFrame;  // shown on step 94
    };
    for (const Case k : {Case{142, kX, 40, 15}, Case{15, kX2, 40, 15}, Case{188, kSovek, 45, 12}, Case{197, kDalix, 1, 13}}) {
        SCOPED_TRACE(k.actor);
        ActorRoom::Clear({kX, kX2, kSovek, kDalix});
        global(v_play) = 0;
        ScriptRoom::Builtin("audio_stop_all", {});
        const Code::Target a = kCode.at(PlayerRoom::Create(100, ActorRoom::kFloor, k.actor));
        EXPECT_EQ(a[v_y].real(), 8);
        EXPECT_EQ(a[v_depth].real(), 4);
        EXPECT_EQ(Anim(a), "down");
        EXPECT_TRUE(Playing(71));
        std::vector<double> ys;
        for (int step = 1; step <= 20; ++step) {
            room.Run(1);
            ys.push_back(a[v_y].real());
        }
        EXPECT_EQ(ys, (std::vector<double>{18, 28, 38, 48, 58, 68, 78, 88, 98, 108, 118, 128, 138, 148, 158, 168, 178, 188, 198, 200}));
        EXPECT_EQ(Anim(a), "land");
        EXPECT_EQ(a[v_image_index].real(), 1);
        room.Run(74);
        EXPECT_EQ(a[v_image_index].real(), k.lastFrame) << "step 94";
        EXPECT_EQ(GameHarness::Global("play").real(), 0);
        EXPECT_EQ(GameHarness::Count(k.character), 0);
        room.Run(1);
        EXPECT_EQ(GameHarness::Global("play").real(), 1);
        EXPECT_EQ(GameHarness::Count(k.actor), 0);
        EXPECT_TRUE(Playing(k.sound));
        ASSERT_EQ(GameHarness::Count(k.character), 1);
        const Code::Target c = kCode.at(GameHarness::First(k.character));
        EXPECT_EQ(c[v_x].real(), 100);
        EXPECT_EQ(c[v_y].real(), ActorRoom::kFloor);
    }
}

// A change with the full gauge: the departure actor leaves from the character and the arrival
// actor of the other member drops onto it while the character waits hidden; after 16 steps it
// lands and after 31 the hidden character goes and the arriving one stands there, facing the same
// way, still in the air or on the ladder when the departing one was (sovek and dalix arriving in the
// air with their extra air action spent).
TEST(XActors, AChangeSwapsTheCharacterThroughItsActors)
{
    ActorRoom room;
    struct Case {
        double role0, role1;  // the team: the first member leaves, the second arrives
        int32_t from, leave, come, to;
        const char* state;  // the departing character's, and so the arriving one's
        const Text* enter;  // how the case puts the departing character in it (null: it stands)
        double y;
        std::vector<double> land;  // the arrival actor's landing frames, in turn
    };
    const std::vector<double> xLand{1, 3, 4, 5}, sovekLand{1, 2, 4, 5};
    const Case cases[] = {
        {0, 3, kX, 5, 2, kX2, "stand", nullptr, 200, xLand},
        {3, 0, kX2, 84, 154, kX, "fall", &kFall, 60, xLand},
        {0, 3, kX, 5, 2, kX2, "climb", &kClimb, 120, xLand},
        {0, 1, kX, 5, 117, kSovek, "fall", &kFall, 60, sovekLand},
        {1, 0, kSovek, 67, 154, kX, "stand", nullptr, 200, xLand},
        {1, 2, kSovek, 67, 124, kDalix, "fall", &kFall, 60, xLand},
        {2, 1, kDalix, 163, 117, kSovek, "climb", &kClimb, 120, sovekLand},
        {2, 0, kDalix, 163, 154, kX, "stand", nullptr, 200, xLand},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from << " to " << k.to << " in " << k.state);
        ActorRoom::Clear({kX, kX2, kSovek, kDalix, 5, 84, 67, 163});
        global(v_ri) = 0;
        global(v_role) = Value::Array({k.role0, k.role1});
        global(v_at) = 18;
        const Value me = PlayerRoom::Create(100, k.y, k.from);
        const Code::Target c = kCode.at(me);
        c[v_image_xscale] = -1;
        if (k.enter) Code(reinterpret_cast<CInstance*>(c.object()), nullptr).run(mvl_Script_anim_switch, *k.enter);
        room.KeyDown(room.Frame() + 1, kSpace);
        room.Run(1);
        room.KeyUp(room.Frame() + 1, kSpace);
        EXPECT_EQ(GameHarness::Global("at").real(), 0);
        EXPECT_EQ(GameHarness::Global("ri").real(), 1);
        EXPECT_EQ(GameHarness::Count(k.leave), 1);
        ASSERT_EQ(GameHarness::Count(k.come), 1);
        const Code::Target come = kCode.at(GameHarness::First(k.come));
        EXPECT_EQ(come[v_x].real(), 100);
        EXPECT_EQ(come[v_ystart].real(), k.y);
        EXPECT_FALSE(c[v_visible]);
        EXPECT_TRUE(c[v_auto]);
        // Its 15 steps of falling 12 pixels from 192 above.
        std::vector<double> ys;
        while (Anim(come) == "down" && ys.size() < 20) {
            ys.push_back(come[v_y].real());
            room.Run(1);
        }
        EXPECT_EQ(ys.size(), 16u) << "lands on its 16th step";
        EXPECT_EQ(come[v_y].real(), k.y);
        std::vector<double> frames{come[v_image_index].real()};
        for (int step = 0; step < 14; ++step) {
            room.Run(1);
            if (come[v_image_index].real() != frames.back()) frames.push_back(come[v_image_index].real());
        }
        EXPECT_EQ(frames, k.land);
        EXPECT_TRUE(PlayerRoom::Exists(me)) << "step 30";
        EXPECT_EQ(GameHarness::Count(k.to), 0);
        room.Run(1);
        EXPECT_FALSE(PlayerRoom::Exists(me));
        EXPECT_EQ(GameHarness::Count(k.come), 0);
        ASSERT_EQ(GameHarness::Count(k.to), 1);
        const Code::Target n = kCode.at(GameHarness::First(k.to));
        EXPECT_EQ(n[v_x].real(), 100);
        EXPECT_EQ(n[v_y].real(), k.y);
        EXPECT_EQ(n[v_image_xscale].real(), -1);
        EXPECT_EQ(Anim(n), k.state);
        if ((k.to == kSovek || k.to == kDalix) && k.enter == &kFall) {
            EXPECT_EQ(n[v_double].real(), 0);
        }
        EXPECT_TRUE(n[v_visible]);
    }
}

// A change in the middle of an attack closes the leaving character's hitbox at once, and the keys
// held in the change step (attack, jump, dash, special, a direction) move nothing in it: hidden,
// it neither attacks nor shoots nor steers until the arriving character replaces it.
TEST(XActors, AChangeClosesTheHitboxAndTheLeavingCharacterTakesNoInput)
{
    ActorRoom room;
    constexpr int32_t kJ = 74, kK = 75, kL = 76, kH = 72, kD = 68;
    constexpr int32_t kPlayerShot = 8;
    struct Case {
        double role0, role1;
        int32_t from;
        bool swing;  // its own attack opens the hitbox; otherwise the case opens one
    };
    for (const Case k : {Case{1, 0, kSovek, true}, Case{0, 1, kX, false}, Case{2, 0, kDalix, false}}) {
        SCOPED_TRACE(k.from);
        ActorRoom::Clear({kX, kX2, kSovek, kDalix, kHitbox, kPlayerShot, 5, 67, 163, 154, 117, 124});
        global(v_ri) = 0;
        global(v_role) = Value::Array({k.role0, k.role1});
        global(v_at) = 18;
        const Value me = PlayerRoom::Create(100, ActorRoom::kFloor, k.from);
        room.Run(1);
        const Code c(reinterpret_cast<CInstance*>(kCode.at(me).object()), nullptr);
        if (k.swing) {
            room.KeyDown(room.Frame() + 1, kJ);
            room.KeyUp(room.Frame() + 2, kJ);
            for (int step = 0; step < 20 && GameHarness::Count(kHitbox) == 0; ++step) room.Run(1);
        } else {
            c.run(mvl_Script_act_hitbox, 20, -11, 85, 2);
        }
        ASSERT_EQ(GameHarness::Count(kHitbox), 1);
        for (int32_t key : {kSpace, kJ, kK, kL, kH, kD}) room.KeyDown(room.Frame() + 1, key);
        room.Run(1);
        for (int32_t key : {kSpace, kJ, kK, kL, kH, kD}) room.KeyUp(room.Frame() + 1, key);
        ASSERT_TRUE(c[v_auto].get().truthy()) << "changed";
        EXPECT_EQ(c[v_hitbox].real(), -4);
        for (int step = 0; step < 30; ++step) {
            EXPECT_EQ(GameHarness::Count(kHitbox), 0) << step;
            EXPECT_EQ(GameHarness::Count(kPlayerShot), 0) << step;
            const std::string anim = c[v_anim].get().text();
            EXPECT_TRUE(anim == "fall" || anim == "fall2") << anim << " at " << step;
            EXPECT_EQ(c[v_x].real(), 100) << step;
            room.Run(1);
        }
    }
}

// The departure drifts 0.8 a step toward the view's centre line (left from on it) and rises 0.6
// for 16 steps while its four frames play, then rises 12 a step until it is 8 above the view.
TEST(XActors, TheDepartureDriftsToTheMiddleThenRisesOutOfView)
{
    ActorRoom room;
    struct Case {
        int32_t actor;
        double x, drift;
        int32_t sound;
        double first;  // the first frame of its four; the rising frame follows the fourth
    };
    const Case cases[] = {{5, 100, 0.8, 24, 3}, {5, 160, -0.8, 24, 3}, {84, 240, -0.8, 24, 3}, {67, 100, 0.8, 47, 4}, {163, 160, -0.8, 14, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.actor << " at " << k.x);
        ScriptRoom::Builtin("audio_stop_all", {});
        const Value a = PlayerRoom::Create(k.x, 100, k.actor);
        const Code::Target t = kCode.at(a);
        EXPECT_EQ(t[v_xspd].real(), k.drift);
        EXPECT_TRUE(Playing(k.sound));
        std::vector<double> frames;
        for (int step = 1; step <= 16; ++step) {
            room.Run(1);
            frames.push_back(t[v_image_index].real() - k.first);
        }
        EXPECT_EQ(frames, (std::vector<double>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4}));
        EXPECT_EQ(Anim(t), "up");
        // Positions are kept in single precision.
        EXPECT_NEAR(t[v_x].real(), k.x + 16 * k.drift, 1e-3);
        EXPECT_NEAR(t[v_y].real(), 100 - 9.6, 1e-3);
        room.Run(1);
        EXPECT_NEAR(t[v_y].real(), 100 - 9.6 - 12, 1e-3);
        EXPECT_NEAR(t[v_x].real(), k.x + 16 * k.drift, 1e-3) << "no drift while rising";
        // 90.4 - 12 n <= -8 first at n = 9.
        room.Run(7);
        EXPECT_TRUE(PlayerRoom::Exists(a));
        room.Run(1);
        EXPECT_FALSE(PlayerRoom::Exists(a));
    }
}

// At a stage clear the character gives way to its teleport-out, which stands 48 steps with its
// sound once on step 44 and rises 10 a step from step 49 until it is 8 above the view. x's show
// seven frames, the first for 4 steps; sovek's and dalix's eight, the first for 20 and 12 steps
// (dalix's second for 12).
TEST(XActors, TheTeleportOutStandsSoundsOnceAndRises)
{
    ActorRoom room;
    struct Case {
        int32_t character, actor;
        std::vector<double> frames;  // on steps 3, 4, 13 and from 27 on
    };
    const Case cases[] = {
        {kX, 196, {0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7}},
        {kX2, 186, {0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7}},
        {kSovek, 100, {0, 0, 0, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8}},
        {kDalix, 165, {0, 0, 1, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.actor);
        const Value me = PlayerRoom::Create(100, 100, k.character);
        Code(reinterpret_cast<CInstance*>(kCode.at(me).object()), nullptr).invoke(kCode.at(me)[v_go]);
        EXPECT_FALSE(PlayerRoom::Exists(me));
        ASSERT_EQ(GameHarness::Count(k.actor), 1);
        const Code::Target t = kCode.at(GameHarness::First(k.actor));
        EXPECT_EQ(t[v_x].real(), 100);
        std::vector<double> frames, soundOn;
        for (int step = 1; step <= 48; ++step) {
            ScriptRoom::Builtin("audio_stop_all", {});
            room.Run(1);
            if (step == 3 || step == 4 || step == 13 || step >= 27) frames.push_back(t[v_image_index].real());
            if (Playing(42)) soundOn.push_back(step);
            EXPECT_EQ(t[v_y].real(), 100) << step;
        }
        EXPECT_EQ(frames, k.frames);
        EXPECT_EQ(soundOn, (std::vector<double>{44}));
        EXPECT_EQ(Anim(t), "up");
        room.Run(1);
        EXPECT_EQ(t[v_y].real(), 90);
        // 100 - 10 n <= -8 first at n = 11.
        room.Run(9);
        EXPECT_EQ(GameHarness::Count(k.actor), 1);
        room.Run(1);
        EXPECT_EQ(GameHarness::Count(k.actor), 0);
    }
}

// The rising teleport-out goes in the step that takes it 8 pixels above the top of the view, or
// further, and not before: from 102 a step lands on -8 exactly, from 103 one stops at -7; with the
// camera 40 lower, the line moves with it.
TEST(XActors, TheTeleportOutGoesEightPixelsAboveTheView)
{
    ActorRoom room;
    struct Case {
        double camY, y;
        int rises;  // rising steps until it is gone
    };
    for (const Case& k : {Case{0, 102, 11}, Case{0, 103, 12}, Case{40, 142, 11}}) {
        SCOPED_TRACE(testing::Message() << "from " << k.y << ", camera at " << k.camY);
        // The stage controller holds the camera between its limits.
        kCode.at(kStage)[v_min_y] = k.camY;
        kCode.at(kStage)[v_max_y] = k.camY;
        const Value me = PlayerRoom::Create(100, k.y, kX);
        Code(reinterpret_cast<CInstance*>(kCode.at(me).object()), nullptr).invoke(kCode.at(me)[v_go]);
        const Code::Target t = kCode.at(GameHarness::First(196));
        room.Run(48);
        ASSERT_EQ(Anim(t), "up");
        ASSERT_EQ(t[v_y].real(), k.y);
        ASSERT_EQ(kCode.run(mvl_Script_cam_y).real(), k.camY);
        room.Run(k.rises - 1);
        ASSERT_EQ(GameHarness::Count(196), 1);
        EXPECT_EQ(t[v_y].real(), k.y - 10 * (k.rises - 1));
        EXPECT_GT(t[v_y].real(), k.camY - 8);
        room.Run(1);
        EXPECT_EQ(GameHarness::Count(196), 0);
    }
}

// A stage's life for each character in turn: it enters, hands over to its partner by a change and
// the partner leaves at the clear. Gameplay starts once, one character stands after each
// handover, and every actor's animation maps go with it.
TEST(XActors, EachCharacterEntersChangesAndLeaves)
{
    ActorRoom room;
    struct Case {
        double role, partner;
        int32_t born, character, next, go;
    };
    const Case cases[] = {{0, 1, 142, kX, kSovek, 100}, {1, 2, 188, kSovek, kDalix, 165}, {2, 0, 197, kDalix, kX, 196}};
    std::vector<std::pair<double, double>> maps;  // every actor's two maps
    auto keep = [&](int32_t object) {
        const Code::Target t = kCode.at(GameHarness::First(object));
        maps.emplace_back(t[v_anim_map].real(), t[v_anim_endmap].real());
        EXPECT_TRUE(ScriptRoom::Builtin("ds_exists", {maps.back().first, 1}).truthy());
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.born);
        ActorRoom::Clear({kX, kX2, kSovek, kDalix});
        global(v_play) = 0;
        global(v_ri) = 0;
        global(v_role) = Value::Array({k.role, k.partner});
        PlayerRoom::Create(100, ActorRoom::kFloor, k.born);
        keep(k.born);
        int starts = 0;
        for (int step = 0; step < 95; ++step) {
            const bool before = GameHarness::Global("play").truthy();
            room.Run(1);
            starts += !before && GameHarness::Global("play").truthy();
        }
        EXPECT_EQ(starts, 1);
        ASSERT_EQ(GameHarness::Count(k.character), 1);

        global(v_at) = 18;
        room.KeyDown(room.Frame() + 1, kSpace);
        room.Run(1);
        room.KeyUp(room.Frame() + 1, kSpace);
        ASSERT_EQ(GameHarness::Count(k.character), 1) << "hidden while the partner arrives";
        room.Run(31);
        EXPECT_EQ(GameHarness::Count(k.character), 0);
        ASSERT_EQ(GameHarness::Count(k.next), 1);
        EXPECT_TRUE(GameHarness::Global("play").truthy());

        const Code::Target n = kCode.at(GameHarness::First(k.next));
        Code(reinterpret_cast<CInstance*>(n.object()), nullptr).invoke(n[v_go]);
        EXPECT_EQ(GameHarness::Count(k.next), 0);
        ASSERT_EQ(GameHarness::Count(k.go), 1);
        keep(k.go);
        room.Run(48 + 30);
        EXPECT_EQ(GameHarness::Count(k.go), 0);
    }
    for (const auto& [anim, end] : maps) {
        EXPECT_FALSE(ScriptRoom::Builtin("ds_exists", {anim, 1}).truthy());
        EXPECT_FALSE(ScriptRoom::Builtin("ds_exists", {end, 1}).truthy());
    }
}

}  // namespace x_actors_test
