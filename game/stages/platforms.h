#pragma once
// What the moving platforms share.
#include "game/code/code.h"

namespace game::stage {

// A platform that has just moved by its `xspd` takes a player standing on it along: each player
// moves by the platform's speed through its own horizontal motion (walls still stop it) and keeps
// its own `xspd`. With `onTop`, each player is also set onto the platform's top row. The platform
// runs it in its own event, active.
void CarryPlayer(const Code& c, bool onTop);
// The carry alone, for a platform whose own probe (PlayerOnMe) has just found a player on it.
void CarryFoundPlayer(const Code& c, bool onTop);

}  // namespace game::stage
