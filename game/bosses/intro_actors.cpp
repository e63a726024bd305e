// The intro actors of the pre-stage scene other than stage 0's: o_boss01_cut to o_boss05_cut and
// o_morv, the antagonist's figure. Each is o_boss00_cut with its own frames: it hops, falls until it
// lands, plays its idle once and then stands on one frame for good. One table holds the three states
// of all six; user event 1 of each registers its rows. o_boss03_cut alone also tosses the item it
// holds and ends its idle when it catches it (its own idle update and ground logic), and draws the
// item behind itself.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kJump{"jump"};
const Text kIdle{"idle"};
const Text kStand{"stand"};

// The three states of one actor: "jump" (the parent's air logic), "idle" played once through the
// idle update, "stand".
struct Actor {
    actor::StateRow states[3];
};

const Actor kBoss01{{
    {kJump, 3, {3}, {}, nullptr, nullptr},
    {kIdle, 2, {2, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, nullptr, &v_idle_update},
    {kStand, 2, {0}, {}, nullptr, nullptr},
}};
const Actor kBoss02{{
    {kJump, 3, {7}, {}, nullptr, nullptr},
    {kIdle, 2, {1, 0, 1, 2}, {6, 60, 70, 120}, nullptr, &v_idle_update},
    {kStand, 2, {2}, {}, nullptr, nullptr},
}};
const Actor kBoss03{{
    {kJump, 3, {4}, {}, nullptr, nullptr},
    {kIdle, 2, {1, 0}, {50, 120}, nullptr, &v_idle_update},
    {kStand, 2, {1}, {}, nullptr, nullptr},
}};
const Actor kBoss04{{
    {kJump, 3, {5}, {}, nullptr, nullptr},
    {kIdle, 2, {2, 0, 2, 3, 4, 3, 4, 3}, {10, 60, 70, 80, 90, 100, 110, 120}, nullptr, &v_idle_update},
    {kStand, 2, {4}, {}, nullptr, nullptr},
}};
const Actor kBoss05{{
    {kJump, 3, {3}, {}, nullptr, nullptr},
    {kIdle, 2, {2, 0, 1}, {8, 70, 80}, nullptr, &v_idle_update},
    {kStand, 2, {2}, {}, nullptr, nullptr},
}};
const Actor kMorv{{
    {kJump, 3, {0}, {}, nullptr, nullptr},
    {kIdle, 2, {0, 2, 0, 1, 0, 1}, {60, 70, 80, 90, 100, 110}, nullptr, &v_idle_update},
    {kStand, 2, {0}, {}, nullptr, nullptr},
}};

// User event 1 of every member: its states, then the hop.
void AddStates(CInstance* self, CInstance* other, const char* name, const Actor& a)
{
    Event c(self, other, name);
    actor::AddStates(c, a.states);
    c.run(mvl_Script_anim_switch, kJump);
}

// ---- o_boss03_cut's held item ----

constexpr double kItemSprite = 69;
constexpr double kItemDx = 8;
// The item's height over the actor's feet: in the hand while falling in (the "jump" frame), at rest
// otherwise; tossed from the hand.
constexpr double kHandHigh = 23, kHandLow = 17;
constexpr double kToss = -2;
constexpr double kJumpFrame = 4, kTossFrame = 0;
// The idle position whose frame tosses the item.
constexpr double kTossIndex = 1;

// The toss: only the second idle frame acts; the wrap of the idle does not end it.
RValue& mvl_Script_idle_update_mvl_Object_o_boss03_cut_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_idle_update_mvl_Object_o_boss03_cut_Other_10");
    if (c.arg(0) == kTossIndex) {
        c[v_yd] = kToss;
        c[v_by] = c[v_y] - kHandHigh;
    }
    return c.ret();
}

}  // namespace

void mvl_Object_o_boss01_cut_Other_11(CInstance* self, CInstance* other) { AddStates(self, other, __func__, kBoss01); }
void mvl_Object_o_boss02_cut_Other_11(CInstance* self, CInstance* other) { AddStates(self, other, __func__, kBoss02); }
void mvl_Object_o_boss04_cut_Other_11(CInstance* self, CInstance* other) { AddStates(self, other, __func__, kBoss04); }
void mvl_Object_o_boss05_cut_Other_11(CInstance* self, CInstance* other) { AddStates(self, other, __func__, kBoss05); }
void mvl_Object_o_morv_Other_11(CInstance* self, CInstance* other) { AddStates(self, other, __func__, kMorv); }

void mvl_Object_o_boss03_cut_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
}

// User event 0: its own idle update, the toss.
void mvl_Object_o_boss03_cut_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_idle_update, mvl_Script_idle_update_mvl_Object_o_boss03_cut_Other_10}});
}

void mvl_Object_o_boss03_cut_Other_11(CInstance* self, CInstance* other) { AddStates(self, other, __func__, kBoss03); }

// User event 2, on the ground: while the toss frame shows, the item rises and falls by the actor's
// gravity; back at the hand it is caught and the actor stands.
void mvl_Object_o_boss03_cut_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim].get() != kIdle || c[v_anim_index] != kTossIndex) return;
    c[v_yd] += c[v_grav];
    const Value yd = c[v_yd];
    if (yd > 0 && c[v_by] + yd >= c[v_y] - kHandHigh) c.run(mvl_Script_anim_switch, kStand);
    else c[v_by] += yd;
}

// The item behind the actor: in the hand, or in the air while the toss frame shows.
void mvl_Object_o_boss03_cut_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value frame = c[v_image_index];
    const Value y = c[v_y];
    const Value itemY = frame == kJumpFrame ? y - kHandHigh : frame == kTossFrame ? c[v_by].get() : y - kHandLow;
    c.call(fn_draw_sprite, kItemSprite, 0, c[v_x] + kItemDx, itemY);
    c.call(fn_event_inherited);
}
