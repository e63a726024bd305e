#pragma once
// The one reset of the world's state (world/rooms/world_state.h holds the record): every room, instance,
// object, handler, layer id, path, background, camera, view, loaded-game fact and built-in variable
// value the world keeps goes back to its start value, and what the world owns is freed. Instances
// still referred to elsewhere are left to the collector. What start-up and the other layers
// connected into the world (the sprite look-up, the built-in variables' services, the layer hooks)
// stays connected. For tests and for a fresh start of the game.
void World_ResetState();
