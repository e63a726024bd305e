// o_game: the persistent game controller. It owns the team's globals, resets them at the start of a
// game, restarts the current stage from a checkpoint, counts the game's steps and runs the pause
// menu over a frozen picture of the stage.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kInput = 120;
constexpr double kAudio = 57;
// The parent of everything the pause freezes.
constexpr double kPausable = 170;
// The crossing form of the track platform, which keeps its platform asleep while it crosses.
constexpr double kCrossing = 133;
constexpr double kTitleRoom = 2;
constexpr double kSelectRoom = 4;
constexpr double kPauseSound = 49;
constexpr double kPanelSprite = 149;
// The menu panel's left edge and width, and the entries' left edge: the widest entry, "返回标题画面"
// (66 px with its shadow in our Chinese font), centred on the panel, the others aligned with it.
constexpr double kPanelX = 112, kPanelWidth = 96;
constexpr double kEntryX = kPanelX + (kPanelWidth - 66) / 2;
// The pause menu's entries, in the order of the cursor.
constexpr double kContinue = 0;
constexpr double kRestart = 1;
constexpr double kLeave = 2;
constexpr double kLastEntry = 3;
// The application surface the screenshot copies, and the GUI it is drawn on (a third of it).
constexpr double kSurfaceWidth = 960;
constexpr double kSurfaceHeight = 720;
constexpr double kWhite = 16777215;
constexpr double kGreen = 65280;
constexpr double kYellow = 65535;

const Text kBoss0{"PRYNOX"};
const Text kBoss1{"HALVERD"};
const Text kBoss2{"GLISSEN"};
const Text kBoss3{"KRATUL"};
const Text kBoss4{"ZANDOR"};
const Text kBoss5{"OSKIVEL"};
const Text kBoss6{"Dr.MORV "};
const Text kMenuContinue{"继续游戏"};
const Text kMenuRestart{"关卡重开"};
const Text kMenuLeave{"离开关卡"};
const Text kMenuTitle{"返回标题画面"};
const Text kCredit{"ORVANDEL  PAUSED"};

// The team's health, recoverable health, energy and change gauge, full; the first member active.
RValue& mvl_Script_reset_attr_mvl_Object_o_game_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_reset_attr_mvl_Object_o_game_Create_0");
    global(v_hp) = Value::Array({30, 30});
    global(v_rp) = Value::Array({30, 30});
    global(v_mp) = Value::Array({70, 70});
    global(v_at) = 18;
    global(v_ri) = 0;
    return c.ret();
}

// A new game: the clock at 0, gameplay not running (the entrance actor starts it), the first
// stage, no stage cleared, no checkpoint, the team x and x2; then the team's values.
RValue& mvl_Script_reset_mvl_Object_o_game_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_reset_mvl_Object_o_game_Create_0");
    global(v_time) = 0;
    global(v_play) = 0;
    global(v_stage) = 0;
    global(v_clear) = Value::Array({0, 0, 0, 0, 0, 0, 0, 0, 0});
    global(v_born_step) = 0;
    global(v_role) = Value::Array({0, 1});
    c.invoke(c[v_reset_attr]);
    return c.ret();
}

// After a death: the team's values again and the current room from its start; its stage
// controller places the player at the last checkpoint.
RValue& mvl_Script_reborn_mvl_Object_o_game_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_reborn_mvl_Object_o_game_Create_0");
    c.invoke(c[v_reset_attr]);
    c.call(fn_room_goto, global(v_room));
    return c.ret();
}

// The pause opens: the cursor on the first entry, the last frame kept as a sprite, the gameplay
// frozen, every sound paused but the pause sound.
void OpenPause(const Code& c)
{
    c[v_sel] = 0;
    c[v_pause_bg] = c.call(fn_sprite_create_from_surface, global(v_application_surface), 0, 0, kSurfaceWidth, kSurfaceHeight, false,
                           false, 0, 0);
    c.call(fn_instance_deactivate_object, kPausable);
    c.call(fn_audio_pause_all);
    c.run(mvl_Script_play_sound, kPauseSound, 5);
}

// The pause closes: everything runs again before the chosen entry acts, but for the track
// platforms that a crossing form stands in for, which waking everything also woke: left awake, a
// platform would run beside its crossing form and could make a second one.
void ClosePause(const Code& c)
{
    c.call(fn_sprite_delete, c[v_pause_bg]);
    c.call(fn_instance_activate_all);
    c.with(kCrossing, [](Code& a) { a.call(fn_instance_deactivate_object, a[v_own]); });
    c.call(fn_audio_resume_all);
    const Value sel = c[v_sel];
    if (sel == kContinue) return;
    if (sel == kRestart) {
        global(v_born_step) = 0;
        c.invoke(c[v_reborn]);
    } else if (sel == kLeave) {
        c.call(fn_room_goto, kSelectRoom);
    } else {
        c.invoke(c.at(kAudio)[v_bgm_stop]);
        c.invoke(c[v_reset]);
        c.call(fn_room_goto, kTitleRoom);
    }
}

}  // namespace

void mvl_Object_o_game_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_persistent] = true;
    c[v_depth] = -1000;
    c[v_pause_bg] = -1;
    c[v_pause] = false;
    c[v_sel] = 0;
    global(v_bossname) = Value::Array({kBoss0, kBoss1, kBoss2, kBoss3, kBoss4, kBoss5, kBoss6});
    c[v_pause_menu] = Value::Array({kMenuContinue, kMenuRestart, kMenuLeave, kMenuTitle});
    c[v_reset_attr] = c.method(mvl_Script_reset_attr_mvl_Object_o_game_Create_0);
    c[v_reset] = c.method(mvl_Script_reset_mvl_Object_o_game_Create_0);
    c[v_reborn] = c.method(mvl_Script_reborn_mvl_Object_o_game_Create_0);
    c.invoke(c[v_reset]);
}

// Running, the clock counts; paused, it stands still and only the cursor moves, wrapping at both
// ends.
void mvl_Object_o_game_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!c[v_pause]) {
        global(v_time) += 1;
        return;
    }
    const Code::Target in = c.at(kInput);
    const Value d = c.invoke(in[v_down_one]) - c.invoke(in[v_up_one]);
    if (d != 0) {
        c[v_sel] += d;
        if (c[v_sel] > kLastEntry) c[v_sel] = 0;
        else if (c[v_sel] < 0) c[v_sel] = kLastEntry;
    }
}

// Start, while the player is in control, opens the pause or closes it.
void mvl_Object_o_game_Step_2(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!(c.invoke(c.at(kInput)[v_start]).truthy() && global(v_play))) return;
    c[v_pause] = !c[v_pause];
    if (c[v_pause]) OpenPause(c);
    else ClosePause(c);
}

// The pause screen: the frozen frame, darkened, the menu panel with the entries (the one under the
// cursor in green) and the credit line.
void mvl_Object_o_game_Draw_64(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!c[v_pause]) return;
    c.call(fn_draw_sprite_ext, c[v_pause_bg], 0, 0, 0, 1.0 / 3, 1.0 / 3, 0, kWhite, 1);
    c.run(mvl_Script_draw_black, 0.7);
    const double y = 80;
    c.call(fn_draw_sprite_stretched, kPanelSprite, 0, kPanelX, y, kPanelWidth, 72);
    for (int i = 0; i <= kLastEntry; ++i) {
        c[v_col] = c[v_sel] == i ? kGreen : kWhite;
        c.run(mvl_Script_show_zh_shadow_text, kEntryX, y + 16 + i * 11, c[v_pause_menu][i], 0, c[v_col]);
    }
    c.run(mvl_Script_show_en_text, 160, 216, kCredit, 1, kYellow);
}
