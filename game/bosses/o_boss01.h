#pragma once
// The part of o_boss01 that its rematch variant (o_boss01a) runs with its own value.
#include "game/code/code.h"

namespace game::boss01 {

// The air logic of "jump", "atoss" and "die": the throw from the top of the high jump, the fall,
// and the landing's thud, quake and rock, which falls at least `margin` px inside the view's sides.
void AirLogic(const Code& c, double margin);

}  // namespace game::boss01
