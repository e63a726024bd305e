// Writing the filter and effect chunk.
#include "gamedata/feds.h"

namespace gamedata {

// OffsetList makes one label per effect and the loop binds them in turn, so table order, record
// order and input order agree.
Chunk WriteEffectDescriptors(Writer& writer, const std::vector<EffectDescriptorRecord>& effects)
{
    Chunk c = writer.AddChunk("FEDS");
    c.U32(1);
    std::vector<Label> records = c.OffsetList(effects.size());
    for (size_t i = 0; i < effects.size(); ++i) c.Bind(records[i]).String(effects[i].key).String(effects[i].json);
    return c;
}

}  // namespace gamedata
