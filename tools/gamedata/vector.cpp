// Vector sprite data blocks.
#include "gamedata/vector.h"

#include <cmath>
#include <cstring>

namespace gamedata {

namespace {

// Builds the byte block of a vector sprite in memory, with Out appending little-endian 32-bit
// words. VectorBlock walks the sprite in one fixed order: items, frame table, frames, masks.
// Nothing is patched afterwards, so every count is written ahead of its data, and the version
// decides which extra words appear. VecSquare builds a ready subshape to put into a group.
struct Out {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float f)
    {
        uint32_t u;
        // The bit pattern is copied, not the value converted: 1.0f becomes 0x3F800000.
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    // Six floats are filled up with the row 0, 0, 1 to nine words, so the default matrix comes out
    // as the 3 x 3 identity.
    void Matrix(const std::array<float, 6>& m)
    {
        for (float f : m) F32(f);
        F32(0), F32(0), F32(1);
    }
};

}  // namespace

std::vector<uint8_t> VectorBlock(const VectorSprite& v)
{
    Out o;
    o.U32(0x80000000u);  // no JPEG tables
    o.I32(v.version);
    o.U32(static_cast<uint32_t>(v.items.size()));
    for (const VecItem& item : v.items) {
        o.I32(item.kind), o.I32(item.id);
        // An item of another kind ends after its kind and id; its groups are not written.
        if (item.kind != 1) continue;
        for (int i = 0; i < 4; ++i) o.U32(0);
        o.U32(static_cast<uint32_t>(item.groups.size()));
        for (const VecGroup& g : item.groups) {
            o.U32(static_cast<uint32_t>(g.fills.size())), o.U32(static_cast<uint32_t>(g.lines.size()));
            o.U32(static_cast<uint32_t>(g.subshapes.size()));
            for (const VecFill& f : g.fills) {
                o.I32(f.type);
                if (f.type == 1) {
                    o.U32(f.colour);
                } else if (f.type == 2) {
                    o.I32(f.gradientKind);
                    if (v.version >= 8) o.I32(-1);
                    o.Matrix(f.matrix);
                    o.U32(static_cast<uint32_t>(f.stops.size()));
                    for (auto [ratio, colour] : f.stops) o.I32(ratio), o.U32(colour);
                }
            }
            for (uint32_t c : g.lines) o.U32(c);
            for (const VecSubshape& s : g.subshapes) {
                o.U32(0), o.I32(s.fill), o.I32(s.line);
                // These count elements, not words: a triangle counts once but takes three words
                // below.
                o.U32(static_cast<uint32_t>(s.points.size())), o.U32(0), o.U32(static_cast<uint32_t>(s.triangles.size()));
                o.U32(static_cast<uint32_t>(s.linePoints.size())), o.U32(static_cast<uint32_t>(s.lineTriangles.size()));
                // The same version test guards the edge data further down; the two must change
                // together, or the counts would not match what follows.
                if (v.version >= 5) o.U32(static_cast<uint32_t>(s.aaEdges.size())), o.U32(static_cast<uint32_t>(s.aaVectors.size()));
                if (v.version >= 6) o.U32(0), o.U32(0);
                for (auto [x, y] : s.points) o.F32(x), o.F32(y);
                for (const auto& t : s.triangles)
                    for (uint16_t i : t) o.U32(i);
                for (auto [x, y] : s.linePoints) o.F32(x), o.F32(y);
                for (const auto& t : s.lineTriangles)
                    for (uint16_t i : t) o.U32(i);
                if (v.version >= 5) {
                    for (auto [a, b] : s.aaEdges) o.U32(a), o.U32(b);
                    for (auto [x, y] : s.aaVectors) o.F32(x), o.F32(y);
                }
            }
        }
    }
    o.U32(0);
    o.U32(static_cast<uint32_t>(v.frames.size()));
    for (float b : v.bounds) o.F32(b);
    o.U32(static_cast<uint32_t>(v.masks.size()));
    o.I32(v.maskWidth), o.I32(v.maskHeight);
    for (const VecFrame& f : v.frames) {
        o.U32(static_cast<uint32_t>(f.placements.size()));
        for (float b : f.bounds) o.F32(b);
        for (const VecPlacement& p : f.placements) {
            // A placement is 25 words: 4 here, 4 multipliers, 4 add terms, 4 zeros and 9 for the
            // matrix.
            o.U32(1), o.I32(p.item), o.I32(p.depth), o.I32(p.clipDepth);
            for (int32_t m : p.multiplyBgra) o.I32(m);
            for (int32_t a : p.addBgra) o.I32(a);
            for (int i = 0; i < 4; ++i) o.F32(0);
            o.Matrix(p.matrix);
        }
    }
    for (const std::vector<uint8_t>& m : v.masks) {
        std::vector<uint8_t> runs;
        // Equal neighbouring bytes become one run of at most 128, as the length minus 1 has seven
        // bits. The pixels 1, 1, 1, 0 give 0x82, 0x00, and 200 zeros give 0x7F, 0x47.
        for (size_t i = 0; i < m.size();) {
            size_t n = 1;
            while (i + n < m.size() && n < 128 && m[i + n] == m[i]) ++n;
            runs.push_back(static_cast<uint8_t>((m[i] ? 0x80 : 0) | (n - 1)));
            i += n;
        }
        // The length leaves out the padding, which follows each mask so that the next length word
        // starts on a multiple of 4.
        o.U32(static_cast<uint32_t>(runs.size()));
        o.bytes.insert(o.bytes.end(), runs.begin(), runs.end());
        while (o.bytes.size() % 4) o.bytes.push_back(0);
    }
    return o.bytes;
}

// Both triangles share the diagonal from point 0 to point 2. The corner vectors match the points
// by index and face outward only when x0 < x1 and y0 < y1.
VecSubshape VecSquare(float x0, float y0, float x1, float y1, int32_t fill)
{
    VecSubshape s;
    s.fill = fill;
    s.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    s.triangles = {{0, 1, 2}, {0, 2, 3}};
    s.aaEdges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    // With both components at about 0.707 a diagonal vector has length 1.
    const float d = 1.0f / std::sqrt(2.0f);
    s.aaVectors = {{-d, -d}, {d, -d}, {d, d}, {-d, d}};
    return s;
}

}  // namespace gamedata
