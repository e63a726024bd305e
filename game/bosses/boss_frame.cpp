// The frame every boss shares: its death state and rings, its hurt window and its hurt flash.
#include "game/bosses/boss_frame.h"

#include "game/code/actor_states.h"
#include "game/link/entries.h"

namespace game::boss {

namespace {

// Every routine here works on the calling boss through its instance variables and keeps no state
// of its own. Timers are either clock deadlines (hurt_time, miss_time) or per-step countdowns
// (act_time).
const Text kDie{"die"};

constexpr double kStage = 138;
constexpr double kArenaMask = 171, kArenaHw = 6, kArenaHh = 21;
constexpr double kArenaHealth = 45;
constexpr double kArenaAp = 4;
constexpr double kSpark = 131;
constexpr double kBomb = 148;
constexpr double kHurtSprite = 160;
constexpr double kDeathSound = 0;
constexpr int kRingSparks = 8;
constexpr double kRingStep = 45;

// Both entries show frame 0; the second gives the update another change. Step 1 passes index 1 for
// the first ring, step 21 wraps to index 0 for the last.
const actor::StateRow kDieState{kDie, 3, {0, 0}, {1, 21}, &v_die_start, &v_die_update};

}  // namespace

void AddDieState(const Code& c) { actor::AddState(c, kDieState); }

void Die(const Code& c) { c.run(mvl_Script_anim_switch, kDie); }

void DieStart(const Code& c)
{
    Vanish(c);
    TellStage(c);
}

void Vanish(const Code& c)
{
    c.run(mvl_Script_play_sound, kDeathSound, 3);
    // Unlike the miss_time deadline, this flag stays set until something clears it, as ArenaWork
    // does.
    c[v_miss] = 1;
    c[v_visible] = false;
}

void TellStage(const Code& c)
{
    c.with(kStage, [](Code& stage) { stage.call(fn_event_user, 0); });
}

void Ring(const Code& c, double dy)
{
    for (int i = 0; i < kRingSparks; ++i) {
        const Value spark = c.run(mvl_Script_create, c[v_x], c[v_y] + dy, kSpark);
        // Directions run from 0 to 7 * 45 = 315, so no spark doubles the first.
        c.at(spark)[v_direction] = i * kRingStep;
    }
}

void DieRings(const Code& c, const Value& frame, double dy)
{
    Ring(c, dy);
    if (frame == 0) c.call(fn_instance_destroy);
}

void ThrowBombPair(const Code& c, double up)
{
    const Value near = c.run(mvl_Script_create, c[v_x], c[v_y] - up, kBomb);
    c.invoke(c.at(near)[v_init], c[v_image_xscale], c[v_dx] * c.call(fn_random_range, 1, 2));
    const Value far = c.run(mvl_Script_create, c[v_x], c[v_y] - up, kBomb);
    c.invoke(c.at(far)[v_init], c[v_image_xscale], c[v_dx] * c.call(fn_random_range, 3, 5));
}

void Hurt(const Code& c, double flash, double immune)
{
    // At time 100 a flash of 35 stores 135, so DrawFlash last passes its time test at 134. A new
    // hit replaces the deadline instead of adding to it.
    c[v_hurt_time] = global(v_time) + flash;
    c[v_miss_time] = global(v_time) + immune;
}

bool DrawFlash(const Code& c, double dy)
{
    // False also covers the blink's off steps, when the caller must draw the boss itself.
    if (!(c[v_hurt_time] > global(v_time)) || !c.run(mvl_Script_less_time, 4, 2).truthy()) return false;
    c.run(mvl_Script_draw_spr, kHurtSprite, 0, c[v_x], c[v_y] + dy, c[v_image_xscale], c[v_image_yscale]);
    return true;
}

void ArenaCreate(const Code& c)
{
    c.run(mvl_Script_set_mask, kArenaMask, kArenaHw, kArenaHh);
    c[v_hp] = kArenaHealth;
    c[v_ap] = 0;
    c[v_visible] = true;
}

void ArenaWork(const Code& c, const Text& first)
{
    c[v_ap] = kArenaAp;
    c[v_miss] = 0;
    // WalkTurningAtWalls multiplies by this sign, so zero would leave the boss standing.
    c[v_xd] = 1;
    c.run(mvl_Script_anim_switch, first);
}

bool WalkTurningAtWalls(const Code& c)
{
    c[v_xspd] = c[v_xd] * c[v_walk_spd];
    if (c.run(mvl_Script_move_x).truthy()) {
        // The new direction reaches xspd on the next call.
        c[v_xd] = -c[v_xd];
        c[v_image_xscale] = c[v_xd];
    }
    // Blocked steps count too. Nothing here refills the timer, so the caller must.
    c[v_act_time] -= 1;
    return c[v_act_time] <= 0;
}

void Draw(const Code& c, double leanFrame, double lean)
{
    if (DrawFlash(c)) return;
    const Value index = c[v_image_index];
    const Value xs = c[v_image_xscale];
    // The default leanFrame of -1 matches no ordinary frame index.
    const double ahead = index == leanFrame ? lean : 0;
    c.run(mvl_Script_draw_spr, c[v_sprite_index], index, c[v_x] + xs * ahead, c[v_y], xs, c[v_image_yscale]);
}

}  // namespace game::boss
