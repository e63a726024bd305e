// The tileset built-ins.
#include <cstdio>

#include "core/array.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "world/layers/background.h"

namespace {

// The "frames" struct: every tile whose frame list (its entries up to the first 0) starts with a
// tile id and holds some tile other than itself, named by its decimal index.
void AddFrames(QZObjectBase* info, const CBackground& b)
{
    RValue frames;
    Struct_Create(frames);
    QZObjectBase* members = frames.obj;
    if (b.frameCount > 0) {
        for (int32_t tile = 0; tile < b.tileCount; ++tile) {
            // The list is stored tile by tile: with 4 frames per tile, tile 2 starts at entry 8.
            const uint32_t* list = b.frames.data() + static_cast<size_t>(tile) * static_cast<size_t>(b.frameCount);
            int32_t n = 0;
            bool onlyItself = true;
            // With 4 frames, tile 5 listing 5, 6, 5, 0 stops at n = 3 and yields the array 5, 6,
            // 5. A list of 5, 5, 5, 5 leaves onlyItself true, and one starting with 0 leaves n at
            // 0; both are skipped.
            for (; n < b.frameCount && list[n] != 0; ++n) onlyItself = onlyItself && list[n] == static_cast<uint32_t>(tile);
            if (n == 0 || onlyItself) continue;
            RValue array;
            RValue_SetNewArray(&array, members);
            array.arr->Resize(n);
            for (int32_t k = n - 1; k >= 0; --k) RValue_FromReal(&array.arr->items[k], list[k]);
            // The longest 32-bit decimal, -2147483648, takes 12 bytes with its terminator.
            char name[16];
            std::snprintf(name, sizeof name, "%d", tile);
            members->AddRValue(name, &array, RVALUE_FLAGS_MEMBER);
            RValue_Destroy(&array);
        }
    }
    // Added even when no tile is animated, so scripts find an empty struct and not a missing
    // member.
    info->AddRValue("frames", &frames, RVALUE_FLAGS_MEMBER);
    RValue_Destroy(&frames);
}

}  // namespace

void F_TilesetGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CBackground* b = Background_Get(Arg_GetInt32(argc, args, 0));
    // Nothing has been written to result yet, so it keeps the value the caller gave it.
    if (!b) return;
    Struct_Create(result);
    QZObjectBase* info = result.obj;
    info->AddReal("width", b->width, RVALUE_FLAGS_MEMBER);
    info->AddReal("height", b->height, RVALUE_FLAGS_MEMBER);
    // LoadFromChunk fills pageTexture from the page entry and leaves textureId at -1, so a loaded
    // background without an entry reports -1.
    info->AddReal("texture", b->pageEntry != 0 ? b->pageTexture : b->textureId, RVALUE_FLAGS_MEMBER);
    info->AddReal("tile_width", b->tileWidth, RVALUE_FLAGS_MEMBER);
    info->AddReal("tile_height", b->tileHeight, RVALUE_FLAGS_MEMBER);
    info->AddReal("tile_horizontal_separator", b->tileHSeparator, RVALUE_FLAGS_MEMBER);
    info->AddReal("tile_vertical_separator", b->tileVSeparator, RVALUE_FLAGS_MEMBER);
    info->AddReal("tile_columns", b->tileColumns, RVALUE_FLAGS_MEMBER);
    info->AddReal("tile_count", b->tileCount, RVALUE_FLAGS_MEMBER);
    info->AddReal("frame_count", b->frameCount, RVALUE_FLAGS_MEMBER);
    // The record holds microseconds; dividing as a double keeps the fraction, so 33333 becomes
    // 33.333.
    info->AddReal("frame_length_ms", static_cast<double>(b->frameLength) / 1000.0, RVALUE_FLAGS_MEMBER);
    AddFrames(info, *b);
}

void F_TilesetGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetString(&result, Background_GetName(Arg_GetInt32(argc, args, 0)));
}
