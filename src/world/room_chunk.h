#pragma once
// Hand-off of the rooms chunk "ROOM" and the backgrounds chunk "BGND" from the game data reader,
// and the camera reset of a version-2 project. The owner of rooms, backgrounds and cameras replaces
// the bodies (emptying its tables in the resets); until then the chunks are accepted and nothing is
// kept.
#include <cstdint>

#include "shell/game_file_cursor.h"

// Before the chunks are read: empty the room table and names, and the background table.
void RoomChunk_Reset();
void BackgroundChunk_Reset();
bool RoomChunk_Load(GameFileCursor chunk);
bool BackgroundChunk_Load(GameFileCursor chunk);
// Version-2 projects: release every camera, then create the default camera and return its id.
int32_t RoomChunk_ResetCameras();
