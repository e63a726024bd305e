#pragma once
// The boss frame every stage controller shares: the hand-offs of its user event 0 (the gate
// checkpoint, the door into the boss room, the boss's death), the rows of its alarm 1 (the
// entrance, the filling of the health bar, the victory wait, the pose and the teleport-out) and
// its Draw (the warning, the health bar, the clear picture), each a row of the stage's table.
// A stage's own extra rows (mid-bosses, an opening hold, rematches) stand in its own file and run
// before these.
#include "game/code/code.h"

namespace game::stage {

// The rows of user event 0, alarm 1 and Draw of stage `stage` (0 to 9); a state without a row does
// nothing. The event rows return whether a row ran.
bool BossEvent(const Code& c, int stage);
bool BossAlarm(const Code& c, int stage);
void BossDraw(const Code& c, int stage);

// A health bar starts filling toward `health`: from 0, its background health x 3 + 1 pixels wide,
// with the filling sound looping and the first point 2 steps later.
void StartBar(const Code& c, const Value& health);

// The victory wait is over: with a living active member, `step` = next, the character stops and
// true; after a death nothing (and false).
bool StopWinner(const Code& c, int next);

}  // namespace game::stage
