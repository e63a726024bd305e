// The asset-tag chunk as the data file reader hands it over (sequences: anim/sequence_reader.cpp,
// curves: anim/anim_curve_reader.cpp, timelines: anim/timeline.cpp).
#include "anim/anim_chunk.h"

bool Tags_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }
