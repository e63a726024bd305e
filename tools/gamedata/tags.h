#pragma once
// The asset-tag chunk "TAGS" of the game data file (32-bit little-endian): version, the tag count,
// one string reference per tag text, then the asset records as a list of offsets. Asset record:
// the asset key (kind << 24 | index), the tag count, one string reference per tag.
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct TaggedAssetRecord {
    int32_t kind = 0;
    int32_t index = 0;
    std::vector<std::string> tags;
};

struct TagsRecord {
    std::vector<std::string> tags;
    std::vector<TaggedAssetRecord> assets;
    int32_t version = 1;
};

Chunk WriteTags(Writer& writer, const TagsRecord& record);

}  // namespace gamedata
