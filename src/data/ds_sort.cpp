// Applying a sort order to ds contents.
#include "data/ds_sort.h"

#include <cstring>

void DS_ApplyOrder(RValue* items, const std::vector<int32_t>& order, int32_t blockSize)
{
    if (order.size() < 2 || blockSize <= 0) return;
    const size_t block = static_cast<size_t>(blockSize);
    std::vector<RValue> moved(order.size() * block);
    for (size_t j = 0; j < order.size(); ++j)
        std::memcpy(static_cast<void*>(&moved[j * block]), &items[static_cast<size_t>(order[j]) * block], sizeof(RValue) * block);
    std::memcpy(static_cast<void*>(items), moved.data(), sizeof(RValue) * moved.size());
}
