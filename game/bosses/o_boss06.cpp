// o_boss06: the block boss of stage 6. Its body is built of nineteen blocks (object 0), which its
// `init` makes at their places in the formation; `work` sends them one per 28 steps (20 once its
// health is 25 or less, chosen at each `work`) to fly in from the side. The nineteenth arrival shows
// the body: it opens, can be hurt only between frame counters 20 and 120, fires two aimed shots
// (object 68) and closes; then it jumps to the mirror of its place about the arena's centre and
// sends the blocks again to rebuild it there. Its death removes every block at once.
//
// Create runs the enemy parent's (user events 0 and 1 bind the methods and register the states,
// the boss waiting in "wait"), then its own values and methods. Every state runs user event 3,
// which neither it nor its parent has: they only animate. User events 4 and 5 are the boss frame's
// death and its 15-step hurt window (5 of flash); the parent's Draw shows the flash.
#include <iterator>

#include "game/bosses/boss_frame.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/main.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kMove{"move"};
const Text kMove2{"move2"};
const Text kShot{"shot"};

constexpr double kBlock = 0;
constexpr double kPlayer = 172;
constexpr double kShotObject = 68;
constexpr double kBlocks = 19;
// Below this health the blocks come every 20 steps instead of every 28.
constexpr double kFastHp = 25;
// The aimed shots: 6 px per step from the origin toward 12 px above the player's origin.
constexpr double kShotSpeed = 6;
constexpr double kAimAbove = 12;
constexpr double kBodyAp = 6;
constexpr double kFlashSteps = 5, kImmuneSteps = 15;

// The formation, in the order the blocks are made and sent: each block's place in the stage 6
// boss room and the piece it shows there.
struct Piece {
    double x, y, sprite;
};
constexpr Piece kPieces[] = {
    {2912, 136, 34}, {2912, 120, 114}, {2912, 152, 223}, {2912, 104, 20},  {2928, 120, 257}, {2928, 136, 91},  {2928, 104, 193},
    {2928, 88, 252}, {2944, 152, 18},  {2944, 136, 115}, {2944, 120, 184}, {2944, 88, 246},  {2944, 104, 184}, {2960, 136, 268},
    {2960, 104, 92}, {2960, 120, 67},  {2960, 88, 243},  {2960, 152, 234}, {2976, 120, 62},
};
static_assert(std::size(kPieces) == kBlocks);

// init(cx): the mirror of its place about x = cx, and the blocks.
RValue& mvl_Script_init_mvl_Object_o_boss06_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_boss06_Create_0");
    const Value cx = c.arg(0);
    c[v_ox] = c[v_xstart] + (cx - c[v_xstart]) * 2;
    for (size_t k = 0; k < std::size(kPieces); ++k) {
        const Piece& p = kPieces[k];
        const Value block = c.run(mvl_Script_create, p.x, p.y, kBlock);
        c[v_part][static_cast<double>(k)] = block;
        c.invoke(c.at(block)[v_init], p.sprite, cx);
    }
    return c.ret();
}

// The body hidden and harmless while the blocks are sent, at the pace its health sets now.
RValue& mvl_Script_work_mvl_Object_o_boss06_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss06_Create_0");
    c[v_ap] = 0;
    c[v_visible] = false;
    c[v_step] = 0;
    c[v_count] = 0;
    c.run(mvl_Script_anim_switch, c[v_hp] > kFastHp ? kMove : kMove2);
    return c.ret();
}

// One arrival; the last one shows the body and opens it.
RValue& mvl_Script_ok_mvl_Object_o_boss06_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_ok_mvl_Object_o_boss06_Create_0");
    c[v_count] += 1;
    if (c[v_count] < kBlocks) return c.ret();
    c[v_visible] = true;
    c[v_ap] = kBodyAp;
    c.run(mvl_Script_anim_switch, kShot);
    return c.ret();
}

// Once a period: the next block sent toward the body's side; past the last, only the count goes on.
RValue& mvl_Script_move_update_mvl_Object_o_boss06_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_move_update_mvl_Object_o_boss06_Other_10");
    if (c[v_step] < kBlocks) c.invoke(c.at(c[v_part][c[v_step]])[v_move], c[v_image_xscale]);
    c[v_step] += 1;
    return c.ret();
}

// The open body: hittable from counter 20 to 120, aimed shots at 30 and 90 (only at a living
// player); at the end the side changes and the blocks are sent again.
RValue& mvl_Script_shot_update_mvl_Object_o_boss06_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_boss06_Other_10");
    const Value k = c.arg(0);
    if (k == 2) {
        c[v_miss] = 0;
    } else if (k == 3 || k == 4) {
        if (HasPlayer(c)) {
            const Code::Target p = c.at(kPlayer);
            const Value b = c.run(mvl_Script_create, c[v_x], c[v_y], kShotObject);
            c.invoke(c.at(b)[v_init], c[v_image_xscale], kShotSpeed,
                     c.call(fn_point_direction, c[v_x], c[v_y], p[v_x], p[v_y] - kAimAbove));
        }
    } else if (k == 5) {
        c[v_miss] = 1;
    } else if (k == 0) {
        c[v_image_xscale] = -c[v_image_xscale];
        c[v_x] = c[v_image_xscale] <= 0 ? c[v_ox] : c[v_xstart];
        c.invoke(c[v_work]);
    }
    return c.ret();
}

// Every block goes with the body, before the frame's death.
RValue& mvl_Script_die_start_mvl_Object_o_boss06_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss06_Other_10");
    c.with(kBlock, [](Code& block) { block.call(fn_instance_destroy); });
    boss::DieStart(c);
    return c.ret();
}

RValue& mvl_Script_die_update_mvl_Object_o_boss06_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss06_Other_10");
    boss::DieRings(c, c.arg(0), 0);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 3, {0}, {}, nullptr, nullptr},
    {kMove, 3, {0}, {28}, nullptr, &v_move_update},
    {kMove2, 3, {0}, {20}, nullptr, &v_move_update},
    {kShot, 3, {2, 1, 0, 0, 0, 1, 2}, {10, 20, 30, 90, 120, 130, 140}, nullptr, &v_shot_update},
};

}  // namespace

void mvl_Object_o_boss06_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_y] += 1;
    c[v_ap] = 0;
    c[v_hp] = 50;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_boss06_Create_0);
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss06_Create_0);
    c[v_ok] = c.method(mvl_Script_ok_mvl_Object_o_boss06_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss06_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_move_update, mvl_Script_move_update_mvl_Object_o_boss06_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_boss06_Other_10},
                           {v_die_start, mvl_Script_die_start_mvl_Object_o_boss06_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss06_Other_10}});
}

// User event 1: the states, the boss waiting.
void mvl_Object_o_boss06_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    c.run(mvl_Script_anim_switch, kWait);
}

void mvl_Object_o_boss06_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

void mvl_Object_o_boss06_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kFlashSteps, kImmuneSteps);
}
