// The actor helpers: the melee hitbox, facing and targeting the player, and the section clear.
#include <gtest/gtest.h>

#include "game/link/entries.h"
#include "support/script_room.h"

namespace actor_helpers_test {

using game::Code;
using game::Value;
using namespace game;

// The numbers are object indices. The asset table test ties 47 to o_view, 24 to o_enemy, 28 to
// o_bullet_e and 172 to o_player, so a renumbered table must be followed here.
constexpr int32_t kView = 47;
constexpr int32_t kEnemy = 24;
constexpr int32_t kEnemyShot = 28;
constexpr int32_t kHitbox = 60;
constexpr int32_t kPlayer = 172;

// A room with the camera at (0, 0), a player of the player's family without the player's own code,
// and an actor (an enemy) to run the helpers.
struct ActorRoom : ScriptRoom {
    ActorRoom()
    {
        const int32_t object = AddObject("t_player", kPlayer);
        // Gives the child its own Create (0), Step (3), Draw (8) and Clean Up (12) with no
        // handler, so that the events of kPlayer do not run in their place.
        for (int32_t type : {0, 3, 8, 12}) On(object, type, 0);
        Put(kView);
        player = Put(object, 150, 120);
        actor = Put(kEnemy, 100, 101);  // the enemy parent lifts it to y 100
        Begin();
        // Two members with 30 health each, entry 0 active. The living-player test empties entry 0
        // and later moves the index to 1.
        global(v_hp) = Value::Array({30, 30});
        global(v_ri) = 0;
    }
    int32_t player = 0, actor = 0;
};

TEST(ActorHelpers, AnActorOwnsOneHitboxMirroredWithIt)
{
    ActorRoom room;
    const Code c = ScriptRoom::As(room.actor);
    c[v_hb] = kHitbox;
    // -4 is GameMaker's noone: no hitbox is open at first, and closing one has to bring this value
    // back.
    c[v_hitbox] = -4;
    c[v_image_xscale] = -1;
    c.run(mvl_Script_act_hitbox, 20, -10, 206, 3);
    const Value first = c[v_hitbox];
    const Code::Target h = c.at(first);
    ASSERT_TRUE(h);
    // The x offset runs along the facing, 100 + 20 * -1 = 80, while y is plain, 100 - 10 = 90.
    // v_dx below keeps the unmirrored 20.
    EXPECT_EQ(h[v_x].real(), 80) << "20 px left of its owner, who faces left";
    EXPECT_EQ(h[v_y].real(), 90);
    EXPECT_EQ(h[v_image_xscale].real(), -1);
    EXPECT_EQ(h[v_image_yscale].real(), 1);
    EXPECT_EQ(h[v_sprite_index].real(), 206);
    EXPECT_EQ(h[v_dx].real(), 20);
    EXPECT_EQ(h[v_dy].real(), -10);
    EXPECT_EQ(h[v_ap].real(), 3);
    EXPECT_EQ(h[v_depth].real(), 6) << "the hitbox's own Create";

    c.run(mvl_Script_act_hitbox, 10, 0, 206, 1);
    EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {first}).truthy()) << "the open hitbox was closed first";
    EXPECT_EQ(GameHarness::Count(kHitbox), 1);

    c.run(mvl_Script_deact_hitbox);
    // The second call finds no open hitbox and must change nothing.
    c.run(mvl_Script_deact_hitbox);
    EXPECT_EQ(GameHarness::Count(kHitbox), 0);
    EXPECT_EQ(c[v_hitbox].real(), -4);
}

TEST(ActorHelpers, FacingAndTargetingNeedALivingPlayer)
{
    ActorRoom room;
    const Code c = ScriptRoom::As(room.actor);
    EXPECT_TRUE(c.run(mvl_Script_has_player).truthy());
    c[v_image_xscale] = -1;
    c.run(mvl_Script_player_dir);
    EXPECT_EQ(c[v_image_xscale].real(), 1) << "the player stands to the right";
    ASSERT_TRUE(c.run(mvl_Script_calc_daxy).truthy());
    EXPECT_EQ(c[v_dx].real(), 1);
    EXPECT_EQ(c[v_dy].real(), 1);
    // The player at (150, 120) less the actor at (100, 100) gives 50 and 20; v_dx and v_dy hold
    // just the signs.
    EXPECT_EQ(c[v_ax].real(), 50);
    EXPECT_EQ(c[v_ay].real(), 20);

    // Ties face left.
    c[v_x] = 150, c[v_y] = 120;
    c.run(mvl_Script_player_dir);
    EXPECT_EQ(c[v_image_xscale].real(), -1);
    c.run(mvl_Script_calc_daxy);
    EXPECT_EQ(c[v_dx].real(), -1);
    EXPECT_EQ(c[v_dy].real(), -1);
    // With the camera at 0 and a view 320 wide the centre column is 160. There the tie faces left;
    // one pixel further left, at 159, the actor turns right.
    c[v_x] = 160;
    c.run(mvl_Script_view_dir);
    EXPECT_EQ(c[v_image_xscale].real(), -1) << "at the view's centre column";
    c[v_x] = 159;
    c.run(mvl_Script_view_dir);
    EXPECT_EQ(c[v_image_xscale].real(), 1);

    // The active member at 0 health: no player, though its instance is there.
    global(v_hp)[0] = 0;
    EXPECT_FALSE(c.run(mvl_Script_has_player).truthy());
    // The actor is put left of the player but facing away, so a turn would show as 1; staying at
    // -1 proves that nothing was done.
    c[v_x] = 100, c[v_image_xscale] = -1;
    c.run(mvl_Script_player_dir);
    EXPECT_EQ(c[v_image_xscale].real(), -1);
    EXPECT_FALSE(c.run(mvl_Script_calc_daxy).truthy());
    EXPECT_EQ(c[v_dx].real(), -1) << "left as it was";
    global(v_ri) = 1;
    EXPECT_TRUE(c.run(mvl_Script_has_player).truthy());
    ScriptRoom::Builtin("instance_destroy", {Value(room.player)});
    EXPECT_FALSE(c.run(mvl_Script_has_player).truthy());
}

TEST(ActorHelpers, ASectionClearRemovesWokenEnemiesAndNormalShotsOnly)
{
    ActorRoom room;
    const Code c(nullptr, nullptr);
    const Value woken = c.run(mvl_Script_create, 10, 10, kEnemy);
    const Value asleep = c.run(mvl_Script_create, 20, 10, kEnemy);
    const Value normal = c.run(mvl_Script_create, 30, 10, kEnemyShot);
    const Value special = c.run(mvl_Script_create, 40, 10, kEnemyShot);
    c.at(woken)[v_met] = 1;
    c.at(special)[v_normal] = 0;
    // The room's own actor is a kEnemy too and would spoil the count of 1 at the end, which is
    // meant for the sleeping enemy.
    ScriptRoom::Builtin("instance_destroy", {Value(room.actor)});
    c.run(mvl_Script_clean_stage);
    for (const Value& gone : {woken, normal}) EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {gone}).truthy());
    for (const Value& kept : {asleep, special}) EXPECT_TRUE(ScriptRoom::Builtin("instance_exists", {kept}).truthy());
    c.run(mvl_Script_clean_stage);
    EXPECT_EQ(GameHarness::Count(kEnemy), 1);
    EXPECT_EQ(GameHarness::Count(kEnemyShot), 1);
}

}  // namespace actor_helpers_test
