// Nine-slice settings objects (the script struct "NineSlice") and the nine-slice drawer: the
// stretched grid drawn directly, tiled grids built into a cache and replayed.
#include "gfx/nine_slice.h"

#include <algorithm>
#include <cmath>

#include "core/array.h"
#include "core/console.h"
#include "core/matrix.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/draw_state.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "script/error.h"

namespace {

// Holds the border and tile settings of a sprite and turns them into textured triangles. Script
// writes arrive through the accessors in kMembers, and those that alter geometry set the changed
// flag. Draw then takes one of two paths: with all modes 0 it computes a 4 x 4 grid of points and
// emits it directly, otherwise it refreshes the cache if its key or the flag calls for it and lets
// DrawCached replay it. Both paths share SourceOf, AxisStops and Destinations, with the stops
// always computed before the destinations. Position, angle, colour and depth are applied at
// emission, so changing them never rebuilds the cache.
QZObjectBase* g_NineSlicePrototype = nullptr;

// The cast is unchecked: it relies on the accessors being installed only on objects built by the
// CNineSliceData constructor.
CNineSliceData* Self(QZObjectBase* o) { return static_cast<CNineSliceData*>(o); }

// Scalar members refuse an index.
bool Scalar(int index)
{
    // A plain access without brackets arrives as ARRAY_INDEX_WHOLE. For the scalars that is the
    // one legal form, for tilemode it means all five elements.
    if (index == ARRAY_INDEX_WHOLE) return true;
    Error_Report("trying to index a property which is not an array");
    return false;
}

// The field is a template argument so that one body serves the four borders while each instance
// remains a plain function that fits the kMembers table.
template <int32_t CNineSliceData::*Field>
void GetBorder(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) RValue_FromReal(out, Self(o)->*Field);
}
template <int32_t CNineSliceData::*Field>
void SetBorder(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    Self(o)->*Field = RValue_ToInt32(v);
    // Borders move the grid lines, so cached tiles no longer fit. The flag is set even when the
    // value stays the same.
    Self(o)->changed = true;
}

void GetEnabled(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) RValue_FromReal(out, Self(o)->enabled ? 1.0 : 0.0);
}
void SetEnabled(QZObjectBase* o, const RValue* v, int index)
{
    // The changed flag stays alone here because neither Draw nor the cache builder reads enabled.
    if (Scalar(index)) Self(o)->enabled = RValue_ToBool(v);
}

void GetTileMode(QZObjectBase* o, RValue* out, int index)
{
    CNineSliceData* n = Self(o);
    if (index == ARRAY_INDEX_WHOLE) {
        // The script gets a newly built array, so editing it has no effect on the sprite until it
        // is assigned back.
        RValue_SetNewArray(out, nullptr);
        for (int32_t i = 0; i < 5; ++i) {
            RValue e;
            RValue_FromReal(&e, n->tileModes[i]);
            Array_SetValue(out, &e, nullptr, i);
        }
        return;
    }
    if (index < 0 || index > 4) {
        Error_Report("trying to access index %d from an array with %d elements", index, 5);
        return;
    }
    RValue_FromReal(out, n->tileModes[index]);
}

void SetTileMode(QZObjectBase* o, const RValue* v, int index)
{
    CNineSliceData* n = Self(o);
    if (index != ARRAY_INDEX_WHOLE) {
        if (index < 0 || index > 4) {
            Error_Report("trying to access index %d from an array with %d elements", index, 5);
            return;
        }
        // A single element is stored as given, without the mode check of the whole-array path. A
        // value such as 7 is therefore kept, and BuildTileCache draws it like mode 3.
        n->tileModes[index] = RValue_ToInt32(v);
        n->changed = true;
        return;
    }
    // Assigning something other than an array is ignored without a report.
    if (v->kind != KIND_ARRAY || !v->arr) return;
    const int32_t length = Array_Length(v->arr);
    if (length > 0 && !v->arr->items) {
        Error_Report("Invalid array passed to tilemode property");
        return;
    }
    // Elements past the fifth are ignored. The length is checked before the loop writes, so a
    // short array leaves all five modes unchanged.
    if (length < 5) {
        Error_Report("Array passed to tilemode property is too small - should have %d elements", 5);
        return;
    }
    for (int32_t i = 0; i < 5; ++i) {
        int32_t mode = RValue_ToInt32(&v->arr->items[i]);
        if (mode < 0 || mode > 4) {
            OutputConsole->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n", mode);
            mode = 0;
        }
        n->tileModes[i] = mode;
    }
    n->changed = true;
}

// The constructor passes the number of rows as a literal 6, so a new row needs that number raised
// too.
const QZObjectBase::BuiltinMemberRow kMembers[] = {
    {"left", GetBorder<&CNineSliceData::left>, SetBorder<&CNineSliceData::left>},
    {"top", GetBorder<&CNineSliceData::top>, SetBorder<&CNineSliceData::top>},
    {"right", GetBorder<&CNineSliceData::right>, SetBorder<&CNineSliceData::right>},
    {"bottom", GetBorder<&CNineSliceData::bottom>, SetBorder<&CNineSliceData::bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

// ---- drawing -------------------------------------------------------------------------------------

// Where a frame's pixels come from.
struct FrameSource {
    const TextureEntry* row = nullptr;
    float pageX = 0, pageY = 0;    // the entry's place on the page
    float xOff = 0, yOff = 0;      // its top-left inside the untrimmed frame
    float cropW = 0, cropH = 0;    // the pixels it holds
    float invW = 1, invH = 1;      // texel size of the page
};

// Finds the texture and the stored rectangle of a frame, and leaves out untouched when it returns
// false. The frame must not be negative, because only the upper bound is checked before indexing;
// Draw wraps it beforehand.
bool SourceOf(const CSprite& s, int32_t frame, FrameSource* out)
{
    int32_t id = -1;
    const TexturePageEntry* e = nullptr;
    if (!s.entries.empty()) {
        e = frame < static_cast<int32_t>(s.entries.size()) ? s.entries[static_cast<size_t>(frame)] : nullptr;
        // Once a sprite has page entries they decide alone: a missing entry fails instead of
        // falling back to the textures list.
        if (!e) return false;
        id = e->textureId;
    } else {
        id = frame < static_cast<int32_t>(s.textures.size()) ? s.textures[static_cast<size_t>(frame)] : -1;
    }
    const TextureEntry* row = GR_Texture_Get(id);
    if (!row || !row->texture) return false;
    out->row = row;
    out->invW = row->invTextureWidth, out->invH = row->invTextureHeight;
    if (e) {
        out->pageX = e->x, out->pageY = e->y, out->xOff = e->xOffset, out->yOff = e->yOffset;
        out->cropW = e->cropWidth, out->cropH = e->cropHeight;
    } else {
        // A frame with its own texture is untrimmed, so the whole sprite size counts as stored and
        // the offsets keep their zeros.
        out->cropW = static_cast<float>(s.width), out->cropH = static_cast<float>(s.height);
    }
    return true;
}

// The four source and destination stops of one axis.
struct Stops {
    float s[4], d[4];
    float scale;
};
// Cuts one axis into border, centre, border. For size 32 with borders of 8 drawn at 64, the stops
// are 0, 8, 24, 32 and the centre scale is (64 - 16) / 16 = 3. The d array is still unset on
// return, so Destinations must follow.
Stops AxisStops(float size, float lo, float hi, float drawn)
{
    float l2, r2, c;
    // When the near border alone does not fit, it is cut to the drawn size and the rest collapses:
    // drawn at 5, only source 0 to 5 shows.
    if (lo > drawn) {
        l2 = drawn, r2 = 0, c = 0;
    } else if (drawn < lo + hi) {
        // When both borders do not fit together, the near one stays whole and the far one gets the
        // remainder. Borders of 8 drawn at 12 leave 4 pixels, taken from its inner side (source 24
        // to 28), and the centre has no width.
        l2 = lo, r2 = drawn - lo, c = 0;
    } else {
        l2 = lo, r2 = hi;
        const float middle = size - lo - hi;
        c = middle > 0 ? (drawn - lo - hi) / middle : 0;  // an empty centre source draws nothing
    }
    Stops st;
    st.scale = c;
    st.s[0] = 0, st.s[1] = l2, st.s[2] = l2 + (size - lo - hi), st.s[3] = st.s[2] + r2;
    return st;
}
// Only the centre is scaled; borders keep their source width. Stops 0, 8, 24, 32 with scale 3 land
// on 0, 8, 56, 64. Starting at s[0] instead of 0 preserves the transparent margin of a trimmed
// frame.
void Destinations(Stops& st)
{
    st.d[0] = st.s[0], st.d[1] = st.s[1];
    st.d[2] = st.d[1] + (st.s[2] - st.s[1]) * st.scale;
    st.d[3] = st.d[2] + (st.s[3] - st.s[2]);
}

uint32_t ColourWord(uint32_t colour, float alpha)
{
    const float a = alpha * 255.0f;
    // The test is written as !(a > 0) so that a NaN alpha also becomes 0 and never reaches the
    // integer cast. Values of 1 and above clamp to 255, and 0.5 truncates to 127.
    const int32_t byte = !(a > 0) ? 0 : a >= 255 ? 255 : static_cast<int32_t>(a);
    return (static_cast<uint32_t>(byte) << 24) | (colour & 0xFFFFFF);
}

// Places relative positions: minus the origin offset, turned, plus the drawing position.
struct Placement {
    float x, y, ox, oy;
    bool turned;
    Matrix4 m;
    // The matrix is built only for a non-zero angle; m must not be read while turned is false.
    Placement(float x_, float y_, float ox_, float oy_, float angle) : x(x_), y(y_), ox(ox_), oy(oy_), turned(angle != 0)
    {
        if (turned) m = Matrix_BuildRotationZ(angle);
    }
    void Apply(float px, float py, float* outX, float* outY) const
    {
        // The origin comes off before the turn, which makes it the pivot. In the other order the
        // rectangle would swing around its top-left corner.
        px -= ox, py -= oy;
        if (turned) {
            const float rx = px * m.m[0] + py * m.m[4], ry = px * m.m[1] + py * m.m[5];
            px = rx, py = ry;
        }
        *outX = px + x, *outY = py + y;
    }
};

// Six vertices of one quad in the order of the grid: (TL, TR, BL), (BL, TR, BR), reversed per
// triangle when exactly one axis is mirrored.
template <class Emit>
void QuadOrder(bool reversed, Emit emit)
{
    // Corners are numbered 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right. Mirroring one
    // axis flips the winding and reading the triples backwards restores it; mirroring both is a
    // half turn and needs no reversal.
    static const int kOrder[6] = {0, 1, 2, 2, 1, 3};
    static const int kReversed[6] = {2, 1, 0, 3, 1, 2};
    for (int k : reversed ? kReversed : kOrder) emit(k);
}

}  // namespace

CNineSliceData::CNineSliceData() : QZObjectBase(0, KIND_UNSET)
{
    RegisterWithCollector();
    objectKind = OBJKIND_NINESLICE;
    SetupBuiltinPrototype(&g_NineSlicePrototype, "NineSlice", "NineSlicePrototype", kMembers, 6);
}

void CNineSliceData::Free(bool keepSmallMap)
{
    // The variables go first because they belong to the object being deleted. The object must come
    // from new, and nothing may touch it after this call.
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CNineSliceData::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    // Same teardown as Free, but the variables are released through the list supplied by the
    // caller.
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

// Both vectors grow by two floats per vertex and must stay in step, since DrawCached reads them
// with one index.
void CNineSliceData::Cache::AddVertex(float x, float y, float u, float v)
{
    positions.push_back(x), positions.push_back(y);
    uvs.push_back(u), uvs.push_back(v);
}

CNineSliceData* NineSlice_Copy(const CNineSliceData& from)
{
    auto* n = new CNineSliceData();
    n->left = from.left, n->top = from.top, n->right = from.right, n->bottom = from.bottom;
    n->enabled = from.enabled;
    std::copy(std::begin(from.tileModes), std::end(from.tileModes), n->tileModes);
    // The cache is not copied, so the copy has to build its own. Its scriptVisible flag also keeps
    // the default of false, whatever the source has.
    n->changed = true;
    return n;
}

void CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame,
                          const CSprite& sprite, bool ignoreOrigin)
{
    // Besides excluding other sprite kinds, this keeps the modulo below from dividing by zero.
    if (sprite.kind != SPRITE_KIND_BITMAP || sprite.frames <= 0) return;
    // Wraps negative frames too: -1 of 4 frames gives -1, then 3, then 3.
    frame = ((frame % sprite.frames) + sprite.frames) % sprite.frames;
    const bool allStretch = std::all_of(std::begin(tileModes), std::end(tileModes), [](int32_t m) { return m == 0; });
    if (!allStretch) {
        // Frame and sprite are part of the key because the cached texture coordinates belong to
        // one page rectangle. The wrapped frame is compared, so frames 1 and 5 of a 4-frame sprite
        // share a cache.
        if (changed || cache.width != width || cache.height != height || cache.frame != frame || cache.sprite != sprite.index)
            BuildTileCache(width, height, frame, sprite);
        DrawCached(x, y, angle, colour, alpha, sprite, ignoreOrigin);
        return;
    }
    FrameSource src;
    if (!SourceOf(sprite, frame, &src)) return;
    const float W = std::fabs(width), H = std::fabs(height);
    const float sx = width < 0 ? -1.0f : 1.0f, sy = height < 0 ? -1.0f : 1.0f;
    const float SW = static_cast<float>(sprite.width), SH = static_cast<float>(sprite.height);
    Stops cols = AxisStops(SW, float(left), float(right), W), rows = AxisStops(SH, float(top), float(bottom), H);
    // Trimmed frames: stops outside the stored pixels move onto their edge.
    auto trim = [](Stops& st, float off, float crop, float size) {
        for (float& s : st.s) {
            if (off > 0 && s < off) s = off;
            if (off + crop < size && s > off + crop) s = off + crop;
        }
    };
    // Trimming has to come before Destinations. With size 32, borders 8 and stored pixels 4 to 28
    // drawn at 64, the source stops become 4, 8, 24, 28 and the destinations 4, 8, 56, 60, so the
    // margins stay 4 pixels wide.
    trim(cols, src.xOff, src.cropW, SW);
    trim(rows, src.yOff, src.cropH, SH);
    Destinations(cols);
    Destinations(rows);
    // The origin scales with the drawn size and takes the sign of the axis: offset 16 in a 32 wide
    // sprite gives 32 at width 64 and -32 at width -64. A sprite without width would divide by
    // zero, hence the test.
    const float ox = ignoreOrigin || SW == 0 ? 0 : W / SW * static_cast<float>(sprite.xoffset) * sx;
    const float oy = ignoreOrigin || SH == 0 ? 0 : H / SH * static_cast<float>(sprite.yoffset) * sy;
    const Placement place(x, y, ox, oy, angle);
    float px[4][4], py[4][4], u[4], v[4];
    for (int i = 0; i < 4; ++i) {
        u[i] = (cols.s[i] - src.xOff + src.pageX) * src.invW;
        v[i] = (rows.s[i] - src.yOff + src.pageY) * src.invH;
    }
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) place.Apply(cols.d[i] * sx, rows.d[j] * sy, &px[j][i], &py[j][i]);
    const uint32_t word = ColourWord(colour, alpha);
    const float z = GR_GetDepth();
    // Nine cells of six vertices. The loop fills all 54 reserved slots; collapsed cells are
    // written as quads without area instead of being skipped, so the count stays fixed.
    auto* out = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, src.row->texture, VERTEX_FORMAT_TEXTURED, 54));
    const bool reversed = (width < 0) != (height < 0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // Maps the four corner numbers of QuadOrder to column and row stops of cell (i, j).
            const int ci[4] = {i, i + 1, i, i + 1}, cj[4] = {j, j, j + 1, j + 1};
            QuadOrder(reversed, [&](int k) { *out++ = VertexTextured{u[ci[k]], v[cj[k]], word, px[cj[k]][ci[k]], py[cj[k]][ci[k]], z}; });
        }
}

void CNineSliceData::BuildTileCache(float width, float height, int32_t frame, const CSprite& sprite)
{
    // Clearing comes before the source lookup, so a failed lookup leaves an empty cache, which
    // DrawCached refuses to draw.
    cache.positions.clear();
    cache.uvs.clear();
    FrameSource src;
    if (!SourceOf(sprite, frame, &src)) {
        // Keeps the cache marked stale, so the next Draw tries again, for example once the texture
        // exists.
        changed = true;
        return;
    }
    cache.width = width, cache.height = height, cache.frame = frame, cache.sprite = sprite.index;
    changed = false;
    const float W = std::fabs(width), H = std::fabs(height);
    const float sx = width < 0 ? -1.0f : 1.0f, sy = height < 0 ? -1.0f : 1.0f;
    const float SW = static_cast<float>(sprite.width), SH = static_cast<float>(sprite.height);
    // The origin is stored beside the vertices and not baked into them, so one cache serves draws
    // with and without it.
    cache.originX = SW == 0 ? 0 : W / SW * static_cast<float>(sprite.xoffset) * sx;
    cache.originY = SH == 0 ? 0 : H / SH * static_cast<float>(sprite.yoffset) * sy;
    // The stops stay untrimmed here because tiles repeat with the full source period; the stored
    // rectangle is applied per tile below.
    Stops cols = AxisStops(SW, float(left), float(right), W), rows = AxisStops(SH, float(top), float(bottom), H);
    Destinations(cols);
    Destinations(rows);
    const bool reversed = (width < 0) != (height < 0);
    const float tx0 = src.xOff, tx1 = src.xOff + src.cropW, ty0 = src.yOff, ty1 = src.yOff + src.cropH;
    auto texU = [&](float sxp) { return (sxp - src.xOff + src.pageX) * src.invW; };
    auto texV = [&](float syp) { return (syp - src.yOff + src.pageY) * src.invH; };
    auto quad = [&](float l, float t, float r, float b, float u0, float v0, float u1, float v1) {
        const float qx[4] = {l, r, l, r}, qy[4] = {t, t, b, b}, qu[4] = {u0, u1, u0, u1}, qv[4] = {v0, v0, v1, v1};
        QuadOrder(reversed, [&](int k) { cache.AddVertex(qx[k] * sx, qy[k] * sy, qu[k], qv[k]); });
    };
    // Region modes row by row: corners stretch; edges and centre take their tile modes.
    const int32_t modes[3][3] = {{0, tileModes[1], 0}, {tileModes[0], tileModes[4], tileModes[2]}, {0, tileModes[3], 0}};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int32_t mode = modes[j][i];
            float sl = cols.s[i], sr = cols.s[i + 1], st = rows.s[j], sb = rows.s[j + 1];
            float dl = cols.d[i], dr = cols.d[i + 1], dt = rows.d[j], db = rows.d[j + 1];
            // Skips undrawn regions and those with no source width or height, which also keeps tw
            // and th above zero for the divisions below.
            if (mode == 4 || !(sr > sl) || !(sb > st) || sr < tx0 || sb < ty0) continue;
            if (mode == 0) {
                const float sw = sr - sl, sh = sb - st, dw = dr - dl, dh = db - dt;
                float cl = std::max(sl, tx0), cr = std::min(sr, tx1), ct = std::max(st, ty0), cb = std::min(sb, ty1);
                if (!(cr > cl) || !(cb > ct)) continue;
                // Cropped source edges move the destination in proportion. Source 8 to 24 over
                // destination 8 to 56 with stored pixels starting at 12 gives 8 + 4 / 16 * 48 =
                // 20.
                const float ql = dl + (cl - sl) / sw * dw, qr = dr - (sr - cr) / sw * dw;
                const float qt = dt + (ct - st) / sh * dh, qb = db - (sb - cb) / sh * dh;
                quad(ql, qt, qr, qb, texU(cl), texV(ct), texU(cr), texV(cb));
                continue;
            }
            const float tw = sr - sl, th = sb - st;
            const bool repeat = mode == 1 || mode == 2;
            // Rounds up so that the last partial tile is included: 40 pixels of 16 wide tiles need
            // 3. An empty destination gives 0 tiles and the loops do not run.
            const int32_t n = repeat ? static_cast<int32_t>(std::ceil((dr - dl) / tw)) : 1;
            const int32_t m = repeat ? static_cast<int32_t>(std::ceil((db - dt) / th)) : 1;
            // The visible part of a tile in tile units.
            const float a = std::max(0.0f, tx0 - sl), b = std::min(tw, tx1 - sl);
            const float c = std::max(0.0f, ty0 - st), d = std::min(th, ty1 - st);
            if (!(b > a) || !(d > c)) continue;
            for (int32_t row = 0; row < m; ++row)
                for (int32_t col = 0; col < n; ++col) {
                    const bool flipX = mode == 2 && (col & 1), flipY = mode == 2 && (row & 1);
                    // A flipped tile mirrors its visible part as well. With tw 16 and visible 4 to
                    // 16 it becomes 0 to 12, so the trimmed margin changes sides.
                    float va = flipX ? tw - b : a, vb = flipX ? tw - a : b;
                    float vc = flipY ? th - d : c, vd = flipY ? th - c : d;
                    // Source edges at the visible part's left and right (swapped when flipped).
                    float u0 = texU(flipX ? sl + b : sl + a), u1 = texU(flipX ? sl + a : sl + b);
                    float v0 = texV(flipY ? st + d : st + c), v1 = texV(flipY ? st + c : st + d);
                    float x0 = dl + static_cast<float>(col) * tw + va, x1 = dl + static_cast<float>(col) * tw + vb;
                    float y0 = dt + static_cast<float>(row) * th + vc, y1 = dt + static_cast<float>(row) * th + vd;
                    // The trimmed margin can push a tile's visible part past the region's end, so
                    // this is tested even though the tile count is already limited.
                    if (!(x0 < dr) || !(y0 < db)) continue;
                    // Cuts the last tile and its texture range in the same ratio: a tile from 40
                    // to 56 in a region ending at 48 keeps half. The u1 step must precede x1 = dr
                    // because it uses the old width; it also works for flipped tiles, where u1 -
                    // u0 has the opposite sign.
                    if (x1 > dr) u1 = u0 + (u1 - u0) * (dr - x0) / (x1 - x0), x1 = dr;
                    if (y1 > db) v1 = v0 + (v1 - v0) * (db - y0) / (y1 - y0), y1 = db;
                    quad(x0, y0, x1, y1, u0, v0, u1, v1);
                }
        }
}

void CNineSliceData::DrawCached(float x, float y, float angle, uint32_t colour, float alpha, const CSprite& sprite, bool ignoreOrigin)
{
    FrameSource src;
    // The source is looked up again only for its current texture; the coordinates are those fixed
    // when the cache was built.
    if (cache.positions.empty() || !SourceOf(sprite, cache.frame, &src)) return;
    const Placement place(x, y, ignoreOrigin ? 0 : cache.originX, ignoreOrigin ? 0 : cache.originY, angle);
    const uint32_t word = ColourWord(colour, alpha);
    const float z = GR_GetDepth();
    const int32_t total = CachedVertexCount();
    // Rounded down to a multiple of 3 so that no triangle is split between two batches.
    constexpr int32_t kChunk = (kVertexBuilderMaxBatchVertices / 3) * 3;
    for (int32_t at = 0; at < total; at += kChunk) {
        const int32_t count = std::min(kChunk, total - at);
        auto* out = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, src.row->texture, VERTEX_FORMAT_TEXTURED, count));
        for (int32_t k = 0; k < count; ++k) {
            // Two floats per vertex: vertex 5 starts at index 10 in both vectors.
            const size_t i = static_cast<size_t>(at + k) * 2;
            float px, py;
            place.Apply(cache.positions[i], cache.positions[i + 1], &px, &py);
            out[k] = VertexTextured{cache.uvs[i], cache.uvs[i + 1], word, px, py, z};
        }
    }
}
