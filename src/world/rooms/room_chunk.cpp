// The rooms chunk "ROOM" reader and the camera reset of a layer-format game.
#include "world/rooms/room_chunk.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "script/code_link.h"
#include "world/layers/background.h"
#include "world/views/camera_manager.h"
#include "world/layers/layer.h"
#include "world/rooms/room.h"
#include "world/views/view.h"
#include "world/rooms/world_state.h"

namespace {

// Decodes the room records of the game data into templates and appends them to the room table in
// list order. Room_LoadChunk walks the offset list, and ReadRoom reads the fixed words of a record
// in sequence, then passes the list offsets it found to one reader per kind of sub-record. A
// failed check shows up through Ok() on the cursors, which ends the loops and keeps the room being
// read out of the table. The order of the readers matters, because later ones use fields that
// earlier ones filled. In layer mode, reading views also creates cameras in the global manager.
constexpr uint32_t kRoomRecordSize = 96;

// A sub-list of a room record: the cursor over its count and offsets, or an empty list for offset
// 0. More than `limit` entries is a bad record.
GameFileOffsetList ReadList(const GameFileCursor& record, uint32_t offset, uint32_t limit, const char* what)
{
    // Callers loop up to Count(), so an empty list means their slots keep the defaults and no
    // special case is needed.
    if (offset == 0) return {};
    GameFileCursor at = record.At(offset);
    GameFileOffsetList list = at.OffsetList();
    // Backgrounds and views are stored by list position in arrays of ROOM_SLOT_COUNT slots, so a
    // longer list would write past them. Instances and tiles pass UINT32_MAX, which no count can
    // exceed.
    if (list.Count() > limit) {
        at.FailAt(offset, std::string("room ") + what + " list of " + std::to_string(list.Count()) + " entries; a room has " +
                              std::to_string(limit) + " " + what + " slots");
        return {};
    }
    return list;
}

// Checks a code index of the record (at `at`) and resolves it to the compiled function it names.
// Without code the index reads as -1.
int32_t ReadCode(GameFileCursor& c, const GameLoadContext& context, EventFunction* function, const char* what)
{
    // The position is taken before the read, so that a failure points at the index word and not at
    // the word after it.
    const uint32_t at = c.Pos();
    const int32_t index = c.I32();
    // The word has been consumed by now even if it is ignored, which keeps the following fields of
    // the record aligned.
    if (!context.hasCode || index == -1 || !c.Ok()) return -1;
    // With 10 code entries, indices 0 to 9 pass and 10 fails the load.
    if (index < 0 || index >= context.codeEntryCount) {
        c.FailAt(at, std::string(what) + " code index " + std::to_string(index) + " is not below the " +
                         std::to_string(context.codeEntryCount) + " code entries");
        return -1;
    }
    // Without a link record, or with an index beyond its entries, *function is left as the caller
    // had it while the index is still returned. A valid index therefore does not prove that a
    // function was found.
    if (const CodeLinkRecord* link = CodeLink_Get(); link && index < link->codeEntryCount) *function = link->entries[index].event;
    return index;
}

void ReadBackgrounds(const GameFileCursor& record, uint32_t offset, RoomTemplate& room)
{
    const GameFileOffsetList list = ReadList(record, offset, ROOM_SLOT_COUNT, "background");
    for (uint32_t k = 0; k < list.Count() && record.Ok(); ++k) {
        if (list.Offset(k) == 0) continue;  // the slot keeps its defaults
        GameFileCursor c = list.Record(k);
        // The list position chooses the slot: offsets {a, 0, b} fill slots 0 and 2 and leave slot
        // 1 alone.
        CRoomBackground& slot = room.backgrounds[k];
        slot.visible = c.Bool32();
        slot.foreground = c.Bool32();
        slot.index = c.I32();
        slot.x = static_cast<float>(c.I32());
        slot.y = static_cast<float>(c.I32());
        slot.htiled = c.Bool32();
        slot.vtiled = c.Bool32();
        slot.hspeed = static_cast<float>(c.I32());
        slot.vspeed = static_cast<float>(c.I32());
        const bool stretch = c.Bool32();
        slot.blend = 0xFFFFFF;
        slot.alpha = 1.0f;
        // Stretching is turned into a scale against the room size, so width and height must have
        // been read already. A 256 wide background in a 1024 wide room gets xscale 4. A missing
        // background or a zero dimension leaves the scale untouched.
        if (const CBackground* bg = Background_Get(slot.index); stretch && bg) {
            if (bg->GetWidth() > 0) slot.xscale = static_cast<float>(room.width) / static_cast<float>(bg->GetWidth());
            if (bg->GetHeight() > 0) slot.yscale = static_cast<float>(room.height) / static_cast<float>(bg->GetHeight());
        }
    }
}

void ReadViews(const GameFileCursor& record, uint32_t offset, const GameLoadContext& context, RoomTemplate& room)
{
    const GameFileOffsetList list = ReadList(record, offset, ROOM_SLOT_COUNT, "view");
    for (uint32_t k = 0; k < list.Count() && record.Ok(); ++k) {
        if (list.Offset(k) == 0) continue;
        GameFileCursor c = list.Record(k);
        CView& v = room.views[k];
        v.visible = c.Bool32();
        v.xview = static_cast<float>(c.I32());
        v.yview = static_cast<float>(c.I32());
        v.wview = static_cast<float>(c.I32());
        v.hview = static_cast<float>(c.I32());
        v.xport = c.I32();
        v.yport = c.I32();
        v.wport = c.I32();
        v.hport = c.I32();
        v.hborder = c.I32();
        v.vborder = c.I32();
        v.hspeed = c.I32();
        v.vspeed = c.I32();
        v.object = c.I32();
        v.angle = 0;
        // The camera is made only from a view that was read in full; after a failed read no camera
        // is added to the manager.
        if (!context.layerMode || !c.Ok()) continue;
        RoomViewCameraSettings s;
        s.x = static_cast<int32_t>(v.xview);
        s.y = static_cast<int32_t>(v.yview);
        s.width = static_cast<int32_t>(v.wview);
        s.height = static_cast<int32_t>(v.hview);
        s.borderX = v.hborder;
        s.borderY = v.vborder;
        s.speedX = v.hspeed;
        s.speedY = v.vspeed;
        s.object = v.object;
        // The template keeps only the id of the new camera; the camera itself stays with the
        // manager.
        v.camera = g_World.cameras.manager.CreateCameraFromView(s)->GetID();
    }
}

void ReadInstances(const GameFileCursor& record, uint32_t offset, const GameLoadContext& context, RoomTemplate& room)
{
    const GameFileOffsetList list = ReadList(record, offset, UINT32_MAX, "instance");
    room.instances.reserve(list.Count());
    for (uint32_t k = 0; k < list.Count() && record.Ok(); ++k) {
        // Unlike a background or view slot, an instance has no meaning tied to its list position,
        // so a zero offset is treated as bad data and not as a gap.
        if (list.Offset(k) == 0) {
            // The failure points at the entry itself, 4 bytes per entry into the offset table, so
            // entry 3 is at Table() + 12. The 64-bit product keeps a large k from wrapping.
            record.FailAt(list.Table() + 4 * uint64_t{k}, "placed-instance list entry of 0");
            return;
        }
        GameFileCursor c = list.Record(k);
        RoomInstanceTemplate t;
        t.x = static_cast<float>(c.I32());
        t.y = static_cast<float>(c.I32());
        t.objectIndex = c.I32();
        t.id = c.I32();
        t.creationCodeIndex = ReadCode(c, context, &t.creationCode, "instance creation");
        t.xscale = c.F32();
        t.yscale = c.F32();
        t.imageSpeed = c.F32();
        t.imageIndex = c.I32();
        const uint32_t colour = c.U32();
        // One word holds both values: 0x80FF8040 gives blend 0xFF8040 and alpha 128 / 255, about
        // 0.502.
        t.blend = colour & 0xFFFFFF;
        t.alpha = static_cast<float>(colour >> 24) / 255.0f;
        t.angle = c.F32();
        t.preCreateCodeIndex = ReadCode(c, context, &t.preCreateCode, "instance pre-create");
        // The entry is appended even if one of its fields failed to read. That does no lasting
        // harm, because Room_LoadChunk drops the whole room in that case.
        room.instances.push_back(t);
    }
}

void ReadTiles(const GameFileCursor& record, uint32_t offset, RoomTemplate& room)
{
    const GameFileOffsetList list = ReadList(record, offset, UINT32_MAX, "tile");
    room.tiles.reserve(list.Count());
    for (uint32_t k = 0; k < list.Count() && record.Ok(); ++k) {
        // The same rule as in ReadInstances: a tile list may not have gaps.
        if (list.Offset(k) == 0) {
            record.FailAt(list.Table() + 4 * uint64_t{k}, "tile list entry of 0");
            return;
        }
        GameFileCursor c = list.Record(k);
        RoomTileTemplate t;
        t.x = c.I32();
        t.y = c.I32();
        t.background = c.I32();
        t.left = c.I32();
        t.top = c.I32();
        t.width = c.I32();
        t.height = c.I32();
        t.depth = c.I32();
        t.id = c.I32();
        t.xscale = c.F32();
        t.yscale = c.F32();
        // The colour word is kept whole here, while ReadInstances splits its word into blend and
        // alpha.
        t.colour = c.U32();
        room.tiles.push_back(t);
    }
}

// The layers through the layer system, then their names and depths and the layer of each placed
// instance for the room's own layer list.
void ReadLayers(const GameFileCursor& record, uint32_t offset, RoomTemplate& room)
{
    room.layerSet = std::make_shared<layersys::CLayerSet>();
    if (!layersys::CLayerManager::LoadRoomLayers(room.layerSet.get(), record.At(offset))) return;
    std::unordered_map<int32_t, std::vector<size_t>> placed;  // instance id -> placed entries
    // Each id maps to a list of entries, so placed instances that share an id all receive the
    // layer.
    for (size_t i = 0; i < room.instances.size(); ++i) placed[room.instances[i].id].push_back(i);
    for (const layersys::CLayer* l = room.layerSet->first; l; l = l->next) {
        room.layers.push_back(RoomLayerTemplate{l->id, l->depth, l->name ? l->name : ""});
        for (const layersys::CLayerElement* e = l->firstElement; e; e = e->next) {
            if (e->kind != layersys::LAYER_ELEMENT_INSTANCE) continue;
            auto it = placed.find(static_cast<const layersys::CLayerInstanceElement*>(e)->instanceId);
            // A layer may name an instance id that the room's placed list does not hold; such an
            // element is passed over.
            if (it == placed.end()) continue;
            for (size_t i : it->second) {
                // If an id occurs in several layers, the last one in the layer list wins, because
                // each match overwrites the layer and depth set before.
                room.instances[i].layerId = l->id;
                room.instances[i].depth = static_cast<float>(l->depth);
            }
        }
    }
}

void ReadRoom(GameFileCursor c, const GameLoadContext& context, RoomTemplate& room)
{
    if (!c.Bytes(kRoomRecordSize)) return;  // the whole record lies inside the chunk
    // Bytes has moved the cursor past the record while checking its length, so it is put back to
    // the start before the fields are read.
    c.Seek(c.Pos() - kRoomRecordSize);
    if (const char* name = c.String()) room.name = name;
    if (const char* caption = c.String()) room.caption = caption;
    room.width = c.I32();
    room.height = c.I32();
    room.speed = c.I32();
    room.persistent = c.Bool32();
    room.colour = c.U32();
    room.showColour = c.Bool32();
    room.creationCodeIndex = ReadCode(c, context, &room.creationCode, "room creation");
    // Worked example: 0x00020005 has bits 0 and 2 set, so views are enabled, the view background
    // is not cleared, the display buffer is kept and the version is 2.
    const uint32_t flags = c.U32();
    room.viewsEnabled = (flags & 1) != 0;
    room.clearViewBackground = (flags & 2) != 0;
    room.clearDisplayBuffer = (flags & 4) == 0;
    room.version = static_cast<int16_t>(flags >> 16);
    const uint32_t backgrounds = c.U32();
    const uint32_t views = c.U32();
    const uint32_t instances = c.U32();
    const uint32_t tiles = c.U32();
    const bool physics = c.Bool32();
    c.Skip(16);
    const float gravityX = c.F32();
    const float gravityY = c.F32();
    const float pixelsToMetres = c.F32();
    const uint32_t layers = c.U32();
    // The physics words are read for older formats too, since the layers offset comes after them;
    // only storing them depends on the version.
    if (context.version >= 6) {
        room.physicsWorld = physics;
        // Truncated toward zero; values beyond the int32 range are clamped.
        auto whole = [](float v) {
            // 2147483520 is the largest float below 2^31, so anything from there up becomes
            // INT32_MAX before the cast could overflow. NaN fails both comparisons and gives 0. In
            // range, 9.8 becomes 9 and -9.8 becomes -9.
            return v >= 2147483520.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : v != v ? 0 : static_cast<int32_t>(v);
        };
        room.gravityX = whole(gravityX);
        room.gravityY = whole(gravityY);
        room.pixelsToMetres = pixelsToMetres;
    }
    ReadBackgrounds(c, backgrounds, room);
    ReadViews(c, views, context, room);
    ReadInstances(c, instances, context, room);
    ReadTiles(c, tiles, room);
    // Layers come last because ReadLayers writes the layer id and depth into room.instances, which
    // ReadInstances has to fill first.
    if (room.version >= 2 && layers != 0 && c.Ok()) ReadLayers(c, layers, room);
}

}  // namespace

bool Room_LoadChunk(GameFileCursor chunk, const GameLoadContext& context)
{
    const GameFileOffsetList list = chunk.OffsetList();
    for (uint32_t i = 0; i < list.Count() && chunk.Ok(); ++i) {
        RoomTemplate room;
        // A zero offset still appends a template, marked as not existing, so that the rooms after
        // it keep their index.
        if (list.Offset(i) == 0) room.exists = false;
        else ReadRoom(list.Record(i), context, room);
        // Tested before the append, so a half-read room never reaches the table.
        if (!chunk.Ok()) break;
        Room_AddTemplate(std::move(room));
    }
    // Cameras made from here on go after the rooms' view cameras.
    g_World.cameras.manager.SetFirstFreeHint(g_World.cameras.manager.LastIndex());
    return chunk.Ok();
}

// The order matters: creating the draw camera first would have it released with the rest. The id
// is read from the world state last, so it is that of the new camera.
int32_t RoomChunk_ResetCameras()
{
    g_World.cameras.manager.DestroyAll();
    Room_CreateDrawCamera();
    return g_World.cameras.drawCameraId;
}
