// o_select: the stage and character select. A grid of seven stage entries (the seventh, the
// fortress, once six stages are cleared), then the two team members (the armoured character once
// four are cleared), then the choice goes to the globals and the cutscene room follows.
#include <iterator>

#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kInput = 120, kAudio = 57, kGame = 150;
constexpr double kCutsceneRoom = 5;
constexpr double kSelectMusic = 68;
constexpr double kConfirmSound = 16, kCursorSound = 57, kCancelSound = 63, kClearedSound = 54;
constexpr double kPriority = 3;
constexpr double kStageCount = 9;

// The phases (`step`).
constexpr double kGrid = 0, kTeam = 3, kLeaving = 4;
// The fade-out: 0.03 a step until above 1.2 (41 steps).
constexpr double kFadeStep = 0.03, kFadeEnd = 1.2;

// The fortress entry, and the cleared stages that offer it and the armoured character.
constexpr int kFortress = 6;
constexpr double kFortressAfter = 6, kArmourAfter = 4;
// The armoured character, and the first character who can pair only with 1 or 2.
constexpr double kArmoured = 3;

// Where a press moves the cursor from each entry. An entry's plain target is where it goes without
// the fortress entry; with it, the two top corners lead to it instead.
struct Target {
    int plain, fortress;
};
constexpr Target To(int entry) { return {entry, entry}; }
constexpr Target OrFortress(int entry) { return {entry, kFortress}; }
struct Moves {
    Target right, left, down, up;
};
constexpr Moves kMoves[] = {
    {OrFortress(1), To(1), To(5), To(4)},  // 0 top left
    {To(0), OrFortress(0), To(2), To(3)},  // 1 top right
    {To(5), To(5), To(3), To(1)},          // 2 middle right
    {To(4), To(4), To(1), To(2)},          // 3 bottom right
    {To(3), To(3), To(0), To(5)},          // 4 bottom left
    {To(2), To(2), To(4), To(0)},          // 5 middle left
    {To(1), To(0), To(6), To(6)},          // 6 top middle: up and down stay
};

// ---- drawing ----

constexpr double kFrameSprite = 29, kPortraitSprite = 165, kCharacterSprite = 220, kArrowSprite = 70;
// Frames 4 to 7 of the character pictures: the characters once chosen.
constexpr double kChosen = 4;
constexpr double kWhite = 16777215, kGreen = 65280, kYellow = 65535, kOrange = 4235519;
constexpr double kLeft = 0, kCentre = 1;
constexpr double kPercentPerStage = 25;

const Text kHeading{"关卡选择"};
const Text kJumpHint{"跳跃=确定"};
const Text kAttackHint{"攻击=取消"};
const Text kChooseTeam{"选择出战角色"};
const Text kArmourUnlocked{"X装甲已解锁"};
const Text kArmourProgress{"X装甲解锁 "};
const Text kPercent{"%"};
const Text kConfirmStage{"确认进入关卡"};

// The confirmation voice of each character number.
constexpr double kVoices[] = {40, 45, 1, 40};

// The member being chosen changes by dx, wrapped into 0 to maxsel.
Value Wrap(const Value& v, const Value& maxsel)
{
    if (v > maxsel) return 0;
    if (v < 0) return maxsel;
    return v;
}

// A character number pairs only with 1 or 2 when it is character 0 or its armoured form.
bool PairsWithOneOrTwo(const Value& first) { return first == 0 || first == kArmoured; }

RValue& mvl_Script_say_ok_mvl_Object_o_select_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_say_ok_mvl_Object_o_select_Create_0");
    const Value who = c.arg(0);
    for (int n = 0; n < static_cast<int>(std::size(kVoices)); ++n)
        if (who == n) c.run(mvl_Script_play_sound, kVoices[n], kPriority);
    return c.ret();
}

void GridStep(const Code& c, const Value& dx, const Value& dy, bool ok)
{
    if (ok) {
        c.run(mvl_Script_play_sound, kConfirmSound, kPriority);
        c[v_step] = kTeam;
        return;
    }
    const int old = c[v_sel].i();
    const Moves& m = kMoves[old];
    const Target* t = dx > 0 ? &m.right : dx < 0 ? &m.left : dy > 0 ? &m.down : dy < 0 ? &m.up : nullptr;
    if (!t) return;
    const int to = c[v_clearNum] >= kFortressAfter ? t->fortress : t->plain;
    c[v_sel] = to;
    if (to != old) c.run(mvl_Script_play_sound, kCursorSound, kPriority);
}

// Both members chosen: the choice goes to the globals; a stage already cleared fades out first.
void Confirm(const Code& c)
{
    c.invoke(c.at(kAudio)[v_bgm_stop]);
    const Value sel = c[v_sel];
    global(v_stage) = sel == kFortress ? c[v_clearNum].get() : sel;
    global(v_role)[0] = c[v_role][0];
    global(v_role)[1] = c[v_role][1];
    if (global(v_clear)[sel]) {
        c[v_step] = kLeaving;
        c.run(mvl_Script_play_sound, kClearedSound, kPriority);
    } else {
        c.call(fn_room_goto, kCutsceneRoom);
    }
}

// Only the first case that applies runs: back, ok, a horizontal press.
void TeamStep(const Code& c, const Value& dx, bool ok, bool back)
{
    const Value slot = c[v_char];
    if (back) {
        c.run(mvl_Script_play_sound, kCancelSound, kPriority);
        if (slot > 0) c[v_char] -= 1;
        else c[v_step] = kGrid;
    } else if (ok && slot < 2) {
        c.invoke(c[v_say_ok], c[v_role][slot]);
        c[v_char] += 1;
        if (c[v_char] == 1) c[v_role][1] = PairsWithOneOrTwo(c[v_role][0]) ? 1 : 0;
    } else if (ok) {
        Confirm(c);
    } else if (dx != 0 && slot < 2) {
        c.run(mvl_Script_play_sound, kCursorSound, kPriority);
        const Value maxsel = c[v_maxsel];
        if (slot == 0) {
            c[v_role][0] = Wrap(c[v_role][0] + dx, maxsel);
        } else if (PairsWithOneOrTwo(c[v_role][0])) {
            c[v_role][1] = 3 - c[v_role][1];
        } else {
            c[v_role][1] = Wrap(c[v_role][1] + dx, maxsel);
            if (c[v_role][1].get() == c[v_role][0].get()) c[v_role][1] = Wrap(c[v_role][1] + dx, maxsel);
        }
    }
}

// The boss name under an entry; the fortress's is followed by its stage's place among the fortress
// stages (1 to 4).
void DrawLabel(const Code& c, int entry, const Value& x, const Value& y)
{
    Value label = global(v_bossname)[entry];
    if (entry == kFortress) label = label + c.call(fn_string, c[v_clearNum] - 5);
    c.run(mvl_Script_show_en_text, x + 16, y + 42, label, kCentre, kWhite);
}

// A boss stage once cleared shows its frame empty; the fortress portrait always shows.
bool ShowsPortrait(int entry) { return entry == kFortress || !global(v_clear)[entry]; }

// The grid: each entry's label, frame (the selected one blinking) and portrait.
void DrawGrid(const Code& c)
{
    const Value pos = c[v_pos];
    const Value clearNum = c[v_clearNum];
    const bool blink = c.run(mvl_Script_less_time, 30, 15).truthy();
    for (int i = 0; i <= kFortress; ++i) {
        if (i == kFortress && clearNum < kFortressAfter) continue;
        const Value x = pos[i][0], y = pos[i][1];
        DrawLabel(c, i, x, y);
        c.call(fn_draw_sprite, kFrameSprite, c[v_sel] == i && blink ? 1 : 0, x, y);
        if (ShowsPortrait(i)) c.call(fn_draw_sprite, kPortraitSprite, i, x, y);
    }
}

// The chosen stage in the top frame, the armour progress and the team: the member being chosen in
// its plain picture between two arrows that step outward, the chosen ones in their chosen pictures.
void DrawTeam(const Code& c)
{
    const Value pos = c[v_pos];
    const Value x = pos[kFortress][0], y = pos[kFortress][1];
    const int sel = c[v_sel].i();
    c.call(fn_draw_sprite, kFrameSprite, 1, x, y);
    if (ShowsPortrait(sel)) c.call(fn_draw_sprite, kPortraitSprite, sel, x, y);
    DrawLabel(c, sel, x, y);
    c.run(mvl_Script_show_zh_text, 160, 100, kChooseTeam, kCentre, kOrange);
    const Value clearNum = c[v_clearNum];
    if (clearNum >= kArmourAfter) c.run(mvl_Script_show_zh_text, 160, 124, kArmourUnlocked, kCentre, kGreen);
    else
        c.run(mvl_Script_show_zh_text, 160, 124, Value(kArmourProgress) + c.call(fn_string, clearNum * kPercentPerStage) + kPercent,
              kCentre, kWhite);
    const Value t = c.run(mvl_Script_num_time, 24, 8);
    const Value role = c[v_role];
    const Value slot = c[v_char];
    if (slot == 0) {
        c.call(fn_draw_sprite, kCharacterSprite, role[0], 128, 176);
        c.run(mvl_Script_draw_spr, kArrowSprite, 0, 148 + t, 160, 1, 1);
        c.run(mvl_Script_draw_spr, kArrowSprite, 0, 108 - t, 160, -1, 1);
    } else if (slot == 1) {
        c.call(fn_draw_sprite, kCharacterSprite, role[0] + kChosen, 128, 176);
        c.call(fn_draw_sprite, kCharacterSprite, role[1], 192, 176);
        c.run(mvl_Script_draw_spr, kArrowSprite, 0, 212 + t, 160, 1, 1);
        c.run(mvl_Script_draw_spr, kArrowSprite, 0, 172 - t, 160, -1, 1);
    } else {
        c.call(fn_draw_sprite, kCharacterSprite, role[0] + kChosen, 128, 176);
        c.call(fn_draw_sprite, kCharacterSprite, role[1] + kChosen, 192, 176);
        if (c.run(mvl_Script_less_time, 40, 20).truthy()) c.run(mvl_Script_show_zh_text, 160, 192, kConfirmStage, kCentre, kWhite);
    }
}

}  // namespace

void mvl_Object_o_select_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    global(v_play) = 0;
    global(v_born_step) = 0;
    c.invoke(c.at(kGame)[v_reset_attr]);
    c.invoke(c.at(kAudio)[v_bgm_play], kSelectMusic);
    c[v_step] = kGrid;
    c[v_sel] = 0;
    c[v_maxsel] = 2;
    c[v_alpha] = 0;
    c[v_pos] = Value::Array({Value::Array({48, 40}), Value::Array({240, 40}), Value::Array({240, 100}), Value::Array({240, 160}),
                             Value::Array({48, 160}), Value::Array({48, 100}), Value::Array({144, 40})});
    c[v_char] = 0;
    c[v_role] = Value::Array({0, 1});
    c[v_clearNum] = 0;
    for (int i = 0; i < kStageCount; ++i)
        if (global(v_clear)[i]) c[v_clearNum] += 1;
    if (c[v_clearNum] >= kArmourAfter) {
        c[v_maxsel] = 3;
        if (c[v_clearNum] >= kFortressAfter) c[v_sel] = kFortress;
    }
    c[v_say_ok] = c.method(mvl_Script_say_ok_mvl_Object_o_select_Create_0);
}

// Jump confirms, attack goes back; the fade-out reads no input.
void mvl_Object_o_select_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Code::Target in = c.at(kInput);
    const Value dx = c.invoke(in[v_right_one]) - c.invoke(in[v_left_one]);
    const Value dy = c.invoke(in[v_down_one]) - c.invoke(in[v_up_one]);
    const bool ok = c.invoke(in[v_jump_one]).truthy();
    const bool back = c.invoke(in[v_shot_one]).truthy();
    const Value step = c[v_step];
    if (step == kGrid) {
        GridStep(c, dx, dy, ok);
    } else if (step == kTeam) {
        TeamStep(c, dx, ok, back);
    } else if (step == kLeaving) {
        c[v_alpha] += kFadeStep;
        if (c[v_alpha] > kFadeEnd) c.call(fn_room_goto, kCutsceneRoom);
    }
}

void mvl_Object_o_select_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_show_zh_text, 160, 12, kHeading, kCentre, kOrange);
    c.run(mvl_Script_show_zh_text, 88, 220, kJumpHint, kLeft, kYellow);
    c.run(mvl_Script_show_zh_text, 184, 220, kAttackHint, kLeft, kYellow);
    if (c[v_step] < kTeam) DrawGrid(c);
    else DrawTeam(c);
}

// The fade-out over the GUI.
void mvl_Object_o_select_Draw_64(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_alpha] > 0) c.run(mvl_Script_draw_black, c[v_alpha]);
}
