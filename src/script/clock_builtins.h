#pragma once
// The script built-ins of the clocks. The families that register them ("game_set_speed" and
// "game_get_speed" with the miscellaneous built-ins, the others with the game built-ins) add their
// rows; each routine reads its arguments with the typed readers.
#include "core/object.h"  // CInstance

struct RValue;

// game_get_speed (type): the real frames per second (type 0) or microseconds per frame (any other
// type); 0 while the game speed is not set.
void F_GameGetSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// game_set_speed (value, type): sets the game speed (type 0 frames per second, 1 microseconds per
// frame, 0 switches it off); a negative value is reported and changes nothing. No result.
void F_GameSetSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// sleep (milliseconds): sleeps, at most 3 seconds. No result.
void F_Sleep(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// scheduler_resolution_get (): the period set by this process in milliseconds, or -1.
void F_SchedulerResolutionGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// scheduler_resolution_set (milliseconds): sets the scheduler resolution. No result.
void F_SchedulerResolutionSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// transition_define and transition_exists: inert, the real -1.
void F_TransitionStub(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Registration of game_set_speed and game_get_speed with the miscellaneous family; the game family
// (world/rooms/game_builtins.h) registers sleep, the scheduler resolution and the transition rows.
void Clock_RegisterMiscBuiltins();
