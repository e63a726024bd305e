#pragma once
// The bobbing flight of o_enemy11, which the flyers that share it call from their own events.
#include "game/code/code.h"

namespace game::bobbing {

// After the enemy parent's Create: awake, shown and hittable from the start, exactly at its
// creation y, facing left at 1.2 px a step, hurting for 4 on contact, the wave at its start.
void Start(const Code& c);

// One step of flight: left by `xspd`, y on the wave of 36 px about `ystart` (2 and 3 degrees on
// alternate steps, downward first), then the wave's counter on; gone silently, without a death,
// once more than 8 px past the view's left edge.
void Fly(const Code& c);

}  // namespace game::bobbing
