// o_enemy03: the crawler that shuttles along one axis, horizontal (`type` 0) or vertical (any
// other `type`), which a placed instance's creation code may change right after Create.
//
// This is its least form: the Create event with `idle`, which takes the first direction and starts
// the pause or the move, the binding of `idle_update` (user event 0) and the three states it
// switches between (user event 1). The crawler's own logic (its wake-up, the moves and the
// reversals in user event 3) is not here yet.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kIdle{"idle"};
const Text kMove{"move"};

constexpr double kSolid = 66;
constexpr double kProbe = 4;
constexpr double kSpeed = 3;
constexpr double kLogicEvent = 3;

// The three states: each runs the logic of user event 3; only the pause has a timing and an update.
RValue& mvl_Script____struct___148_mvl_Object_o_enemy03_Other_11(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script____struct___148_mvl_Object_o_enemy03_Other_11");
    c[v_event] = kLogicEvent;
    c[v_image] = Value::Array({0});
    return c.ret();
}

RValue& mvl_Script____struct___149_mvl_Object_o_enemy03_Other_11(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script____struct___149_mvl_Object_o_enemy03_Other_11");
    c[v_event] = kLogicEvent;
    c[v_image] = Value::Array({1, 0, 1});
    c[v_time] = Value::Array({6, 70, 76});
    c[v_update] = c.arg(0);
    return c.ret();
}

RValue& mvl_Script____struct___150_mvl_Object_o_enemy03_Other_11(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script____struct___150_mvl_Object_o_enemy03_Other_11");
    c[v_event] = kLogicEvent;
    c[v_image] = Value::Array({2});
    return c.ret();
}

// idle_update(i): at the end of the pause (i 0) the crawler moves along its axis.
RValue& mvl_Script_idle_update_mvl_Object_o_enemy03_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_idle_update_mvl_Object_o_enemy03_Other_10");
    if (c.arg(0) != 0) return c.ret();
    if (c[v_type] == 0) c[v_xspd] = c[v_dir] * kSpeed;
    else c[v_yspd] = c[v_dir] * kSpeed;
    c.run(mvl_Script_anim_switch, kMove);
    return c.ret();
}

// idle(now): away from a solid 4 pixels ahead on its axis (else right or down), then the move at
// once (now true) or first the pause.
RValue& mvl_Script_idle_mvl_Object_o_enemy03_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_idle_mvl_Object_o_enemy03_Create_0");
    const bool horizontal = c[v_type] == 0;
    const Value x = horizontal ? c[v_x] + kProbe : c[v_x].get();
    const Value y = horizontal ? c[v_y].get() : c[v_y] + kProbe;
    c[v_dir] = c.call(fn_place_meeting, x, y, kSolid).truthy() ? -1 : 1;
    if (c.arg(0).truthy()) c.invoke(c[v_idle_update], 0);
    else c.run(mvl_Script_anim_switch, kIdle);
    return c.ret();
}

}  // namespace

void mvl_Object_o_enemy03_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    // The enemy parent makes the animation maps and runs user events 0 and 1 once its own form is
    // complete; until then the crawler does it itself.
    if (!c[v_anim_map].exists()) {
        c.run(mvl_Script_anim_init);
        c.call(fn_event_user, 0);
        c.call(fn_event_user, 1);
    }
    c.run(mvl_Script_set_mask, c[v_sprite_index].get(), 8, 15);
    c[v_hp] = 5;
    c[v_ap] = 4;
    c[v_type] = 0;
    c[v_idle] = c.method(mvl_Script_idle_mvl_Object_o_enemy03_Create_0);
}

// User event 0: the update method of the pause.
void mvl_Object_o_enemy03_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_idle_update] = c.method(mvl_Script_idle_update_mvl_Object_o_enemy03_Other_10);
}

// User event 1: the states, the crawler asleep in "wait".
void mvl_Object_o_enemy03_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_anim_add, kWait, c.construct(mvl_Script____struct___148_mvl_Object_o_enemy03_Other_11));
    c.run(mvl_Script_anim_add, kIdle, c.construct(mvl_Script____struct___149_mvl_Object_o_enemy03_Other_11, c[v_idle_update].get()));
    c.run(mvl_Script_anim_add, kMove, c.construct(mvl_Script____struct___150_mvl_Object_o_enemy03_Other_11));
    c.run(mvl_Script_anim_switch, kWait);
}

// The animation maps go with the crawler (the enemy parent's Clean Up once it has one).
void mvl_Object_o_enemy03_CleanUp_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_anim_destroy);
}
