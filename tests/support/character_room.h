#pragma once
// A room for playing a character through the keys: the player room's controllers and the music
// controller with gameplay running, and small levels of ground tops (185, 16 x 16), solids (66,
// 16 x 8) and ladders (190, 16 x 16), all with their origin on the top-left corner. Each case
// spawns its level and a new character in it, the previous case's gone, and drives it with held
// and pressed keys through o_input.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "support/game_harness.h"
#include "support/player_room.h"

namespace character_room {

using game::Code;
using game::Value;

// The default keys: up, down, left, right, attack, jump, dash, special.
constexpr int32_t kW = 87, kS = 83, kA = 65, kD = 68, kJ = 74, kK = 75, kL = 76, kH = 72;
constexpr int32_t kAudio = 57;
constexpr int32_t kSolid = 66, kGroundTop = 185, kLadder = 190;
constexpr int32_t kExplosion = 131;
constexpr int32_t kBuster = 116;
constexpr int32_t kShadowParent = 182;
// The floor's top row; a character standing on it has its feet on the row above.
constexpr double kFloor = 160, kOnFloor = kFloor - 1;
// Instances keep x and y in single precision.
constexpr double kPosTol = 1e-4;

struct Piece {
    int32_t object;
    double x, y;
    double yscale = 1;
};
using Level = std::vector<Piece>;

// A row of tiles of `object`, 16 pixels each, from x0 up to x1.
inline Level Row(int32_t object, double x0, double x1, double y)
{
    Level row;
    for (double x = x0; x < x1; x += 16) row.push_back({object, x, y});
    return row;
}
// A ladder as the stages place them: one instance stretched over whole 16-pixel tiles, from the
// tile at `top` to the tile at `bottom`.
inline Level Ladder(double x, double top, double bottom) { return {{kLadder, x, top, (bottom - top) / 16 + 1}}; }
inline Level operator+(Level a, const Level& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline const Level kFlat = Row(kGroundTop, 0, 320, kFloor);

inline const Code kCode(nullptr, nullptr);

// A `reborn` for o_game that counts its calls.
inline int g_reborns = 0;
inline RValue& CountReborn(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    game::Script c(self, other, result, argc, args, "mvl_Script_reborn_test");
    ++g_reborns;
    return c.ret();
}
inline bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }

struct CharacterRoom : player_room::PlayerRoom {
    explicit CharacterRoom(GRDeviceBackend backend = GRDeviceBackend::kNull) : PlayerRoom(backend)
    {
        Put(kAudio);
        Start();
    }
    // The level, then the character at (x, y) after one step with no key down, the team full but
    // for the active member's health `hp`.
    void Spawn(int32_t object, double x, double y, const Level& level, double hp = 30)
    {
        for (int32_t k : held) KeyUp(Frame() + 1, k);
        held.clear();
        for (int32_t o : {player_room::kPlayer, kSolid, kGroundTop, kBuster, kShadowParent, kExplosion, player_room::kHitbox})
            kCode.with(o, [](Code& s) { s.call(game::fn_instance_destroy); });
        ScriptRoom::Builtin("audio_stop_all", {});
        game::global(game::v_ri) = 0;
        game::global(game::v_hp) = Value::Array({hp, 30});
        game::global(game::v_rp) = Value::Array({30, 30});
        game::global(game::v_mp) = Value::Array({70, 70});
        for (const Piece& p : level) kCode.at(Create(p.x, p.y, p.object))[game::v_image_yscale] = p.yscale;
        me = Create(x, y, object);
        Run(1);
    }
    Code Me() const { return Code(reinterpret_cast<CInstance*>(kCode.at(me).object()), nullptr); }

    // Keys go down (or up) in the next step.
    void Hold(std::initializer_list<int32_t> keys)
    {
        for (int32_t k : keys) {
            KeyDown(Frame() + 1, k);
            held.insert(k);
        }
    }
    void Release(std::initializer_list<int32_t> keys)
    {
        for (int32_t k : keys) {
            KeyUp(Frame() + 1, k);
            held.erase(k);
        }
    }
    // The keys down for one step, which runs.
    void Press(std::initializer_list<int32_t> keys)
    {
        Hold(keys);
        Run(1);
        Release(keys);
    }

    std::string Anim() const { return Me()[game::v_anim].get().text(); }
    double X() const { return Me()[game::v_x].real(); }
    double Y() const { return Me()[game::v_y].real(); }
    double Xspd() const { return Me()[game::v_xspd].real(); }
    double Yspd() const { return Me()[game::v_yspd].real(); }

    Value me;
    std::set<int32_t> held;
};

// A recoil in the air that lands goes on as the ground recoil at the same frame and time, without
// the landing sound.
inline void ExpectAirRecoilLandsAtTheSameFrame(CharacterRoom& room)
{
    static const game::Text ahurt{"ahurt"};
    const Code c = room.Me();
    c.run(mvl_Script_anim_switch, ahurt);
    room.Run(7);
    const double index = c[game::v_anim_index].real(), time = c[game::v_anim_time].real();
    ASSERT_GT(index, 0);
    ScriptRoom::Builtin("audio_stop_all", {});
    c.invoke(c[game::v_land]);
    EXPECT_EQ(room.Anim(), "hurt");
    EXPECT_EQ(c[game::v_anim_index].real(), index);
    EXPECT_EQ(c[game::v_anim_time].real(), time);
    EXPECT_FALSE(Playing(67));
}

// A jump from the floor with the button held: -4.8 at take-off, +0.22 a step, 0.04 at the 22nd air
// step forced to 0 and held there for three steps (the last of them in `top`), then the fall.
inline void ExpectHeldJump(CharacterRoom& room, const char* top)
{
    room.Hold({kK});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "jump");
    EXPECT_DOUBLE_EQ(room.Yspd(), -4.8);
    EXPECT_EQ(room.Y(), kOnFloor);
    std::vector<double> yspd;
    std::vector<std::string> anim;
    for (int step = 1; step <= 25; ++step) {
        room.Run(1);
        yspd.push_back(room.Yspd());
        anim.push_back(room.Anim());
    }
    for (int n = 1; n <= 21; ++n) EXPECT_NEAR(yspd[n - 1], -4.8 + 0.22 * n, 1e-9) << "air step " << n;
    for (int n = 22; n <= 24; ++n) EXPECT_EQ(yspd[n - 1], 0) << "air step " << n;
    EXPECT_NEAR(yspd[24], 0.22, 1e-9);
    EXPECT_EQ(anim[23], top);
    EXPECT_EQ(anim[24], "fall");
}

// The death of the character, which stands at x 100: 15 bursts of three explosions, one in each
// third of the circle, 16 pixels over the character rising 0.2 a step; it vanishes at 120 and
// stops, then asks o_game to restart the stage, from 180 on, every step.
inline void ExpectDeathSequence(CharacterRoom& room)
{
    const Code game(GameHarness::First(player_room::kGame), nullptr);
    game[game::v_reborn] = game.method(CountReborn);
    g_reborns = 0;
    room.Me().run(mvl_Script_anim_switch, player_room::kDie);
    std::vector<double> bursts;
    for (int step = 1; step <= 180; ++step) {
        const double y = room.Y();
        room.Run(1);
        const double count = room.Me()[game::v_count].real();
        EXPECT_EQ(count, step);
        std::vector<double> directions;
        kCode.with(kExplosion, [&](Code& e) {
            // Where it was made: the spark flies off at once.
            EXPECT_EQ(e[game::v_xstart].real(), 100);
            EXPECT_NEAR(e[game::v_ystart].real(), room.Y() - 16, kPosTol);
            directions.push_back(e[game::v_direction].real());
            e.call(game::fn_instance_destroy);
        });
        if (!directions.empty()) {
            bursts.push_back(count);
            ASSERT_EQ(directions.size(), 3u) << count;
            std::sort(directions.begin(), directions.end());
            for (int i = 0; i < 3; ++i) {
                EXPECT_GE(directions[i], 120 * i);
                EXPECT_LE(directions[i], 120 * (i + 1));
            }
        }
        if (step < 120) {
            EXPECT_NEAR(room.Y(), y - 0.2, kPosTol) << step;
        } else {
            EXPECT_FALSE(room.Me()[game::v_visible]) << step;
            EXPECT_EQ(room.Y(), y) << step;
        }
    }
    std::vector<double> expected;
    for (double b = 1; b <= 113; b += 8) expected.push_back(b);
    EXPECT_EQ(bursts, expected);
    EXPECT_EQ(g_reborns, 0);
    room.Run(1);
    EXPECT_EQ(g_reborns, 1);
    room.Run(2);
    EXPECT_EQ(g_reborns, 3);
    EXPECT_EQ(room.Me()[game::v_count].real(), 180);
}

}  // namespace character_room
