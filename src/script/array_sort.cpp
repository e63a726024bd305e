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

// The same comparison for two reals, inline: the array of reals is the common case.
int CompareReals(double l, double r, double eps)
{
    double d = l - r;
    if (std::isnan(d)) d = std::isinf(l) && std::isinf(r) ? 0.0 : 2.0 * eps;  // like infinities are equal
    if (std::fabs(d) <= eps) return 0;
    return d < 0 ? -1 : 1;
}

bool AllReals(const RefDynamicArrayOfRValue* a)
{
    for (int32_t i = 0; i < a->length; ++i)
        if (RValue_GetKind(&a->items[i]) != KIND_REAL) return false;
    return true;
}

// Sorts the array by a built-in order. No script code runs, so the elements are sorted as bitwise
// copies and written back once; a report raised by a comparison leaves the array as it was.
void SortBuiltin(RefDynamicArrayOfRValue* a, bool ascending)
{
    const int sign = ascending ? 1 : -1;
    std::vector<RValue> items(a->items, a->items + a->length);
    if (AllReals(a)) {
        const double eps = Math_Epsilon;
        MergeSort(items, [=](const RValue& x, const RValue& y) { return sign * CompareReals(x.real, y.real, eps) < 0; });
    } else {
        MergeSort(items, [=](const RValue& x, const RValue& y) { return sign * CompareAscending(&x, &y) < 0; });
    }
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
