// The array built-ins that create arrays, read and write single elements and edit arrays in place,
// with the range rule and callback calls that the whole array family shares.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/value_compare.h"
#include "core/value_convert.h"
#include "script/arguments.h"
#include "script/array_builtins.h"
#include "script/array_builtins_internal.h"
#include "script/calls.h"
#include "script/error.h"

namespace {

// A real read as an offset or count, held inside int64 (NaN as 0).
int64_t ToIndex(double x)
{
    // NaN is answered first because std::clamp would pass it through, and casting NaN to an
    // integer is undefined.
    if (std::isnan(x)) return 0;
    // The fraction is dropped towards zero, so -1.7 becomes -1. The limits lie just inside the
    // int64 range, which keeps the cast defined and leaves room for callers to negate the value or
    // add an int32 length without overflow.
    return static_cast<int64_t>(std::clamp(std::trunc(x), -9.0e18, 9.0e18));
}

// Overwrites the slot without releasing what it held, so it is only for slots whose old value has
// already moved elsewhere. On a live value it would lose a reference.
void SetRealZero(RValue* v)
{
    v->i64 = 0;
    v->flags = 0;
    v->kind = KIND_REAL;
}

bool IsArrayValue(const RValue* v) { return RValue_GetKind(v) == KIND_ARRAY; }

// Element i of an array in a value, or null (not an array, no array, out of range).
RValue* ElementOf(RValue* v, int32_t i)
{
    // Out of range is an ordinary answer here, with no report; callers that want a message raise
    // it themselves. The returned pointer leads into the array's storage, so it must not be kept
    // across a resize.
    if (!IsArrayValue(v) || !v->arr || i < 0 || i >= v->arr->length) return nullptr;
    return &v->arr->items[i];
}

// Stores v at i through the element store; false (after the report) for a refused index.
bool Store(RefDynamicArrayOfRValue* a, const RValue* v, int32_t i, const char* name)
{
    // Zero means the value was stored; a refusal returns a nonzero number, which is printed as the
    // bound in the message.
    const int32_t length = Array_SetElement(a, v, g_pCurrentSelf, i);
    if (length == 0) return true;
    Error_Report("%s :: variable Index [%d] out of range [%d]", name, i, length);
    return false;
}

// The array of an in-place edit that needs at least `minArgs` arguments; null after the report.
RefDynamicArrayOfRValue* EditedArray(int argc, RValue* args, int minArgs, const char* tooFew)
{
    if (argc < minArgs) {
        Error_Report("%s", tooFew);
        return nullptr;
    }
    // Null can also come from the reader itself, after its own message for a wrong kind or an
    // immutable array, so callers need just one null test.
    return Arg_GetArray(argc, args, 0, true);
}

// Removes `count` elements from `first` (inside the array): released, the tail moved down.
void RemoveSpan(RefDynamicArrayOfRValue* a, int32_t first, int32_t count)
{
    if (count <= 0) return;
    GC_BeforeMove(a);
    // The removed values are released before the tail is moved over them; afterwards their
    // references could no longer be reached.
    for (int32_t k = first; k < first + count; ++k) RValue_Destroy(&a->items[k]);
    // With length 5, first 1 and count 2 the tail is 2: items 3 and 4 move to slots 1 and 2, slots
    // 3 and 4 are cleared, and the length becomes 3.
    const int32_t tail = a->length - first - count;
    // The ranges may overlap, hence memmove. The values move as raw bytes with no change to their
    // reference counts, so each must end up owned by one slot only.
    std::memmove(static_cast<void*>(a->items + first), a->items + first + count, sizeof(RValue) * static_cast<size_t>(tail));
    // The vacated slots hold moved values: clear them before the shrink releases them.
    std::memset(static_cast<void*>(a->items + a->length - count), 0, sizeof(RValue) * static_cast<size_t>(count));
    a->Resize(a->length - count);
}

// ---- array_set and array_set_2D in their three forms ----

enum class SetForm { kPlain, kPre, kPost };

// The plain form leaves result untouched, the pre form returns the new value and the post form the
// old one. The plain and pre forms insist on exactly three arguments, while the post form accepts
// more and ignores the extras.
void SetElement(RValue& result, int argc, RValue* args, SetForm form, const char* name)
{
    RValue* holder = argc > 0 ? &args[0] : nullptr;
    const bool isArray = holder && IsArrayValue(holder) && holder->arr;
    if (form != SetForm::kPost) {
        if (!isArray) {
            Error_Report("%s :: argument 0 is not an array", name);
            return;
        }
        if (argc != 3) {
            Error_Report("%s :: takes 3 arguments", name);
            return;
        }
    } else if (!isArray || argc < 3) {
        Error_Report("%s :: argument 0 is not an array", name);  // never indexes what is not an array
        return;
    }
    RefDynamicArrayOfRValue* a = holder->arr;
    const int32_t i = Arg_GetInt32(argc, args, 1);
    if (form == SetForm::kPost) {
        // The old value has to be copied before the store replaces it. An index outside the array
        // has no old value, and result then stays as the caller passed it.
        if (const RValue* old = ElementOf(holder, i)) RValue_Copy(&result, old);
    }
    // A refused index ends here, so the pre form never returns a value that was not stored.
    if (!Store(a, &args[2], i, name)) return;
    if (form == SetForm::kPre) RValue_Copy(&result, &args[2]);
}

// Writes through an outer array to an element of one of its rows. The outer array may grow to
// reach row i, but the row must already hold an array; a missing row is not created.
void Set2D(RValue& result, int argc, RValue* args, SetForm form, const char* lowerName, const char* upperName)
{
    RValue* holder = argc > 0 ? &args[0] : nullptr;
    if (!holder || !IsArrayValue(holder) || !holder->arr) {
        Error_Report("%s :: argument 0 is not an array", lowerName);
        return;
    }
    if (argc != 4) {
        Error_Report("%s :: takes 4 arguments", lowerName);
        return;
    }
    RefDynamicArrayOfRValue* a = holder->arr;
    const int32_t i = Arg_GetInt32(argc, args, 1);
    const int32_t j = Arg_GetInt32(argc, args, 2);
    // Negative rows are turned away before the resize below, which takes its new length from i.
    if (i < 0) {
        Error_Report("%s :: variable Index [%d] out of range [%d]", lowerName, i, a->length);
        return;
    }
    CurrentSelfScope owner(a->arrayOwner);
    if (i >= a->length) a->Resize(i + 1);
    // Taken after the resize, which may move the storage and would leave an earlier pointer
    // dangling.
    RValue* inner = &a->items[i];
    if (!IsArrayValue(inner) || !inner->arr) {
        Error_Report("%s :: first referenced entry is not an array", upperName);
        return;
    }
    if (j < 0) {
        Error_Report("%s :: variable Index [%d] out of range [%d]", lowerName, j, inner->arr->length);
        return;
    }
    if (form == SetForm::kPost) {
        // As in the one-dimensional form, the old value is saved before the store; a column past
        // the row's end leaves result untouched.
        if (const RValue* old = ElementOf(inner, j)) RValue_Copy(&result, old);
    }
    Array_SetValue(inner, &args[3], g_pCurrentSelf, j);
    if (form == SetForm::kPre) RValue_Copy(&result, &args[3]);
}

}  // namespace

// ---- shared by the family ---------------------------------------------------------------------

int32_t ArrayRange_Start(int32_t length, double offset)
{
    // Negative offsets count from the end, and the answer stays within 0 .. length. For length 5,
    // offset 2 gives 2, -2 gives 3, 9 gives 5 and -9 gives 0. The answer can equal length, which
    // is not a readable index.
    const int64_t o = ToIndex(offset);
    return static_cast<int32_t>(o >= 0 ? std::min<int64_t>(o, length) : std::max<int64_t>(o + length, 0));
}

// Turns the optional offset and count arguments into a start, a direction and a number of
// elements. A missing offset means 0 and a missing count the whole length. A negative count walks
// backwards from the start.
ArraySpan ArrayRange(int32_t length, int argc, RValue* args, int offsetIndex)
{
    const double offset = argc > offsetIndex ? Arg_GetReal(argc, args, offsetIndex) : 0.0;
    const double count = argc > offsetIndex + 1 ? Arg_GetReal(argc, args, offsetIndex + 1) : static_cast<double>(length);
    ArraySpan span;
    span.start = ArrayRange_Start(length, offset);
    const int64_t c = ToIndex(count);
    // NaN fails every comparison, so it is named explicitly; its count was read as 0 and gives an
    // empty forward span.
    if (count >= 0 || std::isnan(count)) {
        span.step = 1;
        // For length 5, offset -2 and count 10 the start is 3 and only the 2 remaining elements
        // are taken.
        span.count = static_cast<int32_t>(std::min<int64_t>(c, length - span.start));
    } else {
        span.step = -1;
        // For length 5, offset 9 and count -2 the start 5 becomes 4, and the span visits 4 and
        // then 3. In an empty array the start becomes -1, which makes the count below 0.
        if (span.start >= length) span.start = length - 1;  // the place past the end holds nothing
        // Walking down from start, the elements available are start .. 0, that is start + 1 of
        // them.
        span.count = static_cast<int32_t>(std::min<int64_t>(-c, int64_t{span.start} + 1));
    }
    if (span.count < 0) span.count = 0;
    return span;
}

void Array_CallBack(const RValue& fn, CInstance* self, CInstance* other, RValue& result, int argc, RValue* args)
{
    // Room for three arguments; the loop does not check argc, so callers must not pass more. The
    // table only points at the caller's values and owns nothing.
    RValue* table[3];
    for (int k = 0; k < argc; ++k) table[k] = &args[k];
    Method_Call(self, other, result, argc, fn, table);
}

void Array_CallBackElement(const RValue& fn, CInstance* self, CInstance* other, RValue& result, const RValue* element, int32_t index)
{
    // The element is handed over as a counted copy: the callback may release it from the array.
    RValue args[2];
    RValue_Copy(&args[0], element);
    RValue_FromReal(&args[1], index);
    args[1].flags = 0;
    // The guard releases the element copy on each way out, including an exception thrown by the
    // callback. The index is a plain real and needs no release.
    struct Release {
        RValue* v;
        ~Release() { RValue_Destroy(v); }
    } release{&args[0]};
    Array_CallBack(fn, self, other, result, 2, args);
}

bool Array_Passes(const RValue& fn, CInstance* self, CInstance* other, const RValue* element, int32_t index)
{
    OwnedValue answer;
    Array_CallBackElement(fn, self, other, answer.v, element, index);
    // The answer is converted to a bool before OwnedValue goes out of scope, so a callback may
    // return any kind of value without leaking it.
    return RValue_ToBool(&answer.v);
}

RefDynamicArrayOfRValue* Array_NewResult(RValue& result)
{
    // The new array is owned through result; the returned pointer is borrowed and good only while
    // result keeps holding it.
    RValue_SetNewArray(&result, g_pCurrentSelf);
    return result.arr;
}

// ---- length and access ------------------------------------------------------------------------

void F_ArrayLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Anything but an array leaves result as the caller set it, rather than giving 0 as the two 2D
    // length built-ins do.
    if (argc > 0 && IsArrayValue(&args[0]) && args[0].arr) RValue_FromReal(&result, args[0].arr->length);
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const bool counted = argc == 1 && IsArrayValue(&args[0]) && args[0].arr;
    RValue_FromReal(&result, counted ? args[0].arr->length : 0);
}

void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t i = Arg_GetInt32(argc, args, 1);
    // A row out of range, or one that is not an array, gives length 0 with no report.
    const RValue* inner = argc > 0 ? ElementOf(&args[0], i) : nullptr;
    RValue_FromReal(&result, inner && IsArrayValue(inner) && inner->arr ? inner->arr->length : 0);
}

void F_ArrayGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue* holder = argc > 0 ? &args[0] : nullptr;
    if (!holder || !IsArrayValue(holder)) {
        // A missing argument is reported as undefined, and the same kind is printed in decimal and
        // in hexadecimal.
        const uint32_t kind = holder ? RValue_GetKind(holder) : KIND_UNDEFINED;
        Error_Report("array_get :: argument 0 is not an array %d(%08x)", kind, kind);
        return;
    }
    if (!holder->arr) {
        Error_Report("array_get :: takes 2 arguments");
        return;
    }
    const int32_t i = Arg_GetInt32(argc, args, 1);
    // The value is discarded; the call still matters because the reader reports an argument of the
    // wrong kind.
    if (argc > 2) Arg_GetBool(argc, args, 2);  // the by-reference flag: reads give the element either way
    RefDynamicArrayOfRValue* a = holder->arr;
    if (!Array_IndexAccess(&result, holder, reinterpret_cast<QZObjectBase*>(self), i, false, false)) {
        Error_Report("array_get :: Index [%d] out of range [%d]", i, a->length);
    }
}

void F_ArraySet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetElement(result, argc, args, SetForm::kPlain, "array_set");
}
void F_ArraySetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetElement(result, argc, args, SetForm::kPre, "array_set_pre");
}
void F_ArraySetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetElement(result, argc, args, SetForm::kPost, "array_set_post");
}

void F_ArrayGet2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue* holder = argc > 0 ? &args[0] : nullptr;
    if (!holder || !IsArrayValue(holder) || !holder->arr) {
        Error_Report("array_get_2D :: argument 0 is not an array");
        return;
    }
    if (argc != 3) {
        Error_Report("array_get_2D :: takes 3 arguments");
        return;
    }
    const int32_t i = Arg_GetInt32(argc, args, 1);
    const int32_t j = Arg_GetInt32(argc, args, 2);
    CurrentSelfScope owner(holder->arr->arrayOwner);
    // Reading never grows the outer array, unlike the 2D setters, so a row past the end is
    // reported.
    RValue* inner = ElementOf(holder, i);
    if (!inner) {
        Error_Report("array_get_2d :: variable Index [%d] out of range [%d]", i, holder->arr->length);
        return;
    }
    if (!IsArrayValue(inner) || !inner->arr) {
        Error_Report("array_get_2D :: first referenced entry is not an array");
        return;
    }
    const RValue* element = ElementOf(inner, j);
    if (!element) {
        Error_Report("array_get_2d :: variable Index [%d] out of range [%d]", j, inner->arr->length);
        return;
    }
    RValue_Copy(&result, element);
}

void F_ArraySet2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Set2D(result, argc, args, SetForm::kPlain, "array_set_2d", "array_set_2D");
}
void F_ArraySet2DPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Set2D(result, argc, args, SetForm::kPre, "array_set_2d_pre", "array_set_2D_pre");
}
void F_ArraySet2DPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Set2D(result, argc, args, SetForm::kPost, "array_set_2d_post", "array_set_2D_post");
}

void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The number is reinterpreted as a pointer and not followed here. It is assigned directly
    // rather than through a CurrentSelfScope, so it stays in force after this built-in returns and
    // affects later stores that pass g_pCurrentSelf.
    g_pCurrentSelf = reinterpret_cast<QZObjectBase*>(static_cast<intptr_t>(Arg_GetInt64(argc, args, 0)));
}

void F_ArrayFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An empty array leaves result untouched and gives no report; the same holds for the last
    // element below.
    if (const RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, false); a && a->length > 0) RValue_Copy(&result, &a->items[0]);
}

void F_ArrayLast(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, false); a && a->length > 0) {
        RValue_Copy(&result, &a->items[a->length - 1]);
    }
}

void F_ArrayEquals(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set first so that the early returns below answer false when either argument is not an array.
    RValue_FromBool(&result, false);
    if (argc != 2) Error_Report("array_equals :: takes 2 arguments");
    const RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, false);
    if (!a) return;
    const RefDynamicArrayOfRValue* b = Arg_GetArray(argc, args, 1, false);
    if (!b) return;
    // Only the number is replaced; the Boolean kind set at the start remains.
    result.real = Array_CompareDeep(a, b) == 0 ? 1.0 : 0.0;
}

// ---- creation ---------------------------------------------------------------------------------

void F_ArrayCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Made before the size is looked at, so a size of zero or less, or no arguments at all, still
    // returns an empty array.
    RefDynamicArrayOfRValue* a = Array_NewResult(result);
    if (argc <= 0) return;
    const int32_t n = Arg_GetInt32(argc, args, 0);
    if (n <= 0) return;
    a->Resize(n);
    if (argc < 2) return;
    // From the last index down, so that the storage is sized once.
    GCContextScope context(a);
    // The slots receive counted copies of one value, so when the fill value is an array the
    // elements all refer to that same array rather than to separate ones.
    for (int32_t i = n - 1; i >= 0; --i) RValue_Copy(&a->items[i], &args[1]);
}

void F_ArrayCreateExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = Array_NewResult(result);
    const int32_t n = Arg_GetInt32(argc, args, 0);
    const RValue* fn = Arg_GetMethod(argc, args, 1, self, other);
    if (!fn || n <= 0) return;
    RValue callee;
    RValue_Copy(&callee, fn);  // the scratch cell of a function number lives only for this frame
    struct Release {
        RValue* v;
        ~Release() { RValue_Destroy(v); }
    } release{&callee};
    // The callback runs from the last index down: for n = 3 it is called with 2, 1 and 0. The
    // first store already brings the array to its full length.
    for (int32_t i = n - 1; i >= 0; --i) {
        OwnedValue value;
        RValue index;
        RValue_FromReal(&index, i);
        index.flags = 0;
        Array_CallBack(callee, self, other, value.v, 1, &index);
        // The store comes before value leaves scope and releases the callback's answer.
        Array_SetElement(a, &value.v, g_pCurrentSelf, i);
    }
}

// ---- editing in place -------------------------------------------------------------------------

void F_ArrayPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, true);
    if (!a || argc < 2) return;
    CurrentSelfScope owner(a->arrayOwner);
    // The length is saved because the first store changes it, and the target positions are counted
    // from the old end.
    const int32_t length = a->length;
    // Pushing three values onto length 4 has argc 4, so k = 3 goes to index 6, then 5 and 4.
    // Starting with the highest index grows the array in one step.
    for (int k = argc - 1; k >= 1; --k) Array_SetElement(a, &args[k], g_pCurrentSelf, length + k - 1);
}

void F_ArrayPop(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, true);
    if (!a || a->length == 0) return;
    // The copy takes its own reference before the resize releases the slot.
    RValue_Copy(&result, &a->items[a->length - 1]);
    a->Resize(a->length - 1);
}

void F_ArrayShift(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, true);
    if (!a || a->length == 0) return;
    RValue_Copy(&result, &a->items[0]);
    // The first element was copied to result above, so releasing it here is fine. The rest move
    // down one slot, which makes the cost grow with the length.
    RemoveSpan(a, 0, 1);
}

void F_ArrayInsert(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = EditedArray(argc, args, 3, "array_insert :: takes at least 3 arguments");
    if (!a) return;
    const int32_t length = a->length;
    // Held in 64 bits so that the sums with length and count below cannot overflow.
    int64_t i = Arg_GetInt32(argc, args, 1);
    // For length 4, index -1 becomes 3, which inserts before the last element, and -9 is held at
    // -4 and becomes 0.
    if (i < -int64_t{length}) i = -int64_t{length};
    if (i < 0) i += length;
    const int32_t count = argc - 2;
    // The end of the inserted run must fit an int32, because the position is narrowed and the
    // stores below count up from it.
    if (i + count > INT32_MAX) {
        Error_Report("array_insert :: variable Index [%lld] out of range [%d]", static_cast<long long>(i), length);
        return;
    }
    CurrentSelfScope owner(a->arrayOwner);
    const auto at = static_cast<int32_t>(i);
    // Only an insertion before the end has a tail to move. At or past the end the stores alone
    // extend the array: two values at index 6 of a length 4 array bring it to length 8.
    if (at < length) {
        GC_BeforeMove(a);
        a->Resize(length + count);
        // With length 4, at 1 and count 2, items 1 .. 3 move to slots 3 .. 5, and slots 1 and 2
        // become the gap.
        std::memmove(static_cast<void*>(a->items + at + count), a->items + at, sizeof(RValue) * static_cast<size_t>(length - at));
        // The gap still holds byte copies of values that now live further up. They are overwritten
        // without a release, otherwise the stores below would release values the array still uses.
        for (int32_t k = at; k < at + count; ++k) SetRealZero(&a->items[k]);
    }
    for (int k = count - 1; k >= 0; --k) Array_SetElement(a, &args[2 + k], g_pCurrentSelf, at + k);
}

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = EditedArray(argc, args, 3, "array_delete :: takes 3 arguments.");
    if (!a) return;
    const int32_t s = ArrayRange_Start(a->length, Arg_GetReal(argc, args, 1));
    const int64_t n = ToIndex(Arg_GetReal(argc, args, 2));
    int64_t first = s;
    int64_t count;
    if (n >= 0) {
        count = std::min<int64_t>(n, a->length - s);
    } else {
        // A negative count removes backwards from s and includes it: for length 5, offset 3 and
        // count -2, s is 3 and first is 2, so items 2 and 3 go.
        count = std::min<int64_t>(-n, int64_t{s} + 1);
        first = s - count + 1;
    }
    // This matters when s equals the length: for length 5, offset 5 and count -2, first is 4 and
    // the count is cut to 1. ArrayRange differs here, as it steps back to the last element before
    // counting.
    count = std::min<int64_t>(count, a->length - first);  // the span ends at the array's end
    RemoveSpan(a, static_cast<int32_t>(first), static_cast<int32_t>(count));
}

void F_ArrayResize(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, true);
    if (!a) return;
    const int32_t n = Arg_GetInt32(argc, args, 1);
    // A negative size empties the array.
    a->Resize(n < 0 ? 0 : n);
}

void F_ArrayCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 5) {
        Error_Report("array_copy :: takes 5 arguments");
        return;
    }
    RefDynamicArrayOfRValue* dest = Arg_GetArray(argc, args, 0, true);
    if (!dest) return;
    const int32_t destIndex = Arg_GetInt32(argc, args, 1);
    RefDynamicArrayOfRValue* src = Arg_GetArray(argc, args, 2, false);
    if (!src) return;
    const ArraySpan span = ArrayRange(src->length, argc, args, 3);
    // With nothing to copy, the destination is neither grown nor changed.
    if (span.count == 0) return;
    int64_t di = destIndex;
    // A negative destination index counts from the end and stops at 0, as in array_insert; one
    // past the end is kept and the stores extend the array.
    if (di < -int64_t{dest->length}) di = -int64_t{dest->length};
    if (di < 0) di += dest->length;
    // Limits the copy so that di + k stays below INT32_MAX and the narrowing in the last loop is
    // exact.
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(span.count, INT32_MAX - di));
    // Counted copies of the source first, so that copying within one array never reads an element
    // that the copy already overwrote, whatever the overlap.
    std::vector<RValue> values(static_cast<size_t>(count));
    // Values are gathered in the order of the span, so a negative count writes them to the
    // destination reversed: offset 3 and count -2 give item 3, then item 2.
    for (int32_t k = 0; k < count; ++k) RValue_Copy(&values[static_cast<size_t>(k)], &src->items[span.At(k)]);
    struct Release {
        std::vector<RValue>& v;
        ~Release()
        {
            // The vector frees only its memory, so the references taken by the copies have to be
            // released one by one.
            for (RValue& x : v) RValue_Destroy(&x);
        }
    } release{values};
    // Highest index first, so a destination that must grow reaches its final length with the first
    // store.
    for (int32_t k = count - 1; k >= 0; --k)
        Array_SetElement(dest, &values[static_cast<size_t>(k)], g_pCurrentSelf, static_cast<int32_t>(di + k));
}
