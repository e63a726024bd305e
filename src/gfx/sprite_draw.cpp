// The sprite draw family: frame choice, view culling and the hand-over to the page-entry and
// texture drawers, with the numbered messages of a failed draw.
#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "gfx/draw_state.h"
#include "gfx/nine_slice.h"
#include "gfx/sprite.h"
#include "gfx/sprite_cull.h"
#include "gfx/texture_table.h"
#include "gfx/view_state.h"
#include "script/error.h"

namespace {

// Applied only where an angle goes to the page-entry and texture drawers. The vector, nine-slice
// and skeleton drawers are handed the angle as the caller gave it, in degrees.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// The index is checked against the list itself because frames can exceed it: the chunk loader
// gives a skeleton 0x7FFFFFFF frames but only as many entries as it has atlas pages. Null means
// either an index outside the list or a frame stored without an entry, and the callers pass it on
// to the drawer as it is.
TexturePageEntry* EntryOf(const CSprite& s, int32_t i)
{
    return i >= 0 && i < static_cast<int32_t>(s.entries.size()) ? s.entries[static_cast<size_t>(i)] : nullptr;
}
// Same bounds rule as EntryOf, with -1 standing for no texture.
int32_t TextureOf(const CSprite& s, int32_t i)
{
    return i >= 0 && i < static_cast<int32_t>(s.textures.size()) ? s.textures[static_cast<size_t>(i)] : -1;
}

// Prints "Error attempting to draw sprite (k) name" (k 0: the unnumbered message).
void Failed(const CSprite& s, int32_t number)
{
    // The name pointer can be null, which %s must not be given.
    const char* name = s.name ? s.name : "";
    if (number == 0) OutputConsole->Output("Error attempting to draw sprite %s\n", name);
    else OutputConsole->Output("Error attempting to draw sprite (%d) %s\n", number, name);
}

// The members that cannot honour nine-slice return straight after this report, so nothing is
// drawn.
void RefuseNineSlice() { Error_Report("This function can't be used to draw sprites that have nine-slice drawing enabled"); }

// The bitmap frame at its place: by page entry when the sprite has entries, else by texture, with
// the entry and texture message numbers of the member. In line in the members: every sprite quad
// passes here.
[[gnu::always_inline]] inline void DrawFrame(const CSprite& s, int32_t i, float ox, float oy, float x, float y, float xs, float ys,
                                             float angle, uint32_t colour, float alpha, int32_t entryMessage, int32_t textureMessage)
{
    // The choice depends on the whole list, not on this frame: once a sprite has any entries, a
    // frame whose own entry is null still takes the entry path and never falls back to a texture.
    if (!s.entries.empty()) {
        if (!GR_TexturePageEntry_Draw(EntryOf(s, i), ox, oy, x, y, xs, ys, angle * kDegToRad, colour, alpha)) Failed(s, entryMessage);
    } else if (!GR_Texture_Draw(TextureOf(s, i), ox, oy, x, y, xs, ys, angle * kDegToRad, colour, alpha)) {
        Failed(s, textureMessage);
    }
}

[[gnu::always_inline]] inline void DrawFrameSimple(const CSprite& s, int32_t i, float x, float y, int32_t entryMessage,
                                                   int32_t textureMessage)
{
    // The simple drawers take no origin, so it is subtracted here. With origin (16, 16), a draw at
    // (100, 50) is handed over as (84, 34).
    const float px = x - static_cast<float>(s.xoffset), py = y - static_cast<float>(s.yoffset);
    if (!s.entries.empty()) {
        if (!GR_TexturePageEntry_DrawSimple(EntryOf(s, i), px, py)) Failed(s, entryMessage);
    } else if (!GR_Texture_DrawSimple(TextureOf(s, i), px, py)) {
        Failed(s, textureMessage);
    }
}

// The full draw of an already wrapped bitmap frame. Vector frames and skeletons carry no drawable
// data in this build and draw nothing; nine-slice sprites cover their scaled size.
void DrawKind(const CSprite& s, int32_t i, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha,
              int32_t entryMessage, int32_t textureMessage)
{
    if (s.kind == SPRITE_KIND_VECTOR) {
        s.DrawVectorFrame(i, static_cast<float>(s.xoffset), static_cast<float>(s.yoffset), x, y, xs, ys, angle, colour, alpha);
        return;
    }
    // Both callers deal with skeletons before coming here, so this stops any other kind value,
    // which the loader stores just as it reads it.
    if (s.kind != SPRITE_KIND_BITMAP) return;
    // Tested before DrawFrame because a nine-slice takes a target size instead of a scale: a
    // sprite 64 wide at xs 2 is drawn 128 wide.
    if (s.NineSliceEnabled()) {
        s.nineSlice->Draw(x, y, static_cast<float>(s.width) * xs, static_cast<float>(s.height) * ys, angle, colour, alpha, i, s, false);
        return;
    }
    DrawFrame(s, i, static_cast<float>(s.xoffset), static_cast<float>(s.yoffset), x, y, xs, ys, angle, colour, alpha, entryMessage,
              textureMessage);
}

}  // namespace

void CSprite::Draw(float frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) const
{
    // Skeletons leave before the frame and culling tests and get the frame unrounded. Without
    // skeleton data or an installed draw hook nothing is drawn, and no message is printed.
    if (kind == SPRITE_KIND_SKELETON) {
        if (skeleton && Sprite_SkeletonHooks().draw) Sprite_SkeletonHooks().draw(*this, frame, x, y, xs, ys, angle, colour, alpha);
        return;
    }
    // A negative frame draws nothing on a sprite with a sequence; on other sprites it goes on to
    // WrapFrame.
    if (frames <= 0 || (HasSequence() && frame < 0)) return;
    // Floor rather than a cast, so that -0.25 becomes frame -1 and not frame 0.
    const int32_t i = WrapFrame(std::floor(static_cast<double>(frame)));
    if (!Sprite_Visible(*this, x, y, Sprite_CullRadius(*this, xs, ys))) return;
    DrawKind(*this, i, x, y, xs, ys, angle, colour, alpha, 0, 0);
}

// Does no culling of its own: the caller is expected to have asked Sprite_InstanceMayShow first.
// Message numbers 3 and 4 tell a failed entry draw from a failed texture draw.
void CSprite::DrawForInstance(const SpriteInstanceDraw& inst) const
{
    if (kind == SPRITE_KIND_SKELETON) {
        Draw(inst.imageIndex, inst.x, inst.y, inst.xscale, inst.yscale, inst.angle, inst.blend, inst.alpha);
        return;
    }
    if (frames <= 0) return;
    const int32_t i = WrapFrame(inst.imageIndex);
    DrawKind(*this, i, inst.x, inst.y, inst.xscale, inst.yscale, inst.angle, inst.blend, inst.alpha, 3, 4);
}

void CSprite::DrawSimple(float frame, float x, float y) const
{
    if (frames <= 0 || (HasSequence() && frame < 0)) return;
    const int32_t i = WrapFrame(frame);
    // The scale is 1 here, so the stored radius is used without Sprite_CullRadius.
    if (!Sprite_Visible(*this, x, y, static_cast<float>(cullRadius))) return;
    if (kind == SPRITE_KIND_VECTOR) {
        DrawVectorFrame(i, static_cast<float>(xoffset), static_cast<float>(yoffset), x, y, 1, 1, 0, 0xFFFFFFFF, 1);
        return;
    }
    if (kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceEnabled()) {
        nineSlice->Draw(x, y, static_cast<float>(width), static_cast<float>(height), 0, 0xFFFFFFFF, 1, static_cast<int32_t>(frame), *this,
                        false);
        return;
    }
    DrawFrameSimple(*this, i, x, y, 7, 6);
}

// For bitmap and vector sprites the instance's scale, angle, blend and alpha are ignored, and the
// frame is drawn at scale 1, unrotated, white and opaque. Choose this member only for instances
// where those values are neutral, or their effect is lost. Skeletons still get all of them through
// Draw. As in DrawForInstance, culling is left to the caller.
void CSprite::DrawForInstanceSimple(const SpriteInstanceDraw& inst) const
{
    if (kind == SPRITE_KIND_SKELETON) {
        Draw(inst.imageIndex, inst.x, inst.y, inst.xscale, inst.yscale, inst.angle, inst.blend, inst.alpha);
        return;
    }
    if (frames <= 0) return;
    if (kind == SPRITE_KIND_VECTOR) {
        DrawVectorFrame(WrapFrame(inst.imageIndex), static_cast<float>(xoffset), static_cast<float>(yoffset), inst.x, inst.y, 1, 1, 0,
                        0xFFFFFFFF, 1);
        return;
    }
    if (kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceEnabled()) {
        nineSlice->Draw(inst.x, inst.y, static_cast<float>(width), static_cast<float>(height), 0, 0xFFFFFFFF, 1, WrapFrame(inst.imageIndex),
                        *this, false);
        return;
    }
    DrawFrameSimple(*this, WrapFrame(inst.imageIndex), inst.x, inst.y, 9, 8);
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) const
{
    // Written as !(w > 0) so that NaN is refused along with zero and negative sizes. The width and
    // height tests protect the divisions below.
    if (frames <= 0 || !(w > 0) || !(h > 0) || width <= 0 || height <= 0 || (HasSequence() && frame < 0)) return;
    // Turns the target size into scales: a sprite 32 wide stretched to 96 gets xs 3.
    const float xs = w / static_cast<float>(width), ys = h / static_cast<float>(height);
    // The origin is passed as 0, 0 here and in DrawFrame below, so (x, y) is the corner of the
    // stretched area and not the sprite's origin point.
    if (kind == SPRITE_KIND_VECTOR) return DrawVectorFrame(WrapFrame(frame), 0, 0, x, y, xs, ys, 0, colour, alpha);
    if (kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceEnabled()) return nineSlice->Draw(x, y, w, h, 0, colour, alpha, WrapFrame(frame), *this, true);
    DrawFrame(*this, WrapFrame(frame), 0, 0, x, y, xs, ys, 0, colour, alpha, 10, 11);
}

void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys, uint32_t colour,
                       float alpha) const
{
    // The kind is tested before nine-slice, so vector and skeleton sprites return silently and
    // only bitmaps can raise the nine-slice error.
    if (frames <= 0 || (HasSequence() && frame < 0) || kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceEnabled()) return RefuseNineSlice();
    const int32_t i = WrapFrame(frame);
    if (!entries.empty()) {
        if (!GR_TexturePageEntry_DrawPart(EntryOf(*this, i), left, top, w, h, x, y, xs, ys, 0, colour, alpha)) Failed(*this, 12);
    } else if (!GR_Texture_DrawPart(TextureOf(*this, i), left, top, w, h, x, y, xs, ys, 0, colour, alpha)) {
        Failed(*this, 13);
    }
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys, float angle,
                          uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const
{
    if (frames <= 0 || (HasSequence() && frame < 0) || kind != SPRITE_KIND_BITMAP) return;
    if (!GR_CullingOff()) {
        // Culls by a circle around the centre of the rotated part, with half its diagonal as
        // radius, since the sprite's own cull radius does not describe an arbitrary part. A 30 by
        // 40 part at (100, 100), scale 1, has radius 25; its centre is (115, 120) at angle 0 and
        // (120, 85) at 90 degrees. Negative scales move the centre to the mirrored side but leave
        // the radius unchanged, because F and G are squared.
        const float a = angle * kDegToRad, F = w * xs, G = h * ys;
        const float cx = x + (F * std::cos(a) + G * std::sin(a)) / 2, cy = y + (-F * std::sin(a) + G * std::cos(a)) / 2;
        if (!Frustum_SphereVisible(cx, cy, GR_GetDepth(), std::sqrt(F * F + G * G) / 2)) return;
    }
    // Comes after the cull, so the error is raised only for a part that reaches the view or when
    // culling is off.
    if (NineSliceEnabled()) return RefuseNineSlice();
    const int32_t i = WrapFrame(frame);
    if (!entries.empty()) {
        if (!GR_TexturePageEntry_DrawGeneral(EntryOf(*this, i), left, top, w, h, x, y, xs, ys, angle * kDegToRad, c1, c2, c3, c4, alpha))
            Failed(*this, 14);
    } else if (!GR_Texture_DrawGeneral(TextureOf(*this, i), left, top, w, h, x, y, xs, ys, angle * kDegToRad, c1, c2, c3, c4, alpha)) {
        Failed(*this, 15);
    }
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, uint32_t colour,
                      float alpha) const
{
    if (frames < 1 || (HasSequence() && frame < 0)) return;
    if (NineSliceEnabled()) return RefuseNineSlice();
    // Only page entries can be drawn to four free corners here; a sprite with textures alone draws
    // nothing and prints no message.
    if (entries.empty()) return;
    if (!GR_TexturePageEntry_DrawPos(EntryOf(*this, WrapFrame(frame)), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) Failed(*this, 5);
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xs, float ys, bool tileH, bool tileV, float areaLeft, float areaTop,
                        float areaWidth, float areaHeight, uint32_t colour, float alpha) const
{
    if (frames <= 0 || (HasSequence() && frame < 0)) return;
    // Vector sprites are handed over before the nine-slice test, so they never raise its error.
    if (kind == SPRITE_KIND_VECTOR)
        return DrawVectorTiled(WrapFrame(frame), x, y, xs, ys, tileH, tileV, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
    if (NineSliceEnabled()) return RefuseNineSlice();
    if (kind != SPRITE_KIND_BITMAP) return;
    const int32_t i = WrapFrame(frame);
    // Unlike DrawStretched and DrawPart, tiling honours the sprite's origin. No view test is made
    // here; the area limits go to the drawer along with the two tiling flags.
    const float ox = static_cast<float>(xoffset), oy = static_cast<float>(yoffset);
    if (!entries.empty()) {
        if (!GR_TexturePageEntry_DrawTiled(EntryOf(*this, i), ox, oy, x, y, xs, ys, tileH, tileV, areaLeft, areaTop, areaWidth, areaHeight,
                                           colour, alpha))
            Failed(*this, 16);
    } else if (!GR_Texture_DrawTiled(TextureOf(*this, i), ox, oy, x, y, xs, ys, tileH, tileV, areaLeft, areaTop, areaWidth, areaHeight,
                                     colour, alpha)) {
        Failed(*this, 17);
    }
}
