#pragma once
// The particle chunks of the game data as the data file reader hands them over.
//
// "PSEM", emitter assets: a version word (not read), a record count N, N record offsets, then the
// records, 188 bytes each, every one an emitter with its own particle type:
//   0x00 name (string reference)   0x04 mode (0 stream, 1 burst)   0x08 number
//   0x0C distribution              0x10 region shape               0x14, 0x18 region centre x, y (f32)
//   0x1C, 0x20 region width, height (f32)                          0x24 not read
//   0x28 sprite  0x2C shape  0x30 frame (f32, truncated)  0x34, 0x38, 0x3C animate, stretch, random
//   0x40, 0x44, 0x48 colours 1-3 (low 24 bits the colour, top byte an alpha 0-255)  0x4C additive
//   0x50, 0x54 life min, max (f32, truncated)  0x58, 0x5C xscale, yscale
//   0x60..0x6C size min, max, incr, wiggle     0x70..0x7C speed min, max, incr, wiggle
//   0x80, 0x84 gravity amount, direction       0x88..0x94 direction min, max, incr, wiggle
//   0x98..0xA4 angle min, max, incr, wiggle    0xA8 angle relative
//   0xAC, 0xB0 death type, number              0xB4, 0xB8 step type, number
// Each record makes a particle type (colour mode three colours, the alphas the colours' top bytes
// / 255) and an emitter asset that emits it over the region.
//
// "PSYS", system assets: a version word (not read), a record count, the record offsets; a record
// is a name (string reference), xorigin, yorigin, drawing order (0 old to new), an emitter count M
// and M emitter-asset indices.
//
// A record offset of 0 leaves its slot empty (an emitter asset that systems skip, a system asset
// that cannot be made). Every offset and count is checked: a bad one fails the load with the
// reader's message, naming the chunk.
#include "core/game_file_cursor.h"

bool ParticleEmitter_LoadChunk(GameFileCursor chunk);
bool ParticleSystem_LoadChunk(GameFileCursor chunk);
