#pragma once
// Sequences, animation curves, asset tags and timelines as the game data reader hands them over:
// "SEQN" (anim/sequence.h), "ACRV" (anim/anim_curve.h), "TAGS" (anim/tag_store.h) and "TMLN"
// (anim/timeline.h); the timeline tables are made empty before the chunks are read.
#include <cstdint>

#include "core/game_file_cursor.h"

void TimeLine_Init();
bool Sequence_LoadChunk(GameFileCursor chunk);
bool AnimCurve_LoadChunk(GameFileCursor chunk);
bool Tags_LoadChunk(GameFileCursor chunk);
