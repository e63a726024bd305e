// o_load: the save-data screen. Eight slots, all empty: choosing one offers a new game, which
// leads to the stage select; cancelling leads back to the title. It keeps no save data and touches
// no file. Both exits stop the music, wait 30 steps and fade to black.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kInput = 120, kAudio = 57;
constexpr double kTitleRoom = 2, kSelectRoom = 4;
constexpr double kLoadMusic = 32;
constexpr double kConfirmSound = 16, kCursorSound = 57, kCancelSound = 63;
constexpr double kPriority = 3;
constexpr double kLastSlot = 7;
constexpr double kWait = 30;

// The phases (`step`): choosing a slot, the new-game prompt, cancelled (waiting, then fading into
// the title), confirmed (waiting, then fading into the select).
constexpr double kChoosing = 0, kPrompt = 1, kCancelled = 2, kToTitle = 3, kConfirmed = 4, kToSelect = 5;
// The fade-out: 0.03 a step until above 1.2 (41 steps).
constexpr double kFadeStep = 0.03, kFadeEnd = 1.2;

// ---- drawing ----

constexpr double kCursorSprite = 211, kPanelSprite = 83;
constexpr double kWhite = 16777215, kGreen = 65280, kYellow = 65535;
constexpr double kLeft = 0, kCentre = 1;
constexpr double kSlotsX = 34, kSlotGap = 35, kSlotsY = 38;

const Text kJumpHint{"JUMP=CONFIRM"};
const Text kAttackHint{"ATTACK=CANCEL"};
const Text kHeading{"SELECT DATA"};
const Text kNoData{"NO DATA"};
const Text kNewGame{"NEW GAME"};

// An exit: the music stops and the wait before the fade begins.
void Leave(const Code& c, double step)
{
    c[v_step] = step;
    c.invoke(c.at(kAudio)[v_bgm_stop]);
    c[v_alarm][0] = kWait;
}

void Fade(const Code& c, double room)
{
    c[v_alpha] += kFadeStep;
    if (c[v_alpha] > kFadeEnd) c.call(fn_room_goto, room);
}

}  // namespace

void mvl_Object_o_load_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    global(v_play) = 0;
    c.invoke(c.at(kAudio)[v_bgm_play], kLoadMusic);
    c[v_step] = kChoosing;
    c[v_sel] = 0;
    c[v_alpha] = 0;
}

// The wait of an exit is over: its fade begins.
void mvl_Object_o_load_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_step] += 1;
}

// In slot choice a move wins over jump and attack in the same step.
void mvl_Object_o_load_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Code::Target in = c.at(kInput);
    const Value move = c.invoke(in[v_right_one]) - c.invoke(in[v_left_one]);
    const bool jump = c.invoke(in[v_jump_one]).truthy();
    const bool attack = c.invoke(in[v_shot_one]).truthy();
    const Value step = c[v_step];
    if (step == kChoosing) {
        if (move != 0) {
            c.run(mvl_Script_play_sound, kCursorSound, kPriority);
            c[v_sel] += move;
            if (c[v_sel] > kLastSlot) c[v_sel] = 0;
            else if (c[v_sel] < 0) c[v_sel] = kLastSlot;
        } else if (jump) {
            c.run(mvl_Script_play_sound, kConfirmSound, kPriority);
            c[v_step] = kPrompt;
        } else if (attack) {
            Leave(c, kCancelled);
            c.run(mvl_Script_play_sound, kCancelSound, kPriority);
        }
    } else if (step == kPrompt) {
        if (jump) {
            Leave(c, kConfirmed);
            c.run(mvl_Script_play_sound, kConfirmSound, kPriority);
        } else if (attack) {
            c[v_step] = kChoosing;
            c.run(mvl_Script_play_sound, kCancelSound, kPriority);
        }
    } else if (step == kToTitle) {
        Fade(c, kTitleRoom);
    } else if (step == kToSelect) {
        Fade(c, kSelectRoom);
    }
}

void mvl_Object_o_load_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_draw_self);
    c.run(mvl_Script_show_en_text, 32, 212, kJumpHint, kLeft, kYellow);
    c.run(mvl_Script_show_en_text, 184, 212, kAttackHint, kLeft, kYellow);
    c.run(mvl_Script_show_en_text, 160, 21, kHeading, kCentre, kWhite);
    for (int i = 0; i <= kLastSlot; ++i) c.run(mvl_Script_show_en_text, kSlotsX + kSlotGap * i, kSlotsY, i + 1, kLeft, kWhite);
    c.call(fn_draw_sprite, kCursorSprite, c.run(mvl_Script_num_time, 20, 10), kSlotsX + kSlotGap * c[v_sel], kSlotsY);
    c.run(mvl_Script_show_en_text, 160, 120, kNoData, kCentre, kWhite);
    const Value step = c[v_step];
    if (step == kPrompt || step > kToTitle) {
        c.call(fn_draw_sprite, kPanelSprite, 0, 160, 156);
        c.run(mvl_Script_show_en_text, 160, 160, kNewGame, kCentre, kGreen);
    }
}

void mvl_Object_o_load_Draw_64(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_alpha] > 0) c.run(mvl_Script_draw_black, c[v_alpha]);
}
