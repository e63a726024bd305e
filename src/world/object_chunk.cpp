#include "world/object_chunk.h"

bool Object_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }
