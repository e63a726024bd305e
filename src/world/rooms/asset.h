#pragma once
// Assets by name and by kind: one look-up over every asset table, in a fixed order, and the name of
// an asset of any kind. The asset kinds are the numbers asset_get_type reports.
#include <cstdint>

struct RValue;

enum AssetKind : int32_t {
    ASSET_NONE = -1,
    ASSET_OBJECT = 0,
    ASSET_SPRITE = 1,
    ASSET_SOUND = 2,
    ASSET_ROOM = 3,
    ASSET_BACKGROUND_OLD = 4,  // backgrounds of game data in the older format
    ASSET_PATH = 5,
    ASSET_SCRIPT = 6,
    ASSET_FONT = 7,
    ASSET_TIMELINE = 8,
    ASSET_BACKGROUND = 9,  // backgrounds (tilesets) of game data in the newer format
    ASSET_SHADER = 10,
    ASSET_SEQUENCE = 11,
    ASSET_ANIMCURVE = 12,
    ASSET_PARTICLE_SYSTEM = 13,
};

// Whether the loaded game data is in the newer format (header major version 2 or more): it picks
// the kind of backgrounds (9, else 4). Set when the resource family registers.
void Asset_SetNewFormat(bool on);
bool Asset_IsNewFormat();

// The index and kind of the first table that holds the name, asked in the order objects, sprites,
// sounds, backgrounds, paths, fonts, timelines, scripts (their ids, 100000 + index), rooms,
// shaders, sequences, animation curves, particle systems. -1 with *kind unchanged when none.
int32_t Asset_FindByName(const char* name, int32_t* kind);
// The name of an existing asset of kinds 0 to 12; null otherwise.
const char* Asset_GetName(int32_t index, int32_t kind);
// result (raw storage) becomes the index as a real (-1 when none); true when one was found.
bool Asset_GetIndex(const char* name, RValue* result);
