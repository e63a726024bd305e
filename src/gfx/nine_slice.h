#pragma once
// Nine-slice settings of a sprite and their drawing. Four border widths cut each frame into a 3 x 3
// grid: the corners keep their size, the edges and the centre stretch or tile to the drawn size.
// The settings object is script-visible as a struct of the built-in type "NineSlice" (members
// left, top, right, bottom, enabled, tilemode; object kind 20), so writes through a script act on
// the sprite at once. While a sprite holds one it is a collector root.
//
// Tile modes per region (tilemode[0..4]: left, top, right, bottom, centre; corners always
// stretch): 0 stretched, 1 repeated (the last tile cropped), 2 mirrored (every second column and
// row flipped), 3 one tile at the top-left of the region, 4 not drawn; any other value draws like 3.
// When every mode is 0 the nine quads are emitted on each draw (54 vertices, no allocation);
// otherwise the geometry is built once into a cache and replayed until the drawn size, frame,
// sprite or settings change.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "core/object.h"

class CSprite;

constexpr int32_t OBJKIND_NINESLICE = 20;

class CNineSliceData : public QZObjectBase {
public:
    CNineSliceData();
    ~CNineSliceData() override = default;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tileModes[5] = {};
    bool changed = true;  // the cache must be rebuilt
    // Handed to a script (or made by one): only the collector may free it then. An object no script
    // ever saw belongs to its sprite alone and goes with it.
    bool scriptVisible = false;

    // The drawer's cache: positions relative to the drawn rectangle's top-left (scale signs applied,
    // origin not), texture coordinates, six per quad in emission order.
    struct Cache {
        float width = 0, height = 0;
        int32_t sprite = -1, frame = -1;
        float originX = 0, originY = 0;
        std::vector<float> positions;  // x, y pairs
        std::vector<float> uvs;        // u, v pairs
        void AddVertex(float x, float y, float u, float v);
    } cache;

    // Draws frame `frame` (wrapped) of a bitmap sprite covering width x height (a negative size
    // mirrors that axis) at (x, y) turned by `angle` degrees; the origin scales with the drawn size
    // unless ignored.
    void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame, const CSprite& sprite,
              bool ignoreOrigin);
    void BuildTileCache(float width, float height, int32_t frame, const CSprite& sprite);
    void DrawCached(float x, float y, float angle, uint32_t colour, float alpha, const CSprite& sprite, bool ignoreOrigin);
    // Vertices of the last stretch draw or of the cache (tests).
    int32_t CachedVertexCount() const { return static_cast<int32_t>(cache.positions.size() / 2); }
};

// A new settings object with the same values as `from` (marked changed).
CNineSliceData* NineSlice_Copy(const CNineSliceData& from);
