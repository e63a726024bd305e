#pragma once
// The asset tag store: tags (texts) attached to assets, keyed by asset kind and index. Scripts add,
// remove, query and list them through the asset-tag built-ins; the game data's tags chunk fills it
// at load. Tags keep the order in which an asset received them; assets keep the order in which they
// received their first tag. Tag texts compare exactly.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

// An asset the store knows: its kind (the asset_get_type numbering) and index.
struct TaggedAsset {
    int32_t kind;
    int32_t index;
};

struct TagStore {
    struct Entry {
        TaggedAsset asset;
        std::vector<std::string> tags;
    };
    std::vector<Entry> entries;
};
extern TagStore g_Tags;

// Empties the store (game end and tests).
void Tags_Reset();

// Adds the tags the asset does not have yet; false for an asset that cannot carry tags (a negative
// index, or a kind outside 0 to 13).
bool Tags_Add(TaggedAsset asset, const std::vector<std::string>& tags);
// Removes the tags the asset has; false for an asset that cannot carry tags.
bool Tags_Remove(TaggedAsset asset, const std::vector<std::string>& tags);
// matchAll: whether the asset has every tag (true for no tags); else whether it has at least one.
bool Tags_Has(TaggedAsset asset, const std::vector<std::string>& tags, bool matchAll);
// Removes every tag of the asset; true when it had any.
bool Tags_Clear(TaggedAsset asset);
// The asset's tags, in the order it received them.
std::vector<std::string> Tags_Get(TaggedAsset asset);
// The assets that carry any of the tags, of one kind (kind >= 0) or of every kind (kind -1).
std::vector<TaggedAsset> Tags_FindAssets(const std::vector<std::string>& tags, int32_t kind);
