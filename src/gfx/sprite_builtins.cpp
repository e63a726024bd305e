// The sprite built-ins: queries and setters of size, origin, box and masks, run-time sprites
// (files, surfaces, copies, merges), prefetching, nine-slice settings, texture handles and the
// sprite description struct.
#include "gfx/sprite_builtins.h"

#include <cmath>

#include "core/array.h"
#include "core/console.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/builtin_rows.h"
#include "gfx/gpu_texture.h"
#include "gfx/nine_slice.h"
#include "gfx/sprite.h"
#include "gfx/surface_pixels.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "script/arguments.h"
#include "script/error.h"
#include "script/object_model.h"

namespace {

// Gives the sprite named by argument i, or null when the index is outside the table or its slot is
// empty. A negative index ends up null too, because Sprite_Get compares it as unsigned. The table
// keeps ownership, so test the pointer before use and do not hold it past a delete or replace.
CSprite* SpriteArg(int argc, RValue* args, int i = 0) { return Sprite_Get(Arg_GetInt32(argc, args, i)); }
// Reads a script flag as a number: 1 is on, while 0.5, 0 and negative numbers are off.
bool On(int argc, RValue* args, int i) { return Arg_GetReal(argc, args, i) > 0.5; }

// ---- queries ---------------------------------------------------------------------------------------
void F_SpriteExists(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { RValue_FromBool(&r, SpriteArg(argc, args) != nullptr); }
void F_SpriteGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // The index goes on unchecked because Sprite_GetName answers "<undefined>" for a bad one, so
    // this query never gives -1.
    RValue_SetString(&r, Sprite_GetName(Arg_GetInt32(argc, args, 0)));
}

// Shared body of the numeric getters: each passes a lambda that picks one field, and the value is
// widened to a double. A missing sprite gives -1 without a report. An origin can be -1 as well
// (sprite_set_offset accepts it), so only sprite_exists settles whether the sprite is there.
template <class F>
void Query(RValue& r, int argc, RValue* args, F value)
{
    const CSprite* s = SpriteArg(argc, args);
    RValue_FromReal(&r, s ? static_cast<double>(value(*s)) : -1.0);
}
void F_SpriteGetNumber(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Query(r, argc, args, [](const CSprite& s) { return s.frames; }); }
void F_SpriteGetWidth(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Query(r, argc, args, [](const CSprite& s) { return s.width; }); }
void F_SpriteGetHeight(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Query(r, argc, args, [](const CSprite& s) { return s.height; }); }
void F_SpriteGetXOffset(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Query(r, argc, args, [](const CSprite& s) { return s.xoffset; }); }
void F_SpriteGetYOffset(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Query(r, argc, args, [](const CSprite& s) { return s.yoffset; }); }
void F_SpriteGetBBoxMode(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Query(r, argc, args, [](const CSprite& s) { return s.bboxMode; }); }
void F_SpriteGetBBoxLeft(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Query(r, argc, args, [](const CSprite& s) { return s.bboxLeft; }); }
void F_SpriteGetBBoxRight(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Query(r, argc, args, [](const CSprite& s) { return s.bboxRight; }); }
void F_SpriteGetBBoxTop(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Query(r, argc, args, [](const CSprite& s) { return s.bboxTop; }); }
void F_SpriteGetBBoxBottom(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Query(r, argc, args, [](const CSprite& s) { return s.bboxBottom; }); }

// ---- setters -----------------------------------------------------------------------------------------
void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* s = SpriteArg(argc, args);
    if (!s || s->frames <= 0) return;
    // Refused before any field changes, so a vector sprite keeps its collision settings after the
    // report.
    if (s->kind == SPRITE_KIND_VECTOR) {
        Error_Report("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    const int32_t kind = Arg_GetInt32(argc, args, 7);
    // Kind 1 is a plain rectangle, which the box alone can answer; kinds 0, 2 and 3 depend on mask
    // pixels. CollisionKind still puts rotatedRect ahead of this flag.
    s->precise = kind != 1;
    // Moves the tolerance into the alpha byte of a 32-bit pixel: 128 becomes 0x80000000. Only the
    // low 8 bits count, so 256 acts as 0 and -1 as 255. The cast comes before the shift so that
    // values from 128 up do not run into a sign bit.
    const uint32_t tolerance = static_cast<uint32_t>(Arg_GetInt32(argc, args, 8) & 0xFF) << 24;
    s->SetCollisionMask(On(argc, args, 1), Arg_GetInt32(argc, args, 2), static_cast<float>(Arg_GetReal(argc, args, 3)),
                        static_cast<float>(Arg_GetReal(argc, args, 4)), static_cast<float>(Arg_GetReal(argc, args, 5)),
                        static_cast<float>(Arg_GetReal(argc, args, 6)), kind, tolerance);
}

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    s->xoffset = Arg_GetInt32(argc, args, 1), s->yoffset = Arg_GetInt32(argc, args, 2);
    // The radius is measured from the origin, so culling would use a stale distance without this.
    // For a 30 x 40 sprite it is 50 with the origin in a corner and 25 with it in the centre.
    s->ComputeCullRadius();
    // Instances keep a bounding box worked out from the sprite's origin and box, so those showing
    // this sprite must be told to recompute theirs. The mode and box setters below end the same
    // way.
    Sprite_MarkInstancesBBoxDirty(Arg_GetInt32(argc, args, 0));
}

void F_SpriteSetBBoxMode(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    s->SetBBoxMode(Arg_GetInt32(argc, args, 1));
    Sprite_MarkInstancesBBoxDirty(Arg_GetInt32(argc, args, 0));
}

void F_SpriteSetBBox(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    // Script order is left, top, right, bottom, in frame pixels with right and bottom inclusive:
    // 0, 0, 15, 15 covers a 16 x 16 area.
    s->SetBBox(static_cast<float>(Arg_GetReal(argc, args, 1)), static_cast<float>(Arg_GetReal(argc, args, 2)),
               static_cast<float>(Arg_GetReal(argc, args, 3)), static_cast<float>(Arg_GetReal(argc, args, 4)));
    Sprite_MarkInstancesBBoxDirty(Arg_GetInt32(argc, args, 0));
}

void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* d = SpriteArg(argc, args, 0);
    const CSprite* src = SpriteArg(argc, args, 1);
    if (!d || !src) return;
    // The destination is tested first, so when both sprites are vector sprites the message names
    // the one to be changed. A missing sprite was already dropped above without a report.
    if (d->kind == SPRITE_KIND_VECTOR) {
        Error_Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
        return;
    }
    if (src->kind == SPRITE_KIND_VECTOR) {
        Error_Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite");
        return;
    }
    d->SetAlphaFromSprite(*src);
}

// ---- run-time sprites -------------------------------------------------------------------------------
void F_SpriteAdd(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&r, -1);
    // Scripts cannot choose two of the parameters here: precise and preload are both passed as
    // false. Arguments 2 and 3 are background removal and smoothing, 4 and 5 the origin.
    RValue_FromReal(&r, Sprite_Add(Arg_GetString(argc, args, 0), Arg_GetInt32(argc, args, 1), false, On(argc, args, 2), On(argc, args, 3),
                                   false, Arg_GetInt32(argc, args, 4), Arg_GetInt32(argc, args, 5)));
}

void F_SpriteAddExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&r, -1);
    // Unlike sprite_add there are no image flags, so the origin sits at arguments 2 and 3. An
    // index returned here may belong to a sprite whose frames are still being decoded; they arrive
    // with a later Sprite_UpdateImageRequests.
    RValue_FromReal(&r, Sprite_AddExt(Arg_GetString(argc, args, 0), Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2),
                                      Arg_GetInt32(argc, args, 3), Arg_GetBool(argc, args, 4)));
}

void F_SpriteCreateFromSurface(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // The slot is made before the surface is read, so the script gets a valid index even when the
    // capture fails; the sprite then simply stays empty.
    const int32_t index = Sprite_CreateEmpty();
    RValue_FromReal(&r, index);
    std::unique_ptr<TBitmap> bitmap = GR_Surface_Screenshot_Part(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1),
                                                                 Arg_GetInt32(argc, args, 2), Arg_GetInt32(argc, args, 3),
                                                                 Arg_GetInt32(argc, args, 4));
    if (!bitmap) return;
    const bool removeBack = On(argc, args, 5);
    // Background removal and keeping the captured alpha exclude each other, hence direct is the
    // negation of removeBack. With direct on, the bitmap's own alpha is kept and the smoothing
    // flag has no effect. Masks are always asked for as precise, and preload is off.
    Sprite_Get(index)->SetFromBitmap(bitmap.get(), true, removeBack, On(argc, args, 6), false, Arg_GetInt32(argc, args, 7),
                                     Arg_GetInt32(argc, args, 8), !removeBack);
}

void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    if (s->kind == SPRITE_KIND_VECTOR) {
        Error_Report("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    // A new frame is appended to the sprite's own pixel copies. Sprites from the game data draw
    // straight from texture pages and hold no bitmaps until these are read back, which
    // sprite_duplicate does for its copy.
    if (s->bitmaps.empty()) {
        Error_Report("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    // Argument 0 is the sprite here, so the surface and its rectangle sit one place later than in
    // sprite_create_from_surface.
    std::unique_ptr<TBitmap> bitmap = GR_Surface_Screenshot_Part(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2),
                                                                 Arg_GetInt32(argc, args, 3), Arg_GetInt32(argc, args, 4),
                                                                 Arg_GetInt32(argc, args, 5));
    if (!bitmap) return;
    const bool removeBack = On(argc, args, 6);
    s->AddFrameFromBitmap(bitmap.get(), removeBack, On(argc, args, 7), !removeBack);
}

void F_SpriteReplace(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    // Sprite_Replace would make a new sprite in an empty slot, so this test is what limits the
    // built-in to existing sprites. It also splits the results: -1 for no such sprite, 0 when the
    // file could not be used, 1 when replaced.
    if (!Sprite_Exists(index)) {
        RValue_FromReal(&r, -1);
        return;
    }
    // Precise and preload are both fixed to true, the opposite of what sprite_add passes.
    const bool ok = Sprite_Replace(index, Arg_GetString(argc, args, 1), Arg_GetInt32(argc, args, 2), true, On(argc, args, 3),
                                   On(argc, args, 4), true, Arg_GetInt32(argc, args, 5), Arg_GetInt32(argc, args, 6));
    RValue_FromReal(&r, ok ? 1 : 0);
}

void F_SpriteDelete(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    // The outer test keeps a missing sprite (-1) apart from the outcome of the delete itself (1 or
    // 0).
    RValue_FromReal(&r, Sprite_Exists(index) ? (Sprite_Delete(index) ? 1 : 0) : -1);
}

void F_SpriteDuplicate(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const CSprite* s = SpriteArg(argc, args);
    if (!s) {
        RValue_FromReal(&r, -1);
        return;
    }
    // Sprite_Duplicate works by copying bitmaps, and the copy takes nothing from vector or
    // skeleton sources, so both kinds are refused before a slot is appended for them.
    if (s->kind == SPRITE_KIND_VECTOR) return Error_Report("sprite_duplicate: not supported for vector sprites");
    if (s->kind == SPRITE_KIND_SKELETON) return Error_Report("sprite_duplicate: not supported for skeleton based sprites");
    RValue_FromReal(&r, Sprite_Duplicate(Arg_GetInt32(argc, args, 0)));
}

// The checks shared by sprite_assign and sprite_merge, with the verb in the messages; false after
// a report.
bool CopyChecks(const CSprite* d, const CSprite* s, const char* verb, const char* missing)
{
    // Must come first, since the tests below read both pointers.
    if (!d || !s) {
        Error_Report("%s", missing);
        return false;
    }
    // The comma expression makes the report and then yields false. Vector tests run before
    // skeleton tests, so a skeleton destination with a vector source is reported as a vector
    // source; only the first mismatch is named.
    if (d->kind == SPRITE_KIND_VECTOR)
        return Error_Report("sprite_%s: not supported for vector sprites - destination sprite is a vector sprite", verb), false;
    if (s->kind == SPRITE_KIND_VECTOR)
        return Error_Report("sprite_%s: not supported for vector sprites - source sprite is a vector sprite", verb), false;
    if (d->kind == SPRITE_KIND_SKELETON)
        return Error_Report("sprite_%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite", verb), false;
    if (s->kind == SPRITE_KIND_SKELETON)
        return Error_Report("sprite_%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", verb), false;
    return true;
}

void F_SpriteAssign(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Sprite_Assign could fill an empty destination slot, but these checks demand that both
    // sprites exist, so scripts can only assign over a live one.
    if (!CopyChecks(SpriteArg(argc, args, 0), SpriteArg(argc, args, 1), "assign", "Cannot assign to or from non-existing sprite")) return;
    if (!Sprite_Assign(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1))) Error_Report("Error assigning a sprite.");
}

void F_SpriteMerge(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* d = SpriteArg(argc, args, 0);
    const CSprite* s = SpriteArg(argc, args, 1);
    if (!CopyChecks(d, s, "merge", "Cannot merge to or from non-existing sprite")) return;
    // Bitmaps are not checked here: Merge itself raises the error when either sprite has none.
    d->Merge(*s);
}

// ---- textures on the GPU -------------------------------------------------------------------------------
// Every frame's texture row, as the prefetch and flush forms walk them.
template <class F>
void ForEachFrameRow(const CSprite& s, F f)
{
    // Calls f once per frame, not once per texture, so frames that share a page pass the same id
    // again. f must accept repeats, and -1 for a frame without a texture.
    for (int32_t i = 0; i < s.frames; ++i) {
        const intptr_t h = s.GetFrameHandle(i);
        int32_t id = -1;
        // What the handle means depends on the sprite: with no page entries it is a texture id
        // widened to pointer size, otherwise it is the address of an entry. Casting it the wrong
        // way would read a small id as memory.
        if (s.entries.empty()) id = static_cast<int32_t>(h);
        else if (h != -1) id = reinterpret_cast<const TexturePageEntry*>(h)->textureId;
        f(id);
    }
}

// 0 handled, -1 refused (vector or skeleton), 1 missing. `who` names the built-in in messages.
int32_t PrefetchOne(int32_t index, const char* who, bool flush)
{
    // The two failure codes are kept apart for Multi, which stops at -1 but carries on past 1.
    const CSprite* s = Sprite_Get(index);
    if (!s) {
        OutputConsole->Output("%s: Sprite id %d not found\n", who, index);
        return 1;
    }
    if (s->kind == SPRITE_KIND_VECTOR) {
        OutputConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", who, index);
        return -1;
    }
    if (s->kind == SPRITE_KIND_SKELETON) {
        OutputConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", who, index);
        return -1;
    }
    ForEachFrameRow(*s, [flush](int32_t id) {
        TextureEntry* row = flush ? GR_Texture_Find(id) : GR_Texture_Get(id, true, true, false, false);
        // Borrowed rows and rows with no texture object are passed over silently, and the sprite
        // still counts as handled.
        if (!row || row->borrowed || !row->texture) return;
        if (flush) Graphics::FlushTexture(row->texture);
        else Graphics::UploadTexture(row->texture);
    });
    return 0;
}

void F_SpritePrefetch(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t out = PrefetchOne(Arg_GetInt32(argc, args, 0), "sprite_prefetch", false);
    // A missing sprite has been logged but is reported to the script as 0, so -1 is left to mean a
    // vector or skeleton sprite.
    RValue_FromReal(&r, out == 1 ? 0 : out);
}

void F_SpriteFlush(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // Vertices already batched may still refer to these textures, so they are sent off before the
    // textures are flushed.
    if (SpriteArg(argc, args)) VertexBuilder_Flush();
    const int32_t out = PrefetchOne(Arg_GetInt32(argc, args, 0), "sprite_flush", true);
    RValue_FromReal(&r, out == 1 ? 0 : out);
}

void Multi(RValue& r, int argc, RValue* args, const char* who, bool flush)
{
    // This -1 stands for every early return below; 0 replaces it only once the whole array has
    // been walked.
    RValue_FromReal(&r, -1);
    if (argc < 1 || args[0].kind != KIND_ARRAY) {
        OutputConsole->Output("%s: parameter should be array of sprite indices\n", who);
        return;
    }
    RefDynamicArrayOfRValue* a = args[0].arr;
    // An empty array may have no item storage and is accepted with result 0; a non-empty one
    // without storage is refused.
    if (!a || (Array_Length(a) > 0 && !a->items)) {
        OutputConsole->Output("%s: array parameter invalid\n", who);
        return;
    }
    // One batch flush ahead of the loop is enough, as nothing is drawn between the sprites.
    if (flush) VertexBuilder_Flush();
    // A refused sprite ends the walk but undoes nothing. With [3, 999, 5], where 999 is missing
    // and 5 is a vector sprite, 3 is handled, 999 is only logged, and 5 makes the result -1.
    for (int32_t i = 0; i < Array_Length(a); ++i)
        if (PrefetchOne(RValue_ToInt32(&a->items[i]), who, flush) == -1) return;
    RValue_FromReal(&r, 0);
}
void F_SpritePrefetchMulti(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Multi(r, argc, args, "sprite_prefetch_multi", false); }
void F_SpriteFlushMulti(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Multi(r, argc, args, "sprite_flush_multi", true); }

// ---- playback speed ----------------------------------------------------------------------------------
void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* s = SpriteArg(argc, args);
    // A bad index is only logged in the speed built-ins, with no runtime error.
    if (!s) return (void)OutputConsole->Output("Sprite id %d not found\n", Arg_GetInt32(argc, args, 0));
    s->playbackSpeed = static_cast<float>(Arg_GetReal(argc, args, 1));
    // Stored unchecked: 1 means frames per game frame, and other values are treated as frames per
    // second. A speed of 15 per second at 60 game frames per second advances 0.25 frame each time.
    s->playbackSpeedType = Arg_GetInt32(argc, args, 2);
}
void F_SpriteGetSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&r, -1);
    const CSprite* s = SpriteArg(argc, args);
    if (!s) return (void)OutputConsole->Output("Sprite id %d not found\n", Arg_GetInt32(argc, args, 0));
    // The speed is stored as a float, so 0.1 reads back as about 0.100000001.
    RValue_FromReal(&r, s->playbackSpeed);
}
void F_SpriteGetSpeedType(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&r, -1);
    const CSprite* s = SpriteArg(argc, args);
    if (!s) return (void)OutputConsole->Output("Sprite id %d not found\n", Arg_GetInt32(argc, args, 0));
    RValue_FromReal(&r, s->playbackSpeedType);
}

// ---- nine-slice ----------------------------------------------------------------------------------------
void SetObject(RValue& r, QZObjectBase* o)
{
    // Releases whatever the result held before its fields are overwritten by hand; otherwise a
    // string or array in it would lose its last reference without being freed.
    RValue_Destroy(&r);
    r.flags = 0;
    r.obj = o;
    r.kind = KIND_OBJECT;
}

void F_SpriteGetNineSlice(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&r, -1);
    if (argc != 1) return Error_Report("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    CSprite* s = SpriteArg(argc, args);
    if (!s) return (void)OutputConsole->Output("Sprite id %d not found\n", Arg_GetInt32(argc, args, 0));
    // Settings are made on first request, so the script gets an object it can edit and the edits
    // reach the sprite. Asking alone therefore attaches one, though drawing changes only when the
    // settings' own switch is on.
    if (!s->nineSlice) s->SetNineSlice(new CNineSliceData());
    // Raised wherever this code hands a settings object to a script, including the create and info
    // built-ins.
    s->nineSlice->scriptVisible = true;
    SetObject(r, s->nineSlice);
}

void F_SpriteSetNineSlice(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&r, -1);
    if (argc != 2) return Error_Report("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    CSprite* s = SpriteArg(argc, args);
    if (!s) return (void)OutputConsole->Output("Sprite id %d not found\n", Arg_GetInt32(argc, args, 0));
    const RValue& v = args[1];
    // The cast below is valid only for this object kind, so the value kind, the pointer and the
    // object kind are all tested first, in that order. The object itself is attached, so passing
    // it to two sprites makes them share one set of settings.
    if (v.kind == KIND_OBJECT && v.obj && v.obj->objectKind == OBJKIND_NINESLICE) {
        static_cast<CNineSliceData*>(v.obj)->scriptVisible = true;
        s->SetNineSlice(static_cast<CNineSliceData*>(v.obj));
    } else if (v.kind != KIND_OBJECT && RValue_ToInt32(&v) == -1) {
        // Only a non-object value that converts to -1 detaches. Objects of another kind skip the
        // number conversion and end in the message below.
        s->SetNineSlice(nullptr);
    } else {
        OutputConsole->Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
    }
}

void F_SpriteNineSliceCreate(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    // The new object belongs to no sprite, so until sprite_set_nineslice attaches it only script
    // values keep it alive.
    auto* n = new CNineSliceData();
    n->scriptVisible = true;
    SetObject(r, n);
}

// ---- textures and description -----------------------------------------------------------------------------
SpriteCallerFrameHook g_callerFrame = nullptr;

// Reads a frame argument, where a negative number means the calling instance's current image
// index. Without a hook the negative value passes through, and the wrapping done by both users
// counts it back from the end: -1 is the last frame.
int32_t FrameArg(int argc, RValue* args, int i)
{
    const int32_t f = Arg_GetInt32(argc, args, i);
    return f < 0 && g_callerFrame ? g_callerFrame() : f;
}

void F_SpriteGetUVs(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const CSprite* s = SpriteArg(argc, args);
    if (!s) return Error_Report("Trying to get texture from non-existing sprite.");
    if (s->kind == SPRITE_KIND_VECTOR) return Error_Report("sprite_get_uvs: not supported for vector sprites");
    // These defaults describe an untrimmed frame that fills its texture, and are returned as they
    // are when the frame has no page entry or its texture is not found. Order: left, top, right,
    // bottom, x offset, y offset, width ratio, height ratio.
    double out[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const int32_t frame = s->WrapFrame(FrameArg(argc, args, 1));
    // Wrapping is done against the frame count, which says nothing about the entry list: a sprite
    // may hold bare textures and no entries at all, so the list's size is checked separately.
    const TexturePageEntry* e = frame < static_cast<int32_t>(s->entries.size()) ? s->entries[static_cast<size_t>(frame)] : nullptr;
    const TextureEntry* row = e ? GR_Texture_Find(e->textureId) : nullptr;
    if (e && row) {
        // Turns page pixels into 0 to 1 texture coordinates: an entry at x 256 with a crop width
        // of 64 on a 1024 wide texture spans 0.25 to 0.3125.
        out[0] = e->x * row->invTextureWidth, out[1] = e->y * row->invTextureHeight;
        out[2] = (e->x + e->cropWidth) * row->invTextureWidth, out[3] = (e->y + e->cropHeight) * row->invTextureHeight;
        out[4] = e->xOffset, out[5] = e->yOffset;
        // The share of the original frame left after trimming: 48 of 64 pixels gives 0.75. A zero
        // original size gives 1 and avoids the division.
        out[6] = e->originalWidth ? double(e->width) / e->originalWidth : 1.0;
        out[7] = e->originalHeight ? double(e->height) / e->originalHeight : 1.0;
    }
    RValue_MakeRealArray(r, 8, out);
}

void F_SpriteGetTexture(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const CSprite* s = SpriteArg(argc, args);
    if (!s) return Error_Report("Trying to get texture from non-existing sprite.");
    RValue_FromReal(&r, -1);
    if (s->kind == SPRITE_KIND_VECTOR) return Error_Report("sprite_get_texture: not supported for vector sprites");
    if (s->kind == SPRITE_KIND_SKELETON) return Error_Report("sprite_get_texture: not supported for skeleton based sprites");
    // A page entry goes to scripts as its handle (a number they hand back, never read as memory).
    r.kind = KIND_INT64;
    // A 64-bit integer keeps every bit of a pointer-sized handle, while a double is exact only up
    // to 2^53. The fields can be set directly because the result holds a plain number at this
    // point, with nothing to release.
    r.i64 = static_cast<int64_t>(s->GetFrameHandle(FrameArg(argc, args, 1)));
}

void F_SpriteGetInfo(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    QZObjectBase* o = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    Struct_InitPlainObject(o);
    o->AddReal("width", s->width, 0), o->AddReal("height", s->height, 0);
    o->AddReal("xoffset", s->xoffset, 0), o->AddReal("yoffset", s->yoffset, 0);
    o->AddBool("transparent", s->transparent, 0), o->AddBool("smooth", s->smooth, 0), o->AddBool("preload", s->preload, 0);
    o->AddReal("type", s->kind, 0);
    o->AddReal("bbox_left", s->bboxLeft, 0), o->AddReal("bbox_top", s->bboxTop, 0);
    o->AddReal("bbox_right", s->bboxRight, 0), o->AddReal("bbox_bottom", s->bboxBottom, 0);
    o->AddString("name", Sprite_GetName(Arg_GetInt32(argc, args, 0)), 0);
    o->AddReal("num_subimages", s->frames, 0);
    // Both values are constants here; the sprite's actual rate comes from sprite_get_speed and
    // sprite_get_speed_type.
    o->AddReal("frame_speed", 1, 0), o->AddReal("frame_type", -1, 0);  // sequences are not read by this runner
    o->AddBool("use_mask", s->precise, 0), o->AddBool("rotated_bounds", s->rotatedRect, 0);
    // Masks made at run time take the place of the game data's masks, so the latter are counted
    // only when there are none of the former.
    o->AddReal("num_masks", !s->masks.empty() ? static_cast<double>(s->masks.size()) : s->dataMaskCount, 0);
    if (s->kind == SPRITE_KIND_BITMAP) {
        RValue frames;
        RValue_InitUnset(&frames);
        RValue_SetNewArray(&frames, o);
        for (size_t i = 0; i < s->entries.size(); ++i) {
            const TexturePageEntry* e = s->entries[i];
            // Skipping keeps the positions: if frame 1 has no entry, frames 0 and 2 still land at
            // array indices 0 and 2, so the index remains the frame number.
            if (!e) continue;
            QZObjectBase* f = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
            Struct_InitPlainObject(f);
            f->AddReal("x", e->x, 0), f->AddReal("y", e->y, 0), f->AddReal("w", e->width, 0), f->AddReal("h", e->height, 0);
            f->AddReal("x_offset", e->xOffset, 0), f->AddReal("y_offset", e->yOffset, 0);
            f->AddReal("crop_width", e->cropWidth, 0), f->AddReal("crop_height", e->cropHeight, 0);
            f->AddReal("original_width", e->originalWidth, 0), f->AddReal("original_height", e->originalHeight, 0);
            f->AddReal("texture", e->textureId, 0);
            RValue fv;
            fv.flags = 0, fv.obj = f, fv.kind = KIND_OBJECT;
            Array_SetValue(&frames, &fv, o, static_cast<int32_t>(i));
        }
        o->AddRValue("frames", &frames, 0);
        // The local hold on the array is dropped only after the struct has been given it.
        RValue_Destroy(&frames);
    }
    // The info hook is optional and is installed by the world, so it is tested along with the
    // skeleton before the call.
    if (s->kind == SPRITE_KIND_SKELETON && s->skeleton && Sprite_SkeletonHooks().info) Sprite_SkeletonHooks().info(*s, o);
    // The member appears only when settings are already attached; unlike sprite_get_nineslice,
    // describing a sprite creates none.
    if (s->nineSlice) {
        s->nineSlice->scriptVisible = true;
        o->AddObject("nineslice", s->nineSlice, 0);
    }
    SetObject(r, o);
}

// Each row gives the script name, the handler and its argument count. The count has to cover the
// highest argument the handler reads: sprite_collision_mask reads arguments 0 to 8, hence 9.
// Change both together.
constexpr BuiltinRow kRows[] = {
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_add_ext", F_SpriteAddExt, 5},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_prefetch", F_SpritePrefetch, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
    {"sprite_flush", F_SpriteFlush, 1},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1},
    {"sprite_set_speed", F_SpriteSetSpeed, 3},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1},
    {"sprite_get_speed", F_SpriteGetSpeed, 1},
    {"sprite_get_nineslice", F_SpriteGetNineSlice, 1},
    {"sprite_set_nineslice", F_SpriteSetNineSlice, 2},
    {"sprite_nineslice_create", F_SpriteNineSliceCreate, 0},
    {"sprite_get_uvs", F_SpriteGetUVs, 2},
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"sprite_get_info", F_SpriteGetInfo, 1},
};

}  // namespace

// Passing null removes the hook, after which negative frames count back from the end.
void Sprite_SetCallerFrameHook(SpriteCallerFrameHook hook) { g_callerFrame = hook; }

// The span refers to a constant table with static lifetime, so callers may keep it.
std::span<const BuiltinRow> GR_SpriteBuiltinRows() { return kRows; }
