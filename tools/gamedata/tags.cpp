// Writes the asset-tag chunk "TAGS".
#include "gamedata/tags.h"

namespace gamedata {

// Writes the tag texts, then an offset list of assets whose records repeat their tags as string
// references, not as indices into the first list.
Chunk WriteTags(Writer& writer, const TagsRecord& record)
{
    Chunk c = writer.AddChunk("TAGS");
    c.I32(record.version).U32(static_cast<uint32_t>(record.tags.size()));
    for (const std::string& tag : record.tags) c.String(tag);
    const std::vector<Label> assets = c.OffsetList(record.assets.size());
    for (size_t i = 0; i < record.assets.size(); ++i) {
        const TaggedAssetRecord& a = record.assets[i];
        // Kind 2 with index 5 gives 0x02000005; the mask keeps a negative index out of the kind
        // byte.
        c.Bind(assets[i]).U32(static_cast<uint32_t>(a.kind) << 24 | (static_cast<uint32_t>(a.index) & 0xFFFFFFu));
        c.U32(static_cast<uint32_t>(a.tags.size()));
        for (const std::string& tag : a.tags) c.String(tag);
    }
    return c;
}

}  // namespace gamedata
