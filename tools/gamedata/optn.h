#pragma once
// The options chunk "OPTN" of the game data file, in either of its two layouts.
//
// Newer layout (the first word is negative): 0 marker, 4 layout version (2), 8 flag word (u64),
// 16 option I, 20 window colour, 24 reserved (12), 36 option R, 40 option S, 44 reserved (8),
// 52 option X (string), 56 option T, 60 constant count, 64 constants.
// Older layout (the first word is 0 or more): 35 words at offsets 0 to 136, one per option, the
// word at 104 being option X (string); 140 constant count, 144 constants.
// A constant is a name and a value, both string references.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct OptnConstant {
    std::string name;
    std::string value;
};

struct Optn {
    int32_t marker = -1;  // negative: newer layout
    uint32_t layoutVersion = 2;
    uint64_t flags = 0;  // bit numbers as the runner's OptionFlag
    int32_t optionI = 100;
    uint32_t windowColour = 0xFFFFFF;
    int32_t optionR = 0;
    int32_t optionS = 0;
    std::string optionX;  // empty: reference 0
    int32_t optionT = 0;
    std::vector<OptnConstant> constants;
};

// The older layout: words[offset / 4] is the word at that offset (the one at 104 is not written
// from here but from optionX).
struct OptnOld {
    std::array<int32_t, 35> words{};
    std::string optionX;
    std::vector<OptnConstant> constants;

    int32_t& At(uint32_t offset) { return words.at(offset / 4); }
};

Chunk WriteOptn(Writer& writer, const Optn& options);
Chunk WriteOptn(Writer& writer, const OptnOld& options);

}  // namespace gamedata
