#pragma once
// Texture groups: the game data's grouping of texture pages ("TGIN"), each either inside the data
// file (load type 0: its pages are made at load and cannot be unloaded) or loaded on demand from
// external texture files beside the game (any other load type). A group also lists the sprites,
// fonts and tilesets that use it, for the texture-group built-ins. Names beginning with "__QZ__"
// are internal groups.
//
// The table lives for the loaded game data: names, directories and the sprite, font and tileset
// lists point into it; the texture list is our own copy, rewritten from data-file texture numbers
// to texture table ids once the texture chunk was read. Main thread only.
#include <cstdint>
#include <vector>

#include "core/game_file_cursor.h"

struct TextureGroup {
    const char* name = "";
    const char* directory = nullptr;  // folder of the external files; null: none
    const char* extension = nullptr;
    int32_t loadType = 0;
    bool loaded = false;   // every page has its own GPU texture
    bool fetched = false;  // ... and every one is on the GPU
    bool failed = false;   // a page's external file could not be loaded
    std::vector<int32_t> textures;
    std::vector<int32_t> sprites, fonts, tilesets;
};

// Reads "TGIN": version (refused above 1), a count, offsets of records (see the writer's layout).
bool TextureGroup_LoadChunk(GameFileCursor chunk);
// Rewrites every group's texture list through the data file's entry-number-to-table-id map
// (numbers outside it stay), then gives each listed row its group and internal-group flag.
void TextureGroup_ResolveTextures(const std::vector<int32_t>& textureIds);
int32_t TextureGroup_Count();
TextureGroup* TextureGroup_Get(int32_t index);
// The group whose name equals the text exactly (its index to `index` when given); null when none.
TextureGroup* TextureGroup_FindByName(const char* name, int32_t* index);
// The first group listing the texture id; -1 when none.
int32_t TextureGroup_FindByTexture(int32_t textureId);
// Recomputes loaded, fetched and failed from the group's rows, in list order.
void TextureGroup_RefreshStatus(int32_t index);
// -1 invalid, 3 fetched, else 1 while a group request is queued (2 when already loaded), else
// 2 loaded or 0 unloaded.
int32_t TextureGroup_GetStatus(int32_t index);
// The table is forgotten with the game data.
void TextureGroup_Clear();
