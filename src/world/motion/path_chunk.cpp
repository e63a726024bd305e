// The paths chunk "PATH" as the data file reader hands it over.
#include "world/motion/path_chunk.h"

#include "world/motion/path.h"

void PathChunk_Reset() { Path_FreeAll(); }

bool PathChunk_Load(GameFileCursor chunk) { return Path_Load(chunk); }
