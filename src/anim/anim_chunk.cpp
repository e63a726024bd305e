// The animation chunks as the data file reader hands them over: sequences, curves and tags.
#include "anim/anim_chunk.h"

bool Sequence_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

bool AnimCurve_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

bool Tags_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }
