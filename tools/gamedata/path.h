#pragma once
// The paths chunk "PATH" of the game data file: a 32-bit record count, one file offset per path
// index (0 for an empty index), then the records. Each record: name (string reference), kind
// (int32, 1 smooth), closed (uint32, non-zero), precision (int32), point count (int32), then the
// points as float32 x, y, speed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct PathPointRecord {
    float x = 0;
    float y = 0;
    float speed = 100;
};

struct PathRecord {
    std::string name;  // empty: reference 0
    int32_t kind = 0;
    uint32_t closed = 0;
    int32_t precision = 4;
    std::vector<PathPointRecord> points;
    // Written in place of points.size() when set (for files that claim more points than they hold).
    std::optional<int32_t> pointCount;
};

// One entry per path index; an empty entry writes offset 0.
Chunk WritePath(Writer& writer, const std::vector<std::optional<PathRecord>>& paths);

}  // namespace gamedata
