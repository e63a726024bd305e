// array_sort: ascending, descending or by a script comparator, with a merge sort that stays inside
// its buffers whatever the comparator answers.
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

namespace {

// A stable bottom-up merge sort. Every loop is bounded by its ranges, so a comparator that is not
// a strict weak order (epsilon equality, NaN, a script that answers at random) can give any
// permutation but never an access outside the buffer. `before(x, y)`: x goes before y.
template <class T, class Before>
void MergeSort(std::vector<T>& items, Before before)
{
    const size_t n = items.size();
    constexpr size_t kRun = 16;
    for (size_t lo = 0; lo < n; lo += kRun) {
        const size_t hi = std::min(lo + kRun, n);
        for (size_t i = lo + 1; i < hi; ++i) {
            T x = items[i];
            size_t j = i;
            for (; j > lo && before(x, items[j - 1]); --j) items[j] = items[j - 1];
            items[j] = x;
        }
    }
    std::vector<T> other(n);
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) other[k++] = before(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid) other[k++] = items[i++];
            while (j < hi) other[k++] = items[j++];
        }
        items.swap(other);
    }
}

// The two built-in orders: the value comparison with the maths epsilon, or its negation.
int CompareAscending(const RValue* a, const RValue* b) { return RValue_Compare(a, b, Math_Epsilon, false); }

// Whether every element is a real with the same flags: such an array is sorted as plain doubles.
bool AllPlainReals(const RefDynamicArrayOfRValue* a)
{
    for (int32_t i = 0; i < a->length; ++i)
        if (a->items[i].kind != KIND_REAL || a->items[i].flags != a->items[0].flags) return false;
    return true;
}

// Sorts by a built-in order. No script code runs, so the elements are sorted as bitwise copies and
// written back once; a report raised by a comparison leaves the array as it was.
//
// Reals are ordered exactly (NaN after every number, ascending): an exactly sorted array has no
// pair that the epsilon comparison puts the other way round, so it is sorted under that comparison
// too, and the standard sort is safe with an exact order.
void SortBuiltin(RefDynamicArrayOfRValue* a, bool ascending)
{
    if (AllPlainReals(a)) {
        std::vector<double> xs(static_cast<size_t>(a->length));
        for (int32_t i = 0; i < a->length; ++i) xs[static_cast<size_t>(i)] = a->items[i].real;
        const auto before = [](double x, double y) { return x < y || (std::isnan(y) && !std::isnan(x)); };
        if (ascending) std::sort(xs.begin(), xs.end(), before);
        else std::sort(xs.begin(), xs.end(), [&](double x, double y) { return before(y, x); });
        for (int32_t i = 0; i < a->length; ++i) a->items[i].real = xs[static_cast<size_t>(i)];
        return;
    }
    const int sign = ascending ? 1 : -1;
    std::vector<RValue> items(a->items, a->items + a->length);
    MergeSort(items, [=](const RValue& x, const RValue& y) { return sign * CompareAscending(&x, &y) < 0; });
    std::memcpy(static_cast<void*>(a->items), items.data(), sizeof(RValue) * items.size());
}

// Sorts by a script comparator. The comparator may edit or release the array, so the elements are
// held as counted copies, an order of them is sorted, and the sorted copies are stored back into
// the array as it is afterwards (up to its current length).
void SortByMethod(RefDynamicArrayOfRValue* a, const RValue& fn, CInstance* self, CInstance* other)
{
    struct Copies {
        std::vector<RValue> values;
        ~Copies()
        {
            for (RValue& v : values) RValue_Destroy(&v);
        }
    } copies;
    copies.values.resize(static_cast<size_t>(a->length));
    for (int32_t i = 0; i < a->length; ++i) RValue_Copy(&copies.values[static_cast<size_t>(i)], &a->items[i]);
    std::vector<const RValue*> order(copies.values.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = &copies.values[i];

    MergeSort(order, [&](const RValue* x, const RValue* y) {
        RValue pair[2] = {*x, *y};  // plain copies: the counted ones stay in `copies`
        OwnedValue answer;
        Array_CallBack(fn, self, other, answer.v, 2, pair);
        return RValue_ToInt32(&answer.v) < 0;
    });

    const size_t n = std::min(order.size(), static_cast<size_t>(a->length));
    GCContextScope context(a);
    for (size_t i = 0; i < n; ++i) RValue_Assign(&a->items[i], order[i]);
}

}  // namespace

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 0, true);
    if (!a) return;
    if (argc > 1 && RValue_GetKind(&args[1]) == KIND_BOOL) {
        SortBuiltin(a, args[1].real != 0.0);
        return;
    }
    const RValue* fn = Arg_GetMethod(argc, args, 1, self, other);
    if (!fn) return;
    RValue callee;
    RValue_Copy(&callee, fn);
    struct Release {
        RValue* v;
        ~Release() { RValue_Destroy(v); }
    } release{&callee};
    SortByMethod(a, callee, self, other);
}
