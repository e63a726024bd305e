// Writing the particle chunks.
#include "gamedata/particles.h"

namespace gamedata {

namespace {

// The frame shared by both particle chunks. Record needs a `present` member, and `write` is called
// with the chunk already bound at the record's start, so it must write that one record from its
// first field on.
template <class Record, class Fn>
Chunk WriteRecords(Writer& writer, const char* tag, const std::vector<Record>& records, Fn write)
{
    Chunk c = writer.AddChunk(tag);
    c.U32(1);
    // Absent records still take a place in the table, so an asset index equals the position in the
    // vector.
    std::vector<Label> labels(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].present) labels[i] = writer.NewLabel();  // absent records keep offset 0
    c.OffsetList(labels);
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i].present) continue;
        c.Bind(labels[i]);
        write(c, records[i]);
    }
    return c;
}

// Taking the array by reference to four floats makes an array of another length fail to compile.
void Four(Chunk& c, const float (&v)[4])
{
    for (float f : v) c.F32(f);
}

}  // namespace

// Each present emitter comes to 47 words, 188 bytes, whatever its values. The word after the
// region height is always 0 and must stay, or the particle type would move up by 4 bytes.
Chunk WriteParticleEmitters(Writer& writer, const std::vector<ParticleEmitterRecord>& emitters)
{
    return WriteRecords(writer, "PSEM", emitters, [](Chunk& c, const ParticleEmitterRecord& e) {
        c.StringOrNone(e.name).I32(e.mode).I32(e.number).I32(e.distribution).I32(e.shape);
        c.F32(e.x).F32(e.y).F32(e.width).F32(e.height).U32(0);
        c.I32(e.sprite).I32(e.ptShape).F32(e.frame).Bool32(e.animate).Bool32(e.stretch).Bool32(e.random);
        for (uint32_t colour : e.colours) c.U32(colour);
        c.Bool32(e.additive).F32(e.lifeMin).F32(e.lifeMax).F32(e.xscale).F32(e.yscale);
        Four(c, e.size);
        Four(c, e.speed);
        c.F32(e.gravAmount).F32(e.gravDir);
        Four(c, e.dir);
        Four(c, e.ang);
        c.Bool32(e.angRelative).I32(e.deathType).I32(e.deathNumber).I32(e.stepType).I32(e.stepNumber);
    });
}

// Records vary in length: five words and then one per emitter, so a system with 3 emitters takes
// 32 bytes. The emitter values are indices, not offsets, so no labels join the two chunks.
Chunk WriteParticleSystems(Writer& writer, const std::vector<ParticleSystemRecord>& systems)
{
    return WriteRecords(writer, "PSYS", systems, [](Chunk& c, const ParticleSystemRecord& s) {
        c.StringOrNone(s.name).I32(s.xorigin).I32(s.yorigin).I32(s.drawOrder).I32(static_cast<int32_t>(s.emitters.size()));
        for (int32_t e : s.emitters) c.I32(e);
    });
}

}  // namespace gamedata
