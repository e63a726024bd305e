#pragma once
// Sorting ds contents by the ds comparison. The order is computed on positions first and applied
// afterwards, so that a comparison that raises a report leaves the container as it was, and a
// comparison that is not a strict order (values of mixed kinds, reals within the precision) cannot
// take the sort outside its range. Items that compare equal keep their order.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "data/ds.h"

// Positions 0 .. n - 1 ordered by DS_Compare(keyAt(a), keyAt(b)) x direction (1 or -1).
template <class KeyAt>
std::vector<int32_t> DS_SortOrder(int32_t n, int direction, KeyAt keyAt)
{
    std::vector<int32_t> order(static_cast<size_t>(std::max(n, 0)));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return DS_Compare(keyAt(a), keyAt(b)) * direction < 0; });
    return order;
}

// Rebuilds the storage of `slots` values so that block j (of blockSize values) is the old block
// order[j]; slots past the ordered blocks stay as they are. Values move raw (no reference changes).
void DS_ApplyOrder(RValue*& items, int64_t slots, const std::vector<int32_t>& order, int32_t blockSize);
