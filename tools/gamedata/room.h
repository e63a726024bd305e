#pragma once
// The rooms chunk "ROOM" of the game data file: a 32-bit record count, one file offset per room
// index (0 for an empty index), then per room its 96-byte record followed by its lists (each a
// count and record offsets): backgrounds, views, placed instances, tiles, then its layer list
// (gamedata/room_layers.h). The record layout is described in src/world/rooms/room_chunk.h.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/room_layers.h"
#include "gamedata/writer.h"

namespace gamedata {

struct RoomBackgroundRecord {
    bool visible = false, foreground = false;
    int32_t index = -1;
    int32_t x = 0, y = 0;
    bool htiled = true, vtiled = true;
    int32_t hspeed = 0, vspeed = 0;
    bool stretch = false;
};

struct RoomViewRecord {
    bool visible = false;
    int32_t xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
    int32_t object = -1;
};

struct RoomInstanceRecord {
    int32_t x = 0, y = 0;
    int32_t object = 0;  // negative: the entry creates nothing
    int32_t id = 0;
    int32_t creationCode = -1;  // code index, -1 none
    float xscale = 1, yscale = 1, imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha 0..255 in the top byte
    float angle = 0;
    int32_t preCreateCode = -1;
};

struct RoomRecord {
    std::string name;     // empty: reference 0
    std::string caption;  // empty: reference 0
    int32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    int32_t creationCode = -1;
    bool viewsEnabled = false, clearViewBackground = false, clearDisplayBuffer = true;
    int16_t version = 2;  // 2 and above: the layer list is read
    bool physics = false;
    float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
    // Written as they stand, more than 8 included (for files a reader must refuse).
    std::vector<RoomBackgroundRecord> backgrounds;
    std::vector<RoomViewRecord> views;
    std::vector<RoomInstanceRecord> instances;
    std::vector<LayerTileRecord> tiles;   // the legacy tile list (same 12-word record)
    std::vector<RoomLayerRecord> layers;  // empty: layer offset 0
};

// One entry per room index; an empty entry writes offset 0.
Chunk WriteRoom(Writer& writer, const std::vector<std::optional<RoomRecord>>& rooms);

// A layer-format room of one background colour (layer "Background", id 1, depth 100) and one
// instance 100001 of `object` at 0,0 on layer "Instances" (id 2): the room of a test whose one
// object draws what the test checks.
RoomRecord SingleDrawerRoom(const std::string& name, int32_t width, int32_t height, uint32_t backgroundColour, int32_t object = 0);

}  // namespace gamedata
