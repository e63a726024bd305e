// The look-up of assets by name over every asset table, and asset names by kind.
#include "world/rooms/asset.h"

#include "anim/timeline.h"
#include "audio/sound.h"
#include "core/rvalue.h"
#include "script/code_link.h"
#include "world/layers/background.h"
#include "world/instances/object_table.h"
#include "world/motion/path.h"
#include "world/rooms/room.h"
#include "world/rooms/world_state.h"

namespace {

bool ScriptExists(int32_t id) { return Script_Exists(id); }
const char* ScriptName(int32_t id) { return Script_GetName(id); }

// One asset table. Tables whose assets keep no names yet (sprites, fonts, shaders,
// sequences, animation curves, particle systems) have no routines: nothing is found there and
// their assets have no name until their subsystems keep them.
struct AssetTable {
    int32_t kind;
    int32_t (*find)(const char* name);
    bool (*exists)(int32_t index);
    const char* (*name)(int32_t index);
};

// In the order of the name look-up; backgrounds take their kind from the format.
constexpr AssetTable kTables[] = {
    {ASSET_OBJECT, Object_FindByName, Object_Exists, Object_GetName},
    {ASSET_SPRITE, nullptr, nullptr, nullptr},
    {ASSET_SOUND, Audio_FindSoundByName, Audio_SoundExists, Audio_GetAssetName},
    {ASSET_BACKGROUND, Background_FindByName, Background_Exists, Background_GetName},
    {ASSET_PATH, Path_FindByName, Path_Exists, Path_GetName},
    {ASSET_FONT, nullptr, nullptr, nullptr},
    {ASSET_TIMELINE, TimeLine_FindByName, TimeLine_Exists, TimeLine_GetName},
    {ASSET_SCRIPT, Script_FindFunction, ScriptExists, ScriptName},
    {ASSET_ROOM, Room_FindByName, Room_Exists, Room_GetName},
    {ASSET_SHADER, nullptr, nullptr, nullptr},
    {ASSET_SEQUENCE, nullptr, nullptr, nullptr},
    {ASSET_ANIMCURVE, nullptr, nullptr, nullptr},
    {ASSET_PARTICLE_SYSTEM, nullptr, nullptr, nullptr},
};

int32_t ReportedKind(int32_t kind)
{
    if (kind == ASSET_BACKGROUND) return g_World.connections.assetsNewFormat ? ASSET_BACKGROUND : ASSET_BACKGROUND_OLD;
    return kind;
}

}  // namespace

void Asset_SetNewFormat(bool on) { g_World.connections.assetsNewFormat = on; }
bool Asset_IsNewFormat() { return g_World.connections.assetsNewFormat; }

int32_t Asset_FindByName(const char* name, int32_t* kind)
{
    if (!name) return -1;
    for (const AssetTable& t : kTables) {
        if (!t.find) continue;
        const int32_t index = t.find(name);
        if (index < 0) continue;
        *kind = ReportedKind(t.kind);
        return index;
    }
    return -1;
}

const char* Asset_GetName(int32_t index, int32_t kind)
{
    if (kind == ASSET_BACKGROUND_OLD) kind = ASSET_BACKGROUND;
    if (kind < 0 || kind > ASSET_ANIMCURVE) return nullptr;
    for (const AssetTable& t : kTables) {
        if (t.kind != kind) continue;
        return t.exists && t.exists(index) ? t.name(index) : nullptr;
    }
    return nullptr;
}

bool Asset_GetIndex(const char* name, RValue* result)
{
    int32_t kind = ASSET_NONE;
    const int32_t index = Asset_FindByName(name, &kind);
    RValue_FromReal(result, index);
    result->flags = 0;
    return index >= 0;
}
