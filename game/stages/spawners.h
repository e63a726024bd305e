#pragma once
// The spawners of the stage controllers: the step counter `step_time` that paces them, the enemy
// sent in at the view's right edge at the player's height, and the pair of flyers sent in at the
// view's top and bottom edges.
#include "game/code/code.h"

namespace game::stage {

// Where a pair of flyers comes in: the first at an x drawn between cam_x + first[0] and
// cam_x + first[1], the second between cam_x + second[0] and cam_x + second[1].
struct PairBand {
    double first[2], second[2];
};

// One more counted step; at `period` the count starts again and the spawner sends.
bool CountTo(const Code& c, double period);
// While no instance of `object` exists, every 60 counted steps one at the view's right edge (the
// camera's left edge cx + 320), 28 pixels above the player.
void SendFromRightEdge(const Code& c, double object, const Value& cx);
// Two flyers of object 90, the first at the view's top edge (cy) and the second at its bottom
// edge (cy + 240), or the other way round.
void SendFlyerPair(const Code& c, const Value& cx, const Value& cy, const PairBand& band, bool firstOnTop);

}  // namespace game::stage
