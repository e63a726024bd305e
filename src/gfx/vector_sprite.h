#pragma once
// Vector sprites: frames of placed shapes whose fills and outlines arrive triangulated, with
// anti-aliasing fringe edges, fill styles (solid colours, linear and radial gradients, bitmap
// fills), line colours, a frame table with per-placement matrices and colour transforms, and
// optional run-length 1-bit collision masks. Coordinates are in twips (1/20 pixel).
//
// The block (32-bit little-endian words, one forward pass): word 0 (bit 31 set: bits 0..30 the
// length L of a shared JPEG tables block and the format version V follows; clear: the word is L and
// V is 4), the L table bytes padded to 4, the item count, the items (kind 1 shape: id, 4 kept words,
// style groups of fill styles, line colours and subshapes; kind 2 bitmap: id, image kind, width,
// height, then from V 8 a frame index, below it three block sizes and the blocks padded to 4; any
// other kind: its id only), the frame table (a kept word, frame count, bounds xmin xmax ymin ymax,
// mask count, mask width and height), the frames (placement count, bounds, 25-word placements) and
// the masks (byte count, run bytes padded to 4; a run byte is value << 7 | (length - 1)).
//
// The reader checks every count and length against the block: a block that ends early or asks
// for more than it holds is refused as a whole (false) and the sprite keeps nothing of it.
// Main thread only (ramp and bitmap textures are made while reading).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VectorFillStyle {
    int32_t type = 0;  // 1 solid, 2 gradient, 3 bitmap, other: no fill
    uint32_t colour = 0;
    int32_t gradientKind = 0;  // 0 linear, 1 radial
    int32_t frameIndex = -1;
    float matrix[6] = {1, 0, 0, 0, 1, 0};  // a, b, tx, c, d, ty
    std::vector<std::pair<int32_t, uint32_t>> stops;
    int32_t texture = -1;  // the ramp of a gradient
    int32_t fillKind = 0;
    int32_t bitmap = -1;  // index of the bitmap item of a bitmap fill
};

struct VectorSubshape {
    int32_t fill = -1, line = -1;
    std::vector<float> points, linePoints, aaVectors, lineAaVectors;
    std::vector<uint16_t> triangles, lineTriangles, aaEdges, lineAaEdges;
};

struct VectorStyleGroup {
    std::vector<VectorFillStyle> fills;
    std::vector<uint32_t> lines;
    std::vector<VectorSubshape> subshapes;
};

struct VectorItem {
    int32_t kind = 0, id = 0;
    std::vector<VectorStyleGroup> groups;  // shapes
    int32_t frameIndex = -1, texture = -1, width = 0, height = 0;  // bitmaps
};

struct VectorPlacement {
    bool present = false;
    int32_t item = -1, depth = 0, clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha; 256 = 1.0
    int32_t add[4] = {0, 0, 0, 0};
    float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorFrame {
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;  // pixels
    std::vector<VectorPlacement> placements;
};

struct VectorData {
    int32_t version = 4;
    std::vector<VectorItem> items;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;  // pixels
    std::vector<VectorFrame> frames;
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks;  // decoded: rows of (maskWidth + 7) / 8 bytes

    ~VectorData();  // frees the ramp and bitmap textures
};

// Reads a block; false (and `error` says why) when it is malformed. Textures are made only for a
// block that reads whole.
bool VectorData_Read(const uint8_t* data, size_t size, VectorData* out, std::string* error);
// The colour of a gradient at a ratio 0..255.
uint32_t VectorGradient_Lookup(const VectorFillStyle& gradient, int32_t ratio);
