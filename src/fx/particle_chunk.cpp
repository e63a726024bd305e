// The particle chunks as the data file reader hands them over: "PSEM" and "PSYS".
#include "fx/particle_chunk.h"

#include <string>

#include "core/value_convert.h"
#include "fx/particle.h"

namespace {

// Both loaders walk a list of record offsets and fill the asset tables in g_Particles, keeping a
// slot for each zero offset so that an index in the file stays an index in the table. System
// records name their emitters by those indices. An emitter record also creates a particle type,
// whose index the asset keeps. A failure returns false at once and leaves the records already
// loaded in place.
constexpr uint32_t kEmitterRecordSize = 188;

// Fills a new type from the type part of an emitter record (the cursor at 0x28). The frame and the
// lives are floats in the record, whole numbers in the type.
void ReadType(GameFileCursor& r, CParticleType& t)
{
    // The reads follow the record's field order, so none can be moved or dropped without shifting
    // those after it. They take 37 words, 148 bytes, from 0x28 to the record's end at 188.
    t.sprite = r.I32();
    t.shape = r.I32();
    t.frame = Real_ClampInt32(r.F32());
    t.animate = r.Bool32();
    t.stretch = r.Bool32();
    t.random = r.Bool32();
    t.colourMode = PARTICLE_COLOUR_THREE;
    float* alphas[3] = {&t.alpha1, &t.alpha2, &t.alpha3};
    for (int i = 0; i < 3; ++i) {
        // One word gives both colour and alpha: a top byte of 0x80 makes the alpha 128 / 255,
        // about 0.502.
        const uint32_t c = r.U32();
        t.colour[i] = static_cast<int32_t>(c);  // stored whole, alpha byte and all
        *alphas[i] = static_cast<float>(c >> 24) / 255.0f;
    }
    t.additive = r.Bool32();
    t.lifeMin = Real_ClampInt32(r.F32());
    t.lifeMax = Real_ClampInt32(r.F32());
    t.xscale = r.F32();
    t.yscale = r.F32();
    const auto four = [&r](float& min, float& max, float& incr, float& wiggle) {
        min = r.F32(), max = r.F32(), incr = r.F32(), wiggle = r.F32();
    };
    four(t.sizeMin, t.sizeMax, t.sizeIncr, t.sizeWiggle);
    four(t.speedMin, t.speedMax, t.speedIncr, t.speedWiggle);
    t.gravAmount = r.F32();
    t.gravDir = r.F32();
    four(t.dirMin, t.dirMax, t.dirIncr, t.dirWiggle);
    four(t.angMin, t.angMax, t.angIncr, t.angWiggle);
    t.angRelative = r.Bool32();
    t.deathType = r.I32();
    t.deathNumber = r.I32();
    t.stepType = r.I32();
    t.stepNumber = r.I32();
}

}  // namespace

bool ParticleEmitter_LoadChunk(GameFileCursor chunk)
{
    chunk.U32();  // version
    const GameFileOffsetList list = chunk.OffsetList();
    if (!chunk.Ok()) return false;
    std::vector<ParticleEmitterAsset>& assets = g_Particles.emitterAssets;
    assets.assign(list.Count(), ParticleEmitterAsset{});
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list.Offset(i) == 0) continue;
        GameFileCursor r = list.Record(i);
        // Checking the whole record here lets ReadType read without tests of its own. A cursor
        // that has already failed skips this branch, keeping its first error, and is caught by the
        // Ok test below.
        if (r.Ok() && r.Remaining() < kEmitterRecordSize) {
            r.Fail("particle emitter record " + std::to_string(i) + " runs past the end of the chunk");
            return false;
        }
        ParticleEmitterAsset& a = assets[i];
        const char* name = r.String();
        a.mode = r.I32();
        a.number = r.I32();
        a.distribution = r.I32();
        a.shape = r.I32();
        const float x = r.F32(), y = r.F32(), w = r.F32(), h = r.F32();
        // Steps from 0x24 to 0x28, where ReadType expects the cursor.
        r.Skip(4);
        if (!r.Ok()) return false;
        a.present = true;
        a.name = name ? name : "";
        // The record stores centre and size, the asset stores edges: x 100 with w 40 gives 80 to
        // 120.
        a.xmin = x - w * 0.5f, a.xmax = x + w * 0.5f;
        a.ymin = y - h * 0.5f, a.ymax = y + h * 0.5f;
        a.type = ParticleType_Create();
        ReadType(r, *ParticleType_Get(a.type));
    }
    return chunk.Ok();
}

bool ParticleSystem_LoadChunk(GameFileCursor chunk)
{
    chunk.U32();  // version
    const GameFileOffsetList list = chunk.OffsetList();
    if (!chunk.Ok()) return false;
    auto& assets = g_Particles.systemAssets;
    // Records are appended, so record i becomes asset i only if the table starts empty, as
    // Particle_Reset leaves it.
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list.Offset(i) == 0) {
            assets.emplace_back();
            continue;
        }
        GameFileCursor r = list.Record(i);
        CParticleSystemAsset a;
        const char* name = r.String();
        a.xorigin = r.I32();
        a.yorigin = r.I32();
        a.drawOrder = r.I32();
        const uint32_t countAt = r.Pos();
        const int32_t count = r.I32();
        if (!r.Ok()) return false;
        // The product is taken in 64 bits because a count of 0x40000000 times 4 would wrap to 0 in
        // 32. Testing before the resize also bounds the allocation by the bytes present.
        if (count < 0 || uint64_t(count) * 4 > r.Remaining()) {
            r.FailAt(countAt, "particle system emitter count " + std::to_string(count) + " does not fit the chunk");
            return false;
        }
        a.emitters.resize(static_cast<size_t>(count));
        for (int32_t& e : a.emitters) e = r.I32();
        if (name) a.name = name;
        assets.emplace_back(std::move(a));
    }
    return chunk.Ok();
}
