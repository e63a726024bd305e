#pragma once
// The backgrounds chunk "BGND" of the game data file: a 32-bit record count, one file offset per
// background index (0 for an empty index), then the records. Record: name (string reference),
// transparent, smooth, preload (u32 each), page entry offset, version, tile width, tile height,
// horizontal and vertical separator, columns, frame count, tile count, one unused word, frame
// length (s64, microseconds), then tile count x frame count tile ids (u32).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/tables.h"
#include "gamedata/writer.h"

namespace gamedata {

struct BackgroundRecord {
    std::string name;  // empty: reference 0
    bool transparent = false, smooth = false, preload = false;
    // The image's texture page entry: a label the caller bound, else `page` written right after the
    // record, else none (offset 0).
    Label pageLabel;
    std::optional<TexturePageEntry> page;
    int32_t version = 2;
    int32_t tileWidth = 0, tileHeight = 0, tileHSeparator = 0, tileVSeparator = 0, tileColumns = 0;
    int32_t frameCount = 0, tileCount = 0;
    int64_t frameLength = 0;
    std::vector<uint32_t> frames;  // written as they stand (tile count x frame count words)
};

// One entry per background index; an empty entry writes offset 0.
Chunk WriteBgnd(Writer& writer, const std::vector<std::optional<BackgroundRecord>>& backgrounds);

}  // namespace gamedata
