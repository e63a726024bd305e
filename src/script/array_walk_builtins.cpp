// The array built-ins that walk a range: shuffles, reversal, searches, tests, per-element callbacks,
// distinct elements, concatenation and the set operations.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/value_compare.h"
#include "core/value_buffer.h"
#include "script/arguments.h"
#include "script/array_builtins.h"
#include "script/array_builtins_internal.h"
#include "script/error.h"
#include "script/random.h"

namespace {

// Calls visit(index, element) for the elements of the walk in order until it answers false. The
// length is checked at every step: a callback may have shrunk the array.
template <class Visit>
void Walk(RefDynamicArrayOfRValue* a, const ArraySpan& span, Visit visit)
{
    // The number of steps is fixed before the walk begins, so elements that a callback appends
    // beyond the span are not visited.
    for (int32_t k = 0; k < span.count; ++k) {
        const int32_t i = span.At(k);
        // The test uses the length the array has now, not the one the span was computed from. A
        // span of 5 from index 0 over an array that a callback cuts to 3 visits at most 0, 1 and
        // 2. Without it the next line would form a pointer past the elements.
        if (i < 0 || i >= a->length) return;
        // The items pointer is read afresh at each step, so a resize during the last visit is
        // picked up. The element pointer itself holds only until the visitor runs script code;
        // after that the visitor has to look the element up again by index.
        if (!visit(i, &a->items[i])) return;
    }
}

// Equality within Math_Epsilon is not transitive: a can equal b and b equal c while a and c
// differ. Searches and sets built on it therefore depend on the order in which values are met.
bool Equal(const RValue* a, const RValue* b) { return RValue_Compare(a, b, Math_Epsilon, false) == 0; }

// The arguments of the callback walks: (array, function, [offset, length]).
struct CallbackWalk {
    // The three fields are filled together by ReadCallbackWalk and may be used only when it
    // answered true. The array pointer is plain: nothing here takes or releases a count.
    RefDynamicArrayOfRValue* array = nullptr;
    const RValue* fn = nullptr;
    // Computed once, before the first callback, so its count may exceed what the array still holds
    // later; Walk makes up for that.
    ArraySpan span;
};

// Reads the array, then the function, then the range, because the range needs the array's length.
// On false the caller returns at once, so it must have put its default answer into result
// beforehand. forWriting is passed on to Arg_GetArray and is true for the walks that store into
// the source array. offsetIndex is 2 unless another argument stands between the function and the
// offset, as in array_reduce.
bool ReadCallbackWalk(CallbackWalk& w, int argc, RValue* args, CInstance* self, CInstance* other, bool forWriting, int offsetIndex = 2)
{
    w.array = Arg_GetArray(argc, args, 0, forWriting);
    if (!w.array) return false;
    w.fn = Arg_GetMethod(argc, args, 1, self, other);
    if (!w.fn) return false;
    w.span = ArrayRange(w.array->length, argc, args, offsetIndex);
    return true;
}

// Copies of values into a new array's first slots (the array is sized beforehand).
void PutCopy(RefDynamicArrayOfRValue* into, int32_t k, const RValue* v)
{
    // The scope names the array that receives the value and must be open while the copy is made. k
    // has to be below the length set by Resize, since nothing here checks it or grows the array.
    GCContextScope context(into);
    RValue_Copy(&into->items[k], v);
}

// Values seen so far, keyed by the value hash; two values are the same when they compare equal
// within the epsilon. Each entry carries a number (the set operations count with it).
class ValueTable {
public:
    ValueTable()
    {
        index_.max_load_factor(1.0f);
        index_.reserve(8);
    }
    // The entry of a value equal to v, or -1.
    int32_t Find(const RValue* v) const
    {
        // Different values can share a hash, so each entry under it is compared before -1 is
        // given.
        auto [it, end] = index_.equal_range(RValue_Hash(v));
        for (; it != end; ++it)
            if (Equal(keys_[static_cast<size_t>(it->second)], v)) return it->second;
        return -1;
    }
    // Adds without looking for an equal value, so callers that want distinct keys call Find first,
    // as Insert does. The entry number is the position in both keys_ and numbers_, which is why
    // the two vectors must grow together.
    int32_t Add(const RValue* v, int32_t number)
    {
        const auto entry = static_cast<int32_t>(keys_.size());
        keys_.push_back(v);
        numbers_.push_back(number);
        index_.emplace(RValue_Hash(v), entry);
        return entry;
    }
    // Adds v unless an equal value is present; true when it was added.
    bool Insert(const RValue* v)
    {
        if (Find(v) >= 0) return false;
        Add(v, 0);
        return true;
    }
    // The reference points into a vector, so it must not be kept across an Add, which can move the
    // numbers.
    int32_t& Number(int32_t entry) { return numbers_[static_cast<size_t>(entry)]; }

private:
    // A multimap, because unequal values with the same hash each need their own entry.
    std::unordered_multimap<uint32_t, int32_t> index_;
    // Borrowed pointers, neither copied nor counted. The arrays they point into must not be
    // resized or changed while the table is in use, so no script may run in that time.
    std::vector<const RValue*> keys_;
    std::vector<int32_t> numbers_;
};

// 8 x n swaps over the n elements from `base`, each drawing i, then j.
void Shuffle(RValue* items, int32_t n)
{
    // An empty span ends here, before a random number is asked for in an empty range.
    if (n <= 0) return;
    // The count is 64-bit because n * 8 leaves the int32 range from n = 268435456 on. Three
    // elements take 24 swaps and 48 draws; a swap whose two draws are equal changes nothing but
    // still uses them up.
    for (int64_t swaps = int64_t{n} * 8; swaps > 0; --swaps) {
        const uint32_t i = Random_NextInt(n);
        const uint32_t j = Random_NextInt(n);
        std::swap(items[j], items[i]);
    }
}

// The distinct elements of a span, in walk order (pointers into the array; no script runs).
std::vector<const RValue*> Distinct(RefDynamicArrayOfRValue* a, const ArraySpan& span)
{
    // The table keeps pointers for the comparison and `kept` keeps the order. For 3, 1, 3, 2 the
    // second 3 is refused by Insert and the result points at 3, 1, 2. A backward walk keeps the
    // occurrence with the highest index instead of the lowest.
    ValueTable seen;
    std::vector<const RValue*> kept;
    Walk(a, span, [&](int32_t, const RValue* e) {
        if (seen.Insert(e)) kept.push_back(e);
        return true;
    });
    return kept;
}

// The arguments of concat, union and intersection: at least two, every one an array. The result
// array is made first; null (after the report) when the arguments do not do.
RefDynamicArrayOfRValue* ReadArrays(RValue& result, int argc, RValue* args, const char* name, std::vector<RefDynamicArrayOfRValue*>& arrays)
{
    // Made before any check, so a call that fails below still leaves an empty array in result.
    RefDynamicArrayOfRValue* out = Array_NewResult(result);
    if (argc < 2) {
        Error_Report("%s :: needs at least 2 arguments to operate on", name);
        return nullptr;
    }
    // Position k in `arrays` is argument k, and on success there are exactly argc of them.
    // array_intersection relies on both when it indexes the list by argument number.
    for (int k = 0; k < argc; ++k) {
        RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, k, false);
        if (!a) return nullptr;
        arrays.push_back(a);
    }
    return out;
}

// The values may point into the source arrays, but not into `out`, whose elements can move when it
// is resized.
void FillResult(RefDynamicArrayOfRValue* out, const std::vector<const RValue*>& values)
{
    out->Resize(static_cast<int32_t>(values.size()));
    for (size_t k = 0; k < values.size(); ++k) PutCopy(out, static_cast<int32_t>(k), values[k]);
}

}  // namespace

// ---- shuffling and reversing ------------------------------------------------------------------

void F_ArrayShuffleExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, true);
    if (!a) return;
    const ArraySpan span = ArrayRange(a->length, argc, args, 1);
    // Must come before the swaps: they exchange the elements directly in the array's storage,
    // without RValue_Assign and its GCContextScope.
    GC_BeforeMove(a);
    // A shuffle has no direction, so a backward span is turned into its lowest index and count.
    // Start 4, step -1, count 3 gives indices 2 to 4.
    Shuffle(a->items + span.Lowest(), span.count);
}

void F_ArrayShuffle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* out = Array_NewResult(result);
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, false);
    if (!a) return;
    const ArraySpan span = ArrayRange(a->length, argc, args, 1);
    out->Resize(span.count);
    // Only the selected elements are copied, and the copy is shuffled, so the source array keeps
    // its order and the result has span.count elements.
    for (int32_t k = 0; k < span.count; ++k) PutCopy(out, k, &a->items[span.Lowest() + k]);
    Shuffle(out->items, span.count);
}

void F_ArrayReverseExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, 0.0);
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, true);
    if (!a) return;
    const ArraySpan span = ArrayRange(a->length, argc, args, 1);
    GC_BeforeMove(a);
    // Reversing in place gives the same outcome for either walk direction, so the range runs up
    // from the lowest index. The end is exclusive: lowest 2 and count 3 reverse indices 2, 3 and
    // 4.
    std::reverse(a->items + span.Lowest(), a->items + span.Lowest() + span.count);
    result.real = span.count;
}

void F_ArrayReverse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* out = Array_NewResult(result);
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, false);
    if (!a) return;
    const ArraySpan span = ArrayRange(a->length, argc, args, 1);
    out->Resize(span.count);
    // Reads the walk from its last step to its first. With start 1, step 1, count 3 the result
    // takes indices 3, 2, 1; with start 3 and step -1 it takes 1, 2, 3, so a backward span comes
    // out in ascending index order.
    for (int32_t k = 0; k < span.count; ++k) PutCopy(out, k, &a->items[span.At(span.count - 1 - k)]);
}

// ---- searches and tests -----------------------------------------------------------------------

void F_ArrayGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1.0);
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, false);
    if (!a) return;
    // Without a value argument the walk finds no match and the answer stays -1.
    const RValue* value = argc > 1 ? &args[1] : nullptr;
    const ArraySpan span = ArrayRange(a->length, argc, args, 2);
    Walk(a, span, [&](int32_t i, const RValue* e) {
        if (!value || !Equal(e, value)) return true;
        // The answer is the index in the whole array, not the step within the span. Only the
        // number is replaced, since the kind was already set to real. A backward walk reports the
        // match with the highest index.
        result.real = i;
        return false;
    });
}

void F_ArrayContains(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromBool(&result, false);
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, false);
    if (!a || argc < 2) return;
    const ArraySpan span = ArrayRange(a->length, argc, args, 2);
    Walk(a, span, [&](int32_t, const RValue* e) {
        if (!Equal(e, &args[1])) return true;
        // result was made a bool above and keeps that kind; a bool's value lives in the real
        // field, so 1.0 means true.
        result.real = 1.0;
        return false;
    });
}

void F_ArrayContainsExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromBool(&result, false);
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, false);
    if (!a) return;
    RefDynamicArrayOfRValue* values = Arg_GetArray(argc, args, 1, false);
    if (!values) return;
    // The flag sits in argument 2, so the offset and length follow in arguments 3 and 4.
    const bool requireAll = argc > 2 && Arg_GetBool(argc, args, 2);
    const ArraySpan span = ArrayRange(a->length, argc, args, 3);
    // An empty list of values answers true in both modes, even when the span itself is empty.
    if (values->length == 0) {
        result.real = 1.0;
        return;
    }
    auto matchesAny = [&](const RValue* e) {
        for (int32_t k = 0; k < values->length; ++k)
            if (Equal(e, &values->items[k])) return true;
        return false;
    };
    int32_t matched = 0;
    Walk(a, span, [&](int32_t, const RValue* e) {
        if (!matchesAny(e)) return true;
        ++matched;
        return requireAll;  // without "all" the first match decides
    });
    result.real = (requireAll ? matched == values->length : matched > 0) ? 1.0 : 0.0;
}

void F_ArrayFindIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue_FromReal(&result, -1.0);
    CallbackWalk w;
    if (!ReadCallbackWalk(w, argc, args, self, other, false)) return;
    Walk(w.array, w.span, [&](int32_t i, const RValue* e) {
        // The walk stops at the first element that passes, so the callback is not run for those
        // after it.
        if (!Array_Passes(*w.fn, self, other, e, i)) return true;
        result.real = i;
        return false;
    });
}

void F_ArrayAny(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue_FromBool(&result, false);
    CallbackWalk w;
    if (!ReadCallbackWalk(w, argc, args, self, other, false)) return;
    Walk(w.array, w.span, [&](int32_t i, const RValue* e) {
        if (!Array_Passes(*w.fn, self, other, e, i)) return true;
        result.real = 1.0;
        return false;
    });
}

void F_ArrayAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue_FromBool(&result, false);
    CallbackWalk w;
    if (!ReadCallbackWalk(w, argc, args, self, other, false)) return;
    // Set only once the arguments have been read, so a failed read answers false while an empty
    // span answers true. From here on a single failing element turns the answer back to false and
    // ends the walk.
    result.real = 1.0;
    Walk(w.array, w.span, [&](int32_t i, const RValue* e) {
        if (Array_Passes(*w.fn, self, other, e, i)) return true;
        result.real = 0.0;
        return false;
    });
}

// ---- callbacks per element --------------------------------------------------------------------

void F_ArrayForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallbackWalk w;
    if (!ReadCallbackWalk(w, argc, args, self, other, false)) return;
    Walk(w.array, w.span, [&](int32_t i, const RValue* e) {
        // The callback's return value is dropped, but it still has to be released, once per
        // element. The walk goes on whatever the callback returns.
        OwnedValue ignored;
        Array_CallBackElement(*w.fn, self, other, ignored.v, e, i);
        return true;
    });
}

void F_ArrayReduce(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallbackWalk w;
    // The initial value occupies argument 2, so the offset is read from argument 3.
    if (!ReadCallbackWalk(w, argc, args, self, other, false, 3)) return;
    OwnedValue accumulator;
    // `first` means that no initial value was given. The first element of the walk then becomes
    // the accumulator without a call. Summing 1, 2, 3 that way makes two calls, for indices 1 and
    // 2 (1, 3, 6); with an initial 10 it makes three (10, 11, 13, 16).
    bool first = argc < 3;
    if (!first) RValue_Copy(&accumulator.v, &args[2]);
    // Without an initial value an empty walk has nothing to answer with, so this is an error. With
    // one, the walk does nothing and the initial value itself is the result.
    if (first && (w.span.count == 0 || w.array->length == 0)) {
        Error_Report("array_reduce :: called with both empty array and no initial value");
        return;
    }
    Walk(w.array, w.span, [&](int32_t i, const RValue* e) {
        if (first) {
            RValue_Destroy(&accumulator.v);
            RValue_Copy(&accumulator.v, e);
            first = false;
            return true;
        }
        RValue call[3];
        call[0] = accumulator.v;  // plain: the accumulator keeps its own count during the call
        // A counted copy, because the callback may change or drop this element while it still uses
        // its argument.
        RValue_Copy(&call[1], e);
        RValue_FromReal(&call[2], i);
        call[2].flags = 0;
        OwnedValue next;
        {
            // Releases the element's copy as soon as the call is over, on whatever path the block
            // is left.
            struct Release {
                RValue* v;
                ~Release() { RValue_Destroy(v); }
            } release{&call[1]};
            Array_CallBack(*w.fn, self, other, next.v, 3, call);
        }
        // The new value moves into the accumulator and the old one into `next`, whose destructor
        // releases it. No count changes hands, so each is released once.
        std::swap(accumulator.v, next.v);
        return true;
    });
    // The result gets its own count, because the accumulator gives up its one on return.
    RValue_Copy(&result, &accumulator.v);
}

void F_ArrayFilterExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue_FromReal(&result, 0.0);
    CallbackWalk w;
    if (!ReadCallbackWalk(w, argc, args, self, other, true)) return;
    // Kept elements are packed from the start of the walk in walk order. Keeping values above 4 in
    // 5, 1, 7, 2 leaves 5 in place, copies 7 to index 1 and answers 2; the array is then 5, 7, 7,
    // 2. The length is not changed, so the caller needs the returned count to know where the kept
    // part ends.
    int32_t write = w.span.start;
    int32_t kept = 0;
    Walk(w.array, w.span, [&](int32_t i, const RValue* e) {
        if (!Array_Passes(*w.fn, self, other, e, i)) return true;
        RefDynamicArrayOfRValue* a = w.array;
        // The predicate may have shrunk the array, so both indices are tested again before use.
        // `write` never runs ahead of `i` in walk order, so no element is overwritten before it is
        // tested; when the two are equal the element is already in place.
        if (write >= 0 && write < a->length && i < a->length && write != i) {
            GCContextScope context(a);
            RValue_Assign(&a->items[write], &a->items[i]);
        }
        write += w.span.step;
        ++kept;
        return true;
    });
    result.real = kept;
}

void F_ArrayMapExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue_FromReal(&result, 0.0);
    CallbackWalk w;
    if (!ReadCallbackWalk(w, argc, args, self, other, true)) return;
    Walk(w.array, w.span, [&](int32_t i, const RValue* e) {
        OwnedValue mapped;
        Array_CallBackElement(*w.fn, self, other, mapped.v, e, i);
        // The callback has run since Walk tested the index, so it is tested again; a result whose
        // slot was cut off is dropped.
        if (i < w.array->length) Array_SetElement(w.array, &mapped.v, g_pCurrentSelf, i);
        return true;
    });
    result.real = w.span.count;
}

namespace {

// The walks that make a new array: sized for the whole walk first, then cut to the elements that
// `take` (index, element, result array, count kept) put in; an answer of false ends the walk.
template <class Take>
void CollectWalk(RValue& result, int argc, RValue* args, CInstance* self, CInstance* other, Take take)
{
    // Comes first so that a failed read of the arguments leaves an empty array as the result.
    RefDynamicArrayOfRValue* out = Array_NewResult(result);
    CallbackWalk w;
    if (!ReadCallbackWalk(w, argc, args, self, other, false)) return;
    // Each step puts in at most one element, so span.count slots are enough and `take` never has
    // to grow the array. The final Resize removes the unused ones.
    out->Resize(w.span.count);
    int32_t kept = 0;
    Walk(w.array, w.span, [&](int32_t i, const RValue* e) { return take(w, i, e, out, kept); });
    out->Resize(kept);
}

// Element i read again after a callback ran: null when the callback shrank the array below it.
const RValue* Reread(const CallbackWalk& w, int32_t i) { return i < w.array->length ? &w.array->items[i] : nullptr; }

}  // namespace

void F_ArrayFilter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CollectWalk(result, argc, args, self, other,
                [&](const CallbackWalk& w, int32_t i, const RValue* e, RefDynamicArrayOfRValue* out, int32_t& kept) {
                    if (!Array_Passes(*w.fn, self, other, e, i)) return true;
                    // e may no longer point at a live element once the predicate has run, so the
                    // element is looked up again. What is kept is the element as it is now: if the
                    // predicate stored a new value at i, the new value is copied.
                    if (const RValue* now = Reread(w, i)) PutCopy(out, kept++, now);
                    return true;
                });
}

void F_ArrayMap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CollectWalk(result, argc, args, self, other,
                [&](const CallbackWalk& w, int32_t i, const RValue* e, RefDynamicArrayOfRValue* out, int32_t& kept) {
                    OwnedValue mapped;
                    Array_CallBackElement(*w.fn, self, other, mapped.v, e, i);
                    // The slot takes its own counted copy, and `mapped` releases the callback's
                    // value when the step ends. The source array is not read after the call, so no
                    // reread is needed.
                    PutCopy(out, kept++, &mapped.v);
                    return true;
                });
}

void F_ArrayCopyWhile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CollectWalk(result, argc, args, self, other,
                [&](const CallbackWalk& w, int32_t i, const RValue* e, RefDynamicArrayOfRValue* out, int32_t& kept) {
                    // The first element that fails ends the walk and is not copied, unlike in
                    // array_filter, which goes on to the next one.
                    if (!Array_Passes(*w.fn, self, other, e, i)) return false;
                    const RValue* now = Reread(w, i);
                    if (now) PutCopy(out, kept++, now);
                    // When the array was cut below i there is nothing to copy, and the walk ends
                    // there.
                    return now != nullptr;
                });
}

// ---- distinct elements, concatenation and sets ------------------------------------------------

void F_ArrayUniqueExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, 0.0);
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, true);
    if (!a) return;
    const ArraySpan span = ArrayRange(a->length, argc, args, 1);
    // Counted copies of the distinct elements, then written back from the start in walk order.
    std::vector<const RValue*> kept = Distinct(a, span);
    // The array 1, 1, 2 gives the values 1 and 2, which go to indices 0 and 1: the array becomes
    // 1, 2, 2 and the answer is 2. The length stays, so the returned count marks the end of the
    // distinct part.
    std::vector<RValue> values(kept.size());
    for (size_t k = 0; k < kept.size(); ++k) RValue_Copy(&values[k], kept[k]);
    GCContextScope context(a);
    for (size_t k = 0; k < values.size(); ++k) {
        // There are never more distinct values than steps in the span, so At(k) stays inside it. A
        // backward span is filled downwards from its start.
        RValue_Assign(&a->items[span.At(static_cast<int32_t>(k))], &values[k]);
        RValue_Destroy(&values[k]);
    }
    result.real = static_cast<double>(values.size());
}

void F_ArrayUnique(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* out = Array_NewResult(result);
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, false);
    if (!a) return;
    // The pointers from Distinct refer to the source array, which stays untouched while the
    // separate result array is sized and filled.
    FillResult(out, Distinct(a, ArrayRange(a->length, argc, args, 1)));
}

void F_ArrayConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<RefDynamicArrayOfRValue*> arrays;
    RefDynamicArrayOfRValue* out = ReadArrays(result, argc, args, "array_concat", arrays);
    if (!out) return;
    // Summed in 64 bits, so the total can be compared with the int32 limit before it is narrowed
    // for Resize.
    int64_t total = 0;
    for (const RefDynamicArrayOfRValue* a : arrays) total += a->length;
    if (total > INT32_MAX) {
        Error_Report("array_concat :: result too large");
        return;
    }
    out->Resize(static_cast<int32_t>(total));
    // From the last element of the last array backwards.
    int32_t at = static_cast<int32_t>(total);
    // `at` goes down once per element, from the total to 0, so each slot is filled exactly once.
    // For lengths 2 and 3 the second array fills slots 4, 3, 2 and the first one 1, 0.
    for (auto it = arrays.rbegin(); it != arrays.rend(); ++it)
        for (int32_t i = (*it)->length - 1; i >= 0; --i) PutCopy(out, --at, &(*it)->items[i]);
}

void F_ArrayUnion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<RefDynamicArrayOfRValue*> arrays;
    RefDynamicArrayOfRValue* out = ReadArrays(result, argc, args, "array_union", arrays);
    if (!out) return;
    ValueTable seen;
    std::vector<const RValue*> kept;
    // One table serves all the arrays, so a value is kept where it is first met: 1, 2 and 2, 3, 1
    // give 1, 2, 3. Duplicates within a single array are dropped too.
    for (RefDynamicArrayOfRValue* a : arrays)
        for (int32_t i = 0; i < a->length; ++i)
            if (seen.Insert(&a->items[i])) kept.push_back(&a->items[i]);
    FillResult(out, kept);
}

void F_ArrayIntersection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<RefDynamicArrayOfRValue*> arrays;
    RefDynamicArrayOfRValue* out = ReadArrays(result, argc, args, "array_intersection", arrays);
    if (!out) return;
    // Each element of the second array counts 1; an element of array k that counted k - 1 counts
    // k, so only elements met in every array from the second on reach the last number.
    ValueTable counts;
    for (int32_t i = 0; i < arrays[1]->length; ++i)
        if (counts.Find(&arrays[1]->items[i]) < 0) counts.Add(&arrays[1]->items[i], 1);
    // A value that occurs twice in array k is counted once, because after the first time its
    // number is k and no longer k - 1. With two arguments this loop does not run and the number to
    // reach is 1.
    for (int k = 2; k < argc; ++k) {
        const RefDynamicArrayOfRValue* a = arrays[static_cast<size_t>(k)];
        for (int32_t i = 0; i < a->length; ++i) {
            const int32_t entry = counts.Find(&a->items[i]);
            if (entry >= 0 && counts.Number(entry) == k - 1) counts.Number(entry) = k;
        }
    }
    std::vector<const RValue*> kept;
    const RefDynamicArrayOfRValue* first = arrays[0];
    for (int32_t i = 0; i < first->length; ++i) {
        const int32_t entry = counts.Find(&first->items[i]);
        // For 1, 2, 2, 3 with 2, 3 and 2, the counts end as 2 for the value 2 and 1 for the value
        // 3. Only a count of argc - 1 = 2 passes, so the result holds just 2, in the order of the
        // first array.
        if (entry < 0 || counts.Number(entry) != argc - 1) continue;
        kept.push_back(&first->items[i]);
        // Marks the value as taken, so a duplicate in the first array is not added again.
        counts.Number(entry) = -1;
    }
    FillResult(out, kept);
}
