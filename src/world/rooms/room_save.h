#pragma once
// The world's part of the saved-game snapshot: the instance record, the room record (settings,
// background and view slots, tiles, layers with their elements, the active and the deactivated
// instances) and the rooms block (room slots, id counters, one record per live room), written from
// the running world and read back in two steps.
//
// Reading first builds plain records from the bytes (GameLoad_ReadRoomsBlock) with every count,
// text and length checked, every object index and room slot checked against the running game; a
// fault gives a message and changes nothing. Only a block read whole is applied
// (GameLoad_ApplyRoomsBlock), which cannot fail: the running instances and rooms are dropped
// without events and the saved ones built in their place. Main thread only.
//
// Layout decisions of this runner (reader and writer agree):
// - The room's run-time tile count is always 0 on writing (rooms keep their tiles in layers); tiles
//   read are checked and dropped.
// - The tile id counter of the block is the layer element id counter.
// - A room slot past the room table, or a live slot whose index names no room, is refused.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "world/instances/instance.h"
#include "world/layers/layer.h"
#include "world/rooms/room.h"

class CInstance;
class IBuffer;
class SnapshotReader;
class SnapshotWriter;

// Values read from a snapshot, owned until they are given to an instance.
struct SavedValues {
    std::vector<int32_t> ids;
    std::vector<RValue> values;
    SavedValues() = default;
    SavedValues(SavedValues&& other) noexcept : ids(std::move(other.ids)), values(std::move(other.values)) { other.values.clear(); }
    SavedValues& operator=(SavedValues&&) = delete;
    SavedValues(const SavedValues&) = delete;
    ~SavedValues();
};

struct InstanceSaveRecord {
    int32_t id = 0;
    uint32_t flags = 0;
    int32_t objectIndex = 0, spriteIndex = -1;
    float imageIndex = 0, imageSpeed = 1, xscale = 1, yscale = 1, angle = 0, alpha = 1;
    uint32_t blend = 0xFFFFFF;
    int32_t maskIndex = -1;
    float depth = 0, x = 0, y = 0, xstart = 0, ystart = 0, xprevious = 0, yprevious = 0;
    float direction = 0, speed = 0, friction = 0, gravityDirection = 270, gravity = 0, hspeed = 0, vspeed = 0;
    float bboxLeft = 0, bboxRight = 0, bboxTop = 0, bboxBottom = 0;
    bool persistent = false;
    int32_t alarm[12] = {};
    bool hasPathTimeline = false;
    PathTimelineRecord path;
    int32_t layer = -1;
    SavedValues members;
};

struct TilemapSaveRecord {
    int32_t tilesetIndex = -1;
    std::string name;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float animFrame = 0;
    std::vector<uint32_t> cells;
    uint32_t mask = 0;
};

struct LayerSaveRecord {
    int32_t id = -1;
    std::string name;
    int32_t depth = 0;
    float xOffset = 0, yOffset = 0, hSpeed = 0, vSpeed = 0;
    bool visible = true, dynamic = false;
    int32_t beginScript = -1, endScript = -1, effect = -1, shaderId = -1;
    std::vector<layersys::CLayerBackgroundData> backgrounds;
    std::vector<TilemapSaveRecord> tilemaps;
    std::vector<layersys::CLayerSpriteElement> sprites;
    std::vector<layersys::CLayerTileElement> tiles;
};

struct RoomSaveRecord {
    RoomSettings settings;
    std::array<CRoomBackground, ROOM_SLOT_COUNT> backgrounds{};
    std::array<CView, ROOM_SLOT_COUNT> views{};
    std::vector<LayerSaveRecord> layers;
    std::vector<InstanceSaveRecord> active, deactivated;
};

struct RoomsSaveBlock {
    int32_t slotCount = 0;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    std::vector<std::unique_ptr<RoomSaveRecord>> rooms;  // one per slot, null for an empty slot
};

// ---- writing ----
// One instance record; the box is brought up to date first.
void Instance_Serialise(CInstance* inst, SnapshotWriter& out);
// One room record. A room with a physics world is reported ("ERROR: game_save unavailable for
// rooms using physics") and written all the same, without its bodies.
void Room_Serialise(CRoom* room, SnapshotWriter& out);
// The rooms block of the running game.
void GameSave_WriteRooms(SnapshotWriter& out);

// ---- reading ----
// Reads one instance record (objects checked); false with the reader's fault set.
bool Instance_ReadRecord(SnapshotReader& in, InstanceSaveRecord* out);
bool Room_ReadRecord(SnapshotReader& in, RoomSaveRecord* out);
// Reads and checks the rooms block; currentRoom is the current room index the snapshot's header
// gave (-1: none), which must name a live slot of the block.
bool GameLoad_ReadRoomsBlock(SnapshotReader& in, int32_t currentRoom, RoomsSaveBlock* out);
// Drops every room and instance of the running game (no events), then builds the block's rooms,
// makes currentRoom's room current with its instances in the id table, object lists, layers and
// a rebuilt spatial tree. Consumes the block.
void GameLoad_ApplyRoomsBlock(RoomsSaveBlock& block, int32_t currentRoom);
// Fills a new instance from a record (the on-layer bit kept; join: enter the object's lists unless
// the record is deactivated). Consumes the record's values.
void Instance_ApplyRecord(CInstance* inst, InstanceSaveRecord& record, bool join);
