#pragma once
// What the enemies' deaths share with the enemy parent's.
#include "game/code/code.h"

namespace game::enemy {

// The pickup a dying enemy may leave at its box's centre: never when that centre is inside a wall;
// else `brate` percent of the time, one large pickup in ten drops, the rest small.
void DropPickup(const Code& c);

}  // namespace game::enemy
