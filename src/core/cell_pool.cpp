// The value-cell pool: 16-byte cells for object variables, carved from 1 MiB blocks and never
// given back. Released cells wait on the recycled-cell list (main thread only, no lock), which
// every allocation tries first.
#include <cstdio>
#include <cstdlib>

#include "core/bucket.h"
#include "core/object.h"

// g_RValueCellBucket (core/bucket.cpp) is the pool behind the recycled-cell list.

namespace {

RValue* g_recycled = nullptr;  // linked through the payload pointer
uint32_t g_recycledCount = 0;

}  // namespace

RValue* RValueCellPool_Alloc()
{
    if (RValue* cell = g_recycled) {
        g_recycled = RValueCell_Next(cell);
        --g_recycledCount;
        return cell;
    }
    void* cell = g_RValueCellBucket.Alloc();
    if (!cell) {
        // A variable cell is never optional: callers hold on to the address.
        std::fputs("Out of memory allocating a variable cell\n", stderr);
        std::abort();
    }
    return static_cast<RValue*>(cell);
}

void RValueCellPool_Free(RValue* cell)
{
    cell->ptr = g_recycled;
    g_recycled = cell;
    ++g_recycledCount;
}

void RValueCellPool_SpliceRecycled(RValue* first, RValue* last, uint32_t count)
{
    if (!first) return;
    last->ptr = g_recycled;
    g_recycled = first;
    g_recycledCount += count;
}

int64_t RValueCellPool_GetBytes() { return 16 * (static_cast<int64_t>(g_RValueCellBucket.FreeCount()) + g_recycledCount); }
