#pragma once
// The animation-curve chunk "ACRV" of the game data file, and curves embedded in sequence data.
//
// ACRV: a word that is not read (written 1), a 32-bit count, one file offset per curve (0 for an
// empty index), then the records. Record: name (string reference), a word that is not read
// (written 0), the channel count, then the channels one after another. Channel: name (string
// reference), type (0 linear, 1 Catmull-Rom, 2 Bezier), iterations, point count, then per point six
// 32-bit floats: posx, value, in-handle x and y, out-handle x and y.
// An embedded curve (after the text "MVAnimCurve" in sequence data): a word that is not read
// (written 0), the channel count, then the channels as above.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct CurvePointRecord {
    float posx = 0, value = 0;
    float inHandleX = 0, inHandleY = 0;
    float outHandleX = 0, outHandleY = 0;
};

struct CurveChannelRecord {
    std::string name;  // empty: reference 0
    int32_t type = 0;
    int32_t iterations = 16;
    std::vector<CurvePointRecord> points;
};

struct AnimCurveRecord {
    std::string name;  // empty: reference 0
    std::vector<CurveChannelRecord> channels;
};

// One entry per curve index; an empty entry writes offset 0.
Chunk WriteAcrv(Writer& writer, const std::vector<std::optional<AnimCurveRecord>>& curves);
// The embedded form of a curve (its name is not written).
void WriteEmbeddedCurve(Chunk& chunk, const AnimCurveRecord& curve);

}  // namespace gamedata
