#pragma once
// Hand-off of the paths chunk "PATH" from the game data reader: the path table is emptied before
// the chunks are read, then the chunk is handed to the path table's reader.
#include "core/game_file_cursor.h"

void PathChunk_Reset();
bool PathChunk_Load(GameFileCursor chunk);
