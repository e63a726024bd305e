// o_enemy04: the ring-shot flyer that its spawner (o_enemy04_hat) releases. It drifts left 1.5 px
// a step for 60 steps, guarded, then stops 40 steps open to hits and, 20 steps into the stop,
// fires a ring of eight shots (object 192) from 8 px above itself if it is in view. Walls do not
// stop it; it goes silently once it is more than 10 px past the view's left edge.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {

const Text kMove{"move"};
const Text kShot{"shot"};

constexpr double kDrift = -1.5;
constexpr double kShotObject = 192;
constexpr double kShotSpeed = 4;
constexpr double kMuzzleLift = 8;
constexpr double kPastLeftEdge = 10;
constexpr double kLogicEvent = 3;
// The side each shot of the ring names to the player it hits, the ring's shots 45 degrees apart
// from 0 (right) round to 315.
constexpr double kRingSides[] = {1, 1, 1, -1, -1, -1, 0, 1};

const actor::StateRow kStates[] = {
    {kMove, kLogicEvent, {0}, {60}, nullptr, &v_move_update},
    {kShot, kLogicEvent, {1, 1}, {20, 40}, nullptr, &v_shot_update},
};

// The end of the drift: it stops and opens.
RValue& mvl_Script_move_update_mvl_Object_o_enemy04_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_move_update_mvl_Object_o_enemy04_Other_10");
    c[v_wudi] = 0;
    c[v_xspd] = 0;
    c.run(mvl_Script_anim_switch, kShot);
    return c.ret();
}

// shot_update(k): k 1, 20 steps into the stop, fires the ring; the wrap to 0 drifts on guarded.
RValue& mvl_Script_shot_update_mvl_Object_o_enemy04_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_enemy04_Other_10");
    if (c.arg(0) == 0) {
        c[v_wudi] = 1;
        c[v_xspd] = kDrift;
        c.run(mvl_Script_anim_switch, kMove);
    } else if (c.run(mvl_Script_in_view).truthy()) {
        for (int i = 0; i < 8; ++i) {
            const Value shot = c.run(mvl_Script_create, c[v_x], c[v_y] - kMuzzleLift, kShotObject);
            c.invoke(c.at(shot)[v_init], kRingSides[i], kShotSpeed, i * 45);
        }
    }
    return c.ret();
}

}  // namespace

// Awake, shown and guarded from the start, exactly at the spawner's place, facing left.
void mvl_Object_o_enemy04_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_wudi] = 1;
    c[v_miss] = 0;
    c[v_visible] = true;
    c[v_met] = 1;
    c[v_y] += 1;
    c[v_image_xscale] = -1;
    c[v_xspd] = kDrift;
}

void mvl_Object_o_enemy04_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_move_update, mvl_Script_move_update_mvl_Object_o_enemy04_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_enemy04_Other_10}});
}

void mvl_Object_o_enemy04_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kMove);
}

void mvl_Object_o_enemy04_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_x] += c[v_xspd];
    if (c[v_x] < CameraX(c) - kPastLeftEdge) c.call(fn_instance_destroy);
}
