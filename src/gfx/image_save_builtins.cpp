// The image-saving built-ins of the renderer: surface_save, surface_save_part and the animated GIF
// family (gif_open, gif_add_surface, gif_save, gif_save_buffer).
#include "gfx/image_save_builtins.h"

#include <vector>

#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/file_paths.h"
#include "gfx/gif_encoder.h"
#include "gfx/gpu_texture.h"
#include "gfx/image_save.h"
#include "gfx/surface.h"
#include "gfx/surface_pixels.h"
#include "gfx/texture_table.h"
#include "core/console.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

constexpr const char* kNoSurface = "Trying to use non-existing surface.";

// The surface's pixels in the rectangle (off the surface: 0, 0, 0, 0); empty when nothing is read.
std::vector<uint8_t> SurfacePixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const SurfaceEntry* e = GR_Surface_Find(id);
    if (!e || width <= 0 || height <= 0) return {};
    return Graphics::ReadTexturePixels(GR_Texture_GetD3D(e->texture), x, y, width, height);
}

// A surface and its format check; false (after the report) when the surface cannot be saved.
bool SaveableSurface(int32_t id, const char* formatMessage)
{
    // Existence is tested before the format is asked for. The caller's formatMessage must hold two
    // %s fields: the surface's format name first, the required one second.
    if (!GR_Surface_Exists(id)) {
        Error_Report("%s", kNoSurface);
        return false;
    }
    const int32_t format = GR_Surface_GetFormat(id);
    if (format != TEXFMT_RGBA8) {
        Error_Report(formatMessage, GR_Surface_FormatName(format), GR_Surface_FormatName(TEXFMT_RGBA8));
        return false;
    }
    return true;
}

// Shared end of both save functions, called once SaveableSurface has accepted the id. Nothing is
// returned, so a failed write is not passed on to the script.
void SaveRectangle(int32_t id, const char* name, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const std::vector<uint8_t> pixels = SurfacePixels(id, x, y, width, height);
    // Guards the encoder against reading past the pixels: a 10 x 10 rectangle needs 400 bytes. A
    // negative width or height gives an empty vector and stops here, while a zero one passes with
    // nothing to read and is refused by PNG_EncodeRgba.
    if (pixels.size() < static_cast<size_t>(width) * height * 4) return;
    write_png_file(name, pixels.data(), width, height);
}

}  // namespace

void F_SurfaceSave(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t id = Arg_GetInt32(argc, args, 0);
    const char* name = Arg_GetString(argc, args, 1);
    if (!SaveableSurface(id, "F_SurfaceSave: surface format is %s but must be %s")) return;
    SaveRectangle(id, name, 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
}

void F_SurfaceSavePart(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t id = Arg_GetInt32(argc, args, 0);
    const char* name = Arg_GetString(argc, args, 1);
    if (!SaveableSurface(id, "F_SurfaceSavePart: surface format is %s but must be %s")) return;
    // Arguments 2 to 5 are left, top, width and height. They are not clipped to the surface, so
    // the PNG has the requested size even where the rectangle hangs over an edge.
    SaveRectangle(id, name, Arg_GetInt32(argc, args, 2), Arg_GetInt32(argc, args, 3), Arg_GetInt32(argc, args, 4),
                  Arg_GetInt32(argc, args, 5));
}

namespace {

void F_GifOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is set to -1 before any check, so an early return already carries the failure
    // value. The other GIF functions start the same way.
    RValue_FromReal(&result, -1);
    if (argc < 2) {
        Error_Report("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = Arg_GetInt32(argc, args, 0), height = Arg_GetInt32(argc, args, 1);
    uint32_t background = 0;
    if (argc >= 3) background = static_cast<uint32_t>(Arg_GetInt32(argc, args, 2));
    // A null pointer tells GIF_Open that no background was given, which is different from passing
    // colour 0.
    RValue_FromReal(&result, GIF_Open(width, height, argc >= 3 ? &background : nullptr));
}

// The quantisation argument as a sampling factor: 0 the colour cube; 1, 2 and 3 sample every
// 30th, 10th and every pixel; other values every 10th. Without the argument every 30th.
int32_t SamplingFactor(int argc, RValue* args)
{
    // The quantisation is the sixth argument, so a script has to pass both offsets to reach it.
    if (argc < 6) return 30;
    switch (Arg_GetInt32(argc, args, 5)) {
        case 0: return 0;
        case 1: return 30;
        case 2: return 10;
        case 3: return 1;
        default: return 10;
    }
}

// The result stays -1 when the GIF is not open, the surface is missing or its format is wrong. It
// becomes 0 once these checks pass, even if no frame is then added.
void F_GifAddSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    const int32_t gif = Arg_GetInt32(argc, args, 0);
    const int32_t surface = Arg_GetInt32(argc, args, 1);
    const int32_t delay = Arg_GetInt32(argc, args, 2);
    // The offsets count only as a pair: with four arguments the lone x offset is ignored and both
    // are 0.
    const int32_t xOffset = argc >= 5 ? Arg_GetInt32(argc, args, 3) : 0;
    const int32_t yOffset = argc >= 5 ? Arg_GetInt32(argc, args, 4) : 0;
    const int32_t sampling = SamplingFactor(argc, args);
    if (!GIF_IsOpen(gif) || !GR_Surface_Exists(surface)) return;
    const int32_t format = GR_Surface_GetFormat(surface);
    if (format != TEXFMT_RGBA8) {
        OutputConsole->Output("gif_add_surface - can't add surface with format %s, must be %s\n", GR_Surface_FormatName(format),
                              GR_Surface_FormatName(TEXFMT_RGBA8));
        return;
    }
    const int32_t width = GR_Surface_GetWidth(surface), height = GR_Surface_GetHeight(surface);
    const std::vector<uint8_t> pixels = SurfacePixels(surface, 0, 0, width, height);
    RValue_FromReal(&result, 0);
    // GIF_AddFrame gets a bare pointer along with the width and height, so a short or empty read
    // must not reach it.
    if (pixels.size() < static_cast<size_t>(width) * height * 4) return;  // nothing read: no frame
    // Applies only to the sampling modes; the colour cube, factor 0, has no minimum screen size
    // here.
    if (sampling != 0 && GIF_ScreenPixels(gif) < 503) Error_Report("Gif too small");
    GIF_AddFrame(gif, pixels.data(), width, height, xOffset, yOffset, delay, sampling);
}

// Finishes the GIF into a temporary buffer and writes that to the save area. The result is -1 only
// when the GIF is not open; a failed finish or a failed write still gives 0.
void F_GifSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    const int32_t gif = Arg_GetInt32(argc, args, 0);
    const char* name = Arg_GetString(argc, args, 1);
    if (!GIF_IsOpen(gif)) return;
    const int32_t buffer = GIF_Finish(gif);
    RValue_FromReal(&result, 0);
    // A negative index means there is no buffer, so there is nothing to write or free.
    if (buffer < 0) return;
    const IBuffer* b = Buffer_Get(buffer);
    if (b) LoadSave_WriteSaveFile(name, b->data, static_cast<size_t>(b->usedSize));
    // The buffer exists only for this write, so it is freed whether or not the write worked. It
    // has to come last because b->data is read just before.
    Buffer_Free(buffer);
}

void F_GifSaveBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    const int32_t gif = Arg_GetInt32(argc, args, 0);
    if (!GIF_IsOpen(gif)) return;
    // Unlike gif_save, the buffer is not freed here: its index goes to the script, which then has
    // to release it. A negative index from GIF_Finish is passed through as it is.
    RValue_FromReal(&result, GIF_Finish(gif));
}

// The rows with -1 are the functions that look at argc themselves because they have optional
// arguments; the others give the exact count they read. The order of the rows is the order of
// registration.
constexpr BuiltinRow kGifRows[] = {
    {"gif_add_surface", F_GifAddSurface, -1},
    {"gif_save", F_GifSave, 2},
    {"gif_save_buffer", F_GifSaveBuffer, 1},
    {"gif_open", F_GifOpen, -1},
};

}  // namespace

void GR_RegisterGifBuiltins() { Code_Function_AddRows(kGifRows); }
