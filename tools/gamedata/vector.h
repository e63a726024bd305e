#pragma once
// Vector sprite data blocks: the payload of a kind-1 sprite record and the contents of ".qzs"
// files. Coordinates are in twips (1/20 pixel). The block: a header word (bit 31 set, no JPEG
// tables) and the version, the items (shapes of style groups with fill styles, line colours and
// subshapes), the frame table (a kept word, frame count, bounds xmin xmax ymin ymax, mask count and
// size), the frames with their 25-word placements, and the masks as runs (value << 7 | length - 1).
// Colour words hold red in the low byte; placement multipliers and add terms are written blue,
// green, red, alpha.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace gamedata {

struct VecFill {
    int32_t type = 1;  // 1 solid, 2 gradient
    uint32_t colour = 0xFFFFFFFF;
    int32_t gradientKind = 0;
    std::array<float, 6> matrix{1, 0, 0, 0, 1, 0};
    std::vector<std::pair<int32_t, uint32_t>> stops = {};
};

struct VecSubshape {
    int32_t fill = -1, line = -1;
    std::vector<std::pair<float, float>> points, linePoints, aaVectors;
    std::vector<std::array<uint16_t, 3>> triangles, lineTriangles;
    std::vector<std::pair<uint16_t, uint16_t>> aaEdges;
};

struct VecGroup {
    std::vector<VecFill> fills;
    std::vector<uint32_t> lines;
    std::vector<VecSubshape> subshapes;
};

struct VecItem {
    int32_t kind = 1, id = 0;
    std::vector<VecGroup> groups;
};

struct VecPlacement {
    int32_t item = 0, depth = 1, clipDepth = 0;
    std::array<int32_t, 4> multiplyBgra{256, 256, 256, 256};
    std::array<int32_t, 4> addBgra{0, 0, 0, 0};
    std::array<float, 6> matrix{1, 0, 0, 0, 1, 0};
};

struct VecFrame {
    std::array<float, 4> bounds{};  // xmin, xmax, ymin, ymax in twips
    std::vector<VecPlacement> placements;
};

struct VectorSprite {
    int32_t version = 6;
    std::vector<VecItem> items;
    std::array<float, 4> bounds{};  // xmin, xmax, ymin, ymax in twips
    std::vector<VecFrame> frames;
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks;  // one 0/1 byte per pixel, rows top first
};

std::vector<uint8_t> VectorBlock(const VectorSprite& sprite);

// A square of one colour from (x0, y0) to (x1, y1) (twips), two triangles, with fringe edges along
// its four sides and outward corner vectors of length 1 (shape units).
VecSubshape VecSquare(float x0, float y0, float x1, float y1, int32_t fill);

}  // namespace gamedata
