// The script value: copying, releasing and building values of every kind.
#include "core/rvalue.h"

#include "core/array.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"

QZObjectBase* g_pCurrentSelf = nullptr;

void RValue_CopyPayload(RValue* dst, const RValue* src)
{
    switch (src->kind & KIND_MASK) {
        case KIND_STRING:
            dst->str = src->str;
            if (dst->str) RefString_AddRef(dst->str);
            break;
        case KIND_ARRAY:
            dst->arr = src->arr;
            if (dst->arr) {
                Array_IncRef(dst->arr);
                Array_SetOwnerIfNone(dst->arr, g_pCurrentSelf);
                GC_WriteBarrier(GC_TopContext(), Array_AsObject(dst->arr));
            }
            break;
        case KIND_OBJECT:
            dst->obj = src->obj;
            if (dst->obj) GC_WriteBarrier(GC_TopContext(), dst->obj);
            break;
        default: break;
    }
}

void RValue_AssignRef(RValue* dst, const RValue* src)
{
    if (dst == src) return;
    if ((dst->kind & KIND_MASK) == KIND_STRING && (src->kind & KIND_MASK) == KIND_STRING) {
        // String over string, the common case: share the new record, then drop the old one (the
        // same record when both hold it: raised before it is lowered, so it never reaches 0).
        RefString* const old = dst->str;
        if (src->str) RefString_AddRef(src->str);
        *dst = *src;
        RefString_Release(old);
        return;
    }
    // Read src first: it may live inside what dst is about to release.
    const RValue tmp = *src;
    RefDynamicArrayOfRValue* const held = (RValue_GetKind(&tmp) == KIND_ARRAY) ? tmp.arr : nullptr;
    // Hold the source array while dst is released, so the release cannot leave it looking unshared.
    if (held) Array_IncRef(held);
    RValue_Destroy(dst);
    if (held) Array_DecRef(held);
    *dst = tmp;
    if (RValue_NeedsRelease(&tmp)) RValue_CopyPayload(dst, &tmp);
}

void RValue_Free(RValue* v)
{
    switch (v->kind & KIND_MASK) {
        case KIND_STRING:
            if (v->str) RefString_Release(v->str);
            v->str = nullptr;
            break;
        case KIND_ARRAY:
            if (v->arr) {
                Array_DecRef(v->arr);
                Array_SetOwnerIfNone(v->arr, g_pCurrentSelf);
            }
            break;
        case KIND_PTR:
            if ((v->flags & RVALUE_FLAG_OWNED) && v->ptr) {
                delete static_cast<OwnedObject*>(v->ptr);
                v->ptr = nullptr;  // a second full release must not delete it again
            }
            break;
        default: break;
    }
}

const char* RValue_GetCString(const RValue* v)
{
    if (RValue_GetKind(v) == KIND_STRING && v->str) return RefString_Text(v->str);
    return String_Empty();
}

void ArgumentArray_Init(ArgumentArray* a, int argc, int declared, RValue** args)
{
    if (argc < 0) argc = 0;
    const int count = argc > declared ? argc : declared;
    a->count = count;
    a->table = nullptr;
    if (count <= 0) return;
    const size_t n = static_cast<size_t>(count);
    void* block = Value_Alloc(n * (sizeof(RValue*) + sizeof(RValue)), "Files\\Code\\Code_Main", __LINE__, false);
    RValue** table = static_cast<RValue**>(block);
    RValue* cells = reinterpret_cast<RValue*>(table + n);
    for (int i = 0; i < count; ++i) {
        RValue* cell = &cells[i];
        if (i < argc) {
            RValue_Copy(cell, args[i]);
        } else {
            cell->i64 = 0;
            cell->flags = 0;
            cell->kind = KIND_UNDEFINED;
        }
        table[i] = cell;
    }
    a->table = table;
}

void ArgumentArray_Free(ArgumentArray* a)
{
    if (a->table) {
        for (int i = 0; i < a->count; ++i) {
            RValue* cell = a->table[i];
            RValue_Destroy(cell);
            cell->i64 = 0;
            cell->flags = 0;
            cell->kind = KIND_UNDEFINED;
        }
        MemoryManager_Free(a->table);
    }
    a->table = nullptr;
    a->count = 0;
}
