// Writes the rooms chunk "ROOM" with its lists.
#include "gamedata/room.h"

#include <memory>

namespace gamedata {

namespace {

// A count and one offset per record at `list`, then the records.
template <class T, class F>
void WriteList(Chunk c, Label list, const std::vector<T>& records, F writeRecord)
{
    // Bound before the table, so that the label leads to the count and not to the first record.
    c.Bind(list);
    std::vector<Label> labels = c.OffsetList(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        c.Bind(labels[i]);
        writeRecord(records[i]);
    }
}

// Writes the fixed part of a room first, with labels standing in for the four lists, then the
// lists in the same order, and the layers last. Every list is written even when empty, as its
// label is already used in the fixed part and needs a place.
void WriteRecord(Writer& writer, Chunk c, const RoomRecord& r)
{
    const Label backgrounds = writer.NewLabel(), views = writer.NewLabel(), instances = writer.NewLabel(), tiles = writer.NewLabel();
    // The label of the layer table is not known until WriteRoomLayers returns at the end, yet the
    // fixed part needs its offset. The deferred function reads it through this pointer, and shares
    // ownership so that it can still run after this call has returned.
    auto layers = std::make_shared<Label>();
    // The third flag is inverted: bit 2 is set when the display buffer is not cleared. The version
    // takes the upper half, so views enabled, the display buffer cleared and version 2 give
    // 0x00020001.
    const uint32_t flags = (r.viewsEnabled ? 1u : 0u) | (r.clearViewBackground ? 2u : 0u) | (r.clearDisplayBuffer ? 0u : 4u) |
                           uint32_t(uint16_t(r.version)) << 16;
    c.StringOrNone(r.name).StringOrNone(r.caption).I32(r.width).I32(r.height).I32(r.speed).Bool32(r.persistent);
    c.U32(r.colour).Bool32(r.showColour).I32(r.creationCode).U32(flags);
    c.Offset(backgrounds).Offset(views).Offset(instances).Offset(tiles).Bool32(r.physics).Zeros(16);
    c.F32(r.gravityX).F32(r.gravityY).F32(r.pixelsToMetres);
    // Captures the pointer and not the label itself, which is still the default one at this point.
    c.Deferred([layers](const Layout& layout, uint32_t) { return layout.Offset(*layers); }).U32(0);

    WriteList(c, backgrounds, r.backgrounds, [&](const RoomBackgroundRecord& b) {
        c.Bool32(b.visible).Bool32(b.foreground).I32(b.index).I32(b.x).I32(b.y).Bool32(b.htiled).Bool32(b.vtiled);
        c.I32(b.hspeed).I32(b.vspeed).Bool32(b.stretch);
    });
    WriteList(c, views, r.views, [&](const RoomViewRecord& v) {
        c.Bool32(v.visible).I32(v.xview).I32(v.yview).I32(v.wview).I32(v.hview).I32(v.xport).I32(v.yport).I32(v.wport);
        c.I32(v.hport).I32(v.hborder).I32(v.vborder).I32(v.hspeed).I32(v.vspeed).I32(v.object);
    });
    WriteList(c, instances, r.instances, [&](const RoomInstanceRecord& i) {
        c.I32(i.x).I32(i.y).I32(i.object).I32(i.id).I32(i.creationCode).F32(i.xscale).F32(i.yscale).F32(i.imageSpeed);
        c.I32(i.imageIndex).U32(i.colour).F32(i.angle).I32(i.preCreateCode);
    });
    WriteList(c, tiles, r.tiles, [&](const LayerTileRecord& t) {
        c.I32(t.x).I32(t.y).I32(t.sprite).I32(t.left).I32(t.top).I32(t.width).I32(t.height).I32(t.depth).I32(t.id);
        c.F32(t.xscale).F32(t.yscale).U32(t.colour);
    });
    // Fills in the label that the deferred word looks up. A room without layers writes no layer
    // table and keeps the default label.
    if (!r.layers.empty()) *layers = WriteRoomLayers(c, r.layers);
}

}  // namespace

Chunk WriteRoom(Writer& writer, const std::vector<std::optional<RoomRecord>>& rooms)
{
    Chunk c = writer.AddChunk("ROOM");
    // Rooms that are not present keep a default Label, so the room indices used elsewhere still
    // match positions in this vector.
    std::vector<Label> slots(rooms.size());
    for (size_t i = 0; i < rooms.size(); ++i)
        if (rooms[i]) slots[i] = writer.NewLabel();
    c.OffsetList(slots);
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (!rooms[i]) continue;
        c.Bind(slots[i]);
        WriteRecord(writer, c, *rooms[i]);
    }
    return c;
}

// Builds a room with one instance of `object` at 0, 0 and a background layer in the given colour.
// Fields not set here keep their RoomRecord defaults, and the result can be changed before it goes
// to WriteRoom.
RoomRecord SingleDrawerRoom(const std::string& name, int32_t width, int32_t height, uint32_t backgroundColour, int32_t object)
{
    RoomRecord r;
    r.name = name, r.width = width, r.height = height;
    RoomLayerRecord background, instances;
    background.name = "Background", background.id = 1, background.type = 1, background.depth = 100;
    background.bgColour = backgroundColour;
    instances.name = "Instances", instances.id = 2, instances.type = 2;
    // The instance is described here, and the instance layer refers to it by id. The two 100001
    // values have to stay the same, or the layer would name an instance the room does not have.
    r.instances = {{0, 0, object, 100001}};
    instances.instances = {100001};
    // The layers are copied here, so both must be complete before this line.
    r.layers = {background, instances};
    return r;
}

}  // namespace gamedata
