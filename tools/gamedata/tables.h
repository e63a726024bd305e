#pragma once
// Small chunks of the game data file.
//
// SCPT  a count, that many offsets of {name, code index (bit 31: a struct constructor)}.
// GLOB, GMEN  a count and that many code-entry indices.
// FEAT  a count and that many string references.
// Asset lists (ROOM, OBJT, SPRT... as far as a test needs them): a count and that many offsets of
//       records that start with the asset's name; an empty name leaves the slot empty (offset 0).
// TXTR  a count, that many offsets of 28-byte entries: 0 flags, 4 value kept with the page,
//       8 image data length, 12 width, 16 height, 20 value kept with the page, 24 file offset of the
//       image data (0 = none); the image data follows the entries, 4-aligned.
// TPAG  a count, that many offsets of page entries: 0 source x, y, width, height, 8 target x, y,
//       width, height, 16 bounding width, height (all u16), 20 texture entry index (i16).
// TGIN  a version (1), a count, that many offsets of group records: 0 name, 4 directory, 8 extension
//       (string references, 0 none), 12 load type (0 in the data file, 1 external files), 16 texture
//       list, 20 sprite list, 24 font list, 28 tileset list (offsets of lists: a count and that
//       many int32; 0 none). The texture list holds TXTR entry numbers.
// EXTN  see shell/extension.h.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct ScriptRecord {
    std::string name;  // empty: an empty slot
    int32_t codeIndex = 0;
};
Chunk WriteScripts(Writer& writer, const std::vector<ScriptRecord>& scripts);

// "GLOB" or "GMEN".
Chunk WriteCodeIndexList(Writer& writer, std::string_view tag, const std::vector<int32_t>& indices);

Chunk WriteFeatures(Writer& writer, const std::vector<std::string>& features);

Chunk WriteAssetList(Writer& writer, std::string_view tag, const std::vector<std::string>& names);

struct TextureEntry {
    uint32_t flags = 0;
    uint32_t value4 = 0;
    int16_t width = 1;
    int16_t height = 1;
    uint32_t value20 = 0;
    std::vector<uint8_t> data;  // empty: no image data (offset 0)
    bool present = true;        // false: an empty slot
};
Chunk WriteTextures(Writer& writer, const std::vector<TextureEntry>& textures);

struct TexturePageEntry {
    uint16_t x = 0, y = 0, width = 0, height = 0;
    uint16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
    uint16_t boundingWidth = 0, boundingHeight = 0;
    int16_t texture = 0;
};
// `records` (when given) receives the labels of the page records, for chunks that point at them.
Chunk WriteTexturePages(Writer& writer, const std::vector<TexturePageEntry>& pages, std::vector<Label>* records = nullptr);
// The same with the records bound to labels the caller made (one per page).
Chunk WriteTexturePagesAt(Writer& writer, const std::vector<TexturePageEntry>& pages, std::span<const Label> records);

struct TextureGroupRecord {
    std::string name;
    std::optional<std::string> directory, extension;  // none: reference 0
    int32_t loadType = 0;
    std::vector<int32_t> textures, sprites, fonts, tilesets;
};
Chunk WriteTextureGroups(Writer& writer, const std::vector<TextureGroupRecord>& groups, int32_t version = 1);

struct ExtensionFunction {
    std::string name;
    int32_t id = 0;
    int32_t kind = 1;
    int32_t resultType = 2;  // 1 text, anything else real
    std::string externalName;
    std::vector<int32_t> argumentTypes;
};
struct ExtensionFile {
    std::string name;
    std::string finalFunction;
    std::string initFunction;
    int32_t kind = 1;
    std::vector<ExtensionFunction> functions;
};
struct ExtensionOption {
    std::string name;
    std::string value;  // base64 text
    int32_t kind = 0;
};
struct ExtensionPackage {
    bool present = true;  // false: an empty slot
    std::string folder;
    std::string name;
    std::string version;
    std::string fourth;
    std::vector<ExtensionFile> files;
    std::vector<ExtensionOption> options;
};
Chunk WriteExtensions(Writer& writer, const std::vector<ExtensionPackage>& packages);

}  // namespace gamedata
