#pragma once
// Scripts of the script file `main` for callers in the game that run them with no script call of
// their own: the camera glide's step, the ground probes under an actor, whether there is a living
// player, the platforms' player probes and an enemy's wake-up test. None runs game code nor
// reports (the tests read the actor's position and box half-width and what stands below it, the
// active member's health, whether a player exists, the player's position, box half-width and
// logic, the platform's id and box, and the enemy's trigger, entry side and box), so the call adds
// nothing but its frame.
#include "game/code/code.h"

namespace game {

// What the scripts on_land and on_ice return: ground tops (or ice) under either bottom corner of
// self's box, reading self's position and box half-width.
bool OnLand(const Code& c);
bool OnIce(const Code& c);

// What the script has_player returns: a living player, the active member's health above 0 and a
// player instance present (neither read reports nor runs game code).
bool HasPlayer(const Code& c);

// What the script is_come returns: a sleeping enemy's wake-up test (the view, or the player past
// its trigger coordinate; neither runs game code nor reports).
bool IsCome(const Code& c);

// What instance_exists gives for an object index: the built-in's direct form, with no call
// through the function table (it neither runs game code nor reports).
bool ObjectExists(const Code& c, double object);

// What the script view_lerp returns (with real arguments it neither runs game code nor reports):
// the next value of a camera coordinate on its way to a target, onto the target within `snap`
// pixels, else a `rate` of the way there, kept on a quarter-pixel grid.
Value ViewLerp(const Code& c, const Value& from, const Value& to, const Value& snap, const Value& rate);

// What the scripts player_on_me and player_land_me return for the platform self. `selfActive`
// promises that self is neither destroyed nor deactivated (an instance in its own event that has
// not removed itself): its box then answers most probes without a collision query.
bool PlayerOnMe(const Code& c, bool selfActive);
bool PlayerLandMe(const Code& c, bool selfActive);

// Both answers in one look at the players (nothing runs between the two probes).
struct PlayerProbes {
    bool onMe = false;
    bool landMe = false;
};
PlayerProbes ProbePlayers(const Code& c, bool selfActive);

}  // namespace game
