#pragma once
// A room for the cases of the player base and the player's shots: the game's controllers (o_game's
// clock and team values, o_view's 320 x 240 camera at (0, 0), o_input, o_stage), a test character
// of the player's family, and a test enemy and a test enemy shot that carry collision masks.
//
// The character takes the player base's Create; its user event 0 binds a `hurt` that counts its
// calls and names its after-image and teleport-out objects and its energy refill's wait, its user event 1 registers "stand" and
// "stand2" (ground logic) and "fall" and "die" (air logic) and calls `stand`, and its ground and
// air logic run `g_playerLogic` when it is set. The enemy takes o_enemy's Create, starts awake and
// harmful (`ap` 1), and its `get_hurt` records each damage in `g_damage` and makes it immune from
// then on, so that each enemy takes one hit. Gameplay runs (`play` 1) once Start returns; a
// script error fails the case.
#include <functional>
#include <map>
#include <vector>

#include "game/code/code.h"
#include "game/link/entries.h"
#include "script/error_report.h"
#include "support/script_room.h"

namespace player_room {

constexpr int32_t kPlayer = 172;
constexpr int32_t kEnemy = 24;
constexpr int32_t kEnemyShot = 28;
constexpr int32_t kHitbox = 60;
constexpr int32_t kView = 47;
constexpr int32_t kInput = 120;
constexpr int32_t kStage = 138;
constexpr int32_t kGame = 150;
// 32 x 32 with its origin at the bottom centre; 16 x 24 with its origin at the bottom centre;
// 16 x 16 centred.
constexpr int32_t kCharacterSprite = 126;
constexpr int32_t kEnemySprite = 21;
constexpr int32_t kShotSprite = 140;
constexpr double kImmune = 100000;

inline const game::Text kStand{"stand"};
inline const game::Text kStand2{"stand2"};
inline const game::Text kFall{"fall"};
inline const game::Text kDie{"die"};

inline int g_hurts = 0;
inline std::function<void(game::Code&)> g_playerLogic;
inline std::map<int32_t, std::vector<double>> g_damage;

// The test character's states: the user event of their logic and one frame each.
inline RValue& TestState(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    game::Script c(self, other, result, argc, args, "mvl_Script_TestState_test");
    c[game::v_event] = c.arg(0);
    c[game::v_image] = game::Value::Array({c.arg(1)});
    return c.ret();
}

inline RValue& CountHurt(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    game::Script c(self, other, result, argc, args, "mvl_Script_hurt_test");
    ++g_hurts;
    return c.ret();
}

inline RValue& RecordDamage(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    game::Script c(self, other, result, argc, args, "mvl_Script_get_hurt_test");
    g_damage[c[game::v_id].i()].push_back(c.arg(0).real());
    c[game::v_miss_time] = game::global(game::v_time) + kImmune;
    return c.ret(false);
}

class PlayerRoom : public ScriptRoom {
public:
    explicit PlayerRoom(GRDeviceBackend backend = GRDeviceBackend::kNull, int32_t width = 640, int32_t height = 480)
        : ScriptRoom(backend, width, height)
    {
        g_hurts = 0;
        g_playerLogic = nullptr;
        g_damage.clear();
        shadow = AddObject("t_shadow");
        gone = AddObject("t_gone");
        character = AddObject("t_character", kPlayer);
        const int32_t shadowObj = shadow, goneObj = gone;
        On(character, 7, 10, [shadowObj, goneObj](CInstance* self) {
            const game::Code c(self, self);
            c[game::v_sprite_index] = kCharacterSprite;
            c[game::v_shadow] = shadowObj;
            c[game::v_gobj] = goneObj;
            c[game::v_mp_tm] = 2;
            c[game::v_hurt] = c.method(CountHurt);
        });
        On(character, 7, 11, [](CInstance* self) {
            const game::Code c(self, self);
            const std::pair<const game::Text*, int> states[] = {{&kStand, 2}, {&kStand2, 2}, {&kFall, 3}, {&kDie, 3}};
            int frame = 0;
            for (const auto& [name, event] : states) c.run(mvl_Script_anim_add, *name, c.construct(TestState, event, frame++));
            c.invoke(c[game::v_stand]);
        });
        for (int32_t logic : {12, 13})
            On(character, 7, logic, [](CInstance* self) {
                game::Code c(self, self);
                if (g_playerLogic) g_playerLogic(c);
            });
        enemy = AddObject("t_enemy", kEnemy);
        On(enemy, 0, 0, [](CInstance* self) {
            mvl_Object_o_enemy_Create_0(self, self);
            const game::Code c(self, self);
            c[game::v_sprite_index] = kEnemySprite;
            c[game::v_miss] = 0;
            c[game::v_get_hurt] = c.method(RecordDamage);
        });
        enemyShot = AddObject("t_enemy_shot", kEnemyShot);
        On(enemyShot, 0, 0, [](CInstance* self) {
            mvl_Object_o_bullet_e_Create_0(self, self);
            game::Code(self, self)[game::v_sprite_index] = kShotSprite;
        });
        Put(kGame);
        Put(kView);
        Put(kInput);
        Put(kStage);
    }

    // Every script error of the case fails it.
    ~PlayerRoom() { EXPECT_FALSE(Error_Occurred()) << Error_GetLastText(); }

    // Starts the room with gameplay running. o_view's Create reports that the application surface
    // does not exist (the null GPU has none); that report is cleared, so that a later one shows.
    // The stage controller brings in no entrance actor and holds the camera at (0, 0).
    void Start()
    {
        Begin();
        Error_ResetState();
        game::global(game::v_play) = 1;
        const game::Code::Target stage = game::Code(nullptr, nullptr).at(kStage);
        stage[game::v_alarm][0] = -1;
        stage[game::v_max_x] = 0;
        stage[game::v_max_y] = 0;
    }

    // A new instance, created as the game creates them.
    static game::Value Create(double x, double y, int32_t object)
    {
        return game::Code(nullptr, nullptr).run(mvl_Script_create, x, y, object);
    }
    static bool Exists(const game::Value& inst) { return ScriptRoom::Builtin("instance_exists", {inst}).truthy(); }
    // Destroys the instances that still exist.
    static void Remove(std::initializer_list<game::Value> insts)
    {
        for (const game::Value& inst : insts)
            if (Exists(inst)) ScriptRoom::Builtin("instance_destroy", {inst});
    }

    int32_t character = -1, enemy = -1, enemyShot = -1, shadow = -1, gone = -1;
};

}  // namespace player_room
