// The draw built-ins that need the calling instance or the room: draw_self and the draw_sprite
// family, the surface draws of the draw stage's surfaces, draw_path, and the direct forms compiled
// game code calls.
#include "world/views/draw_builtins.h"
#include "world/skeletons/skeleton_instance.h"

#include <cmath>
#include <vector>

#include "core/rvalue.h"
#include "core/value_compare.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/draw_surface.h"
#include "gfx/number_args.h"
#include "gfx/surface_pixels.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/instances/instance.h"
#include "world/motion/path.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"

namespace {

// Implements the script calls that draw sprites, paths and surfaces, along with the direct C++
// forms of a few of them. A script handler decodes its arguments through F and C, settles the
// frame by one of the frame rules if it draws a sprite, then passes the work to CSprite, the
// vertex builder or the GR_ and DrawSurface_ functions. A missing sprite is reported and ends the
// call without drawing. The state shared with the sprite code is the current drawing instance,
// which is set around some draws, and the tiled draws also need a current room for its size. kRows
// ties script names to handlers and argument counts.
constexpr const char* kNoSprite = "Trying to draw non-existing sprite.";
constexpr const char* kNoSurface = "Trying to use non-existing surface.";

float F(int argc, RValue* args, int i) { return NumberArgs_Float(argc, args, i); }
// Colours are read as a signed int32 and their bits are kept, so -1 arrives as 0xFFFFFFFF. The top
// byte is passed on as read, unlike in the direct draw_sprite_ext, which masks it off.
uint32_t C(int argc, RValue* args, int i) { return static_cast<uint32_t>(NumberArgs_Int32(argc, args, i)); }

// With no caller the image index counts as 0, so the frame rules can be applied without testing
// self first.
float ImageIndexOf(const CInstance* self) { return self ? self->GetImageIndex() : 0.0f; }

// Rule A: subimg read as a float; within the epsilon of -1 it is the instance's image index.
float FrameRuleA(CInstance* self, int argc, RValue* args)
{
    // The test is the distance from -1, not the sign, so other negative values reach the sprite
    // unchanged. A fraction survives as well: 2.5 is returned as 2.5, where Rule B works in whole
    // frames.
    const float subimg = F(argc, args, 1);
    return std::fabs(subimg + 1.0f) < Math_Epsilon ? ImageIndexOf(self) : subimg;
}

// Rule B: subimg read as an int32; -1 is floor of the instance's image index.
int32_t FrameRuleB(CInstance* self, int argc, RValue* args)
{
    const int32_t subimg = NumberArgs_Int32(argc, args, 1);
    // Only exactly -1 asks for the instance's frame; any other number, negative ones included, is
    // passed on as it is.
    if (subimg != -1) return subimg;
    // Floor rounds down, not toward zero: an image index of 3.7 gives frame 3 and -0.5 gives -1.
    const double f = std::floor(static_cast<double>(ImageIndexOf(self)));
    // Converting a double outside the int32 range is undefined in C++, so the range is tested
    // first and such values become frame 0. NaN fails both comparisons and becomes 0 too.
    return f > -2147483648.0 && f < 2147483648.0 ? static_cast<int32_t>(f) : 0;
}

// The sprite of the first argument, or null after "Trying to draw non-existing sprite.".
const CSprite* ExistingSprite(int argc, RValue* args)
{
    // A null result means the error has already been reported, so callers just return without a
    // message of their own.
    const CSprite* s = Sprite_Get(NumberArgs_Int32(argc, args, 0));
    if (!s) Error_Report("%s", kNoSprite);
    return s;
}

// Vector and skeleton refusal (`vector` null: vector sprites are drawn); the skeleton message only
// warns when `warnOnly`.
bool Refused(const CSprite* s, const char* vector, const char* skeleton, bool warnOnly = false)
{
    // Passing null for the vector message turns this test off, which is how the stretched and
    // tiled forms let vector sprites through.
    if (s->kind == SPRITE_KIND_VECTOR && vector) {
        Error_Report("%s", vector);
        return true;
    }
    if (s->kind == SPRITE_KIND_SKELETON) {
        Error_Report("%s", skeleton);
        // With warnOnly the message has been reported but the result is false, so the caller goes
        // on and draws the skeleton sprite.
        return !warnOnly;
    }
    return false;
}

// The drawing instance of draw_sprite_ext: the caller when it draws its own sprite.
class DrawingInstanceFor {
public:
    // The previous drawing instance is captured in the initialiser, before the body replaces it,
    // so that the destructor can put it back.
    DrawingInstanceFor(CInstance* self, int32_t sprite) : saved_(Draw_GetDrawingInstance())
    {
        // The kind is tested before sprite_index is read, because script code can also run with a
        // plain object cast to CInstance as its self. A caller drawing some other sprite sets the
        // drawing instance to null instead of leaving the old one in place.
        const bool own = self && self->objectKind == OBJKIND_INSTANCE && self->sprite_index == sprite;
        Draw_SetDrawingInstance(own ? self : nullptr);
    }
    // Restoring in the destructor covers each way out of the scope, and lets these scopes nest.
    ~DrawingInstanceFor() { Draw_SetDrawingInstance(saved_); }
    // A copy would restore the saved instance a second time, at the end of its own life, so
    // copying is ruled out.
    DrawingInstanceFor(const DrawingInstanceFor&) = delete;
    DrawingInstanceFor& operator=(const DrawingInstanceFor&) = delete;

private:
    // The drawing instance that was current before this scope. It is only held for restoring, not
    // owned.
    CInstance* saved_;
};

void F_DrawSelf(RValue&, CInstance* self, CInstance*, int, RValue*) { draw_self(self); }

void F_DrawSprite(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float frame = FrameRuleA(self, argc, args);
    // The drawing instance is left as it stands here; only the _ext form sets it for the length of
    // the draw.
    if (const CSprite* s = ExistingSprite(argc, args)) s->DrawSimple(frame, F(argc, args, 2), F(argc, args, 3));
}

void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float frame = FrameRuleA(self, argc, args);
    const CSprite* s = ExistingSprite(argc, args);
    if (!s) return;
    // This has to be a named local: it must live until the function ends so that the Draw call
    // below runs with the drawing instance set. An unnamed temporary would be destroyed at the end
    // of its own statement, before the draw.
    const DrawingInstanceFor drawing(self, Arg_GetInt32(argc, args, 0));
    s->Draw(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6), C(argc, args, 7),
            F(argc, args, 8));
}

void F_DrawSpriteGeneral(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const int32_t frame = FrameRuleB(self, argc, args);
    const CSprite* s = ExistingSprite(argc, args);
    // The null test must come first, since Refused reads the sprite's kind. Both vector and
    // skeleton sprites stop here with a report.
    if (!s || Refused(s, "draw_sprite_general: not supported for vector sprites",
                      "draw_sprite_general: not supported for skeleton based sprites"))
        return;
    // Arguments 11 to 14 are four separate colour words and 15 is the last float, which matches
    // the count of 16 in kRows.
    s->DrawGeneral(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6), F(argc, args, 7),
                   F(argc, args, 8), F(argc, args, 9), F(argc, args, 10), C(argc, args, 11), C(argc, args, 12), C(argc, args, 13),
                   C(argc, args, 14), F(argc, args, 15));
}

void F_DrawSpritePart(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const int32_t frame = FrameRuleB(self, argc, args);
    const CSprite* s = ExistingSprite(argc, args);
    if (!s ||
        Refused(s, "draw_sprite_part: not supported for vector sprites", "draw_sprite_part: not supported for skeleton based sprites"))
        return;
    // The short form fills in scale 1, colour 0xFFFFFF and the current draw alpha. The _ext form
    // below reads the same four values from arguments 8 to 11.
    s->DrawPart(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6), F(argc, args, 7), 1, 1,
                0xFFFFFF, GR_Draw_GetAlpha());
}

void F_DrawSpritePartExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const int32_t frame = FrameRuleB(self, argc, args);
    const CSprite* s = ExistingSprite(argc, args);
    if (!s || Refused(s, "draw_sprite_part_ext: not supported for vector sprites",
                      "draw_sprite_part_ext: not supported for skeleton based sprites"))
        return;
    s->DrawPart(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6), F(argc, args, 7),
                F(argc, args, 8), F(argc, args, 9), C(argc, args, 10), F(argc, args, 11));
}

void F_DrawSpritePos(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const CSprite* s = ExistingSprite(argc, args);
    if (!s || Refused(s, "draw_sprite_pos: not supported for vector sprites", "draw_sprite_pos: not supported for skeleton based sprites"))
        return;
    // No frame rule is applied here: subimg goes to DrawPos as the int32 that was read, and the
    // calling instance plays no part.
    s->DrawPos(Arg_GetInt32(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6),
               F(argc, args, 7), F(argc, args, 8), F(argc, args, 9), 0xFFFFFFFF, F(argc, args, 10));
}

// Serves both script names; ext decides which message is used and whether the colour and alpha
// come from arguments or from defaults.
void Stretched(CInstance* self, int argc, RValue* args, bool ext)
{
    const int32_t frame = FrameRuleB(self, argc, args);
    const CSprite* s = ExistingSprite(argc, args);
    const char* message = ext ? "draw_sprite_stretched_ext: not supported for skeleton based sprites"
                              : "draw_sprite_stretched: not supported for skeleton based sprites";
    // With no vector message and warnOnly set, Refused returns false for every sprite kind, so
    // only a missing sprite ends the call here. A skeleton sprite is reported and still drawn.
    if (!s || Refused(s, nullptr, message, true)) return;
    // The conditional operator evaluates just the branch it picks, so the short form, which has
    // six arguments, does not touch arguments 6 and 7.
    s->DrawStretched(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), ext ? C(argc, args, 6) : 0xFFFFFF,
                     ext ? F(argc, args, 7) : GR_Draw_GetAlpha());
}
void F_DrawSpriteStretched(RValue&, CInstance* self, CInstance*, int argc, RValue* args) { Stretched(self, argc, args, false); }
void F_DrawSpriteStretchedExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args) { Stretched(self, argc, args, true); }

void Tiled(CInstance* self, int argc, RValue* args, bool ext)
{
    const CRoom* room = Room_Current();
    // The room comes first because its size bounds the tiling. Without one the call ends silently,
    // even when the sprite does not exist either.
    if (!room) return;
    const int32_t frame = FrameRuleB(self, argc, args);
    const CSprite* s = ExistingSprite(argc, args);
    const char* message = ext ? "draw_sprite_tiled_ext: not supported for skeleton based sprites"
                              : "draw_sprite_tiled: not supported for skeleton based sprites";
    if (!s || Refused(s, nullptr, message, true)) return;
    // The tiled area runs from (0, 0) to the room's width and height. The short form has only four
    // arguments, so scale, colour and alpha are read from the list for the _ext form alone.
    s->DrawTiled(frame, F(argc, args, 2), F(argc, args, 3), ext ? F(argc, args, 4) : 1, ext ? F(argc, args, 5) : 1, true, true, 0, 0,
                 static_cast<float>(room->width), static_cast<float>(room->height), ext ? C(argc, args, 6) : 0xFFFFFF,
                 ext ? F(argc, args, 7) : GR_Draw_GetAlpha());
}
void F_DrawSpriteTiled(RValue&, CInstance* self, CInstance*, int argc, RValue* args) { Tiled(self, argc, args, false); }
void F_DrawSpriteTiledExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args) { Tiled(self, argc, args, true); }

void F_DrawPath(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const CPath* path = Path_Get(Arg_GetInt32(argc, args, 0));
    if (!path) {
        Error_Report("Trying to drawn non-existing path.");
        return;
    }
    // An absolute path is drawn where its points lie, so the x and y arguments are ignored and an
    // offset of 0 is passed in their place.
    const bool absolute = Arg_GetBool(argc, args, 3);
    const int32_t n = path->GetDrawVertexCount();
    // An empty path ends here, before its count is turned into a size and used to ask for
    // vertices.
    if (n <= 0) return;
    // Holds x and y side by side, two floats for each vertex: 3 vertices need 6 floats, and vertex
    // 2 sits at indexes 4 and 5.
    std::vector<float> xy(static_cast<size_t>(n) * 2);
    path->GetDrawVertices(absolute ? 0 : F(argc, args, 1), absolute ? 0 : F(argc, args, 2), absolute, xy.data());
    // Depth and colour are read once, so the whole strip shares the values current at the time of
    // the call.
    const float z = GR_GetDepth();
    const uint32_t colour = GR_Draw_GetColourWord();
    // Exactly n vertices are reserved in the batch as one line strip without a texture. The loop
    // below must fill all of them, since the batch already counts them.
    auto* v = static_cast<VertexColour*>(VertexBuilder_AllocVerts(PR_LINESTRIP, nullptr, VERTEX_FORMAT_COLOUR, n));
    for (int32_t i = 0; i < n; ++i) v[i] = {xy[2 * static_cast<size_t>(i)], xy[2 * static_cast<size_t>(i) + 1], z, colour};
}

// ---- the draw stage's surfaces ----

bool SurfaceArg(int argc, RValue* args, int32_t* id)
{
    *id = Arg_GetInt32(argc, args, 0);
    // The id has been written by now, so callers get it in either case, but they should use it
    // only after a true result.
    if (DrawSurface_Exists(*id)) return true;
    Error_Report("%s", kNoSurface);
    return false;
}

// A surface's texture as a quad at (x, y) scaled and rotated (degrees) about that corner.
void SurfaceQuad(int32_t id, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha)
{
    // Scaling is applied to the size before rotation, so a 100 pixel wide surface at xs 0.5 gives
    // w = 50. A negative scale makes the quad extend to the other side of (x, y).
    const float w = static_cast<float>(DrawSurface_GetWidth(id)) * xs, h = static_cast<float>(DrawSurface_GetHeight(id)) * ys;
    const float a = angle * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    // Rotates an offset from the corner (x, y). At 90 degrees c is about 0 and s about 1, so the
    // offset (50, 0) lands at (x, y - 50): a positive angle turns toward smaller y.
    auto at = [&](float dx, float dy, float* px, float* py) { *px = x + dx * c + dy * s, *py = y - dx * s + dy * c; };
    float q[8];
    // The corners go round the quad in order: origin, end of the width, opposite corner, end of
    // the height. The texture coordinates 0, 0, 1, 1 below span the whole surface.
    at(0, 0, &q[0], &q[1]), at(w, 0, &q[2], &q[3]), at(w, h, &q[4], &q[5]), at(0, h, &q[6], &q[7]);
    uint32_t k[4];
    GR_QuadColours(colour, alpha, k);
    GR_AddTexturedQuad(DrawSurface_GetTexture(id), q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], 0, 0, 1, 1, k[0], k[1], k[2], k[3]);
}

void F_DrawSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Left unset here because SurfaceArg writes it before it makes its check.
    int32_t id;
    if (SurfaceArg(argc, args, &id)) SurfaceQuad(id, F(argc, args, 1), F(argc, args, 2), 1, 1, 0, 0xFFFFFF, GR_Draw_GetAlpha());
}
void F_DrawSurfaceExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t id;
    if (SurfaceArg(argc, args, &id))
        SurfaceQuad(id, F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), C(argc, args, 6),
                    F(argc, args, 7));
}
void F_DrawSurfaceStretched(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t id;
    // Width and height are given directly as arguments 3 and 4 instead of as scale factors, so
    // this skips SurfaceQuad and has no rotation.
    if (SurfaceArg(argc, args, &id))
        DrawSurface_DrawStretched(id, F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), 0xFFFFFF, GR_Draw_GetAlpha());
}
void F_DrawSurfaceStretchedExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t id;
    if (SurfaceArg(argc, args, &id))
        DrawSurface_DrawStretched(id, F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), C(argc, args, 5),
                                  F(argc, args, 6));
}
void F_DrawSurfacePart(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Surface_DrawPart(Arg_GetInt32(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                        F(argc, args, 5), F(argc, args, 6), 1, 1, 0xFFFFFF, GR_Draw_GetAlpha());
}
void F_DrawSurfacePartExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Surface_DrawPart(Arg_GetInt32(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                        F(argc, args, 5), F(argc, args, 6), F(argc, args, 7), F(argc, args, 8), C(argc, args, 9), F(argc, args, 10));
}
void F_DrawSurfaceGeneral(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t id;
    if (!SurfaceArg(argc, args, &id)) return;
    GR_Surface_DrawGeneral(id, F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6),
                           F(argc, args, 7), F(argc, args, 8), F(argc, args, 9), C(argc, args, 10), C(argc, args, 11), C(argc, args, 12),
                           C(argc, args, 13), F(argc, args, 14));
}
// Tiled over the current room's area (nothing without a room).
void SurfaceTiled(int argc, RValue* args, float xs, float ys, uint32_t colour, float alpha)
{
    int32_t id;
    // The surface is checked before the room, the reverse of the tiled sprite draw, so a missing
    // surface is reported even when there is no current room.
    if (!SurfaceArg(argc, args, &id)) return;
    const CRoom* room = Room_Current();
    if (!room) return;
    GR_Surface_DrawTiled(id, F(argc, args, 1), F(argc, args, 2), xs, ys, true, true, 0, 0, static_cast<float>(room->width),
                         static_cast<float>(room->height), colour, alpha);
}
void F_DrawSurfaceTiled(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SurfaceTiled(argc, args, 1, 1, 0xFFFFFF, GR_Draw_GetAlpha());
}
void F_DrawSurfaceTiledExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Scale, colour and alpha are decoded while the call is being set up, which is before
    // SurfaceTiled checks that the surface exists.
    SurfaceTiled(argc, args, F(argc, args, 3), F(argc, args, 4), C(argc, args, 5), F(argc, args, 6));
}

// ---- sprite_get_texture ----

constexpr BuiltinRow kRows[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    {"draw_path", F_DrawPath, 4},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
};

}  // namespace

// The span points at a constexpr array with static lifetime, so it stays valid for the whole run
// and callers need no copy.
std::span<const BuiltinRow> World_DrawBuiltinRows() { return kRows; }

void draw_self(CInstance* self)
{
    // A null caller is treated like a caller without a sprite and gives the same report.
    const CSprite* s = self ? Sprite_Get(self->sprite_index) : nullptr;
    if (!s) {
        Error_Report("%s", kNoSprite);
        return;
    }
    // Set without a comparison, because the sprite drawn here is by definition the instance's own.
    Draw_SetDrawingInstance(self);
    // A named scope that lasts to the end of the function, so the Draw call below runs with self
    // as the current skeleton instance.
    const SkeletonCurrentScope skeletonScope(self);
    s->Draw(self->GetImageIndex(), self->x, self->y, self->image_xscale, self->image_yscale, self->image_angle, self->image_blend,
            self->image_alpha);
    // Afterwards the drawing instance is null, whatever it was before the call; DrawingInstanceFor
    // puts the earlier one back instead.
    Draw_SetDrawingInstance(nullptr);
}

namespace {

// Rule C: a negative subimg is the instance's image index truncated toward zero.
float FrameRuleC(CInstance* self, float subimg) { return subimg < 0 ? std::trunc(ImageIndexOf(self)) : subimg; }

// The lookup of the direct forms. It differs from ExistingSprite in taking a plain index and in
// naming that index in the report.
const CSprite* RenderableSprite(int32_t sprite)
{
    const CSprite* s = Sprite_Get(sprite);
    if (!s) Error_Report("Unable to render sprite %d\n", sprite);
    return s;
}

}  // namespace

void draw_sprite(CInstance* self, int32_t sprite, float subimg, float x, float y)
{
    // Rule C treats each negative subimg alike: -1 and -3 with an image index of 2.9 both give
    // frame 2.
    if (const CSprite* s = RenderableSprite(sprite)) s->DrawSimple(FrameRuleC(self, subimg), x, y);
}

void draw_sprite_ext(CInstance* self, int32_t sprite, float subimg, float x, float y, float xscale, float yscale, float rot,
                     uint32_t colour, float alpha)
{
    const CSprite* s = RenderableSprite(sprite);
    if (!s) return;
    const DrawingInstanceFor drawing(self, sprite);
    // Only the low 24 bits of the colour are kept, so 0xFF00FF00 is drawn as 0x00FF00 and opacity
    // comes from alpha alone.
    s->Draw(FrameRuleC(self, subimg), x, y, xscale, yscale, rot, colour & 0xFFFFFF, alpha);
}

void draw_sprite_part(CInstance* self, int32_t sprite, int32_t subimg, float left, float top, float width, float height, float x, float y)
{
    const CSprite* s = RenderableSprite(sprite);
    if (!s) return;
    // The frame goes through float so that both kinds of direct form can share FrameRuleC. The
    // rule's result is already whole here, so casting back drops no fraction.
    const auto frame = static_cast<int32_t>(FrameRuleC(self, static_cast<float>(subimg)));
    s->DrawPart(frame, left, top, width, height, x, y, 1, 1, 0xFFFFFF, GR_Draw_GetAlpha());
}
