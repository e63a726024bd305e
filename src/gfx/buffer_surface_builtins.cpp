// buffer_get_surface and buffer_set_surface: the rows of the Buffers family that need surfaces,
// taken over from the buffers' layer (which has none).
#include "gfx/buffer_surface_builtins.h"

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/surface.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// The surface of argument 1, or -1 after "surface does not exist %d".
int32_t ArgSurface(int argc, RValue* args)
{
    const int32_t surface = Arg_GetInt32(argc, args, 1);
    if (GR_Surface_Exists(surface)) return surface;
    Error_Report("surface does not exist %d", surface);
    return -1;
}

// The pixels land at the offset from the start; the position ends after them.
void F_BufferGetSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    IBuffer* b = Buffer_GetOrReport(Arg_GetInt32(argc, args, 0));
    const int32_t surface = b ? ArgSurface(argc, args) : -1;
    if (surface < 0) return;
    b->Seek(0, Arg_GetInt32(argc, args, 2));
    b->GetSurface(surface);
}

void F_BufferSetSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const IBuffer* b = Buffer_GetOrReport(Arg_GetInt32(argc, args, 0));
    const int32_t surface = b ? ArgSurface(argc, args) : -1;
    if (surface >= 0) b->SetSurface(surface, Arg_GetInt32(argc, args, 2));
}

}  // namespace

void BufferSurface_RegisterBuiltins()
{
    Code_Function_Replace("buffer_get_surface", F_BufferGetSurface);
    Code_Function_Replace("buffer_set_surface", F_BufferSetSurface);
}
