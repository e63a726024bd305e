#pragma once
// The layer list of a room record (rooms chunk "ROOM", layer format): a 32-bit count, one file
// offset per layer record, then the records. All numbers are 32-bit little-endian words; texts are
// string references (0: none).
//
// Layer record: name, id, type (1 background, 2 instances, 3 assets, 4 tiles, 6 effect), depth,
// x offset, y offset, horizontal speed, vertical speed (float32 each), visible, effect enabled,
// effect type name, property count n, n triples (type 0 float / 1 colour / 2 sampler, name,
// value text), then the type data:
// - background: visible, foreground, sprite, htiled, vtiled, stretch, colour, image index (f32),
//   image speed (f32), speed type;
// - instances: count, then the instance ids;
// - assets: offsets of four lists (tiles, sprites, sequences, particle systems; 0 when empty), each
//   a count and record offsets; records of 12, 11, 11 and 8 words;
// - tiles: tileset index, width, height, then width x height tile words row by row;
// - effect: nothing.
// A colour word holds the blend colour in its low 24 bits and the alpha (0..255) in its top byte.
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct LayerEffectPropertyRecord {
    int32_t type = 0;  // 0 float, 1 colour, 2 sampler
    std::string name;
    std::string value;  // empty: reference 0
};

struct LayerTileRecord {
    int32_t x = 0, y = 0, sprite = 0, left = 0, top = 0, width = 16, height = 16, depth = 0, id = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
};
struct LayerSpriteRecord {
    std::string name;
    int32_t sprite = 0, x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float imageIndex = 0, angle = 0;
};
struct LayerSequenceRecord {
    std::string name;
    int32_t sequence = 0, x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float speedScale = 1;
    int32_t speedType = 0;
    float headPosition = 0, angle = 0;
};
struct LayerParticleRecord {
    std::string name;
    int32_t system = 0, x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0;
};

struct RoomLayerRecord {
    std::string name;  // empty: reference 0
    int32_t id = 0;
    int32_t type = 2;
    int32_t depth = 0;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    bool visible = true;
    bool effectEnabled = true;
    std::string effect;  // empty: no effect
    std::vector<LayerEffectPropertyRecord> properties;
    // background (type 1)
    bool bgVisible = true, bgForeground = false, bgHTiled = false, bgVTiled = false, bgStretch = false;
    int32_t bgSprite = -1;
    uint32_t bgColour = 0xFFFFFFFF;
    float bgImageIndex = 0, bgImageSpeed = 0;
    int32_t bgSpeedType = 0;
    // instances (type 2)
    std::vector<int32_t> instances;
    // assets (type 3)
    std::vector<LayerTileRecord> tiles;
    std::vector<LayerSpriteRecord> sprites;
    std::vector<LayerSequenceRecord> sequences;
    std::vector<LayerParticleRecord> particles;
    // tiles (type 4)
    int32_t tileset = -1;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> cells;  // width x height words
};

// Appends the layer list and its records to `chunk`; returns the label of the list.
Label WriteRoomLayers(Chunk chunk, const std::vector<RoomLayerRecord>& layers);

}  // namespace gamedata
