#pragma once
// Particle chunks as the game data reader hands them over: emitters "PSEM" and systems "PSYS"; after
// the embedded images the particle shape names are registered. The owner of particles replaces the
// bodies; until then the chunks are accepted and nothing is kept.
#include <cstdint>

#include "core/game_file_cursor.h"

bool ParticleEmitter_LoadChunk(GameFileCursor chunk);
bool ParticleSystem_LoadChunk(GameFileCursor chunk);
// Registers the particle shape names (pt_shape_disk 1, pt_shape_square 2 and the rest).
void Particle_AddShapeConstants();
