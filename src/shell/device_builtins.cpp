// Virtual keys and the input recorder's switches.
#include <algorithm>
#include <cstdint>

#include "core/rvalue.h"
#include "input/input_recorder.h"
#include "input/input_seam.h"
#include "input/io.h"
#include "script/arguments.h"
#include "script/error.h"
#include "shell/platform_builtins.h"

namespace {

// The slot of a script handle (slot + 1), or -1 after the report.
int32_t SlotOfHandle(int argc, RValue* args)
{
    const int64_t slot = int64_t{Arg_GetInt32(argc, args, 0)} - 1;  // any int32 handle, the lowest too
    if (slot >= 0 && VirtualKey_Get(static_cast<int32_t>(slot))) return static_cast<int32_t>(slot);
    Error_Report("Illegal virtual key handle");
    return -1;
}

// The far edge of a key, x + width, kept in the int32 range: a key reaching past it ends there.
int32_t FarEdge(int32_t start, int32_t size)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{start} + size, INT32_MIN, INT32_MAX));
}

}  // namespace

void F_VirtualKeyAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    VirtualKey* key = VirtualKey_FindFree();
    if (!key) {
        RValue_AssignReal(&result, -1.0);
        return;
    }
    const uint16_t index = key->index;
    *key = VirtualKey{};
    key->index = index;
    key->left = Arg_GetInt32(argc, args, 0);
    key->top = Arg_GetInt32(argc, args, 1);
    key->width = Arg_GetInt32(argc, args, 2);
    key->height = Arg_GetInt32(argc, args, 3);
    key->key = Arg_GetInt32(argc, args, 4);
    key->right = FarEdge(key->left, key->width);
    key->bottom = FarEdge(key->top, key->height);
    key->flags = VIRTUAL_KEY_IN_USE;  // hidden until shown
    RValue_AssignReal(&result, index + 1);
}

void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t slot = SlotOfHandle(argc, args);
    if (slot >= 0) VirtualKey_Delete(slot);
}

void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (VirtualKey* key = VirtualKey_Get(SlotOfHandle(argc, args))) key->flags |= VIRTUAL_KEY_VISIBLE;
}

void F_VirtualKeyHide(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (VirtualKey* key = VirtualKey_Get(SlotOfHandle(argc, args))) key->flags &= static_cast<uint16_t>(~VIRTUAL_KEY_VISIBLE);
}

void F_RecordInputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args) { IO_StartRecording(Arg_GetInt32(argc, args, 0)); }

void F_SaveInputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args) { IO_SaveRecording(Arg_GetString(argc, args, 0)); }

void F_InputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args) { IO_PlayInputRecording(Arg_GetString(argc, args, 0)); }
