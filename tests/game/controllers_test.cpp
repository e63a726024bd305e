// The controllers the script library leans on, in the form it needs: o_view's display set-up,
// o_game's clock and team values, o_audio's stop request, the defaults of o_enemy and o_bullet_e,
// and o_stage's arrival of the active member.
#include <gtest/gtest.h>

#include "game/link/entries.h"
#include "support/script_room.h"

namespace controllers_test {

using game::Code;
using game::Value;
using namespace game;

// The clock adds one per step, so three steps read 3. The two steps run with v_pause at 1 leave it
// there.
TEST(Controllers, GameClockRunsUnlessPausedAndTheTeamStartsFull)
{
    ScriptRoom room;
    const int32_t game = room.Put(150);
    room.Begin();
    EXPECT_EQ(GameHarness::Global("time").real(), 0);
    room.Run(3);
    EXPECT_EQ(GameHarness::Global("time").real(), 3);
    const Code c = ScriptRoom::As(game);
    c[v_pause] = 1;
    room.Run(2);
    EXPECT_EQ(GameHarness::Global("time").real(), 3);
    // Each team value is an array with one entry per member, two in all, and ri is the index of
    // the active one.
    for (const char* name : {"hp", "rp", "mp"}) EXPECT_EQ(GameHarness::Global(name).length(), 2) << name;
    EXPECT_EQ(GameHarness::Global("mp")[1].real(), 70);
    EXPECT_EQ(GameHarness::Global("at").real(), 18);
    EXPECT_EQ(GameHarness::Global("role")[1].real(), 1);
    // Both values are moved off their starting state first, so the reset has something to undo:
    // hp[0] goes from 3 back to 30 and ri from 1 back to 0.
    global(v_hp)[0] = 3, global(v_ri) = 1;
    c.invoke(c[v_reset_attr]);
    EXPECT_EQ(GameHarness::Global("hp")[0].real(), 30);
    EXPECT_EQ(GameHarness::Global("ri").real(), 0);
}

TEST(Controllers, ViewSetsTheGuiAndTheFonts)
{
    ScriptRoom room;
    const int32_t view = room.Put(47);
    room.Begin();
    EXPECT_EQ(ScriptRoom::Builtin("display_get_gui_width", {}).real(), 320);
    EXPECT_EQ(ScriptRoom::Builtin("display_get_gui_height", {}).real(), 240);
    const Code c = ScriptRoom::As(view);
    EXPECT_TRUE(ScriptRoom::Builtin("font_exists", {c[v_en]}).truthy());
    EXPECT_TRUE(ScriptRoom::Builtin("font_exists", {c[v_zh]}).truthy());
}

TEST(Controllers, MusicStopAndTheEnemyDefaults)
{
    ScriptRoom room;
    const int32_t audio = room.Put(57);
    const int32_t enemy = room.Put(24);
    const int32_t shot = room.Put(28);
    room.Begin();
    const Code a = ScriptRoom::As(audio);
    // Without an argument the stop leaves 0 in entry 2. The second call passes 30, and that number
    // lands in the same entry.
    a.invoke(a[v_bgm_stop]);
    EXPECT_EQ(a[v_PrimaryTrack][0].real(), 3);
    EXPECT_EQ(a[v_PrimaryTrack][2].real(), 0);
    a.invoke(a[v_bgm_stop], 30);
    EXPECT_EQ(a[v_PrimaryTrack][2].real(), 30);

    const Code e = ScriptRoom::As(enemy);
    // An enemy starts hidden, with miss at 1 and met at 0. The crawler tests show these three flip
    // together once the crawler comes into view.
    EXPECT_FALSE(e[v_visible].get().truthy());
    EXPECT_EQ(e[v_miss].real(), 1);
    EXPECT_EQ(e[v_met].real(), 0);
    EXPECT_EQ(e[v_it].real(), -1);
    EXPECT_DOUBLE_EQ(e[v_grav].real(), 0.2);
    const Code b = ScriptRoom::As(shot);
    EXPECT_EQ(b[v_depth].real(), 3);
    EXPECT_EQ(b[v_normal].real(), 1);
    EXPECT_EQ(b[v_once].real(), 1);
}

// The stage controller's arrival: the entrance actor of the active member's character, at the
// checkpoint's spawn point.
TEST(Controllers, TheStageBringsInTheActiveMembersEntranceActor)
{
    ScriptRoom room;
    const int32_t member = room.AddObject("t_entrance");
    room.Put(150);
    const int32_t stage = room.Put(138);
    room.Begin();
    const Code c = ScriptRoom::As(stage);
    EXPECT_EQ(c[v_clear].real(), 0);
    EXPECT_EQ(c[v_role_come][0].real(), 154);
    EXPECT_EQ(c[v_role_born][3].real(), 15);
    // The lookup goes from ri to role to role_born: ri = 1 picks role[1] = 3, and role_born[3]
    // names the object to create. Putting the test's own object there in place of 15 lets the
    // count below see just this arrival.
    c[v_role_born][3] = member;
    global(v_role) = Value::Array({0, 3});
    global(v_ri) = 1;
    c[v_born_x] = 40, c[v_born_y] = 60;
    // An alarm set to 1 runs out in the next step, so the roles and the spawn point must be in
    // place before that single step.
    c[v_alarm][0] = 1;
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(member), 1);
    const Code::Target actor = c.at(GameHarness::First(member));
    EXPECT_EQ(actor[v_x].real(), 40);
    EXPECT_EQ(actor[v_y].real(), 60);
}

}  // namespace controllers_test
