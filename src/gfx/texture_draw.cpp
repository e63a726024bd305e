// The drawing family of the texture table: whole textures, parts and page entries as quads of the
// textured vertex format, rotated, coloured, clipped to page entries and tiled.
#include <algorithm>
#include <cmath>

#include "gfx/draw_state.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"

namespace {

GRTilingAllowedTest g_tilingAllowed = nullptr;

struct Point {
    float x, y;
};

// The alpha byte: truncated (255 from 256 on, 0 below 0), or rounded within 0..255.
uint32_t AlphaTruncated(float alpha)
{
    const float a = alpha * 255.0f;
    if (!(a > 0)) return 0;
    return a >= 255.0f ? 255u : static_cast<uint32_t>(a);
}

uint32_t AlphaRounded(float alpha) { return static_cast<uint32_t>(std::lround(std::clamp(alpha * 255.0f, 0.0f, 255.0f))); }

uint32_t Word(uint32_t colour, uint32_t alphaByte) { return alphaByte << 24 | (colour & 0xFFFFFF); }

// A corner offset (dx, dy) about the pivot (x, y), rotated by `angle` radians unless it is below
// the threshold.
struct Placer {
    float x, y, c = 1, s = 0;
    bool rotate = false;
    // Whether a quad at `angle` turns (a smaller angle is drawn unrotated).
    static bool Turns(float angle, float threshold) { return std::fabs(angle) >= threshold; }
    Placer(float px, float py, float angle, float threshold) : x(px), y(py)
    {
        if (Turns(angle, threshold)) {
            rotate = true;
            c = std::cos(angle);
            s = std::sin(angle);
        }
    }
    Point operator()(float dx, float dy) const { return rotate ? Point{x + dx * c + dy * s, y - dx * s + dy * c} : Point{x + dx, y + dy}; }
};

enum class Order { kStandard, kPart };

// One quad: corners top-left, top-right, bottom-right, bottom-left with their colours; the standard
// order draws the triangles TL TR BR, BR BL TL (a quad of the quad list), the page-entry part order
// TL TR BL, TR BR BL (six vertices of a triangle list).
// Cuts the edges a and b (texture coordinates ua, ub) that lie past outer low..high to inner
// low..high; false when nothing is left. An edge that is not cut keeps its exact values.
bool CutAxis(float* a, float* b, float* ua, float* ub, float outerLow, float outerHigh, float innerLow, float innerHigh)
{
    const auto cut = [&](float p) { return p < outerLow ? innerLow : p > outerHigh ? innerHigh : p; };
    const float ca = cut(*a), cb = cut(*b);
    if (ca == cb) return false;
    const float span = *b - *a, du = *ub - *ua;
    if (ca != *a) {
        *ua += (ca - *a) / span * du;
        *a = ca;
    }
    if (cb != *b) {
        *ub -= (*b - cb) / span * du;
        *b = cb;
    }
    return true;
}

// A quad that reaches past the view makes the device clip every triangle of its batch on a slow
// path. Under a 2D view (see GR_GetClipBox) with the built-in shaders, a quad wholly outside is
// dropped and an axis-aligned one of one colour that crosses the edge is cut to the view here, its
// texture coordinates moved with its edges; anything else goes to the device as it is. False:
// nothing of the quad shows. `bounds`: the quad's own bounds, which reach past the outer box.
[[gnu::noinline]] bool CutToView(const GRClipBox& box, const GRClipBox::Rect& bounds, Point q[4], float* u0, float* v0, float* u1,
                                 float* v1, const uint32_t colours[4], float z)
{
    if (!(z >= box.zLow && z <= box.zHigh) || Shader_GetPending() >= 0 || Shader_GetCurrent() >= 0) return true;
    const GRClipBox::Rect& in = box.inner;
    if (bounds.left >= in.right || bounds.right <= in.left || bounds.top >= in.bottom || bounds.bottom <= in.top) return false;
    const bool aligned = q[0].y == q[1].y && q[3].y == q[2].y && q[0].x == q[3].x && q[1].x == q[2].x;
    const bool oneColour = colours[0] == colours[1] && colours[0] == colours[2] && colours[0] == colours[3];
    if (!aligned || !oneColour) return true;
    const GRClipBox::Rect& o = box.outer;
    float x0 = q[0].x, x1 = q[1].x, y0 = q[0].y, y1 = q[3].y;
    if (!CutAxis(&x0, &x1, u0, u1, o.left, o.right, in.left, in.right) || !CutAxis(&y0, &y1, v0, v1, o.top, o.bottom, in.top, in.bottom))
        return false;
    q[0] = {x0, y0}, q[1] = {x1, y0}, q[2] = {x1, y1}, q[3] = {x0, y1};
    return true;
}

// The bounds of a quad's corners.
inline GRClipBox::Rect QuadBounds(const Point q[4])
{
    return {std::min(std::min(q[0].x, q[1].x), std::min(q[2].x, q[3].x)), std::min(std::min(q[0].y, q[1].y), std::min(q[2].y, q[3].y)),
            std::max(std::max(q[0].x, q[1].x), std::max(q[2].x, q[3].x)), std::max(std::max(q[0].y, q[1].y), std::max(q[2].y, q[3].y))};
}

// Bounds that lie within the view's outer box: the quad goes as it is whatever the depth and the
// shader.
inline bool WithinOuter(const GRClipBox::Rect& b, const GRClipBox::Rect& o)
{
    return b.left >= o.left && b.right <= o.right && b.top >= o.top && b.bottom <= o.bottom;
}

// Most quads lie within the view; the rest take CutToView, out of line so that this test keeps its
// values in registers.
inline bool FitToView(Point q[4], float* u0, float* v0, float* u1, float* v1, const uint32_t colours[4], float z)
{
    const GRClipBox& box = GR_GetClipBox();
    if (!box.valid) return true;
    const GRClipBox::Rect bounds = QuadBounds(q);
    if (WithinOuter(bounds, box.outer)) return true;
    return CutToView(box, bounds, q, u0, v0, u1, v1, colours, z);
}

// The quad's vertices at depth z, as it stands.
void WriteQuad(D3DTexture* texture, const Point q[4], float u0, float v0, float u1, float v1, const uint32_t colours[4], float z,
               Order order)
{
    const VertexTextured tl{u0, v0, colours[0], q[0].x, q[0].y, z};
    const VertexTextured tr{u1, v0, colours[1], q[1].x, q[1].y, z};
    const VertexTextured br{u1, v1, colours[2], q[2].x, q[2].y, z};
    const VertexTextured bl{u0, v1, colours[3], q[3].x, q[3].y, z};
    if (order == Order::kStandard) {  // the triangles of a quad list
        auto* out = static_cast<VertexTextured*>(VertexBuilder_AllocQuads(texture, VERTEX_FORMAT_TEXTURED, 1));
        out[0] = tl, out[1] = tr, out[2] = br, out[3] = bl;
    } else {
        auto* out = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, texture, VERTEX_FORMAT_TEXTURED, 6));
        out[0] = tl, out[1] = tr, out[2] = bl, out[3] = tr, out[4] = br, out[5] = bl;
    }
}

void EmitQuad(D3DTexture* texture, const Point corners[4], float u0, float v0, float u1, float v1, const uint32_t colours[4], Order order)
{
    const float z = GR_GetDepth();
    Point q[4] = {corners[0], corners[1], corners[2], corners[3]};
    if (FitToView(q, &u0, &v0, &u1, &v1, colours, z)) WriteQuad(texture, q, u0, v0, u1, v1, colours, z, order);
}

// The corners of EmitRect's quad, top-left first.
struct RectCorners {
    Point q[4];
    RectCorners(float x0, float y0, float x1, float y1) : q{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}} {}
};

// EmitRect's quad when its bounds reach past the view's outer box: EmitQuad's cut and write, out of
// line so that the common case keeps its corners in registers.
[[gnu::noinline]] void EmitRectPastView(D3DTexture* texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                                        uint32_t word)
{
    const uint32_t colours[4] = {word, word, word, word};
    RectCorners corners(x0, y0, x1, y1);
    const float z = GR_GetDepth();
    if (CutToView(GR_GetClipBox(), QuadBounds(corners.q), corners.q, &u0, &v0, &u1, &v1, colours, z))
        WriteQuad(texture, corners.q, u0, v0, u1, v1, colours, z, Order::kStandard);
}

// The common sprite quad: unrotated, corners (x0, y0) top-left to (x1, y1) bottom-right, one colour
// word for all four (no corner ids), in the standard order. One that lies within the view (see
// FitToView) is written here in place; any other takes EmitQuad's way.
[[gnu::always_inline]] inline void EmitRect(D3DTexture* texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                                            float v1, uint32_t word)
{
    if (const GRClipBox& box = GR_GetClipBox(); box.valid && !WithinOuter(QuadBounds(RectCorners(x0, y0, x1, y1).q), box.outer))
        return EmitRectPastView(texture, x0, y0, x1, y1, u0, v0, u1, v1, word);
    const float z = GR_GetDepth();
    auto* out = static_cast<VertexTextured*>(VertexBuilder_AllocQuads(texture, VERTEX_FORMAT_TEXTURED, 1));
    out[0] = {u0, v0, word, x0, y0, z};
    out[1] = {u1, v0, word, x1, y0, z};
    out[2] = {u1, v1, word, x1, y1, z};
    out[3] = {u0, v1, word, x0, y1, z};
}

// A quad whose corners take the corner colour routine's words, or one colour word for all four.
void EmitTinted(D3DTexture* texture, const Point q[4], float u0, float v0, float u1, float v1, uint32_t colour, float alpha, Order order)
{
    uint32_t colours[4];
    GR_QuadColours(colour, alpha, colours);
    EmitQuad(texture, q, u0, v0, u1, v1, colours, order);
}
// A white quad at the draw alpha, whose byte is taken as it is.
void EmitAtDrawAlpha(D3DTexture* texture, const Point q[4], float u0, float v0, float u1, float v1)
{
    uint32_t colours[4];
    GR_QuadColoursByte(0xFFFFFF, GR_Draw_GetAlphaByte(), colours);
    EmitQuad(texture, q, u0, v0, u1, v1, colours, Order::kStandard);
}
void EmitOneColour(D3DTexture* texture, const Point q[4], float u0, float v0, float u1, float v1, uint32_t word)
{
    const uint32_t colours[4] = {word, word, word, word};
    EmitQuad(texture, q, u0, v0, u1, v1, colours, Order::kStandard);
}

// The corners of a rotated rectangle (see Rectangle).
[[gnu::noinline]] void RotatedRectangle(const Placer& p, float left, float top, float right, float bottom, Point q[4])
{
    q[0] = p(left, top);
    q[1] = p(right, top);
    q[2] = p(right, bottom);
    q[3] = p(left, bottom);
}

// The rectangle left..right, top..bottom of offsets about the placer's pivot. Most quads are not
// rotated: their corners are the unrotated placer's sums, made in place.
inline void Rectangle(const Placer& p, float left, float top, float right, float bottom, Point q[4])
{
    if (p.rotate) return RotatedRectangle(p, left, top, right, bottom, q);
    q[0] = {p.x + left, p.y + top}, q[1] = {p.x + right, p.y + top}, q[2] = {p.x + right, p.y + bottom}, q[3] = {p.x + left, p.y + bottom};
}

// The rectangle left..right, top..bottom about the placer's pivot as a tinted quad in the standard
// order: the page-entry quad that turns or carries corner ids, out of line so that the common
// unturned quad keeps its values in registers.
[[gnu::noinline]] void EmitPlacedTinted(D3DTexture* texture, const Placer& placer, float left, float top, float right, float bottom,
                                        float u0, float v0, float u1, float v1, uint32_t colour, float alpha)
{
    Point q[4];
    Rectangle(placer, left, top, right, bottom, q);
    EmitTinted(texture, q, u0, v0, u1, v1, colour, alpha, Order::kStandard);
}

// The same without rotation: offsets 0..right, 0..bottom from (x, y), as an unrotated placer
// makes them.
void Box(float x, float y, float right, float bottom, Point q[4])
{
    q[0] = {x + 0.0f, y + 0.0f};
    q[1] = {x + right, y + 0.0f};
    q[2] = {x + right, y + bottom};
    q[3] = {x + 0.0f, y + bottom};
}

// The box of Box at the draw alpha (EmitAtDrawAlpha), out of line: the common page-entry quad
// without corner ids keeps its values in registers.
[[gnu::noinline]] void EmitBoxAtDrawAlpha(D3DTexture* texture, float x, float y, float right, float bottom, float u0, float v0, float u1,
                                          float v1)
{
    Point q[4];
    Box(x, y, right, bottom, q);
    EmitAtDrawAlpha(texture, q, u0, v0, u1, v1);
}

// A row by id when it can be drawn now (id members), or its page's row with the fallback while it
// loads (page-entry members).
TextureEntry* ReadyRow(int32_t id) { return GR_Texture_EnsureLoaded(id, false, false, false, true) ? GR_Texture_Find(id) : nullptr; }
// The row of a page entry whose page is not loaded: out of line, so that the drawers' common case
// (PageRow) is read in place without a call that their arguments would be saved around.
[[gnu::noinline]] TextureEntry* PageRowNotLoaded(const TexturePageEntry* entry)
{
    TextureEntry* row = GR_Texture_Get(entry->textureId);
    return row && row->texture ? row : nullptr;
}
inline TextureEntry* PageRow(TexturePageEntry* entry)
{
    if (!entry) return nullptr;
    if (TextureEntry* row = GR_Texture_GetLoaded(entry->textureId)) return row;
    return PageRowNotLoaded(entry);
}

void PageUVs(const TexturePageEntry* e, const TextureEntry* row, float* u0, float* v0, float* u1, float* v1)
{
    *u0 = static_cast<float>(e->x) * row->invTextureWidth;
    *v0 = static_cast<float>(e->y) * row->invTextureHeight;
    *u1 = static_cast<float>(e->x + e->width) * row->invTextureWidth;
    *v1 = static_cast<float>(e->y + e->height) * row->invTextureHeight;
}

// Crop sizes of 0 draw as 1, and the 1 is kept in the entry.
void FixCrop(TexturePageEntry* e)
{
    if (e->cropWidth == 0) e->cropWidth = 1;
    if (e->cropHeight == 0) e->cropHeight = 1;
}

// Clips a part given in untrimmed-image pixels to a page entry's stored rectangle, moving the pivot
// by what was cut off the left and top; `general` limits the size the DrawGeneral way.
void ClipPart(const TexturePageEntry* e, float* left, float* top, float* width, float* height, float* x, float* y, float xScale,
              float yScale, float angle, bool general)
{
    const float c = std::cos(angle), s = std::sin(angle);
    if (e->xOffset > *left) {
        const float d = e->xOffset - *left;
        *left = 0;
        *width -= d;
        *x += d * c * xScale;
        *y -= d * s * yScale;
    } else {
        *left -= e->xOffset;
    }
    if (e->yOffset > *top) {
        const float d = e->yOffset - *top;
        *top = 0;
        *height -= d;
        *x += d * s * xScale;
        *y += d * c * yScale;
    } else {
        *top -= e->yOffset;
    }
    if (general) {
        *width = std::min(static_cast<float>(e->cropWidth), *width);
        *height = std::min(static_cast<float>(e->cropHeight), *height);
    } else {
        if (*left + *width > e->cropWidth) *width = e->cropWidth - *left;
        if (*top + *height > e->cropHeight) *height = e->cropHeight - *top;
    }
}

}  // namespace

void GR_SetTilingAllowedTest(GRTilingAllowedTest test) { g_tilingAllowed = test; }

bool GR_Texture_Draw(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha)
{
    TextureEntry* row = ReadyRow(id);
    if (!row) return false;
    if (row->width == 0 || row->height == 0) {
        row->width = row->height = 8;
        row->invTextureWidth = row->invTextureHeight = 0.125f;
    }
    const float left = -xOrigin * xScale, top = -yOrigin * yScale;
    Point q[4];
    Rectangle(Placer(x, y, angle, 0.001f), left, top, left + row->width * xScale, top + row->height * yScale, q);
    EmitOneColour(row->texture, q, 0, 0, row->width * row->invTextureWidth, row->height * row->invTextureHeight,
                  Word(colour, AlphaTruncated(alpha)));
    return true;
}

bool GR_TexturePageEntry_Draw(TexturePageEntry* e, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, float angle,
                              uint32_t colour, float alpha)
{
    TextureEntry* row = PageRow(e);
    if (!row) return false;
    FixCrop(e);
    const float left = -(xOrigin - e->xOffset) * xScale, top = -(yOrigin - e->yOffset) * yScale;
    const float right = left + e->cropWidth * xScale, bottom = top + e->cropHeight * yScale;
    float u0, v0, u1, v1;
    PageUVs(e, row, &u0, &v0, &u1, &v1);
    if (Placer::Turns(angle, 0.001f) || g_GRDraw.cornerIds)
        EmitPlacedTinted(row->texture, Placer(x, y, angle, 0.001f), left, top, right, bottom, u0, v0, u1, v1, colour, alpha);
    else EmitRect(row->texture, x + left, y + top, x + right, y + bottom, u0, v0, u1, v1, Word(colour, GR_UnitByte(alpha)));
    return true;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                         float angle, uint32_t colour, float alpha)
{
    TextureEntry* row = ReadyRow(id);
    if (!row) return false;
    Point q[4];
    Rectangle(Placer(x, y, angle, 0.001f), 0, 0, width * xScale, height * yScale, q);
    EmitOneColour(row->texture, q, left * row->invTextureWidth, top * row->invTextureHeight, (left + width) * row->invTextureWidth,
                  (top + height) * row->invTextureHeight, Word(colour, AlphaTruncated(alpha)));
    return true;
}

bool GR_TexturePageEntry_DrawPart(TexturePageEntry* e, float left, float top, float width, float height, float x, float y, float xScale,
                                  float yScale, float angle, uint32_t colour, float alpha)
{
    TextureEntry* row = PageRow(e);
    if (!row) return false;
    FixCrop(e);
    ClipPart(e, &left, &top, &width, &height, &x, &y, xScale, yScale, angle, false);
    if (width <= 0 || height <= 0) return true;
    const float sx = static_cast<float>(e->width) / e->cropWidth, sy = static_cast<float>(e->height) / e->cropHeight;
    const float u0 = (e->x + left * sx) * row->invTextureWidth, v0 = (e->y + top * sy) * row->invTextureHeight;
    const float u1 = u0 + width * sx * row->invTextureWidth, v1 = v0 + height * sy * row->invTextureHeight;
    Point q[4];
    Rectangle(Placer(x, y, angle, 0.001f), 0, 0, width * xScale, height * yScale, q);
    EmitTinted(row->texture, q, u0, v0, u1, v1, colour, alpha, Order::kPart);
    return true;
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    TextureEntry* row = ReadyRow(id);
    if (!row) return false;
    Point q[4];
    Rectangle(Placer(x, y, angle, 0.0001f), 0, 0, width * xScale, height * yScale, q);
    const uint32_t a = AlphaTruncated(alpha);
    const uint32_t colours[4] = {Word(c1, a), Word(c2, a), Word(c3, a), Word(c4, a)};
    EmitQuad(row->texture, q, left * row->invTextureWidth, top * row->invTextureHeight, (left + width) * row->invTextureWidth,
             (top + height) * row->invTextureHeight, colours, Order::kStandard);
    return true;
}

bool GR_TexturePageEntry_DrawGeneral(TexturePageEntry* e, float left, float top, float width, float height, float x, float y, float xScale,
                                     float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    TextureEntry* row = PageRow(e);
    if (!row) return false;
    FixCrop(e);
    ClipPart(e, &left, &top, &width, &height, &x, &y, xScale, yScale, angle, true);
    const float u0 = (e->x + left) * row->invTextureWidth, v0 = (e->y + top) * row->invTextureHeight;
    const float u1 = (e->x + left + width) * row->invTextureWidth, v1 = (e->y + top + height) * row->invTextureHeight;
    Point q[4];
    Rectangle(Placer(x, y, angle, 0.0001f), 0, 0, width * xScale, height * yScale, q);
    const uint32_t a = AlphaRounded(alpha);
    uint32_t colours[4] = {Word(c1, a), Word(c2, a), Word(c3, a), Word(c4, a)};
    if (GR_Draw_CornerIdsEnabled())
        for (uint32_t k = 0; k < 4; ++k) colours[k] = (colours[k] & ~0x10001u) | (k & 1) | ((k >> 1) << 16);
    return GR_AddTexturedQuad(row->texture, q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y, u0, v0, u1, v1, colours[0],
                              colours[1], colours[2], colours[3]);
}

bool GR_TexturePageEntry_DrawPos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 uint32_t colour, float alpha)
{
    TextureEntry* row = PageRow(e);
    if (!row) return false;
    const Point q[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    float u0, v0, u1, v1;
    PageUVs(e, row, &u0, &v0, &u1, &v1);
    EmitTinted(row->texture, q, u0, v0, u1, v1, colour, alpha, Order::kStandard);
    return true;
}

bool GR_Texture_DrawSimple(int32_t id, float x, float y)
{
    TextureEntry* row = ReadyRow(id);
    if (!row) return false;
    EmitBoxAtDrawAlpha(row->texture, x, y, row->width, row->height, 0, 0, row->width * row->invTextureWidth,
                       row->height * row->invTextureHeight);
    return true;
}

bool GR_TexturePageEntry_DrawSimple(TexturePageEntry* e, float x, float y)
{
    TextureEntry* row = PageRow(e);
    if (!row) return false;
    FixCrop(e);
    float u0, v0, u1, v1;
    PageUVs(e, row, &u0, &v0, &u1, &v1);
    const float left = x + e->xOffset, top = y + e->yOffset;
    if (!g_GRDraw.cornerIds) {  // Box's corners
        const float right = e->cropWidth, bottom = e->cropHeight;
        EmitRect(row->texture, left + 0.0f, top + 0.0f, left + right, top + bottom, u0, v0, u1, v1, Word(0xFFFFFF, GR_Draw_GetAlphaByte()));
        return true;
    }
    EmitBoxAtDrawAlpha(row->texture, left, top, e->cropWidth, e->cropHeight, u0, v0, u1, v1);
    return true;
}

bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, bool tileH, bool tileV,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha)
{
    TextureEntry* row = ReadyRow(id);
    if (!row) return false;
    const auto w = static_cast<int32_t>(row->width * xScale), h = static_cast<int32_t>(row->height * yScale);
    if (w <= 0 || h <= 0) return false;
    const uint32_t word = Word(colour, AlphaRounded(alpha));
    // The first column and row: the position rounded, moved back by whole tiles to the area.
    const auto start = [](float p, int32_t step, bool tile, float area) {
        auto s = static_cast<int32_t>(std::lround(p));
        if (!tile) return s;
        s %= step;
        if (s > 0) s -= step;
        while (area > static_cast<float>(s + step)) s += step;
        return s;
    };
    const int32_t x0 = start(x, w, tileH, areaLeft), y0 = start(y, h, tileV, areaTop);
    const float u1 = row->width * row->invTextureWidth, v1 = row->height * row->invTextureHeight;
    const float dx0 = -xOrigin * xScale, dx1 = row->width * xScale - xOrigin * xScale;
    const float dy0 = -yOrigin * yScale, dy1 = row->height * yScale - yOrigin * yScale;
    const float z = GR_GetDepth();
    // Tiling runs while the area reaches the tile; without tiling there is one.
    const auto more = [](bool tile, int32_t at, int32_t first, float areaEnd) {
        return tile ? areaEnd > static_cast<float>(at) : at == first;
    };
    for (int32_t column = x0; more(tileH, column, x0, areaLeft + areaWidth); column += w) {
        for (int32_t r = y0; more(tileV, r, y0, areaTop + areaHeight); r += h) {
            auto* v = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLEFAN, row->texture, VERTEX_FORMAT_TEXTURED, 4));
            const float l = column + dx0, rt = column + dx1, t = r + dy0, b = r + dy1;
            v[0] = {0, 0, word, l, t, z};
            v[1] = {u1, 0, word, rt, t, z};
            v[2] = {u1, v1, word, rt, b, z};
            v[3] = {0, v1, word, l, b, z};
        }
    }
    return true;
}

bool GR_TexturePageEntry_DrawTiled(TexturePageEntry* e, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                                   bool tileH, bool tileV, float, float, float, float, uint32_t colour, float alpha)
{
    if (std::fabs(xScale) < 0.0001f || std::fabs(yScale) < 0.0001f) return false;
    TextureEntry* row = PageRow(e);
    if (!row) return false;
    if ((g_tilingAllowed && !g_tilingAllowed()) || (!tileH && !tileV))
        return GR_TexturePageEntry_Draw(e, xOrigin, yOrigin, x, y, xScale, yScale, 0, colour, alpha);
    FixCrop(e);
    const double W = e->originalWidth * std::fabs(xScale), H = e->originalHeight * std::fabs(yScale);
    if (!(W > 0) || !(H > 0)) return false;
    const GRViewArea& view = GR_ViewArea;
    double spanX = W, spanY = H, firstX = x, firstY = y;
    if (tileH) {
        spanX = ((view.width + W - 1) / W + 2) * W;
        firstX = std::fmod(x - view.x, W) + view.x - W;
    }
    if (tileV) {
        spanY = ((view.height + H - 1) / H + 2) * H;
        firstY = std::fmod(y - view.y, H) + view.y - H;
    }
    const auto columns = static_cast<int64_t>(spanX / W), rows = static_cast<int64_t>(spanY / H);
    float u0, v0, u1, v1;
    PageUVs(e, row, &u0, &v0, &u1, &v1);
    uint32_t c[4];
    GR_QuadColours(colour, alpha, c);  // corner word 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right
    const float z = GR_GetDepth();
    const float w = e->cropWidth * xScale, h = e->cropHeight * yScale;
    const float ox = e->xOffset * std::fabs(xScale), oy = e->yOffset * std::fabs(yScale);
    int64_t remaining = columns * rows * 6;
    int64_t tile = 0;
    while (remaining > 0) {
        int64_t run = std::min<int64_t>(remaining, kVertexBuilderMaxBatchVertices);
        if (run > 6) run -= run % 6;
        auto* v = static_cast<VertexTextured*>(
            VertexBuilder_AllocVerts(PR_TRIANGLELIST, row->texture, VERTEX_FORMAT_TEXTURED, static_cast<int32_t>(run)));
        for (int64_t i = 0; i < run; i += 6, ++tile) {
            const float left = static_cast<float>(firstX + static_cast<double>(tile / rows) * W) + ox;
            const float top = static_cast<float>(firstY + static_cast<double>(tile % rows) * H) + oy;
            const VertexTextured bl{u0, v1, c[0], left, top + h, z}, tl{u0, v0, c[1], left, top, z};
            const VertexTextured tr{u1, v0, c[2], left + w, top, z}, br{u1, v1, c[3], left + w, top + h, z};
            v[i] = bl, v[i + 1] = tl, v[i + 2] = tr, v[i + 3] = tr, v[i + 4] = br, v[i + 5] = bl;
        }
        remaining -= run;
    }
    return true;
}

bool GR_AddTexturedQuad(D3DTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float u0,
                        float v0, float u1, float v1, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4)
{
    const Point q[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    const uint32_t colours[4] = {c1, c2, c3, c4};
    EmitQuad(texture, q, u0, v0, u1, v1, colours, Order::kPart);
    return true;
}
