#pragma once
// Drawing particle systems: each particle as its type's sprite, else as its built-in shape (a
// 64 x 64 white texture whose alpha draws the shape, or the game data's replacement image), tinted
// by the particle's colour and alpha times the draw colour and alpha. Built-in shapes go straight
// into the vertex batch, so a run of one shape is one batch.
#include <cstdint>

// Every emitter of the system, emitter 0 first; its particles oldest first unless the system draws
// newest first. Nothing for a system that does not exist.
void ParticleSystem_Draw(int32_t system, uint32_t colour, float alpha);
// The built-in shape textures (made on first use when not made here; kept for the whole run).
void Particle_CreateShapeTextures();
void Particle_FreeShapeTextures();
// After the game data's embedded images were read: the first image whose name contains
// "pt_shape_<shape>" replaces that shape.
void Particle_FindShapeImages();
