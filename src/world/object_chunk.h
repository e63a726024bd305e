#pragma once
// Hand-off of the objects chunk "OBJT" from the game data reader. Each reader gets a cursor over
// the chunk's data; the owner of object definitions replaces the body with the real reader (the
// definitions, then the runner's internal object "__QZInternalObject__"). Until then the chunk is
// accepted and nothing is kept.
#include <cstdint>

#include "shell/game_file_cursor.h"

bool Object_LoadChunk(GameFileCursor chunk);
