#pragma once
// The room built-ins. room_goto, room_goto_next, room_goto_previous, room_restart, room_next and
// room_previous are rows of the game family (world/rooms/game_builtins.h); the rest are rows of the
// resource family. Every room argument is read as an int32; the setters change the room's
// template (the running room sees the change the next time it is built from it) and do nothing
// for a room that does not exist.
#include "script/builtins.h"

BuiltinFunction_t F_RoomGoto, F_RoomGotoNext, F_RoomGotoPrevious, F_RoomRestart, F_RoomNext, F_RoomPrevious, F_RoomExists, F_RoomGetName,
    F_RoomSetWidth, F_RoomSetHeight, F_RoomSetCaption, F_RoomSetPersistent, F_RoomSetBackgroundColour, F_RoomSetViewEnabled,
    F_RoomSetViewport, F_RoomGetViewport, F_RoomGetCamera, F_RoomSetCamera, F_RoomAdd, F_RoomDuplicate, F_RoomAssign, F_RoomInstanceAdd,
    F_RoomInstanceClear;
