#pragma once
// The life of the game's rooms, as the frame loop drives it: the pending room-switch code that the
// room and game commands set, the room table (persistent rooms stay after they are left), starting
// and ending rooms with their events, the persistent instances carried from one room into the next,
// the deferred instance changes applied after each event stage, and the per-step passes over the
// room's instances. Main thread only.
#include <cstdint>

class CInstance;
class CRoom;

// ---- room-switch code ------------------------------------------------------------------------
// One pending code, set by the room and game commands during a frame and acted on once per tick
// after the present.
constexpr int32_t ROOM_SWITCH_NONE = -1;
constexpr int32_t ROOM_SWITCH_END_GAME = -100;  // game_end
constexpr int32_t ROOM_SWITCH_RESTART = -200;   // game_restart
constexpr int32_t ROOM_SWITCH_ABORT = -400;     // end after an error or an impossible room change

int32_t Run_GetRoomSwitchCode();
void Run_SetRoomSwitchCode(int32_t code);

// Applies the deferred lists: activation changes, object changes, layer moves of instances whose
// depth changed, particle-system depth changes, then the streamed-audio housekeeping.
void Run_FlushDeferredChanges();
// An instance being freed leaves every deferred list (and, while activation changes are pending,
// the current room's lists).
void Run_RemoveFromDeferredLists(CInstance* inst);
// Empties the object-change and layer-move lists.
void Run_ClearDeferredInstanceLists();
// A particle system whose depth changed (applied at the next flush; each index once).
void Run_AddParticleDepthChange(int32_t systemIndex);

// The room part of the game start (also run by a restart): the persistent instances of a previous
// game are freed, then the pending room (else the first of the room order) starts with the Game
// Start event. False when the game ended before its first room or that room does not exist (the
// code is then -400 and the exit code 1).
bool Run_StartFirstRoom();
// Switches to the room the pending code names; false (code -400, exit code 1) when it names none.
bool Run_SwitchToPendingRoom();
void SwitchRoom(int32_t roomIndex);
void Run_StartRoom(int32_t roomIndex, bool gameStart);
void Run_EndRoom(bool gameEnding);
void Run_EndGame();
// Shutdown: deletes the instances still carried and frees the carry lists.
void Run_FreeCarryLists();
// Instances carried from the room that ended to the next (tests).
int Run_CarryCount();
// A persistent instance of that id is being carried into the next room.
bool Run_IsCarried(int32_t id);

// The room table: live rooms by index (persistent rooms stay after they are left).
CRoom* Run_GetRoomSlot(int32_t roomIndex);
int32_t Run_RoomTableLength();

// The exit code of a run that ended: 0, or what the game asked for (game_end's argument), 1 after
// an error end (-400).
int32_t Run_GetExitCode();
void Run_SetExitCode(int32_t code);

// Back to the load state: rooms freed, no current room, carry and deferred lists emptied, codes
// cleared.
void Run_ResetRooms();

// The pre-step pass: previous positions remembered and sprite animation advanced (Animation End)
// for every active instance. Returns what Run_AnyTimelineRunning would have answered as the pass
// began (before any Animation End event ran).
bool Room_PreStepPass(CRoom* room);
// The motion pass of a room without a physics world: friction and gravity, paths (End Of Path),
// then speeds move every active instance.
void Room_MotionPass(CRoom* room);
