#pragma once
// The part of o_boss05 that its rematch variant (o_boss05a) runs with its own value.
#include "game/code/code.h"

namespace game::boss05 {

// The ground logic of "wait", "walk" and "shot": without ground under it the boss falls ("jump");
// walking, it counts down to its next shooting phase, turns `margin` px inside the view's sides
// and hops over a wall it walks into.
void GroundLogic(const Code& c, double margin);

}  // namespace game::boss05
