// Drawing one line of a font: glyph quads of sheet and FreeType fonts into the vertex batch, sprite
// fonts through sprite drawing; plain, four-colour, spaced and transformed.
#include <algorithm>
#include <cmath>

#include "core/colour.h"
#include "gfx/draw_state.h"
#include "gfx/font.h"
#include "gfx/font_internal.h"
#include "gfx/gpu_texture.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"

namespace {

// A point or an offset in pixels, with y growing downwards. The turned lines build their corners
// as pen + k * axis, which needs no more than the sum and the scalar product below.
struct V2 {
    float x, y;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator*(float k, V2 a) { return {k * a.x, k * a.y}; }

// The colour word of a line: the alpha byte ORed into the top of the colour.
uint32_t LineWord(uint32_t colour, float alpha)
{
    // The cast drops the fraction, so alpha 0.5 gives 127.5 and then 127 (0x7F). Values outside
    // 0..1 are clamped on the next line, as a larger number shifted by 24 would lose its high bits
    // and come out as some other alpha.
    const int32_t a = static_cast<int32_t>(alpha * 255.0f);
    const uint32_t byte = a >= 256 ? 255u : a < 0 ? 0u : static_cast<uint32_t>(a);
    // The colour's own top byte is masked off first; otherwise the OR would mix it with the alpha
    // byte.
    return (colour & 0xFFFFFFu) | byte << 24;
}

// Gives the four corners of each glyph their colour words, in the order top-left, top-right,
// bottom-right, bottom-left. All are the same unless corner ids are on, when bits 0 and 16 hold
// the corner's number 0 to 3, low bit in bit 0 and high bit in bit 16.
void CornerWords(uint32_t word, uint32_t out[4])
{
    for (int i = 0; i < 4; ++i) out[i] = word;
    if (!GR_Draw_CornerIdsEnabled()) return;
    // These two bits are cleared before an id goes in, so two colour channels can change by one
    // step. The word 0xFFFFFFFF becomes 0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE and 0xFFFFFFFF.
    constexpr uint32_t kIds = 0x00010001u;
    out[0] = word & ~kIds;
    out[1] = (word & ~kIds) | 0x1u;
    out[2] = (word & ~kIds) | 0x10000u;
    out[3] = word | kIds;
}

// The texture a sheet or FreeType font samples, with its row's inverse sizes.
struct GlyphTexture {
    D3DTexture* texture = nullptr;
    float invW = 1, invH = 1;
    // Where the sheet lies within its texture. Glyph cells of a sheet font count from here; those
    // of a FreeType font count from the texture's own corner, and `sheet` tells EmitGlyph which
    // case holds.
    float sheetX = 0, sheetY = 0;
    bool sheet = false;
};
// Returns false when the font has no texture id or the row has no texture; the callers then draw
// nothing. It is called once a line, before any glyph is walked.
bool GetGlyphTexture(const CFontMV& f, GlyphTexture* out)
{
    const int32_t id = f.DrawTextureId();
    if (id < 0) return false;
    TextureEntry* row = GR_Texture_Get(id, false, false, false, true);
    if (!row || !row->texture) return false;
    out->texture = row->texture;
    out->invW = row->invTextureWidth;
    out->invH = row->invTextureHeight;
    if (f.sheet) {
        out->sheet = true;
        out->sheetX = f.sheet->x;
        out->sheetY = f.sheet->y;
    }
    return true;
}

// One glyph's quad: corners top-left, top-right, bottom-right, bottom-left.
bool EmitGlyph(const GlyphTexture& t, const FontGlyph& g, float pad, const V2 q[4], const uint32_t c[4])
{
    // The cell takes one texel more than the glyph on each side, hence -1 here and +2 on the sizes
    // below. A glyph at x 10 with width 8 samples texels 9 to 19, before any pad.
    const float gx = static_cast<float>(g.x) - 1, gy = static_cast<float>(g.y) - 1;
    const float w = g.width, h = g.height;
    float u0, v0, u1, v1;
    if (t.sheet) {
        u0 = (t.sheetX + gx - pad) * t.invW, v0 = (t.sheetY + gy - pad) * t.invH;
        u1 = (t.sheetX + gx + w + 2 + pad) * t.invW, v1 = (t.sheetY + gy + h + 2 + pad) * t.invH;
    } else {
        u0 = gx * t.invW, v0 = gy * t.invH;
        u1 = (gx + w + 2) * t.invW, v1 = (gy + h + 2) * t.invH;
    }
    auto* v = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, t.texture, VERTEX_FORMAT_TEXTURED, 6));
    // False travels back through the `emit` callback and makes DrawQuads leave the rest of the
    // line.
    if (!v) return false;
    const float z = GR_GetDepth();
    const VertexTextured tl{u0, v0, c[0], q[0].x, q[0].y, z}, tr{u1, v0, c[1], q[1].x, q[1].y, z};
    const VertexTextured br{u1, v1, c[2], q[2].x, q[2].y, z}, bl{u0, v1, c[3], q[3].x, q[3].y, z};
    // Two triangles that share the diagonal from top-left to bottom-right, so those two corners
    // are written twice.
    v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
    return true;
}

// A glyph with no area, such as an empty space cell, adds no vertices, but the callers still move
// the pen past it.
bool Drawable(const FontGlyph& g) { return int32_t{g.width} * int32_t{g.height} > 0; }

// Gradient fractions of a glyph along a line of `total` pixels (a line of no width takes the left
// colours throughout).
void Fractions(float dist, float step, float total, float* f0, float* f1)
{
    // Without this test a zero total would divide by zero. Nothing is clamped: with total 100,
    // dist 95 and step 10 the fractions are 0.95 and 1.05, and they reach Colour_Merge as they
    // are.
    if (total == 0) {
        *f0 = *f1 = 0;
        return;
    }
    *f0 = dist / total;
    *f1 = (dist + step) / total;
}

// c1 to c4 are the corners of the whole line, clockwise from top-left. The top edge runs from c1
// to c2 and the bottom edge from c4 to c3, which is why the last two arguments look reversed. One
// glyph's f1 is the next one's f0, so the gradient has no step between glyphs.
void MergedCorners(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float f0, float f1, uint32_t out[4])
{
    out[0] = Colour_Merge(c1, c2, f0);
    out[1] = Colour_Merge(c1, c2, f1);
    out[2] = Colour_Merge(c4, c3, f1);
    out[3] = Colour_Merge(c4, c3, f0);
}

inline void GradientCorners(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float f0, float f1, uint32_t out[4])
{
    // One colour merged with itself at a fraction within 0..1 gives that colour's low three bytes
    // (the rounding errors stay far below half a step): text in one colour merges nothing.
    if (c1 == c2 && c2 == c3 && c3 == c4 && f0 >= 0 && f0 <= 1 && f1 >= 0 && f1 <= 1) {
        // The top byte is cleared because alpha is handed to the drawing routines apart from the
        // colours.
        out[0] = out[1] = out[2] = out[3] = c1 & 0xFFFFFFu;
        return;
    }
    MergedCorners(c1, c2, c3, c4, f0, f1, out);
}

// The corners of a glyph `step` wide at `dist` along a line of `total` pixels, for a line in one
// colour (`oneColour`: c1 to c4 the same) or a gradient. A glyph of a line in one colour that lies
// within the line (0 <= dist <= dist + step <= total) has fractions within 0..1, where
// GradientCorners gives the colour itself: they are not worked out.
inline void GlyphCorners(bool oneColour, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float dist, float step, float total,
                         uint32_t out[4])
{
    // The end of the glyph has to be tested too: in a line of total 100, a glyph at 95 with step
    // 10 reaches fraction 1.05, so it takes the general way even in one colour.
    if (oneColour && (total == 0 || (total > 0 && dist >= 0 && step >= 0 && dist + step <= total))) {
        out[0] = out[1] = out[2] = out[3] = c1 & 0xFFFFFFu;
        return;
    }
    float f0, f1;
    Fractions(dist, step, total, &f0, &f1);
    GradientCorners(c1, c2, c3, c4, f0, f1, out);
}

// The glyph quads of a font drawn from a texture by id, as GR_Texture_DrawGeneral draws each one
// (the same corners, texture coordinates, colour words and depth), written into the batch here with
// the row looked up (at the first quad, where that routine would first look) and the angle turned
// once a line. A quad that does not lie wholly inside the view's clip box, which that routine may
// cut or drop, is drawn by it instead; so is every quad of a line whose texture is not ready. The
// clip box, the depth and the alpha byte stay the same through a line and are read once.
class CellQuads {
public:
    // `angle` is in radians here, unlike the degrees that DrawLineTransformedColour is given. A
    // smaller angle than the limit leaves `rotate_` false, and corners are then plain sums.
    CellQuads(int32_t id, float angle, float alpha) : id_(id), angle_(angle), alpha_(alpha)
    {
        if (std::fabs(angle) >= 0.0001f) {
            rotate_ = true;
            c_ = std::cos(angle);
            s_ = std::sin(angle);
        }
        const float a = alpha * 255.0f;
        // `!(a > 0)` also catches a NaN, which would otherwise be cast to an integer with an
        // undefined result. The byte is shifted once here, ready to be ORed into each corner's
        // colour.
        alphaByte_ = (!(a > 0) ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(a)) << 24;
    }

    // The cell left, top, width, height of the texture at (x, y), scaled by xs, ys.
    [[gnu::always_inline]] void Draw(float left, float top, float width, float height, float x, float y, float xs, float ys,
                                     const uint32_t c[4])
    {
        // The lookup waits for the first quad, so a line with nothing to draw never asks for the
        // texture.
        if (!lookedUp_) LookUp();
        if (!row_) {
            Fallback(left, top, width, height, x, y, xs, ys, c);
            return;
        }
        // Turns an offset from the quad's top-left corner (x, y) about that corner. A positive
        // angle turns anticlockwise on screen: at 90 degrees the offset (10, 0) becomes (0, -10).
        const auto at = [&](float dx, float dy) {
            return rotate_ ? V2{x + dx * c_ + dy * s_, y - dx * s_ + dy * c_} : V2{x + dx, y + dy};
        };
        const float right = width * xs, bottom = height * ys;
        const V2 q[4] = {at(0, 0), at(right, 0), at(right, bottom), at(0, bottom)};
        if (clipped_) {
            // Unturned, the corners share two x and two y.
            const float l = rotate_ ? std::min(std::min(q[0].x, q[1].x), std::min(q[2].x, q[3].x)) : std::min(q[0].x, q[1].x);
            // Minimum and maximum are needed even without a turn, since a negative scale puts the
            // right corner left of the left one, or the bottom above the top.
            const float r = rotate_ ? std::max(std::max(q[0].x, q[1].x), std::max(q[2].x, q[3].x)) : std::max(q[0].x, q[1].x);
            const float t = rotate_ ? std::min(std::min(q[0].y, q[1].y), std::min(q[2].y, q[3].y)) : std::min(q[0].y, q[3].y);
            const float b = rotate_ ? std::max(std::max(q[0].y, q[1].y), std::max(q[2].y, q[3].y)) : std::max(q[0].y, q[3].y);
            // Touching the edge of the box still counts as inside. The test is written as a
            // negation so that a comparison with NaN, which is false, sends the quad to Fallback.
            if (!(l >= clip_.left && r <= clip_.right && t >= clip_.top && b <= clip_.bottom)) {
                Fallback(left, top, width, height, x, y, xs, ys, c);
                return;
            }
        }
        const float iw = row_->invTextureWidth, ih = row_->invTextureHeight;
        const float u0 = left * iw, v0 = top * ih, u1 = (left + width) * iw, v1 = (top + height) * ih;
        const float z = z_;
        const uint32_t byte = alphaByte_;
        auto* v = static_cast<VertexTextured*>(VertexBuilder_AllocQuads(row_->texture, VERTEX_FORMAT_TEXTURED, 1));
        // The alpha byte of the line replaces whatever the corner colour holds in its top byte.
        // The four vertices follow the corner order of `q`.
        v[0] = {u0, v0, byte | (c[0] & 0xFFFFFFu), q[0].x, q[0].y, z};
        v[1] = {u1, v0, byte | (c[1] & 0xFFFFFFu), q[1].x, q[1].y, z};
        v[2] = {u1, v1, byte | (c[2] & 0xFFFFFFu), q[2].x, q[2].y, z};
        v[3] = {u0, v1, byte | (c[3] & 0xFFFFFFu), q[3].x, q[3].y, z};
    }

private:
    // Runs at most once a line and is kept out of line, as is Fallback, so that the inlined Draw
    // stays small.
    [[gnu::noinline]] void LookUp()
    {
        lookedUp_ = true;
        // The row is fetched only after the load has succeeded. A null row therefore means the
        // texture is not ready, and the flag set above keeps later quads of the line from asking
        // again.
        row_ = GR_Texture_EnsureLoaded(id_, false, false, false, true) ? GR_Texture_Find(id_) : nullptr;
        const GRClipBox& box = GR_GetClipBox();
        // When the box is not valid, Draw skips the edge test and writes each quad straight into
        // the batch.
        clipped_ = box.valid;
        clip_ = box.outer;
        z_ = GR_GetDepth();
    }
    [[gnu::noinline]] void Fallback(float left, float top, float width, float height, float x, float y, float xs, float ys,
                                    const uint32_t c[4])
    {
        GR_Texture_DrawGeneral(id_, left, top, width, height, x, y, xs, ys, angle_, c[0], c[1], c[2], c[3], alpha_);
    }

    int32_t id_;
    float angle_, alpha_;
    uint32_t alphaByte_ = 0;
    // Null both before the lookup and after one that failed; `lookedUp_` tells the two apart.
    TextureEntry* row_ = nullptr;
    bool lookedUp_ = false;
    bool rotate_ = false;
    bool clipped_ = false;
    GRClipBox::Rect clip_{};
    float z_ = 0;
    // The cosine and sine of the angle, read only when `rotate_` is set.
    float c_ = 1, s_ = 0;
};

// Begins and ends distance-field drawing around a line.
class SdfScope {
public:
    // The flag is copied, so the end call matches the begin call whatever happens to `sdfEnabled`
    // in between. The destructor covers each way out of a drawing method; copying is deleted
    // because a second object would end the drawing twice.
    explicit SdfScope(CFontMV* f) : on_(f->sdfEnabled)
    {
        if (on_) Font_SDFBegin(f);
    }
    ~SdfScope()
    {
        if (on_) Font_SDFEnd();
    }
    SdfScope(const SdfScope&) = delete;
    SdfScope& operator=(const SdfScope&) = delete;

private:
    bool on_;
};

}  // namespace

// Walks the line for a sheet or FreeType font: kerning moves the pen by the amount times `kx`;
// glyphs without area only advance. `emit(glyph, pen)` draws one glyph and returns false to stop;
// `advance(glyph)` gives what the pen moves by after it.
template <class Emit>
void CFontMV::DrawQuads(const uint32_t* line, const int32_t* indices, Emit&& emit)
{
    // Null until a glyph has been drawn, so the first glyph of a line is never kerned.
    const FontGlyph* prev = nullptr;
    if (freeType) CheckCacheTexture();  // a cache texture made anew has lost its cells
    const int64_t frame = freeType ? Font_FrameNumber() : 0;
    for (size_t i = 0; line[i]; ++i) {
        // `indices`, when given, runs parallel to `line`: entry i belongs to character i, and the
        // search by character code is saved.
        FontGlyph* g = GlyphAt(indices ? indices[i] : GlyphIndex(static_cast<int32_t>(line[i])), frame);
        // A character without a glyph neither draws nor advances, and `prev` stays as it was: in
        // A, missing, B, the B is kerned against the A.
        if (!g) continue;
        if (!emit(*g, prev)) return;
        prev = g;
    }
}

// The quad path shared by DrawLine and DrawLineSpaced. `pen` is a reference because the caller's
// `advance` changes the same variable that kerning changes here; a copy would make the two drift
// apart.
template <class Advance>
void CFontMV::DrawSheetGlyphs(float& pen, float y, const uint32_t* line, const int32_t* indices, float sx, float sy, uint32_t word,
                              Advance&& advance)
{
    GlyphTexture tex;
    // Returns before SdfScope is built, so distance-field drawing is not begun for a line that
    // cannot be drawn.
    if (!GetGlyphTexture(*this, &tex)) return;
    SdfScope sdf(this);
    const float t = sdfEnabled ? static_cast<float>(sdfSpread) : 0.0f, pad = texelPad;
    uint32_t c[4];
    CornerWords(word, c);
    DrawQuads(line, indices, [&](const FontGlyph& g, const FontGlyph* prev) {
        // The pairs are kept with the right-hand glyph and searched by the code of the left one.
        // An amount of -1 at sx 2 pulls the pen back by 2 pixels before the glyph is placed.
        if (prev && g.kerningCount > 0)
            if (const int16_t* k = FindKerning(prev->code, &g)) pen += k[1] * sx;
        if (Drawable(g)) {
            // With offset 2, pen 50, width 8, sx 1 and no spread or pad, the quad runs from 51 to
            // 61: the glyph's 8 pixels and the border texel on each side.
            const float left = (g.offset - t) * sx + pen - 1 - pad, right = (g.offset - t) * sx + pen - 1 + pad + (g.width + 2) * sx;
            const float top = y - 1 - t - pad, bottom = y - 1 - t + pad + (g.height + 2) * sy;
            const V2 q[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
            if (!EmitGlyph(tex, g, pad, q, c)) return false;
        }
        advance(g);
        return true;
    });
}

void CFontMV::DrawLine(float x, float y, const uint32_t* line, uint32_t colour, float alpha, const int32_t* indices)
{
    const float sx = xscale, sy = yscale;
    const uint32_t word = LineWord(colour, alpha);
    if (sprite >= 0) {
        const CSprite* s = Sprite_Get(sprite);
        // A sprite font whose sprite cannot be found draws nothing.
        if (!s) return;
        float pen = x;
        DrawQuads(line, indices, [&](const FontGlyph& g, const FontGlyph*) {
            // In a sprite font g.width is handed over as the image to draw, not as a size. Spaces
            // only advance, and no kerning is applied on this path.
            if (g.code != 32) s->Draw(g.width, g.offset * sx + pen, y, sx, sy, 0, word & 0xFFFFFF, alpha);
            pen += g.shift * sx;
            return true;
        });
        return;
    }
    // Quad fonts only, since the sprite branch has returned: an offset of 3 at sy 2 lifts the line
    // by 6 pixels.
    y -= static_cast<float>(ascenderOffset) * sy;
    float pen = x;
    DrawSheetGlyphs(pen, y, line, indices, sx, sy, word, [&](const FontGlyph& g) { pen += g.shift * sx; });
}

// `width` is the length over which the four colours spread. A negative value has the line measured
// here, so a caller that already knows the width can save that work.
void CFontMV::DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha,
                             int32_t width, const int32_t* indices)
{
    const float sx = xscale, sy = yscale;
    const float total = static_cast<float>(width >= 0 ? width : TextWidth(line, 0));
    const bool oneColour = c1 == c2 && c2 == c3 && c3 == c4;
    // `dist` is the place in the gradient and `pen` the place on screen. Kerning moves only the
    // pen.
    float dist = 0, pen = x;
    uint32_t c[4];
    if (sprite >= 0) {
        const CSprite* s = Sprite_Get(sprite);
        if (!s) return;
        x -= s->xoffset * sx;
        y -= s->yoffset * sy;
        // `pen` was set before the origin came off x, so it has to be set again.
        pen = x;
        DrawQuads(line, indices, [&](const FontGlyph& g, const FontGlyph*) {
            const float step = g.shift * sx;
            if (g.code != 32) {
                GlyphCorners(oneColour, c1, c2, c3, c4, dist, step, total, c);
                s->DrawGeneral(g.width, 0, 0, static_cast<float>(s->width), static_cast<float>(s->height), g.offset * sx + pen, y, sx, sy,
                               0, c[0], c[1], c[2], c[3], alpha);
            }
            pen += step;
            dist += step;
            return true;
        });
        return;
    }
    y -= static_cast<float>(ascenderOffset) * sy;
    if (DrawTextureId() < 0) return;
    SdfScope sdf(this);
    const float t = sdfEnabled ? static_cast<float>(sdfSpread) : 0.0f;
    // Unturned, hence angle 0. Sheet fonts never call Draw on it, so for them no texture lookup
    // takes place.
    CellQuads cells(textureId, 0, alpha);
    DrawQuads(line, indices, [&](const FontGlyph& g, const FontGlyph* prev) {
        if (prev && g.kerningCount > 0)
            if (const int16_t* k = FindKerning(prev->code, &g)) pen += k[1] * sx;
        const float step = g.shift * sx;
        if (Drawable(g)) {
            GlyphCorners(oneColour, c1, c2, c3, c4, dist, step, total, c);
            const float gx = g.offset - t - 1 + pen, gy = y - 1 - t;
            if (sheet)
                GR_TexturePageEntry_DrawGeneral(sheet, g.x - 1, g.y - 1, g.width + 2, g.height + 2, gx, gy, sx, sy, 0, c[0], c[1], c[2],
                                                c[3], alpha);
            else
                cells.Draw(g.x - 1, g.y - 1, g.width + 2, g.height + 2, gx, gy, 1, 1, c);
        }
        pen += step;
        dist += step;
        return true;
    });
}

// Both spacings are in final pixels and are not scaled by the font. They follow each glyph drawn,
// the last one included.
void CFontMV::DrawLineSpaced(float x, float y, const uint32_t* line, uint32_t colour, float alpha, float charSpacing, float wordSpacing)
{
    const float sx = xscale, sy = yscale;
    const uint32_t word = LineWord(colour, alpha);
    // With lineHeight 20, ascender 15, ascenderOffset 0 and sy 1, the line starts 5 pixels lower.
    y += static_cast<float>(lineHeight - ascender - ascenderOffset) * sy;
    float pen = x;
    auto advance = [&](const FontGlyph& g) {
        pen += g.shift * sx + charSpacing;
        // A space takes both spacings: shift 5 at sx 2 with charSpacing 1 and wordSpacing 3 moves
        // the pen by 14.
        if (g.code == 32) pen += wordSpacing;
    };
    if (sprite >= 0) {
        const CSprite* s = Sprite_Get(sprite);
        if (!s) return;
        pen = x + s->xoffset * sx;
        y += s->yoffset * sy;
        DrawQuads(line, nullptr, [&](const FontGlyph& g, const FontGlyph*) {
            if (g.code != 32) s->Draw(g.width, g.offset * sx + pen, y, sx, sy, 0, word & 0xFFFFFF, alpha);
            advance(g);
            return true;
        });
        return;
    }
    DrawSheetGlyphs(pen, y, line, nullptr, sx, sy, word, advance);
}

// X and Y are the whole scale of the line; the font's own xscale and yscale are not applied here,
// so the caller has to include them. `angle` is in degrees.
void CFontMV::DrawLineTransformed(float x, float y, const uint32_t* line, float X, float Y, float angle, uint32_t colour, float alpha,
                                  const int32_t* indices)
{
    const uint32_t word = LineWord(colour, alpha);
    const CSprite* s = sprite >= 0 ? Sprite_Get(sprite) : nullptr;
    // A null `s` from here on means a sheet or FreeType font, since a sprite font without its
    // sprite has already left.
    if (sprite >= 0 && !s) return;
    GlyphTexture tex;
    if (!s && !GetGlyphTexture(*this, &tex)) return;
    SdfScope sdf(this);
    const float t = (!s && sdfEnabled) ? static_cast<float>(sdfSpread) : 0.0f, pad = texelPad;
    uint32_t c[4];
    CornerWords(word, c);
    // Close to zero degrees the quads stay parallel to the axes and need no sine or cosine.
    if (std::fabs(angle) < 0.001f) {
        y -= static_cast<float>(ascenderOffset) * Y;
        float pen = x;
        DrawQuads(line, indices, [&](const FontGlyph& g, const FontGlyph* prev) {
            if (s) {
                if (g.code != 32) s->Draw(g.width, g.offset * X + pen, y, X, Y, angle, word & 0xFFFFFF, alpha);
            } else {
                if (prev && g.kerningCount > 0)
                    if (const int16_t* k = FindKerning(prev->code, &g)) pen += k[1] * X;
                if (Drawable(g)) {
                    const float left = (g.offset - 1 - t) * X + pen - pad, right = (g.offset - 1 - t) * X + pen + (g.width + 2) * X + pad;
                    const float top = y - (1 + t) * Y - pad, bottom = y - (1 + t) * Y + (g.height + 2) * Y + pad;
                    const V2 q[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
                    if (!EmitGlyph(tex, g, pad, q, c)) return false;
                }
            }
            pen += g.shift * X;
            return true;
        });
        return;
    }
    // Degrees to radians (pi / 180).
    const float r = angle * 0.017453292f;
    const float sn = std::sin(r), cs = std::cos(r);
    // The lift follows the turned line's own upward direction. At 90 degrees, where the text reads
    // up the screen, it moves the line left and leaves y alone.
    x -= static_cast<float>(ascenderOffset) * sn * Y;
    y -= static_cast<float>(ascenderOffset) * cs * Y;
    // B is one font pixel along the line and D one font pixel down from it, both scaled and
    // turned. At 90 degrees with X 2, B is (0, -2).
    const V2 B{cs * X, -sn * X}, D{sn * Y, cs * Y};
    V2 pen{x, y};
    if (s) {
        const float ox = static_cast<float>(s->xoffset), oy = static_cast<float>(s->yoffset);
        pen = {x + (ox * cs + oy * sn) * X, y + (-ox * sn + oy * cs) * X};
    }
    DrawQuads(line, indices, [&](const FontGlyph& g, const FontGlyph* prev) {
        if (s) {
            const V2 at = pen + static_cast<float>(g.offset) * B;
            if (g.code != 32) s->Draw(g.width, at.x, at.y, X, Y, angle, word & 0xFFFFFF, alpha);
        } else {
            if (prev && g.kerningCount > 0)
                if (const int16_t* k = FindKerning(prev->code, &g)) pen = pen + static_cast<float>(k[1]) * B;
            if (Drawable(g)) {
                // Starts at the pen, goes along the line by the glyph's offset less border and
                // spread, then up by border and spread. The other corners follow from this one by
                // whole cell sizes.
                V2 tl = pen + (g.offset - t - 1) * B + (-(t + 1)) * D;
                V2 tr = tl + static_cast<float>(g.width + 2) * B;
                V2 br = tr + static_cast<float>(g.height + 2) * D;
                V2 bl = tl + static_cast<float>(g.height + 2) * D;
                tl = {tl.x - pad, tl.y - pad}, tr = {tr.x - pad, tr.y - pad};
                br = {br.x + pad, br.y + pad}, bl = {bl.x + pad, bl.y + pad};
                const V2 q[4] = {tl, tr, br, bl};
                if (!EmitGlyph(tex, g, pad, q, c)) return false;
            }
        }
        // Moving along B rather than along x keeps the following glyphs on the slanted line.
        pen = pen + static_cast<float>(g.shift) * B;
        return true;
    });
}

void CFontMV::DrawLineTransformedColour(float x, float y, const uint32_t* line, float X, float Y, float angle, uint32_t c1, uint32_t c2,
                                        uint32_t c3, uint32_t c4, float alpha, int32_t width, const int32_t* indices)
{
    const CSprite* s = sprite >= 0 ? Sprite_Get(sprite) : nullptr;
    if (sprite >= 0 && !s) return;
    if (!s && DrawTextureId() < 0) return;
    SdfScope sdf(this);
    const float t = (!s && sdfEnabled) ? static_cast<float>(sdfSpread) : 0.0f;
    const float total = static_cast<float>(width >= 0 ? width : TextWidth(line, 0));
    const float r = angle * 0.017453292f;
    const float sn = std::sin(r), cs = std::cos(r);
    x -= static_cast<float>(ascenderOffset) * sn * Y;
    y -= static_cast<float>(ascenderOffset) * cs * Y;
    const V2 B{cs * X, -sn * X}, D{sn * Y, cs * Y};
    V2 pen{x, y};
    if (s) {
        const float ox = static_cast<float>(s->xoffset), oy = static_cast<float>(s->yoffset);
        pen = {x - (ox * cs + oy * sn) * X, y - (oy * cs - ox * sn) * X};
    }
    const bool oneColour = c1 == c2 && c2 == c3 && c3 == c4;
    float dist = 0;
    uint32_t c[4];
    // This class and GR_TexturePageEntry_DrawGeneral take the angle in radians, while the sprite's
    // DrawGeneral below is given degrees. Mixing up `r` and `angle` would turn the glyphs wrongly.
    CellQuads cells(textureId, r, alpha);
    DrawQuads(line, indices, [&](const FontGlyph& g, const FontGlyph* prev) {
        // Measured with the font's xscale, not X, so that it matches `total`. With shift 10,
        // xscale 1 and X 3, the pen moves 30 pixels but the gradient 10, and the colours spread
        // the same at any scale.
        const float step = g.shift * xscale;
        if (s) {
            const V2 at = pen + static_cast<float>(g.offset) * B;
            if (g.code != 32) {
                GlyphCorners(oneColour, c1, c2, c3, c4, dist, step, total, c);
                s->DrawGeneral(g.width, 0, 0, static_cast<float>(s->width), static_cast<float>(s->height), at.x, at.y, X, Y, angle, c[0],
                               c[1], c[2], c[3], alpha);
            }
        } else {
            if (prev && g.kerningCount > 0)
                if (const int16_t* k = FindKerning(prev->code, &g)) pen = pen + static_cast<float>(k[1]) * B;
            if (Drawable(g)) {
                GlyphCorners(oneColour, c1, c2, c3, c4, dist, step, total, c);
                // Only the top-left corner is worked out; the routines below scale and turn the
                // cell about it themselves.
                const V2 tl = pen + (g.offset - t - 1) * B + (-(t + 1)) * D;
                if (sheet)
                    GR_TexturePageEntry_DrawGeneral(sheet, g.x - 1, g.y - 1, g.width + 2, g.height + 2, tl.x, tl.y, X, Y, r, c[0], c[1],
                                                    c[2], c[3], alpha);
                else
                    cells.Draw(g.x - 1, g.y - 1, g.width + 2, g.height + 2, tl.x, tl.y, X, Y, c);
            }
        }
        pen = pen + static_cast<float>(g.shift) * B;
        dist += step;
        return true;
    });
}
