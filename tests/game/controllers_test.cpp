// The controllers the script library leans on, in the form it needs: o_view's display set-up,
// o_game's clock and team values, o_audio's stop request, and the defaults of o_enemy and
// o_bullet_e.
#include <gtest/gtest.h>

#include "game/link/entries.h"
#include "support/script_room.h"

using game::Code;
using game::Value;
using namespace game;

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
    for (const char* name : {"hp", "rp", "mp"}) EXPECT_EQ(GameHarness::Global(name).length(), 2) << name;
    EXPECT_EQ(GameHarness::Global("mp")[1].real(), 70);
    EXPECT_EQ(GameHarness::Global("at").real(), 18);
    EXPECT_EQ(GameHarness::Global("role")[1].real(), 1);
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
    a.invoke(a[v_bgm_stop]);
    EXPECT_EQ(a[v_PrimaryTrack][0].real(), 3);
    EXPECT_EQ(a[v_PrimaryTrack][2].real(), 0);
    a.invoke(a[v_bgm_stop], 30);
    EXPECT_EQ(a[v_PrimaryTrack][2].real(), 30);

    const Code e = ScriptRoom::As(enemy);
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
