#pragma once
// The ring of blasts that the bouncing bomb leaves where it lands and the bursting flyer where it
// is shot down.
#include "game/code/code.h"

namespace game::blasts {

// Sixteen drifting blasts (130) from (x, y), in pairs: one at 1.6 px a step every 45 degrees from
// 0, each followed by one at 0.8 half way to the next (22.5, 67.5, ... 337.5).
void Ring(const Code& c, const Value& x, const Value& y);

}  // namespace game::blasts
