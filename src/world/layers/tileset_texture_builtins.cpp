// The tileset texture built-ins.
#include "world/layers/tileset_texture_builtins.h"

#include "core/rvalue.h"
#include "gfx/builtin_rows.h"
#include "gfx/surface_builtins.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/layers/background.h"

namespace {

// Both calls go through one index check that reports an error and yields null for an unknown
// tileset; they then return with their -1 still in place. Otherwise one gives an array of eight
// numbers and the other a pointer to the page entry.
const CBackground* TilesetArg(int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    if (!Background_Exists(index)) {
        Error_Report("Trying to get texture from non-existing background.");
        return nullptr;
    }
    return Background_Get(index);
}

}  // namespace

void F_TilesetGetUvs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    const CBackground* b = TilesetArg(argc, args);
    if (!b) return;
    float uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    TexturePage_GetUvs(b->page, uvs);
    double values[8];
    // Widened one by one, because the array maker takes doubles.
    for (int i = 0; i < 8; ++i) values[i] = uvs[i];
    RValue_MakeRealArray(result, 8, values);
}

void F_TilesetGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    const CBackground* b = TilesetArg(argc, args);
    if (!b || !b->page) return;
    // The script receives the page entry itself, not a texture number.
    result.ptr = b->page;
    result.flags = 0;
    result.kind = KIND_PTR;
}
