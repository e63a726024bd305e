// Shared rows of built-in families and the array results of the draw built-ins.
#include "gfx/builtin_rows.h"

#include <cstring>

#include "core/array.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "script/builtins.h"

// Finds rows by exact name with a linear scan, first match winning, and converts between script
// arrays and plain numbers for the draw built-ins.
const BuiltinRow* BuiltinRow_Find(std::span<const BuiltinRow> rows, const char* name)
{
    for (const BuiltinRow& r : rows)
        if (std::strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

void RValue_MakeRealArray(RValue& result, int32_t count, const double* values)
{
    RValue_SetNewArray(&result, g_pCurrentSelf);
    if (count <= 0) return;
    // Sizing comes first, because the loop writes into elements that must already exist.
    result.arr->Resize(count);
    for (int32_t i = 0; i < count; ++i) RValue_FromReal(&result.arr->items[i], values[i]);
}

int32_t Array_LengthOf(const RValue* value)
{
    if (!value || RValue_GetKind(value) != KIND_ARRAY || !value->arr) return -1;
    return value->arr->length;
}

bool Array_ReadFloats(RValue* value, int32_t count, float* out, int32_t* length)
{
    const int32_t n = Array_LengthOf(value);
    if (length) *length = n;
    // A non-array has length -1, so it fails even for a count of 0, which an empty array passes.
    if (n < count) return false;
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<float>(RValue_ToReal(&value->arr->items[i]));
    return true;
}
