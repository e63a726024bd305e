#pragma once
// The timelines chunk "TMLN" of the game data file: a 32-bit record count, one file offset per
// timeline index (0 for an empty index), then the records. A record: name (string reference), the
// moment count (int32), then per moment its step (int32) and the file offset of its event record.
// The event records follow, laid out as an object's event records (gamedata/objt.h), with the
// moment's step as the subtype.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct TimelineMomentRecord {
    int32_t step = 0;
    // One action record per entry, each naming a code entry; empty: an action count of 0.
    std::vector<int32_t> codeIndices;
    bool noEvent = false;  // write an event record offset of 0
};

struct TimelineRecord {
    std::string name;  // empty: reference 0
    std::vector<TimelineMomentRecord> moments;
    // Written in place of moments.size() when set (for files that claim more moments than they hold).
    std::optional<int32_t> momentCount;
};

// One entry per timeline index; an empty entry writes offset 0.
Chunk WriteTmln(Writer& writer, const std::vector<std::optional<TimelineRecord>>& timelines);

}  // namespace gamedata
