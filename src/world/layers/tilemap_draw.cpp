// Tilemaps and single tiles: the visible cells as batched quads (with mirror, flip and rotate and
// the tileset's animation), trimmed tileset images tile by tile, and draw_tile and draw_tilemap.
#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/rvalue.h"
#include "gfx/draw_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/layers/background.h"
#include "world/instances/instance.h"
#include "world/layers/layer.h"
#include "world/rooms/room_draw.h"
#include "world/layers/tilemap_draw.h"
#include "world/rooms/world_state.h"

using namespace layersys;

namespace {

// A tile takes two triangles, hence six vertices. The integer division rounds down, so a full
// reservation stays within the vertex builder's batch limit. Drawing begins by preparing the
// tileset's texture; each cell's word is then masked and looked up in the frame table to get the
// image tile. Untrimmed images are written as quads into reserved vertices, while trimmed ones go
// through the page entry one by one. The script calls at the end check their arguments, choose a
// depth and feed the same two drawing routines.
constexpr int32_t kTilesPerReservation = kVertexBuilderMaxBatchVertices / 6;

// How a tileset's image is drawn: batched quads straight from a texture, or tile by tile through
// the page entry (trimmed images).
struct TilesetTexture {
    bool ready = false;
    bool batched = false;
    D3DTexture* texture = nullptr;
    TexturePageEntry* page = nullptr;
    float tu = 0, tv = 0, sx = 1, sy = 1;
    float us = 0, vs = 0;
};

TilesetTexture SetUp(const CBackground& ts)
{
    TilesetTexture t;
    // Later code divides by the column count and takes a remainder by the frame count, so zero or
    // negative values must stop here, with ready still false.
    if (ts.tileWidth <= 0 || ts.tileHeight <= 0 || ts.tileColumns <= 0 || ts.frameCount <= 0) return t;
    if (TexturePageEntry* e = ts.page) {
        if (!GR_Texture_EnsureLoaded(e->textureId, false, false, false, true)) return t;
        const TextureEntry* row = GR_Texture_Find(e->textureId);
        if (!row || !row->texture || e->originalWidth <= 0 || e->originalHeight <= 0) return t;
        t.texture = row->texture;
        t.page = e;
        // An image 512 wide stored at 256 gives 0.5; tile sizes in original pixels are multiplied
        // by this to find their place on the page.
        t.sx = static_cast<float>(e->width) / e->originalWidth;
        t.sy = static_cast<float>(e->height) / e->originalHeight;
        // Quads are possible only if nothing was cropped away, because they compute a tile's place
        // from its id and assume the full image is on the page.
        t.batched = e->xOffset == 0 && e->yOffset == 0 && e->cropWidth == e->originalWidth && e->cropHeight == e->originalHeight;
        t.tu = row->invTextureWidth, t.tv = row->invTextureHeight;
        t.us = e->x * t.tu, t.vs = e->y * t.tv;
    } else {
        if (!GR_Texture_EnsureLoaded(ts.textureId, false, false, false, true)) return t;
        const TextureEntry* row = GR_Texture_Find(ts.textureId);
        if (!row || !row->texture || row->width <= 0 || row->height <= 0) return t;
        t.texture = row->texture;
        t.batched = true;
        t.tu = 1.0f / row->width, t.tv = 1.0f / row->height;
    }
    t.ready = true;
    return t;
}

// The tile id of a cell (0: nothing drawn); indices and frames outside the tileset draw nothing.
uint32_t TileId(const CBackground& ts, uint32_t word, int32_t frame)
{
    const uint32_t index = word & TILE_INDEX_MASK;
    if (index == 0 || index >= static_cast<uint32_t>(ts.tileCount) || frame < 0 || frame >= ts.frameCount) return 0;
    // The table holds a run of frames per tile: with 4 frames, tile 5 at frame 2 is entry 5 * 4 +
    // 2 = 22. The entry is the id of the image tile to draw.
    const size_t at = static_cast<size_t>(index) * static_cast<size_t>(ts.frameCount) + static_cast<size_t>(frame);
    return at < ts.frames.size() ? ts.frames[at] : 0;
}

// Six vertices of one tile from (x, y) to (x + w, y + h).
void WriteTile(VertexTextured* v, const CBackground& ts, const TilesetTexture& t, uint32_t word, uint32_t id, float x, float y, float w,
               float h, float z, uint32_t colour)
{
    const float bu = ts.tileHSeparator * t.tu * t.sx, bv = ts.tileVSeparator * t.tv * t.sy;
    const float wu = ts.tileWidth * t.tu * t.sx, hv = ts.tileHeight * t.tv * t.sy;
    const uint32_t column = id % static_cast<uint32_t>(ts.tileColumns), row = id / static_cast<uint32_t>(ts.tileColumns);
    // Each tile has a border on both sides, so the step is the tile plus two borders. With a
    // border of 2 and tiles 16 wide, column 3 starts at 2 + 3 * 20 = 62 pixels.
    const float u = t.us + bu + static_cast<float>(column) * (2 * bu + wu), vv = t.vs + bv + static_cast<float>(row) * (2 * bv + hv);
    float L = u, R = u + wu, T = vv, B = vv + hv;
    if (word & TILE_MIRROR) std::swap(L, R);
    if (word & TILE_FLIP) std::swap(T, B);
    // Corners top-left, top-right, bottom-left, bottom-right.
    float c[4][2] = {{L, T}, {R, T}, {L, B}, {R, B}};
    // A quarter turn clockwise: the image's bottom-left goes to the top-left corner, its top-left
    // to the top-right. It works on the already swapped edges, so mirror and flip take effect
    // before the turn. Only texture coordinates move; the quad keeps its place and size.
    if (word & TILE_ROTATE) {
        const float r[4][2] = {{L, B}, {L, T}, {R, B}, {R, T}};
        std::copy(&r[0][0], &r[0][0] + 8, &c[0][0]);
    }
    const VertexTextured tl{c[0][0], c[0][1], colour, x, y, z}, tr{c[1][0], c[1][1], colour, x + w, y, z};
    const VertexTextured bl{c[2][0], c[2][1], colour, x, y + h, z}, br{c[3][0], c[3][1], colour, x + w, y + h, z};
    v[0] = tl, v[1] = tr, v[2] = bl, v[3] = bl, v[4] = tr, v[5] = br;
}

// One tile through the page entry (trimmed images), at the cell whose top-left is (x, y).
void DrawTileGeneral(const CBackground& ts, const TilesetTexture& t, uint32_t word, uint32_t id, float x, float y, uint32_t colour,
                     float alpha)
{
    const float tw = static_cast<float>(ts.tileWidth), th = static_cast<float>(ts.tileHeight);
    const uint32_t column = id % static_cast<uint32_t>(ts.tileColumns), row = id / static_cast<uint32_t>(ts.tileColumns);
    const float left = column * (tw + 2 * ts.tileHSeparator) * t.sx + ts.tileHSeparator * t.sx;
    const float top = row * (th + 2 * ts.tileVSeparator) * t.sy + ts.tileVSeparator * t.sy;
    const bool mirror = word & TILE_MIRROR, flip = word & TILE_FLIP, rotate = word & TILE_ROTATE;
    // Negative scales and the turn make the image extend away from the drawing origin, so the
    // origin is shifted to bring it back over the cell. A mirrored tile 16 wide is drawn leftwards
    // from x + 16. For a turned tile the width and height trade places, and so do the roles of
    // mirror and flip.
    const float ox = rotate ? (flip ? 0 : th) : (mirror ? tw : 0);
    const float oy = rotate ? (mirror ? tw : 0) : (flip ? th : 0);
    // Dividing by sx and sy undoes the page scaling, so a tile stored at half size still covers
    // its full size on screen.
    GR_TexturePageEntry_DrawGeneral(t.page, left, top, tw * t.sx, th * t.sy, x + ox, y + oy, (mirror ? -1.0f : 1.0f) / t.sx,
                                    (flip ? -1.0f : 1.0f) / t.sy, rotate ? -1.5707964f : 0.0f, colour, colour, colour, colour, alpha);
}

// A cell index range along one axis: from the first cell the rectangle reaches to the one past
// the last, within 0 .. count.
void VisibleRange(float low, float high, int32_t base, float size, int32_t count, int32_t* first, int32_t* end)
{
    // With cells of 32 from 0 and a rectangle from 40 to 200, a is 1.25 and b is 7.25, giving
    // cells 1 to 6. Clamping happens in double, before the cast, so far-off rectangles cannot
    // overflow the int32; one wholly to either side yields an empty range.
    const double a = (static_cast<double>(low) - base) / size, b = (static_cast<double>(high) - base + size) / size;
    *first = static_cast<int32_t>(std::clamp(std::trunc(a), 0.0, static_cast<double>(count)));
    *end = static_cast<int32_t>(std::clamp(std::trunc(b), 0.0, static_cast<double>(count)));
}

// A forced depth is returned as it is; other depths are clamped to -16000 .. 16000, with NaN
// turned into 0 first because clamp would let it through.
float ChosenDepth(CInstance* self)
{
    if (g_World.draw.forceDepth) return g_World.draw.forcedDepth;
    const float depth = self && self->objectKind == OBJKIND_INSTANCE ? self->depth : GR_GetDepth();
    return std::isnan(depth) ? 0.0f : std::clamp(depth, -16000.0f, 16000.0f);
}

}  // namespace

void Layer_DrawTilemap(const CullRect& rect, const CLayer* layer, const CLayerTilemapElement* e, float x, float y, float depth)
{
    const CBackground* ts = Background_Get(e->tilesetIndex);
    if (!ts || !e->cells || e->width <= 0 || e->height <= 0) return;
    const TilesetTexture t = SetUp(*ts);
    if (!t.ready) return;
    // With a layer, the map stands at its own position plus the layer's offset, and the x, y and
    // depth arguments are ignored. Without one those arguments rule, and the element's own
    // position is not used.
    const float bx = layer ? e->x + layer->xOffset : x, by = layer ? e->y + layer->yOffset : y;
    const float z = layer ? GR_GetDepth() : depth;
    const uint32_t mask = e->mask & g_TileGlobalMask;
    // The fraction is dropped; a frame outside the tileset's range draws nothing here, unlike in
    // Tile_DrawSingle, which wraps it.
    const auto frame = static_cast<int32_t>(e->animFrame);
    const float tw = static_cast<float>(ts->tileWidth), th = static_cast<float>(ts->tileHeight);
    if (!t.batched) {
        for (int32_t r = 0; r < e->height; ++r)
            for (int32_t c = 0; c < e->width; ++c) {
                const uint32_t word = e->cells[static_cast<size_t>(r) * e->width + c] & mask;
                if (const uint32_t id = TileId(*ts, word, frame))
                    DrawTileGeneral(*ts, t, word, id, bx + c * tw, by + r * th, 0xFFFFFFFF, 1);
            }
        return;
    }
    int32_t c0, c1, r0, r1;
    VisibleRange(rect.left, rect.right, static_cast<int32_t>(bx), tw, e->width, &c0, &c1);
    VisibleRange(rect.top, rect.bottom, static_cast<int32_t>(by), th, e->height, &r0, &r1);
    VertexTextured* out = nullptr;
    int32_t left = 0;  // tiles still free in the current reservation
    const int64_t total = int64_t{c1 - c0} * (r1 - r0);
    int64_t visited = 0;
    for (int32_t r = r0; r < r1; ++r) {
        for (int32_t c = c0; c < c1; ++c, ++visited) {
            const uint32_t word = e->cells[static_cast<size_t>(r) * e->width + c] & mask;
            const uint32_t id = TileId(*ts, word, frame);
            if (id == 0) continue;
            if (left == 0) {
                // Reserves for the cells still to visit, including this one, since visited is
                // raised only after the loop body. That is enough even if none of them is empty,
                // and the cap starts another reservation when the range is larger.
                const auto n = static_cast<int32_t>(std::min<int64_t>(total - visited, kTilesPerReservation));
                out = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, t.texture, VERTEX_FORMAT_TEXTURED, n * 6));
                left = n;
            }
            WriteTile(out, *ts, t, word, id, bx + c * tw, by + r * th, tw, th, z, 0xFFFFFFFF);
            out += 6;
            --left;
        }
    }
    // Empty cells were counted when reserving, so the unused tail is handed back. If 100 tiles
    // were reserved and 70 drawn, 30 * 6 = 180 vertices return.
    if (left > 0) VertexBuilder_ReturnVerts(left * 6);
}

void Tile_DrawSingle(const CullRect* rect, const CBackground* ts, uint32_t tile, int32_t frame, float x, float y, float depth)
{
    if (!rect || !ts) return;
    const TilesetTexture t = SetUp(*ts);
    if (!t.ready) return;
    const uint32_t word = tile & g_TileGlobalMask;
    // SetUp has to come first, as it rules out a frame count of zero. The remainder keeps the sign
    // of the frame, so with 4 frames -1 stays -1 and is raised to 3 below.
    const int32_t f = frame % ts->frameCount;
    const uint32_t id = TileId(*ts, word, f < 0 ? f + ts->frameCount : f);
    if (id == 0) return;
    // Single tiles take the current draw colour, while tilemaps are drawn in plain white at full
    // alpha.
    const uint32_t colour = GR_Draw_GetColourWord();
    if (!t.batched) {
        DrawTileGeneral(*ts, t, word, id, x, y, colour, GR_Draw_GetAlpha());
        return;
    }
    auto* v = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, t.texture, VERTEX_FORMAT_TEXTURED, 6));
    WriteTile(v, *ts, t, word, id, x, y, static_cast<float>(ts->tileWidth), static_cast<float>(ts->tileHeight), depth, colour);
}

void F_DrawTile(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 5) {
        Error_Report("draw_tile() - wrong number of arguments");
        return;
    }
    const CBackground* ts = Background_Get(Arg_GetInt32(argc, args, 0));
    if (!ts) {
        OutputConsole->Output("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const auto tile = static_cast<uint32_t>(Arg_GetInt32(argc, args, 1));
    // A negative tile count is raised to 0 before the cast; otherwise it would become a huge
    // unsigned number and let any index pass.
    if ((tile & TILE_INDEX_MASK) >= static_cast<uint32_t>(std::max(ts->tileCount, 0))) {
        OutputConsole->Output("draw_tile() - tile index outside tile set count\n");
        return;
    }
    Tile_DrawSingle(&g_CullRect, ts, tile, Arg_GetInt32(argc, args, 2), Arg_GetFloat(argc, args, 3), Arg_GetFloat(argc, args, 4),
                    ChosenDepth(self));
}

void F_DrawTilemap(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 3) {
        Error_Report("draw_tilemap() - wrong number of arguments");
        return;
    }
    CLayerSet* room = CLayerManager::GetTargetRoom();
    CLayerElement* e = room ? CLayerManager::GetElementFromID(room, Arg_GetInt32(argc, args, 0)) : nullptr;
    if (!e || e->kind != LAYER_ELEMENT_TILEMAP) {
        OutputConsole->Output("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    const auto* tilemap = static_cast<const CLayerTilemapElement*>(e);
    if (!tilemap->cells) {
        Error_Report("draw_tilemap() - tilemap element corrupted");
        return;
    }
    // The null layer makes the routine use the x, y and depth given here.
    Layer_DrawTilemap(g_CullRect, nullptr, tilemap, Arg_GetFloat(argc, args, 1), Arg_GetFloat(argc, args, 2), ChosenDepth(self));
}
