// Writes the backgrounds chunk "BGND".
#include "gamedata/bgnd.h"

namespace gamedata {

Chunk WriteBgnd(Writer& writer, const std::vector<std::optional<BackgroundRecord>>& backgrounds)
{
    Chunk c = writer.AddChunk("BGND");
    std::vector<Label> slots(backgrounds.size());
    // Only filled indices get a label; the others stay default and are listed as offset 0.
    for (size_t i = 0; i < backgrounds.size(); ++i)
        if (backgrounds[i]) slots[i] = writer.NewLabel();
    c.OffsetList(slots);
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        if (!backgrounds[i]) continue;
        const BackgroundRecord& b = *backgrounds[i];
        // The caller's label wins even when a page is given too.
        const Label page = b.pageLabel ? b.pageLabel : b.page ? writer.NewLabel() : Label{};
        c.Bind(slots[i]).StringOrNone(b.name).Bool32(b.transparent).Bool32(b.smooth).Bool32(b.preload).Offset(page);
        c.I32(b.version).I32(b.tileWidth).I32(b.tileHeight).I32(b.tileHSeparator).I32(b.tileVSeparator).I32(b.tileColumns);
        c.I32(b.frameCount).I32(b.tileCount).U32(0).I64(b.frameLength);
        // The counts above come from their own fields, so the caller keeps them in step with this
        // list: 3 tiles in 2 frames need 6 ids.
        for (uint32_t f : b.frames) c.U32(f);
        // Same condition as for the new label above, so a label made here is bound exactly once.
        if (!b.pageLabel && b.page) {
            const TexturePageEntry& p = *b.page;
            c.Bind(page).U16(p.x).U16(p.y).U16(p.width).U16(p.height).U16(p.targetX).U16(p.targetY);
            // Eleven 16-bit fields make 22 bytes; the alignment pads them to 24.
            c.U16(p.targetWidth).U16(p.targetHeight).U16(p.boundingWidth).U16(p.boundingHeight).I16(p.texture).Align(4);
        }
    }
    return c;
}

}  // namespace gamedata
