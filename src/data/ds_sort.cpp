// Applying a sort order to ds contents.
#include "data/ds_sort.h"

#include <cstring>

#include "core/memory_manager.h"

// Copies the blocks in their new order into a fresh array and swaps it in, leaving items untouched
// if the allocation fails.
void DS_ApplyOrder(RValue*& items, int64_t slots, const std::vector<int32_t>& order, int32_t blockSize)
{
    if (order.size() < 2 || blockSize <= 0) return;
    const size_t block = static_cast<size_t>(blockSize), ordered = order.size() * block;
    auto* moved = static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(slots), __FILE__, __LINE__, false));
    if (!moved) return;
    // With blocks of 2 and order {2, 0, 1}, old slots 4 and 5 land in slots 0 and 1.
    for (size_t j = 0; j < order.size(); ++j)
        std::memcpy(static_cast<void*>(&moved[j * block]), &items[static_cast<size_t>(order[j]) * block], sizeof(RValue) * block);
    std::memcpy(static_cast<void*>(moved + ordered), items + ordered, sizeof(RValue) * (static_cast<size_t>(slots) - ordered));
    // Frees the memory without destroying the values, since the copies now own their references.
    MemoryManager_Free(items);
    items = moved;
}
