#pragma once
// Sequences, animation curves, asset tags and timelines as the game data reader hands them over:
// "SEQN", "ACRV", "TAGS" and "TMLN"; the timeline tables are made empty before the chunks are read.
// Timelines are read by anim/timeline.cpp; the other chunks are accepted and nothing is kept yet.
#include <cstdint>

#include "core/game_file_cursor.h"

void TimeLine_Init();
bool Sequence_LoadChunk(GameFileCursor chunk);
bool AnimCurve_LoadChunk(GameFileCursor chunk);
bool Tags_LoadChunk(GameFileCursor chunk);
