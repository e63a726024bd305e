#include "fx/particle_chunk.h"

bool ParticleEmitter_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

bool ParticleSystem_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

void Particle_AddShapeConstants() {}
