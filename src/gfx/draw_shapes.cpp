// Shapes and the user-built primitive as vertices of the batch.
#include "gfx/draw_shapes.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/colour.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "script/error.h"

namespace {

// Most drawers compute corner positions, ask one of the two allocation helpers for a block of
// vertices in the batch, and fill that block in place. Plain-colour forms of the lines, triangles
// and rectangles pass the current colour word, while the colour forms put the current alpha byte
// on the given colour. The user-built primitive works differently: begin resets g_shape, each
// vertex call appends to its array, and end copies the array into the batch. The same record holds
// the registry of page entries that begin consults when its texture argument is not a loaded
// texture id.
constexpr int32_t kMaxPrimitiveVertices = 1001;

// Begin resets the fields that describe the primitive but leaves the old vertices in place,
// because count alone says how many are valid. The handle registry outlives each primitive and is
// emptied only by TextureHandle_Clear or the reset.
struct ShapeState {
    int32_t kind = 0;
    // Negative means no texture; PrimitiveEnd then hands null to the batch.
    int32_t textureId = -1;
    // Set only when begin was given a page entry handle; AddVertex maps texture coordinates into
    // the page only then.
    TexturePageEntry* entry = nullptr;
    // Page size in texels, used as a divisor in AddVertex, so it stays at 1 when no size is known.
    float pageWidth = 1, pageHeight = 1;
    int32_t count = 0;
    VertexTextured vertices[kMaxPrimitiveVertices] = {};
    std::unordered_set<const TexturePageEntry*> handles;
};
ShapeState g_shape;

// VertexColour is filled by position as x, y, z, colour, whereas VertexTextured takes u, v,
// colour, x, y, z. Changing a shape from one helper to the other means reordering its
// initialisers.
VertexColour* Colour16(int32_t kind, int32_t n)
{
    return static_cast<VertexColour*>(VertexBuilder_AllocVerts(kind, nullptr, VERTEX_FORMAT_COLOUR, n));
}
VertexTextured* Textured24(int32_t kind, int32_t n)
{
    return static_cast<VertexTextured*>(VertexBuilder_AllocVerts(kind, nullptr, VERTEX_FORMAT_TEXTURED, n));
}

uint32_t Word() { return GR_Draw_GetColourWord(); }
uint32_t WithAlpha(uint32_t colour) { return GR_Draw_WithAlpha(colour); }

// Whole numbers move 0.01 further so that the edge covers the pixel it names.
float PastWhole(float v) { return std::floor(v) == v ? v + 0.01f : v; }

}  // namespace

void GR_Draw_PointColour(float x, float y, uint32_t colour)
{
    VertexColour* v = Colour16(PR_POINTLIST, 1);
    v[0] = {x + 1, y + 1, GR_GetDepth(), WithAlpha(colour)};
}

void GR_Draw_Point(float x, float y)
{
    VertexColour* v = Colour16(PR_POINTLIST, 1);
    v[0] = {x + 1, y + 1, GR_GetDepth(), Word()};
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2)
{
    const float z = GR_GetDepth();
    VertexColour* v = Colour16(PR_LINELIST, 2);
    v[0] = {x1 + 1, y1 + 1, z, WithAlpha(colour1)};
    v[1] = {x2 + 1, y2 + 1, z, WithAlpha(colour2)};
}

void GR_Draw_Line(float x1, float y1, float x2, float y2)
{
    const float z = GR_GetDepth();
    VertexColour* v = Colour16(PR_LINELIST, 2);
    v[0] = {x1 + 1, y1 + 1, z, Word()};
    v[1] = {x2 + 1, y2 + 1, z, Word()};
}

namespace {

// The vector (a, b) is the line's direction scaled to half the width and turned a quarter, so
// adding and subtracting it gives the two long sides. For (0, 0) to (10, 0) with width 4, length
// is 10, a is 0 and b is 2: after the +1 shift the corners are (1, 3), (11, 3), (11, -1) and (1,
// -1).
void LineWidth(float x1, float y1, float x2, float y2, float width, uint32_t w1, uint32_t w2)
{
    const float px = x1 + 1, py = y1 + 1, qx = x2 + 1, qy = y2 + 1;
    const float length = std::sqrt((qx - px) * (qx - px) + (qy - py) * (qy - py));
    // Length divides below. Written as a negated test, it also rejects a not-a-number length.
    if (!(length > 0)) return;
    const float h = width / 2;
    const float a = (y2 - y1) * h / length, b = (x2 - x1) * h / length;
    const float z = GR_GetDepth();
    VertexColour* v = Colour16(PR_TRIANGLEFAN, 4);
    v[0] = {px - a, py + b, z, w1};
    v[1] = {qx - a, qy + b, z, w2};
    v[2] = {qx + a, qy - b, z, w2};
    v[3] = {px + a, py - b, z, w1};
}

}  // namespace

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) { LineWidth(x1, y1, x2, y2, width, Word(), Word()); }

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2)
{
    LineWidth(x1, y1, x2, y2, width, WithAlpha(colour1), WithAlpha(colour2));
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, bool outline)
{
    // Only the second corner moves: x from 10 to 20 becomes 10 to 21, and PastWhole then makes
    // that 21.01. The swaps must come before PastWhole so that the nudge lands on the larger edge.
    // Colours follow the sorted corners, so c1 stays top-left even when the arguments arrive
    // reversed.
    float X2 = x2 + 1, Y2 = y2 + 1;
    if (x1 > X2) std::swap(x1, X2);
    if (y1 > Y2) std::swap(y1, Y2);
    X2 = PastWhole(X2);
    Y2 = PastWhole(Y2);
    const float z = GR_GetDepth();
    const VertexTextured corners[4] = {{0, 0, WithAlpha(c1), x1, y1, z},
                                       {0, 0, WithAlpha(c2), X2, y1, z},
                                       {0, 0, WithAlpha(c3), X2, Y2, z},
                                       {0, 0, WithAlpha(c4), x1, Y2, z}};
    // The fifth vertex repeats the first. It closes the outline strip; in the filled fan it only
    // adds a triangle of zero area.
    VertexTextured* v = Textured24(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, 5);
    for (int i = 0; i < 5; ++i) v[i] = corners[i % 4];
    if (!outline) return;
    VertexTextured* p = Textured24(PR_POINTLIST, 4);
    for (int i = 0; i < 4; ++i) p[i] = corners[i];
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    const uint32_t w = Word();
    GR_Draw_RectangleColour(x1, y1, x2, y2, w, w, w, w, outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xradius, float yradius, uint32_t centre, uint32_t edge,
                             bool outline)
{
    float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    // Unlike the plain rectangle, the near edges move by one as well: 10 to 20 becomes 11 to
    // 21.01.
    right = PastWhole(right) + 1, bottom = PastWhole(bottom) + 1, left += 1, top += 1;
    const float w = right - left, h = bottom - top;
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    // rx and ry are full corner sizes, so the arcs below use half of them. dx and dy lead from the
    // box centre to the arc centres: with w 100 and rx 20, dx is 40, and the arc radius of 10
    // reaches the edge at 50. Capping at the box size keeps dx and dy from going negative.
    const float rx = std::min(w, xradius), ry = std::min(h, yradius);
    const float dx = w / 2 - rx / 2, dy = h / 2 - ry / 2;
    // The precision is a multiple of 4, so q divides the table into four exact quarters.
    const int32_t n = GR_Draw_GetCirclePrecision(), q = n / 4;
    const float* cs = GR_Draw_CircleCos();
    const float* sn = GR_Draw_CircleSin();
    const float z = GR_GetDepth();
    const uint32_t cw = WithAlpha(centre), ew = WithAlpha(edge);
    // One centre, four arcs of q + 1 points and one closing point make n + 6; for n = 24 that is 1
    // + 28 + 1 = 30.
    VertexTextured* v = Textured24(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, n + 6);
    int32_t k = 0;
    v[k++] = {0, 0, cw, cx, cy, z};
    // The order follows the table's angles. Cosine and sine are both positive in the first
    // quarter, which is the bottom-right corner as y grows downwards; then come bottom-left,
    // top-left and top-right.
    const float centres[4][2] = {{cx + dx, cy + dy}, {cx - dx, cy + dy}, {cx - dx, cy - dy}, {cx + dx, cy - dy}};
    // Neighbouring arcs both emit the angle they share, each around its own centre, and the step
    // between those two points forms the straight side.
    for (int32_t quarter = 0; quarter < 4; ++quarter)
        for (int32_t i = quarter * q; i <= (quarter == 3 ? n : (quarter + 1) * q); ++i)
            v[k++] = {0, 0, ew, centres[quarter][0] + rx / 2 * cs[i], centres[quarter][1] + ry / 2 * sn[i], z};
    // k is now n + 5, the last allocated slot, and v[1] is the first point of the ring.
    v[k] = v[1];
    // A strip starting at the centre would draw a spoke to the ring, so the centre is replaced by
    // the first ring point.
    if (outline) v[0] = v[1];
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float xradius, float yradius, bool outline)
{
    GR_Draw_RoundRectColour(x1, y1, x2, y2, xradius, yradius, Word(), Word(), outline);
}

void GR_Draw_EllipseGeneral(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    x1 += 1, y1 += 1, x2 += 1, y2 += 1;
    // The absolute values let the box corners come in either order; the centre is the same both
    // ways.
    const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const int32_t n = GR_Draw_GetCirclePrecision();
    const float* cs = GR_Draw_CircleCos();
    const float* sn = GR_Draw_CircleSin();
    const float z = GR_GetDepth();
    if (outline) {
        VertexColour* v = Colour16(PR_LINESTRIP, n + 1);
        // The table has n + 1 entries and the last is a full turn, so point n closes the ring.
        for (int32_t i = 0; i <= n; ++i) v[i] = {cx + rx * cs[i], cy + ry * sn[i], z, edge};
        return;
    }
    // Separate triangles repeat the centre in each slice. Reading cs[i + 1] stays in range because
    // of the table's extra entry.
    VertexColour* v = Colour16(PR_TRIANGLELIST, 3 * n);
    for (int32_t i = 0; i < n; ++i) {
        v[3 * i] = {cx, cy, z, centre};
        v[3 * i + 1] = {cx + rx * cs[i], cy + ry * sn[i], z, edge};
        v[3 * i + 2] = {cx + rx * cs[i + 1], cy + ry * sn[i + 1], z, edge};
    }
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    GR_Draw_EllipseGeneral(x1, y1, x2, y2, Word(), Word(), outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, bool outline)
{
    GR_Draw_EllipseGeneral(x1, y1, x2, y2, WithAlpha(colour1), WithAlpha(colour2), outline);
}

void GR_Draw_Circle(float x, float y, float r, bool outline) { GR_Draw_Ellipse(x - r, y - r, x + r, y + r, outline); }

void GR_Draw_CircleColour(float x, float y, float r, uint32_t colour1, uint32_t colour2, bool outline)
{
    GR_Draw_EllipseColour(x - r, y - r, x + r, y + r, colour1, colour2, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3, bool outline)
{
    const float z = GR_GetDepth();
    const VertexTextured corners[3] = {
        {0, 0, WithAlpha(c1), x1 + 1, y1 + 1, z}, {0, 0, WithAlpha(c2), x2 + 1, y2 + 1, z}, {0, 0, WithAlpha(c3), x3 + 1, y3 + 1, z}};
    // The outline needs a fourth vertex, which i % 3 turns back into the first corner.
    VertexTextured* v = Textured24(outline ? PR_LINESTRIP : PR_TRIANGLELIST, outline ? 4 : 3);
    for (int i = 0; i < (outline ? 4 : 3); ++i) v[i] = corners[i % 3];
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    const uint32_t w = Word();
    GR_Draw_TriangleColour(x1, y1, x2, y2, x3, y3, w, w, w, outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0)) return;
    // The head is never longer than the line. For (0, 0) to (30, 0) with size 12, its base lies at
    // x = 18 and spreads a third of the size, 4, to each side.
    const float s = std::min(length, size);
    const float hx = dx * s / length, hy = dy * s / length;
    // GR_Draw_Line adds the +1 shift itself, so it gets the raw points; the head's vertices add it
    // by hand.
    GR_Draw_Line(x1, y1, x2, y2);
    const float bx = x2 - hx, by = y2 - hy, z = GR_GetDepth();
    const uint32_t w = Word();
    VertexTextured* v = Textured24(PR_TRIANGLELIST, 3);
    v[0] = {0, 0, w, bx - hy / 3 + 1, by + hx / 3 + 1, z};
    v[1] = {0, 0, w, x2 + 1, y2 + 1, z};
    v[2] = {0, 0, w, bx + hy / 3 + 1, by - hx / 3 + 1, z};
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    // Swapping the two shades makes the button look raised or pressed. The triangles share the
    // diagonal from top-right to bottom-left, and the face drawn last in the draw colour leaves
    // only their rim visible.
    const uint32_t light = up ? 0xFFFFFF : 0x808080, dark = up ? 0x808080 : 0xFFFFFF;
    GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
    GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    const uint32_t c = GR_Draw_GetColour();
    GR_Draw_RectangleColour(x1 + 2, y1 + 2, x2 - 2, y2 - 2, c, c, c, c, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour, uint32_t midColour,
                       uint32_t maxColour, int32_t direction, bool showBack, bool showBorder)
{
    if (showBack) {
        GR_Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    // The not-a-number test comes first because std::clamp would pass such a value through.
    const float a = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 100.0f);
    if (a == 0) return;
    const float f = a / 100.0f;
    // One edge moves and the opposite one stays anchored. With x from 0 to 200 and amount 25, the
    // default ends at x = 50, while direction 1 starts at x = 150; directions 2 and 3 grow from
    // the top and from the bottom.
    switch (direction) {
        case 1: x1 = x2 - (x2 - x1) * f; break;
        case 2: y2 = y1 + (y2 - y1) * f; break;
        case 3: y1 = y2 - (y2 - y1) * f; break;
        default: x2 = x1 + (x2 - x1) * f; break;
    }
    // Each half of the range has its own blend: amount 25 merges minColour and midColour at 0.5,
    // and 75 merges midColour and maxColour at 0.5.
    const uint32_t c = a > 50 ? Colour_Merge(midColour, maxColour, (a - 50) / 50) : Colour_Merge(minColour, midColour, a / 50);
    GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
    // The coordinates were cut by the switch, so this border surrounds the filled part, not the
    // whole bar.
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha)
{
    // Shapes still waiting in the batch must reach the target before the clear, or they would be
    // drawn on top of it.
    VertexBuilder_Flush();
    GR_Clear((colour & 0xFFFFFF) | Colour_UnitToByte(alpha) << 24, 1.0f, 0, 7);
}

// ---- the user-built primitive ----

void GR_Draw_PrimitiveBegin(int32_t kind, intptr_t texture)
{
    // Everything is reset before the texture is examined, so a refused texture still leaves an
    // empty, usable primitive.
    ShapeState& s = g_shape;
    s.kind = kind;
    s.count = 0;
    s.entry = nullptr;
    s.textureId = -1;
    s.pageWidth = s.pageHeight = 1;
    if (texture == -1) return;
    // The range test comes before the cast, so a large handle is not cut down to some unrelated
    // texture id. An id that fails to load falls through to the handle lookup.
    if (texture >= 0 && texture <= INT32_MAX && GR_Texture_EnsureLoaded(static_cast<int32_t>(texture), false, false, false, true)) {
        s.textureId = static_cast<int32_t>(texture);
        return;
    }
    if (TexturePageEntry* e = TextureHandle_Entry(texture)) {
        s.entry = e;
        s.textureId = e->textureId;
        if (const TextureEntry* row = GR_Texture_Find(e->textureId)) {
            // The row stores reciprocals: 1/512 gives back 512. A zero reciprocal would divide by
            // zero, hence the fallback to 1.
            s.pageWidth = row->invTextureWidth > 0 ? 1.0f / row->invTextureWidth : 1.0f;
            s.pageHeight = row->invTextureHeight > 0 ? 1.0f / row->invTextureHeight : 1.0f;
        }
        return;
    }
    // A value that names neither a ready texture nor a known page entry (large values included:
    // a handle is never read as an address).
    Error_Report("Illegal texture supplied.");
}

namespace {

void AddVertex(float x, float y, float u, float v, uint32_t colour, bool mapUV)
{
    ShapeState& s = g_shape;
    // Vertices past the limit are dropped silently.
    if (s.count >= kMaxPrimitiveVertices) return;
    if (mapUV && s.entry) {
        // Maps 0..1 within the entry to 0..1 within its page. With u 0.5, cropWidth 64, x 128 and
        // a page 512 wide, the result is (32 + 128) / 512 = 0.3125. With a plain texture id, u and
        // v pass unchanged.
        u = (u * static_cast<float>(s.entry->cropWidth) + static_cast<float>(s.entry->x)) / s.pageWidth;
        v = (v * static_cast<float>(s.entry->cropHeight) + static_cast<float>(s.entry->y)) / s.pageHeight;
    }
    // The depth is taken as each vertex is added, so a later depth change does not move it.
    s.vertices[s.count++] = {u, v, colour, x, y, GR_GetDepth()};
}

uint32_t VertexWord(uint32_t colour, float alpha) { return Colour_UnitToByte(alpha) << 24 | (colour & 0xFFFFFF); }

}  // namespace

void GR_Draw_Vertex(float x, float y) { AddVertex(x, y, 0, 0, Word(), false); }
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha) { AddVertex(x, y, 0, 0, VertexWord(colour, alpha), false); }
void GR_Draw_VertexTexture(float x, float y, float u, float v) { AddVertex(x, y, u, v, Word(), true); }
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha)
{
    AddVertex(x, y, u, v, VertexWord(colour, alpha), true);
}

void GR_Draw_PrimitiveEnd()
{
    const ShapeState& s = g_shape;
    // This number only decides whether to draw; the batch receives all s.count vertices. Strips
    // and fans go negative when empty, which the test below also catches.
    int32_t primitives = 0;
    switch (s.kind) {
        case PR_POINTLIST: primitives = s.count; break;
        case PR_LINELIST: primitives = s.count / 2; break;
        case PR_LINESTRIP: primitives = s.count - 1; break;
        case PR_TRIANGLELIST: primitives = s.count / 3; break;
        case PR_TRIANGLESTRIP:
        case PR_TRIANGLEFAN: primitives = s.count - 2; break;
        default: return;
    }
    if (primitives <= 0) return;
    D3DTexture* texture = s.textureId >= 0 ? GR_Texture_GetD3D(s.textureId) : nullptr;
    auto* v = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(s.kind, texture, VERTEX_FORMAT_TEXTURED, s.count));
    std::copy(s.vertices, s.vertices + s.count, v);
}

int32_t GR_Draw_PrimitiveVertexCount() { return g_shape.count; }

D3DTexture* GR_PrimitiveTexture() { return Graphics_DefaultTexture(); }

void TextureHandle_Register(TexturePageEntry* entry)
{
    // The registry is a set, so registering an entry twice still takes only one unregister to
    // remove it. Null is kept out, so handle 0 finds nothing.
    if (entry) g_shape.handles.insert(entry);
}

void TextureHandle_Unregister(const TexturePageEntry* entry) { g_shape.handles.erase(const_cast<TexturePageEntry*>(entry)); }

void TextureHandle_Clear() { g_shape.handles.clear(); }

TexturePageEntry* TextureHandle_Entry(intptr_t handle)
{
    // The cast makes a key for the lookup; nothing is read through the pointer here.
    auto* entry = reinterpret_cast<TexturePageEntry*>(handle);
    return g_shape.handles.count(entry) ? entry : nullptr;
}

void GR_DrawShapes_Reset()
{
    ShapeState& s = g_shape;
    // The page size and old vertices may stay, since they are not read while entry is null and
    // count is 0.
    s.kind = 0, s.textureId = -1, s.entry = nullptr, s.count = 0;
    s.handles.clear();
}
