#pragma once
// The frame every boss shares, as routines the bosses' own events and methods call.
//
// A boss is an enemy (o_enemy's Create, Step, hits and Clean Up) that waits, unhittable, from its
// creation until the stage controller calls its `work`. Its user event 1 registers the common
// "die" state (AddDieState) with its other states; its user event 0 binds its `die_start` and
// `die_update`, whose bodies are DieStart and DieRings. Its user event 4 switches to "die" (never
// the enemy parent's explosion and drop), its user event 5 opens its hurt window (Hurt), and a
// boss with its own Draw flashes with the hurt sprite (DrawFlash).
#include "game/code/code.h"

namespace game::boss {

// The "die" state: air logic, frames [0, 0] changing at steps 1 and 21, start `die_start`, update
// `die_update`.
void AddDieState(const Code& c);
// Switches to "die"; a boss already dying stays as it is (its die_start runs once).
void Die(const Code& c);
// The start of "die", in the step of the killing hit: the boss vanishes (Vanish) and the stage
// controller is told (TellStage).
void DieStart(const Code& c);
// The death sound; the boss hidden and no longer hittable.
void Vanish(const Code& c);
// The stage controller's user event 0: the boss is beaten.
void TellStage(const Code& c);
// A ring of eight explosions flying out at 45-degree steps from (x, y + dy).
void Ring(const Code& c, double dy);
// The update of "die": a ring (Ring); the second ring (the frame wrapping to 0) removes the boss.
void DieRings(const Code& c, const Value& frame, double dy);
// The hurt hook: the flash lasts `flash` steps of the game clock, hits are ignored `immune` steps.
void Hurt(const Code& c, double flash, double immune);
// The hurt flash of a boss with its own Draw: while the flash runs, on 2 steps of every 4 the hurt
// sprite stands at (x, y + dy) with the boss's scales in place of the boss. True when it was drawn.
bool DrawFlash(const Code& c, double dy = 0);
// Two bouncing bombs (object 148) from `up` px above the origin toward the player's side `dx`, the
// boss's facing theirs: a near one at 1 to 2 px a step, then a far one at 3 to 5.
void ThrowBombPair(const Code& c, double up);
// The Create of stage 7's arena bosses after the enemy parent's: mask 171 (half sizes 6 and 21),
// 45 health, harmless and drawn while it waits.
void ArenaCreate(const Code& c);
// Their `work`: armed (`ap` 4), hittable, its side to the right, and its first state.
void ArenaWork(const Code& c, const Text& first);
// One step of a walk at `walk_spd` that a wall turns around at once; true when the walking time
// (`act_time`) is spent.
bool WalkTurningAtWalls(const Code& c);
// The Draw of a boss: the hurt flash, else its current frame at its origin, or `lean` px ahead in
// the way it faces while frame `leanFrame` shows.
void Draw(const Code& c, double leanFrame = -1, double lean = 0);

}  // namespace game::boss
