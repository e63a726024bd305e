// o_blt_e03: the returning weapon of o_boss00. It flies straight out for the steps its `init`
// gives, then homes on the point 16 px above its owner at the same speed and hands itself back
// (the owner's `wpn`) within 3 px of it; it goes with its owner. It passes walls and the player,
// hurting the player each time the player can be hurt, and it stays when it leaves the view.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kSound = 34;
constexpr double kSpin = 20;
constexpr double kHandHeight = 16;
constexpr double kCatch = 3;
constexpr double kWhite = -1;

// Sends the weapon along `direction` at its speed.
void Aim(const Code& c, const Value& direction)
{
    c[v_xspd] = c.call(fn_lengthdir_x, c[v_spd], direction);
    c[v_yspd] = c.call(fn_lengthdir_y, c[v_spd], direction);
}

// init(owner, xscale, direction, out_time)
RValue& mvl_Script_init_mvl_Object_o_blt_e03_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e03_Create_0");
    c[v_owner] = c.arg(0);
    c[v_image_xscale] = c.arg(1);
    Aim(c, c.arg(2));
    c[v_alarm][0] = c.arg(3);
    return c.ret();
}

}  // namespace

void mvl_Object_o_blt_e03_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 4;
    c[v_once] = 0;
    c[v_ang] = 0;
    c[v_step] = 0;
    c[v_spd] = 4;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e03_Create_0);
    c.run(mvl_Script_play_sound, kSound, 1);
}

// The turn back.
void mvl_Object_o_blt_e03_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_step] = 1;
    c.run(mvl_Script_play_sound, kSound, 1);
}

// On the way back the catch is tested before the move, against where the owner is now.
void mvl_Object_o_blt_e03_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!c.call(fn_instance_exists, c[v_owner]).truthy()) {
        c.call(fn_instance_destroy);
        return;
    }
    c[v_ang] += c[v_image_xscale] * kSpin;
    if (c[v_step] == 1) {
        const Code::Target owner = c.at(c[v_owner]);
        c[v_tx] = owner[v_x];
        c[v_ty] = owner[v_y] - kHandHeight;
        if (c.call(fn_point_distance, c[v_x], c[v_y], c[v_tx], c[v_ty]) <= kCatch) {
            owner[v_wpn] = 1;
            c.call(fn_instance_destroy);
            return;
        }
        Aim(c, c.call(fn_point_direction, c[v_x], c[v_y], c[v_tx], c[v_ty]));
    }
    c.moveBy(c[v_xspd], c[v_yspd]);
}

// It stays outside the view.
void mvl_Object_o_blt_e03_Other_40(CInstance* self, CInstance* other) { Event c(self, other, __func__); }

// Always its first frame, spun by `ang` and mirrored with the thrower.
void mvl_Object_o_blt_e03_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_draw_sprite_ext, c[v_sprite_index], 0, c[v_x], c[v_y], c[v_image_xscale], 1, c[v_ang], kWhite, 1);
}
