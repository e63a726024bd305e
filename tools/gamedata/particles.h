#pragma once
// The particle chunks: emitter assets "PSEM" and particle-system assets "PSYS". Both are a version
// word, a record count and one file offset per record (0: no record). All numbers are 32-bit
// little-endian words; texts are string references.
//
// Emitter record, 188 bytes: name, mode (0 stream, 1 burst), number, distribution, region shape,
// region centre x, y, width, height (f32), a spare word, then its particle type: sprite, shape,
// frame (f32), animate, stretch, random, colours 1-3 (low 24 bits the colour, top byte an alpha),
// additive, life min, max (f32), xscale, yscale, size min/max/incr/wiggle, speed min/max/incr/
// wiggle, gravity amount, direction, direction min/max/incr/wiggle, angle min/max/incr/wiggle
// (f32 each), angle relative, death type, death number, step type, step number.
//
// System record: name, xorigin, yorigin, drawing order (0 old to new), emitter count, then the
// emitter-asset indices.
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct ParticleEmitterRecord {
    bool present = true;  // false: a record offset of 0
    std::string name;
    int32_t mode = 0, number = 1, distribution = 0, shape = 0;
    float x = 0, y = 0, width = 0, height = 0;
    // the particle type
    int32_t sprite = -1, ptShape = 0;
    float frame = 0;
    bool animate = true, stretch = false, random = false;
    uint32_t colours[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    bool additive = false;
    float lifeMin = 100, lifeMax = 100;
    float xscale = 1, yscale = 1;
    float size[4] = {1, 1, 0, 0};   // min, max, incr, wiggle
    float speed[4] = {0, 0, 0, 0};  // min, max, incr, wiggle
    float gravAmount = 0, gravDir = 270;
    float dir[4] = {0, 0, 0, 0};
    float ang[4] = {0, 0, 0, 0};
    bool angRelative = false;
    int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};
Chunk WriteParticleEmitters(Writer& writer, const std::vector<ParticleEmitterRecord>& emitters);

struct ParticleSystemRecord {
    bool present = true;  // false: a record offset of 0
    std::string name;     // empty: reference 0
    int32_t xorigin = 0, yorigin = 0, drawOrder = 0;
    std::vector<int32_t> emitters;
};
Chunk WriteParticleSystems(Writer& writer, const std::vector<ParticleSystemRecord>& systems);

}  // namespace gamedata
