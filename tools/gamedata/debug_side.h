#pragma once
// The debug side file (".qzdebug" beside the data file): a "FORM" container of its own with
//   "DBGI": a count n, n 32-bit record numbers (code entry i -> record i), a count n, n file offsets
//           of the records; a record is a 32-bit word count, then {int32 code offset, int32 source
//           position} pairs sorted by code offset (two words each); the position counts characters
//           (UTF-8 code points) from the start of the entry's source text;
//   "SCPT": one 32-bit file offset per code entry of a record whose first word is a string
//           reference to the entry's source text;
//   "INST": a count n, then n string references: the names of the placed instances' creation
//           code, in room order and, within a room, in placing order (0: no name).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

struct DebugSideEntry {
    std::string source;
    std::vector<std::pair<int32_t, int32_t>> positions;  // {code offset, source position}
};

// The side file of a game whose code entries, in code-chunk order, are `entries`; the INST chunk
// only when instance names are given.
std::vector<uint8_t> WriteDebugSide(const std::vector<DebugSideEntry>& entries, const std::vector<std::string>& instanceNames = {});

}  // namespace gamedata
