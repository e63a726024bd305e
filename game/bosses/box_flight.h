#pragma once
// The flight of the stage 8 boss and of the spawns it releases: both come in from one of three
// sides of the view with a shield (object 65) on them, then circle a box of the room clockwise.
#include "game/code/code.h"

namespace game::box_flight {

// init(min_x, max_x, min_y, max_y): the box, kept in the variables of those names.
void KeepBox(const Script& c);

// The entry: one side drawn at random (the top centre of the view moving down, or 16 px beyond its
// left or right edge, 112 px below its top, moving across) at the speed `spd`, and a new shield at
// that place, keeping its id in `shield`, with self's `ap`.
void Enter(const Code& c);

// One step of flight: facing the player, then one axis a step. The step that reaches or passes the
// edge it heads for (min_x, max_x, min_y, max_y) sets self on that edge and turns it clockwise at
// the speed `spd`; it moves along the new edge from the next step. The shield follows, facing as
// self does.
void Fly(const Code& c);

}  // namespace game::box_flight
