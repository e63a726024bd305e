#pragma once
// The world's services to the layers below it: what the script runtime, the value code and the
// engines ask of instances, rooms and events is installed here, once at start-up (and by tests that
// run world code), so that no lower layer calls up into the world.
void World_InstallHooks();
