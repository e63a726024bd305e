#pragma once
// The asset tag manager: text tags attached to assets (objects, sprites, sounds, rooms, sequences,
// curves and the other asset kinds), from the game data's "TAGS" chunk and from scripts, which use
// it through the asset-tag built-ins (world/rooms/asset_builtins.cpp).
//
// Tag texts are interned: the tag-name table maps a text to its canonical copy, and two tags are
// the same tag exactly when their canonical copies are the same object, so an asset's tag list is
// searched by identity. Texts enter the table from the chunk and when a script adds a tag nobody
// carried yet; they stay for the rest of the run (removing a tag from every asset keeps its text).
//
// Asset-tag table: asset key (kind << 24 | index & 0xFFFFFF) -> entry, the asset's tags in the
// order added, each at most once; removing a tag moves the entry's last tag into its place.
// Queries by tag visit the table in slot order.
//
// "TAGS" payload (32-bit little-endian): version (1), the tag count T, T string references, the
// asset count A, A file offsets of asset records. Asset record: asset key, tag count n, n string
// references. A record's tag texts are interned by their characters like every other text.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/game_file_cursor.h"
#include "core/hash_map.h"

constexpr int32_t kTagsChunkVersion = 1;

// An asset: its kind (the asset_get_type numbering) and index.
struct TaggedAsset {
    int32_t kind;
    int32_t index;
};

// A canonical tag text (an element of the tag-name table).
using TagText = const std::string*;

struct TagEntry {
    std::vector<TagText> tags;
};

struct TagState {
    std::unordered_set<std::string> names;  // the tag-name table; its elements are the canonical texts
    HashMap assets{128};                    // asset key -> TagEntry*
    bool made = false;                      // the asset table has been initialised
};
extern TagState g_Tags;

namespace TagManager {
// The asset key of an asset.
uint32_t AssetKey(int32_t index, int32_t kind);
// Replaces the texts by their canonical texts, in place and from the front; unknown texts are
// dropped or, with `create` and when not empty, entered as new canonical texts.
std::vector<TagText> InternTags(const std::vector<std::string>& texts, bool create);
// Appends the tags the asset does not carry yet (the entry made when missing); true when at least
// one was appended. False for a negative index.
bool AddTags(int32_t index, int32_t kind, const std::vector<std::string>& texts);
// all: false when any text is unknown, true for no texts, else whether the asset carries every
// tag. Not all: false when no text is known, else whether it carries at least one. False for an
// asset without entry.
bool HasTags(int32_t index, int32_t kind, const std::vector<std::string>& texts, bool all);
// Removes the tags found (the entry's last tag moves into each gap); true when any was removed.
bool RemoveTags(int32_t index, int32_t kind, const std::vector<std::string>& texts);
// The entry's tags are emptied; true when the asset has an entry (even an empty one).
bool ClearTags(int32_t index, int32_t kind);
// The asset's entry, or null.
const TagEntry* GetTags(int32_t index, int32_t kind);
// Every asset (in table slot order, each once) carrying at least one of the tags, of the given kind
// (-1 every kind).
std::vector<TaggedAsset> GetAssets(const std::vector<std::string>& texts, int32_t kind);
// Reads the "TAGS" chunk into new, empty tables. A version other than 1 prints "unknown
// TAGS_VERSION:%d expected:%d" on the debug console and leaves the tables empty; false then. A
// malformed chunk fails the cursor (a message naming the chunk and offset); what was read stays.
bool LoadChunk(GameFileCursor chunk);
}  // namespace TagManager

// Empties both tables (game end and tests).
void Tags_Reset();
