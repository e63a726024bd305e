#pragma once
// The particle chunk targets: a whole data file over arbitrary bytes, its chunks walked and the one
// particle chunk of the target read. Whatever loads must give assets that hold together: every
// emitter asset names a type that exists, every system asset reads back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/game_file_cursor.h"
#include "corpus_seeds.h"
#include "fx/particle.h"
#include "fx/particle_chunk.h"
#include "gamedata/particles.h"

namespace particle_fuzz {

// Writer-made files: three emitters and two systems, one record of each missing.
inline void WriteSeeds(int* argc, char*** argv)
{
    gamedata::ParticleEmitterRecord a, b, absent;
    a.name = "A", a.mode = 1, a.number = 5, a.width = 10, a.height = 4, a.colours[1] = 0x80FF00FF;
    b.name = "B", b.number = -3, b.deathType = 0, b.deathNumber = 2;
    absent.present = false;
    gamedata::ParticleSystemRecord s, none;
    s.name = "ps", s.emitters = {0, 1, 1};
    none.present = false;
    gamedata::Writer w;
    gamedata::WriteParticleEmitters(w, {a, absent, b});
    gamedata::WriteParticleSystems(w, {s, none});
    const std::vector<uint8_t> bytes = w.Bytes();
    const std::vector<std::pair<std::string, std::string>> seeds = {{"particles", std::string(bytes.begin(), bytes.end())}};
    Fuzz_WriteSeeds(*argc, *argv, seeds);
}

inline int Run(uint32_t tag, const uint8_t* data, size_t size)
{
    Particle_Reset();
    std::vector<uint8_t> bytes(data, data + size);
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk chunk;
    for (GameFileChunkWalk walk(image); walk.Next(chunk);) {
        if (chunk.tag != tag) continue;
        GameFileCursor cur(image, chunk);
        const bool ok = tag == GameFile_Tag("PSEM") ? ParticleEmitter_LoadChunk(cur) : ParticleSystem_LoadChunk(cur);
        if (ok == image.Failed()) std::abort();
        break;
    }
    for (const ParticleEmitterAsset& e : g_Particles.emitterAssets)
        if (e.present && !ParticleType_Exists(e.type)) std::abort();
    for (int32_t i = 0; i < ParticleSystemAsset_Count(); ++i)
        if (const CParticleSystemAsset* s = ParticleSystemAsset_Get(i))
            for (int32_t index : s->emitters) ParticleEmitterAsset_Get(index);
    Particle_Reset();
    return 0;
}

}  // namespace particle_fuzz
