// The compiled game's link and the binders of its five script files, on the generated data file.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/array.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/link/link.h"
#include "support/game_harness.h"

namespace link_test {

namespace {

// Every script the binders bind, by script file, in binding order.
struct Bound {
    // Global variable name the script must be found under; the second test looks each row up by
    // it.
    const char* name;
    // Compared by address with the bound method's compiledFunction, so a name bound to the wrong
    // script fails even though it is callable.
    ScriptFunction script;
};
// A row added or removed here also needs the count of 51 in the second test changed. Rows are
// looked up by name, so their order does not affect the result.
const Bound kBound[] = {
    {"cam_set_pos", mvl_Script_cam_set_pos}, {"cam_y_add", mvl_Script_cam_y_add}, {"cam_x", mvl_Script_cam_x},
    {"cam_y", mvl_Script_cam_y}, {"x_in_cam", mvl_Script_x_in_cam}, {"marcos", mvl_Script_marcos},
    {"anim_init", mvl_Script_anim_init}, {"anim_add", mvl_Script_anim_add}, {"anim_switch", mvl_Script_anim_switch},
    {"anim_switch_keep", mvl_Script_anim_switch_keep}, {"anim_restart", mvl_Script_anim_restart},
    {"anim_update", mvl_Script_anim_update}, {"anim_destroy", mvl_Script_anim_destroy}, {"anim_end", mvl_Script_anim_end},
    {"set_mask", mvl_Script_set_mask}, {"on_land", mvl_Script_on_land}, {"on_ice", mvl_Script_on_ice},
    {"pos_land", mvl_Script_pos_land}, {"player_on_me", mvl_Script_player_on_me}, {"player_land_me", mvl_Script_player_land_me},
    {"move_x", mvl_Script_move_x}, {"move_y", mvl_Script_move_y}, {"deact_hitbox", mvl_Script_deact_hitbox},
    {"act_hitbox", mvl_Script_act_hitbox}, {"view_dir", mvl_Script_view_dir}, {"player_dir", mvl_Script_player_dir},
    {"view_lerp", mvl_Script_view_lerp}, {"in_view", mvl_Script_in_view}, {"has_player", mvl_Script_has_player},
    {"calc_daxy", mvl_Script_calc_daxy}, {"is_come", mvl_Script_is_come}, {"clean_stage", mvl_Script_clean_stage},
    {"init_spd", mvl_Script_init_spd}, {"window_size", mvl_Script_window_size}, {"num_string", mvl_Script_num_string},
    {"show_text", mvl_Script_show_text}, {"show_en_text", mvl_Script_show_en_text}, {"show_zh_text", mvl_Script_show_zh_text},
    {"show_shadow_text", mvl_Script_show_shadow_text}, {"show_en_shadow_text", mvl_Script_show_en_shadow_text},
    {"show_zh_shadow_text", mvl_Script_show_zh_shadow_text}, {"create", mvl_Script_create}, {"draw_spr", mvl_Script_draw_spr},
    {"play_sound", mvl_Script_play_sound}, {"play_sound_loop", mvl_Script_play_sound_loop}, {"less_time", mvl_Script_less_time},
    {"num_time", mvl_Script_num_time}, {"draw_black", mvl_Script_draw_black}, {"draw_black_view", mvl_Script_draw_black_view},
    {"swing", mvl_Script_swing}, {"coll_rect", mvl_Script_coll_rect},
};

}  // namespace

// Walks the link table alone, with no game started. The prefix of an entry's name decides which of
// its two function pointers must be set.
TEST(GameLink, EntryNamesAreUniqueAndEachHasItsFunction)
{
    std::set<std::string> names;
    for (int32_t i = 0; i < game::LinkEntryCount(); ++i) {
        const CodeLinkEntry& e = game::LinkEntries()[i];
        // insert().second is false when the name is already in the set, so a duplicate is reported
        // at its second occurrence.
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        const std::string name = e.name;
        // rfind with position 0 can match only at the start, so this is a prefix test:
        // mvl_Script_cam_x counts as a script, while a name holding the prefix further in does
        // not.
        const bool script = name.rfind("mvl_Script_", 0) == 0 || name.rfind("mvl_GlobalScript_", 0) == 0;
        // With the next check this demands exactly one pointer per entry: an entry with both set,
        // or with neither, fails one of the two.
        EXPECT_EQ(e.script != nullptr, script) << name;
        EXPECT_EQ(e.event != nullptr, !script) << name;
    }
}

TEST(GameLink, BindersMakeEveryScriptAGlobalMethodOfTheGlobalObject)
{
    GameHarness h;
    h.StartGame();
    // Pins the table's size, since a row dropped from it would otherwise just go unchecked.
    ASSERT_EQ(std::size(kBound), 51u);
    for (const Bound& b : kBound) {
        SCOPED_TRACE(b.name);
        const game::Value v = GameHarness::Global(b.name);
        // Fatal rather than EXPECT, because the cast below needs an object to point at.
        ASSERT_TRUE(v.isObject());
        const auto* method = static_cast<CScriptRef*>(v.object());
        EXPECT_EQ(method->compiledFunction, b.script);
        // The kind is settled before obj is read as an object pointer.
        ASSERT_EQ(method->boundSelf.kind, static_cast<uint32_t>(KIND_OBJECT));
        EXPECT_EQ(method->boundSelf.obj, g_pGlobalObject);
    }
    // background_x and background_y are the runner's own variables: their scripts stay unbound.
    EXPECT_FALSE(GameHarness::Global("background_x").isObject());
    EXPECT_FALSE(GameHarness::Global("background_y").isObject());

    // Neither self nor other is given, so the call has no calling instance to draw on.
    game::Code c(nullptr, nullptr);
    EXPECT_TRUE(c.invoke(GameHarness::Global("marcos")).isUndefined());
}

}  // namespace link_test
