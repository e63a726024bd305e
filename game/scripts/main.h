#pragma once
// The platforms' player probes of the script file `main`, for callers in the game that run them
// with no script call of their own: neither runs game code nor reports (they read the player's
// position, box half-width and logic, and the platform's id and box), so the call adds nothing
// but its frame.
#include "game/code/code.h"

namespace game {

// What the scripts player_on_me and player_land_me return for the platform self. `selfActive`
// promises that self is neither destroyed nor deactivated (an instance in its own event that has
// not removed itself): its box then answers most probes without a collision query.
bool PlayerOnMe(const Code& c, bool selfActive);
bool PlayerLandMe(const Code& c, bool selfActive);

}  // namespace game
