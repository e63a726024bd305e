#pragma once
// Hand-off of the objects chunk "OBJT" from the game data reader: reads the object definitions
// (Object_Load) with what the header and the code tables say about the file, then links them and
// appends the runner's internal object "__QZInternalObject__<N>". A malformed chunk fails the load
// with a message naming the chunk and offset.
#include <cstdint>

#include "core/game_file_cursor.h"
#include "world/object_table.h"

bool Object_LoadChunk(GameFileCursor chunk);
// What handler records of the game data file being read need (format version, whether the game
// has code, the code entry count): for CEvent::AttachCode outside the objects chunk (timelines).
ObjectLoadContext ObjectChunk_Context();
