#pragma once
// What the property families of the sequence structs share (sequences and tracks, keys and
// keyframes, sequence instances and evaluation nodes, animation curves): the scalar check, values
// made from objects and texts, and reading an array property element by element.
//
// Errors go through Error_Report; they leave the object unchanged.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "anim/sequence_object.h"
#include "core/array.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "script/arguments.h"
#include "script/error.h"

namespace SequenceProps {

// The number of rows of a property table.
template <size_t N>
constexpr int RowCount(const QZObjectBase::BuiltinMemberRow (&)[N])
{
    return static_cast<int>(N);
}

// A scalar property refuses an index ("trying to index a property which is not an array").
inline bool Scalar(int index)
{
    if (index == ARRAY_INDEX_WHOLE) return true;
    Error_Report("trying to index a property which is not an array");
    return false;
}

// A plain field of a struct's object, named by its member pointer: integers and floats read as
// reals, booleans as 1 or 0; writes convert with RValue_ToInt32, RValue_ToBool or RValue_ToReal
// (stored as the field's type). Both refuse an index.
template <class>
struct MemberOf;
template <class T, class F>
struct MemberOf<F T::*> {
    using Class = T;
    using Type = F;
};
template <auto Field>
void GetField(QZObjectBase* o, RValue* out, int index)
{
    using M = MemberOf<decltype(Field)>;
    if (Scalar(index)) RValue_FromReal(out, static_cast<double>(static_cast<typename M::Class*>(o)->*Field));
}
template <auto Field>
void SetField(QZObjectBase* o, const RValue* v, int index)
{
    using M = MemberOf<decltype(Field)>;
    using F = typename M::Type;
    if (!Scalar(index)) return;
    auto& field = static_cast<typename M::Class*>(o)->*Field;
    if constexpr (std::is_same_v<F, bool>) field = RValue_ToBool(v);
    else if constexpr (std::is_integral_v<F>) field = RValue_ToInt32(v);
    else field = static_cast<F>(RValue_ToReal(v));
}

// A float field that takes values above 0 and stores 0 for anything else (NaN included).
template <auto Field>
void SetNotNegative(QZObjectBase* o, const RValue* v, int index)
{
    using M = MemberOf<decltype(Field)>;
    if (!Scalar(index)) return;
    const double x = RValue_ToReal(v);
    static_cast<typename M::Class*>(o)->*Field = x > 0 ? static_cast<float>(x) : 0.0f;
}

// The value becomes the object as a struct; a missing object gives the real -1.
inline void SetObject(RValue* v, QZObjectBase* o)
{
    if (!o) {
        RValue_FromReal(v, -1);
        return;
    }
    v->obj = o;
    v->flags = 0;
    v->kind = KIND_OBJECT;
}

inline void SetInt32(RValue* v, int32_t i)
{
    v->i32 = i;
    v->flags = 0;
    v->kind = KIND_INT32;
}

inline void GetText(RValue* out, const OwnedText& text) { RValue_InitString(out, text ? text->c_str() : ""); }

// The text form of a value, as the argument readers convert it.
inline OwnedText TextOf(const RValue* value) { return OwnedText(Arg_GetString(1, value, 0)); }

// The object of a struct value when it has that object kind; null otherwise.
inline QZObjectBase* ObjectOfKind(const RValue* v, int32_t kind)
{
    return RValue_GetKind(v) == KIND_OBJECT && v->obj && v->obj->objectKind == kind ? v->obj : nullptr;
}

// Reads an array property of `n` elements: without index a new array of every element's value,
// with index i element i; another index reports `message` (with the index and the count).
template <class Element>
void GetArray(RValue* out, int index, int32_t n, Element element,
              const char* message = "trying to access index %d from an array with %d elements")
{
    if (index == ARRAY_INDEX_WHOLE) {
        RValue_SetNewArray(out, nullptr);
        out->arr->Resize(n);
        for (int32_t i = 0; i < n; ++i) {
            element(&out->arr->items[i], i);
            if (RValue_GetKind(&out->arr->items[i]) == KIND_OBJECT) GC_WriteBarrier(out->arr, out->arr->items[i].obj);
        }
        return;
    }
    if (index < 0 || index >= n) {
        Error_Report(message, index, n);
        return;
    }
    element(out, index);
}

// The elements of an array value written whole to an object-array property, checked to be
// structs of `kind`: false (stop silently) for a value that is not an array or a null array;
// `storageError` reported for an array with elements but no storage; `entryError` (with the
// position) at the first element of another kind. `ok` tells whether the elements may be taken.
struct ArrayWrite {
    const RefDynamicArrayOfRValue* arr = nullptr;
    int32_t length = 0;
    bool ok = false;
    QZObjectBase* At(int32_t i) const { return arr->items[i].obj; }
};
inline ArrayWrite ReadObjectArray(const RValue* value, int32_t kind, const char* storageError, const char* entryError)
{
    ArrayWrite w;
    if (RValue_GetKind(value) != KIND_ARRAY || !value->arr) return w;
    w.arr = value->arr;
    w.length = Array_Length(w.arr);
    if (w.length > 0 && !w.arr->items) {
        if (storageError) Error_Report("%s", storageError);
        return w;
    }
    for (int32_t i = 0; i < w.length; ++i)
        if (!ObjectOfKind(&w.arr->items[i], kind)) {
            Error_Report(entryError, i);
            return w;
        }
    w.ok = true;
    return w;
}

}  // namespace SequenceProps

class IKeyframeStore;

// The "keyframes" array of a store (anim/keyframe_properties.cpp). Reading: without index every
// keyframe in store order, with index i keyframe i. Writing (whole arrays only; no store reports
// `missingStore`): every element must be a keyframe, stored in array order without sorting.
void KeyframeStore_GetKeyframes(IKeyframeStore* store, RValue* out, int index);
void KeyframeStore_SetKeyframes(IKeyframeStore* store, const RValue* value, int index, const char* missingStore);
// Gives a new store its "keyframes" member.
void KeyframeStore_BindMember(IKeyframeStore* store);
