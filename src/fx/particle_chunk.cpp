// The particle chunks as the data file reader hands them over: "PSEM" and "PSYS".
#include "fx/particle_chunk.h"

bool ParticleEmitter_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

bool ParticleSystem_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

void Particle_AddShapeConstants() {}
