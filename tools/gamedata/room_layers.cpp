// Writes the layer list of a room record.
#include "gamedata/room_layers.h"

namespace gamedata {

namespace {

// A count and record offsets at `list` (nothing for an empty list), then the records.
template <class T, class F>
void WriteList(Chunk chunk, Label list, const std::vector<T>& records, F writeRecord)
{
    // An empty list must return before Bind, because its caller took a label from NewLabel only
    // for lists that hold records.
    if (records.empty()) return;
    chunk.Bind(list);
    std::vector<Label> labels = chunk.OffsetList(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        chunk.Bind(labels[i]);
        writeRecord(records[i]);
    }
}

}  // namespace

// Works in two passes: the table of offsets goes out with unbound labels, then each label is bound
// as its record is reached, so records may differ in length. An empty `layers` still yields the
// label of a list, so a caller that wants layer offset 0 must skip the call.
Label WriteRoomLayers(Chunk chunk, const std::vector<RoomLayerRecord>& layers)
{
    Label list = chunk.Here();
    std::vector<Label> labels = chunk.OffsetList(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        const RoomLayerRecord& l = layers[i];
        chunk.Bind(labels[i]);
        chunk.StringOrNone(l.name).I32(l.id).I32(l.type).I32(l.depth).F32(l.x).F32(l.y).F32(l.hspeed).F32(l.vspeed);
        chunk.Bool32(l.visible).Bool32(l.effectEnabled).StringOrNone(l.effect).I32(static_cast<int32_t>(l.properties.size()));
        for (const LayerEffectPropertyRecord& p : l.properties) chunk.I32(p.type).String(p.name).StringOrNone(p.value);
        // Only the fields of the layer's own type are written. A type 2 layer with `cells` filled
        // in writes its instances and drops the cells without notice.
        switch (l.type) {
            case 1:
                chunk.Bool32(l.bgVisible).Bool32(l.bgForeground).I32(l.bgSprite).Bool32(l.bgHTiled).Bool32(l.bgVTiled).Bool32(l.bgStretch);
                chunk.U32(l.bgColour).F32(l.bgImageIndex).F32(l.bgImageSpeed).I32(l.bgSpeedType);
                break;
            case 2:
                chunk.I32(static_cast<int32_t>(l.instances.size()));
                for (int32_t id : l.instances) chunk.I32(id);
                break;
            case 3: {
                // The four list offsets come first; each list is written after them at its label.
                const bool present[4] = {!l.tiles.empty(), !l.sprites.empty(), !l.sequences.empty(), !l.particles.empty()};
                Label heads[4];
                // Each of the four slots is written even when its list is empty, since a reader
                // finds the lists by position. With tiles and particles only, the words are
                // offset, 0, 0, offset.
                for (int k = 0; k < 4; ++k) {
                    if (present[k]) heads[k] = chunk.Owner().NewLabel();
                    chunk.Offset(heads[k]);
                }
                // The four calls must pair each head with the list tested at the same place in
                // `present`, or a label would stay unbound or lead to records of another shape.
                WriteList(chunk, heads[0], l.tiles, [&](const LayerTileRecord& t) {
                    chunk.I32(t.x).I32(t.y).I32(t.sprite).I32(t.left).I32(t.top).I32(t.width).I32(t.height).I32(t.depth).I32(t.id);
                    chunk.F32(t.xscale).F32(t.yscale).U32(t.colour);
                });
                WriteList(chunk, heads[1], l.sprites, [&](const LayerSpriteRecord& s) {
                    chunk.StringOrNone(s.name).I32(s.sprite).I32(s.x).I32(s.y).F32(s.xscale).F32(s.yscale).U32(s.colour);
                    chunk.F32(s.imageSpeed).I32(s.speedType).F32(s.imageIndex).F32(s.angle);
                });
                WriteList(chunk, heads[2], l.sequences, [&](const LayerSequenceRecord& s) {
                    chunk.StringOrNone(s.name).I32(s.sequence).I32(s.x).I32(s.y).F32(s.xscale).F32(s.yscale).U32(s.colour);
                    chunk.F32(s.speedScale).I32(s.speedType).F32(s.headPosition).F32(s.angle);
                });
                WriteList(chunk, heads[3], l.particles, [&](const LayerParticleRecord& p) {
                    chunk.StringOrNone(p.name).I32(p.system).I32(p.x).I32(p.y).F32(p.xscale).F32(p.yscale).U32(p.colour).F32(p.angle);
                });
                break;
            }
            case 4:
                // The cells have no count of their own, so `cells` must hold exactly width x
                // height words, which is not checked here. A 3 by 2 layer needs 6, with column 1
                // of row 1 at index 1 * 3 + 1 = 4.
                chunk.I32(l.tileset).I32(l.width).I32(l.height);
                for (uint32_t w : l.cells) chunk.U32(w);
                break;
            // Effect layers (type 6) and unknown types end after their properties.
            default: break;
        }
    }
    return list;
}

}  // namespace gamedata
