// The surface built-ins, the texture size and coordinate built-ins and the global texture scale.
#include "gfx/surface_builtins.h"

#include <cstring>

#include "core/array.h"
#include "core/rvalue.h"
#include "gfx/gpu_texture.h"
#include "gfx/image_decode.h"
#include "gfx/image_save_builtins.h"
#include "gfx/pixel_value.h"
#include "gfx/surface.h"
#include "gfx/surface_pixels.h"
#include "gfx/texture_table.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// Turns script calls into operations on surfaces and textures: each routine reads its arguments,
// checks them where scripts can go wrong, calls the surface or texture layer and stores a number,
// pointer or array in `result`. After most reported errors the routine returns without touching
// `result`. Texture handles travel as pointer values that hold a table row number and are cast
// back when a script passes them in. The registration at the end ties script names to the routines
// and has to run before scripts can call them by these names.
constexpr const char* kNoSurface = "Trying to use non-existing surface.";
// Applies to surface_resize alone; surface_create is bounded by the texture limit of the surface
// table instead.
constexpr int32_t kMaxResize = 8192;

void Real(RValue& result, double value) { RValue_AssignReal(&result, value); }

// The pointer carries a number, not an address: texture row 12 becomes the pointer value 12, and a
// missing surface's -1 survives the cast back to int32. The old value is destroyed first because
// the fields are overwritten directly.
void Pointer(RValue& result, intptr_t value)
{
    RValue_Destroy(&result);
    result.ptr = reinterpret_cast<void*>(value);
    result.kind = KIND_PTR;
}

void Reals(RValue& result, const float (&values)[8])
{
    RValue_Destroy(&result);
    RValue_SetNewArray(&result, nullptr);
    // Sized before filling, so that the eight item slots exist when they are written.
    result.arr->Resize(8);
    for (int i = 7; i >= 0; --i) RValue_FromReal(&result.arr->items[i], values[i]);
}

// Shared by both pixel built-ins. An unknown surface is an error, but a surface whose pixel can't
// be read quietly gives 0.
void GetPixel(RValue& result, int argc, RValue* args, bool colourOnly)
{
    const int32_t id = Arg_GetInt32(argc, args, 0);
    const SurfaceEntry* e = GR_Surface_Find(id);
    if (!e) {
        Error_Report("%s", kNoSurface);
        return;
    }
    // Set before the reads, so that the early returns below leave 0 behind.
    Real(result, 0);
    D3DTexture* texture = GR_Texture_GetD3D(e->texture);
    if (!texture) return;
    const std::vector<uint8_t> pixel = Graphics::ReadTexturePixels(texture, Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), 1, 1);
    // Fewer bytes than one pixel means that the read failed. The separate empty test covers a
    // format whose pixel size is given as 0, where the size comparison alone would let an empty
    // buffer through.
    if (pixel.size() < static_cast<size_t>(GR_PixelBytes(texture->format)) || pixel.empty()) return;
    GR_PixelToValue(result, pixel.data(), texture->format);
    // A packed colour 0xFF3366CC becomes 0x3366CC. It goes through int64 because values with the
    // top byte set, here 4281558732, don't fit in an int32.
    if (!colourOnly) return;
    // surface_getpixel: the colour without alpha, or the first three channels.
    if (RValue_GetKind(&result) == KIND_REAL) Real(result, static_cast<double>(static_cast<int64_t>(result.real) & 0xFFFFFF));
    else if (RValue_GetKind(&result) == KIND_ARRAY && result.arr) result.arr->Resize(3);
}

}  // namespace

void F_SurfaceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t width = Arg_GetInt32(argc, args, 0), height = Arg_GetInt32(argc, args, 1);
    // Only the lower bound is checked here. A side above 16384 passes, fails in GR_Surface_Create
    // and reaches the script as -1.
    if (width <= 0 || height <= 0) {
        Error_Report("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    int32_t format = TEXFMT_RGBA8;
    // The format is optional, so the routine looks at `argc` itself; with two arguments the
    // surface is rgba8unorm.
    if (argc > 2) {
        format = Arg_GetInt32(argc, args, 2);
        if (!GR_Surface_IsFormatValid(format)) {
            Error_Report("Surface can't be created with format %d\n", format);
            return;
        }
        // Asked after the kind check because, with a device, this test looks only at what the
        // device can do and not at whether the format is a surface kind.
        if (!GR_D3D_IsSurfaceFormatSupported(format)) {
            Error_Report("Platform doesn't support surface created with format %d\n", format);
            return;
        }
    }
    const int32_t id = GR_Surface_Create(width, height, -1, format);
    GR_LogResourceEvent("Create %ix%i surface (id %i)", width, height, id);
    Real(result, id);
}

void F_SurfaceCreateExt(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Error_Report("surface_create_ext() not supported");
    Real(result, -1);
}

void F_SurfaceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, GR_Surface_Exists(Arg_GetInt32(argc, args, 0)) ? 1 : 0);
}

void F_SurfaceFree(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t id = Arg_GetInt32(argc, args, 0);
    // Negative ids are dropped before the stack check: empty target slots hold -1, so freeing -1
    // would otherwise be reported as a surface in use.
    if (id < 0) return;
    // Releasing a bound surface would pop the stack behind the script's back, so this is refused
    // while any slot or entry refers to it.
    if (GR_Surface_IsOnStack(id)) {
        Error_Report("Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface stack.");
        return;
    }
    // Without `force` the application surface is left alone.
    GR_Surface_Free(id, false);
    GR_LogResourceEvent("Free surface (id %i)", id);
}

void F_SurfaceResize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t id = Arg_GetInt32(argc, args, 0), width = Arg_GetInt32(argc, args, 1), height = Arg_GetInt32(argc, args, 2);
    // Both ends are included: 1 and 8192 are accepted, 0 and 8193 are not.
    if (width < 1 || width > kMaxResize || height < 1 || height > kMaxResize) {
        Error_Report("Invalid surface dimensions");
        return;
    }
    // The application surface is not touched here. The request is only recorded, a later one
    // replaces it, and the script gets 1 before any resizing has happened.
    if (id == GR_GetApplicationSurface()) {
        GR_ApplicationSurfaceResize() = AppSurfaceResize{true, width, height};
        Real(result, 1);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        Error_Report("Surface does not exist");
        return;
    }
    // A result of 0 can mean two things: the surface was on the stack and is unchanged, or its new
    // texture could not be made and the surface no longer exists.
    const bool done = GR_Surface_Resize(id, width, height);
    if (done) GR_LogResourceEvent("Resize surface to %ix%i (id %i)", width, height, id);
    Real(result, done ? 1 : 0);
}

void F_SurfaceGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An unknown id gives -1 without an error report, as do the height and the texture.
    Real(result, GR_Surface_GetWidth(Arg_GetInt32(argc, args, 0)));
}

void F_SurfaceGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, GR_Surface_GetHeight(Arg_GetInt32(argc, args, 0)));
}

void F_SurfaceGetFormat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, GR_Surface_GetFormat(Arg_GetInt32(argc, args, 0)));
}

void F_SurfaceGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Pointer(result, GR_Surface_GetTexture(Arg_GetInt32(argc, args, 0)));
}

void F_SurfaceGetTarget(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_Surface_GetTarget()); }

void F_SurfaceGetTargetExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, GR_Surface_GetTargetExt(Arg_GetInt32(argc, args, 0)));
}

void F_SurfaceSetTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Slot 0 pushes a stack entry, so a script must answer each successful call with
    // surface_reset_target.
    Real(result, GR_Surface_SetTarget(0, Arg_GetInt32(argc, args, 0)) ? 1 : 0);
}

void F_SurfaceSetTargetExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The slot comes first, then the surface. Slot 0 behaves exactly like surface_set_target and
    // needs its reset; slots 1 to 3 push nothing and are put back by the reset of the enclosing
    // set.
    Real(result, GR_Surface_SetTarget(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1)) ? 1 : 0);
}

void F_SurfaceResetTarget(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_Surface_ResetTarget() ? 1 : 0); }

void F_SurfaceDepthDisable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The script's switch says "disabled" while the stored one says "enabled", so both depth
    // built-ins invert it.
    GR_Surface_SetDepthEnabled(!Arg_GetBool(argc, args, 0));
}

void F_SurfaceGetDepthDisable(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_Surface_DepthEnabled() ? 0 : 1); }

void F_SurfaceFormatIsSupported(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t format = Arg_GetInt32(argc, args, 0);
    // Both tests are needed, since a device may well support a format that is not a surface kind.
    Real(result, GR_Surface_IsFormatValid(format) && GR_D3D_IsSurfaceFormatSupported(format) ? 1 : 0);
}

void F_SurfaceGetPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { GetPixel(result, argc, args, true); }
void F_SurfaceGetPixelExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { GetPixel(result, argc, args, false); }

void F_SurfaceCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t destination = Arg_GetInt32(argc, args, 0), source = Arg_GetInt32(argc, args, 3);
    if (!GR_Surface_Exists(destination) || !GR_Surface_Exists(source)) {
        Error_Report("%s", kNoSurface);
        return;
    }
    // Copies the whole source: a 64x32 surface is passed as the part 0, 0, 64, 32. For the
    // application surface the getters answer with its wanted size.
    GR_Surface_Copy(destination, Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), source, 0, 0, GR_Surface_GetWidth(source),
                    GR_Surface_GetHeight(source));
}

void F_SurfaceCopyPart(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t destination = Arg_GetInt32(argc, args, 0), source = Arg_GetInt32(argc, args, 3);
    if (!GR_Surface_Exists(destination) || !GR_Surface_Exists(source)) {
        Error_Report("%s", kNoSurface);
        return;
    }
    // Arguments 4 to 7 are the source's left, top, width and height, passed on without a range
    // check here.
    GR_Surface_Copy(destination, Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), source, Arg_GetInt32(argc, args, 4),
                    Arg_GetInt32(argc, args, 5), Arg_GetInt32(argc, args, 6), Arg_GetInt32(argc, args, 7));
}

void F_TextureGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Undoes the cast made when the handle was given out, back to a table row number.
    Real(result, GR_Texture_GetUExtent(static_cast<int32_t>(Arg_GetPtr(argc, args, 0))));
}

void F_TextureGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, GR_Texture_GetVExtent(static_cast<int32_t>(Arg_GetPtr(argc, args, 0))));
}

void F_TextureGetUvs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // These defaults describe a whole, untrimmed texture and are what the script gets when the
    // handle leads to no usable page entry, since TexturePage_GetUvs then writes nothing.
    float uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    TexturePage_GetUvs(GR_TexturePageEntry_FromHandle(Arg_GetPtr(argc, args, 0)), uvs);
    Reals(result, uvs);
}

void F_TextureGlobalScale(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t scale = Arg_GetInt32(argc, args, 0);
    // A power of two shares no bit with the number below it: 8 & 7 is 0 and passes, 6 & 5 is 4 and
    // is refused. Zero needs the first test, because 0 & -1 is 0 too.
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        Error_Report("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    Image_SetGlobalTextureScale(scale);
}

void F_TexturePreload(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Texture_Preload(static_cast<int32_t>(Arg_GetPtr(argc, args, 0)));
}

void F_TextureSetPriority(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Texture_Touch(static_cast<int32_t>(Arg_GetPtr(argc, args, 0)), Arg_GetInt32(argc, args, 1));
}

// Leaves `out` untouched when there is no entry or the texture has no size, so the caller must
// fill in defaults first.
void TexturePage_GetUvs(const TexturePageEntry* entry, float out[8])
{
    const TextureEntry* row = entry ? GR_Texture_Get(entry->textureId) : nullptr;
    if (!row || row->textureWidth <= 0 || row->textureHeight <= 0) return;
    // With a 256x128 texture and a 32x16 crop at 64, 32, the corners come out as 0.25, 0.25 and
    // 0.375, 0.375.
    const float iw = 1.0f / static_cast<float>(row->textureWidth), ih = 1.0f / static_cast<float>(row->textureHeight);
    out[0] = static_cast<float>(entry->x) * iw;
    out[1] = static_cast<float>(entry->y) * ih;
    out[2] = static_cast<float>(entry->x + entry->cropWidth) * iw;
    out[3] = static_cast<float>(entry->y + entry->cropHeight) * ih;
    // The trim offsets stay unscaled, unlike the corners before them.
    out[4] = entry->xOffset;
    out[5] = entry->yOffset;
    // The share of the original size that is left after trimming: width 32 of an original 40 gives
    // 0.8. An original size of 0 gives 1 instead of a division by zero.
    out[6] = entry->originalWidth != 0 ? static_cast<float>(entry->width) / entry->originalWidth : 1.0f;
    out[7] = entry->originalHeight != 0 ? static_cast<float>(entry->height) / entry->originalHeight : 1.0f;
}

void Surface_RegisterBuiltins()
{
    struct Row {
        const char* name;
        BuiltinRoutine routine;
        int32_t argc;
    };
    // The last column is the argument count. surface_create has -1 because it takes two or three
    // arguments and checks `argc` itself. The other counts must match the highest argument index
    // the routine reads, so change both together.
    static const Row kRows[] = {
        {"surface_create", F_SurfaceCreate, -1},
        {"surface_create_ext", F_SurfaceCreateExt, -1},
        {"surface_exists", F_SurfaceExists, 1},
        {"surface_free", F_SurfaceFree, 1},
        {"surface_resize", F_SurfaceResize, 3},
        {"surface_get_width", F_SurfaceGetWidth, 1},
        {"surface_get_height", F_SurfaceGetHeight, 1},
        {"surface_get_format", F_SurfaceGetFormat, 1},
        {"surface_get_texture", F_SurfaceGetTexture, 1},
        {"surface_get_target", F_SurfaceGetTarget, 0},
        {"surface_get_target_ext", F_SurfaceGetTargetExt, 1},
        {"surface_set_target", F_SurfaceSetTarget, 1},
        {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
        {"surface_reset_target", F_SurfaceResetTarget, 0},
        {"surface_depth_disable", F_SurfaceDepthDisable, 1},
        {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
        {"surface_format_is_supported", F_SurfaceFormatIsSupported, 1},
        {"surface_getpixel", F_SurfaceGetPixel, 3},
        {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
        {"surface_copy", F_SurfaceCopy, 4},
        {"surface_copy_part", F_SurfaceCopyPart, 8},
        {"texture_get_width", F_TextureGetWidth, 1},
        {"texture_get_height", F_TextureGetHeight, 1},
        {"texture_get_uvs", F_TextureGetUvs, 1},
        {"texture_global_scale", F_TextureGlobalScale, 1},
        {"texture_preload", F_TexturePreload, 1},
        {"texture_set_priority", F_TextureSetPriority, 2},
        {"surface_save", F_SurfaceSave, 2},
        {"surface_save_part", F_SurfaceSavePart, 6},
    };
    for (const Row& row : kRows) Code_Function_Add(row.name, row.routine, row.argc, false);
}
