#pragma once
// The renderer's chunks as the game data reader hands them over: shaders "SHDR", filter and effect
// definitions "FEDS", texture groups "TGIN" and embedded images "EMBI"; and the texture pages that
// the reader creates from the texture chunk "TXTR". The owner of the renderer replaces the bodies
// (decoding images into device textures among them); until then the chunks are accepted and the
// pages are records without a device texture.
#include <cstdint>
#include <vector>

#include "core/game_file_cursor.h"

bool Shader_LoadChunk(GameFileCursor chunk);
bool FilterEffect_LoadChunk(GameFileCursor chunk);
bool TextureGroup_LoadChunk(GameFileCursor chunk);
// "EMBI": a 32-bit version that must be 1, a count, then that many pairs of string references.
bool EmbeddedImage_LoadChunk(GameFileCursor chunk);
// The first embedded image whose name contains "fallbacktexture" becomes the fallback texture.
void Texture_SelectFallback();
// Lets the texture groups pick up the texture ids of the TXTR table.
void TextureGroup_ResolveTextures(const std::vector<int32_t>& textureIds);

// A texture page. Without a decoded image its size comes from the texture entry.
struct TexturePage {
    int32_t entryIndex = -1;  // index of its TXTR entry
    uint32_t value20 = 0;     // the entry's values kept with the page (offsets 20 and 4)
    uint32_t value4 = 0;
    int32_t width = 1, height = 1;
    int32_t textureWidth = 1, textureHeight = 1;
    float texelScaleX = 1.0f, texelScaleY = 1.0f;
    bool decoded = false;           // a device texture holds the decoded image
    const uint8_t* data = nullptr;  // the image bytes in the file image (not owned)
    uint32_t dataLength = 0;
    uint32_t flags = 0;
};

// Allocates a page for image bytes (null: none; a 1 x 1 page) and returns its id.
int32_t TexturePage_Create(const uint8_t* data, uint32_t length, uint32_t flags);
TexturePage* TexturePage_Get(int32_t id);
int32_t TexturePage_Count();
void TexturePage_FreeAll();
