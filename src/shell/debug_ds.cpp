// The debugger link's data structures: pages of the six kinds (sub-command 13) and the write of one
// element (sub-command 17). Kinds on the wire: 0 ds_list, 1 ds_map, 2 ds_stack, 3 ds_queue,
// 4 ds_priority, 5 ds_grid.
#include <cstdint>
#include <string>

#include "core/console.h"
#include "core/ref_string.h"
#include "data/ds.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "shell/debug_link_internal.h"

namespace {

constexpr uint32_t kMissing = 0xFFFFFFFFu;
constexpr int64_t kGridWhole = 400;

enum WireKind : uint32_t { kList = 0, kMap = 1, kStack = 2, kQueue = 3, kPriority = 4, kGrid = 5 };

// A priority as a float64: numbers as they are, any other kind 0 (no conversion report).
double PriorityReal(const RValue* v)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: return v->real;
        case KIND_INT32: return v->i32;
        case KIND_INT64: return static_cast<double>(v->i64);
        default: return 0;
    }
}

void ListPage(DebugWriter& out, const CDS_List& list, int32_t start)
{
    const int32_t count = DebugLink_WritePageCounts(out, list.Size(), &start);
    for (int32_t i = 0; i < count; ++i) DebugLink_WriteValue(out, list.GetItem(start + i));
}

// Key and value per entry, from the start-th entry of the iteration order. An iteration that runs
// out leaves the missing pairs out.
void MapPage(DebugWriter& out, const CDS_Map& map, int32_t start)
{
    DsMutexLock lock;
    const int32_t size = map.Size();
    const int32_t count = DebugLink_WritePageCounts(out, size, &start);
    const DsMapNode* n = map.First();
    for (int32_t i = 0; i < start && n; ++i) n = map.Next(n);
    for (int32_t i = 0; i < count; ++i) {
        if (!n) {
            DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, count);
            return;
        }
        DebugLink_WriteValue(out, &n->key);
        DebugLink_WriteValue(out, &n->value);
        n = map.Next(n);
    }
}

// From the top: the start-th element below the top first.
void StackPage(DebugWriter& out, const CDS_Stack& stack, int32_t start)
{
    const int32_t count = DebugLink_WritePageCounts(out, stack.Size(), &start);
    for (int32_t i = 0; i < count; ++i) DebugLink_WriteValue(out, stack.At(stack.Size() - 1 - start - i));
}

void QueuePage(DebugWriter& out, const CDS_Queue& queue, int32_t start)
{
    const int32_t count = DebugLink_WritePageCounts(out, queue.Size(), &start);
    for (int32_t i = 0; i < count; ++i) DebugLink_WriteValue(out, queue.Slot(queue.HeadIndex() + start + i));
}

void PriorityPage(DebugWriter& out, const CDS_Priority& priority, int32_t start)
{
    const int32_t count = DebugLink_WritePageCounts(out, priority.Size(), &start);
    for (int32_t i = 0; i < count; ++i) {
        DebugLink_WriteValue(out, priority.ValueAt(start + i));
        out.F64(PriorityReal(priority.PriorityAt(start + i)));
    }
}

// Width, height, then whole columns: the start column alone, or from a negative start every column
// when the grid has at most 400 cells (none otherwise). A column outside the grid has no cells.
void GridPage(DebugWriter& out, const CDS_Grid& grid, int32_t start)
{
    const int32_t w = grid.Cols(), h = grid.Rows();
    out.I32(w);
    out.I32(h);
    int32_t first = start, columns = 1;
    if (start < 0) {
        first = 0;
        columns = static_cast<int64_t>(w) * h <= kGridWhole ? w : 0;
    } else if (start >= w) {
        columns = 0;
    }
    out.I32(columns);
    for (int32_t x = first; x < first + columns; ++x)
        for (int32_t y = 0; y < h; ++y) DebugLink_WriteValue(out, grid.CellAt(x, y));
}

// One page, or the missing mark for an index outside the pool or a free slot.
template <class T, class Page>
void PageOf(DebugWriter& out, const DsTable<T>& table, int32_t index, int32_t start, Page page)
{
    if (const T* structure = table.Find(index)) page(out, *structure, start);
    else out.U32(kMissing);
}

// The element a write names, or null: a position (and, for grids, a row) inside the structure.
RValue* WriteTarget(uint32_t kind, int32_t index, uint32_t position, uint32_t row, DsProxySlot** proxy, DsKind* dsKind, void** container)
{
    const int64_t p = position;
    switch (kind) {
        case kList: {
            CDS_List* list = g_DS.lists.Find(index);
            if (!list || p >= list->Size()) return nullptr;
            *proxy = &list->proxy, *dsKind = DS_KIND_LIST, *container = list;
            return list->GetItem(static_cast<int32_t>(p));
        }
        case kMap: {
            CDS_Map* map = g_DS.maps.Find(index);
            if (!map || p >= map->Size()) return nullptr;
            DsMapNode* n = map->First();
            for (int64_t i = 0; i < p && n; ++i) n = map->Next(n);
            if (!n) return nullptr;
            *proxy = &map->proxy, *dsKind = DS_KIND_MAP, *container = map;
            return &n->value;
        }
        case kStack: {
            CDS_Stack* stack = g_DS.stacks.Find(index);
            if (!stack || p >= stack->Size()) return nullptr;
            *proxy = &stack->proxy, *dsKind = DS_KIND_STACK, *container = stack;
            return stack->At(stack->Size() - 1 - static_cast<int32_t>(p));
        }
        case kQueue: {
            CDS_Queue* queue = g_DS.queues.Find(index);
            if (!queue || p >= queue->Size()) return nullptr;
            *proxy = &queue->proxy, *dsKind = DS_KIND_QUEUE, *container = queue;
            return queue->Slot(queue->HeadIndex() + static_cast<int32_t>(p));
        }
        case kPriority: {
            CDS_Priority* priority = g_DS.priorities.Find(index);
            if (!priority || p >= priority->Size()) return nullptr;
            *proxy = &priority->proxy, *dsKind = DS_KIND_PRIORITY, *container = priority;
            return priority->ValueAt(static_cast<int32_t>(p));
        }
        case kGrid: {
            CDS_Grid* grid = g_DS.grids.Find(index);
            if (!grid || p >= grid->Cols() || int64_t{row} >= grid->Rows()) return nullptr;
            *proxy = &grid->proxy, *dsKind = DS_KIND_GRID, *container = grid;
            return grid->CellAt(static_cast<int32_t>(p), static_cast<int32_t>(row));
        }
        default: return nullptr;
    }
}

}  // namespace

void DebugLink_WriteDsPages(DebugWriter& out, DebugReader& in)
{
    DebugLink_Batch(out, in.U32(), [&] {
        const uint32_t kind = in.U32();
        const int32_t index = in.I32();
        const int32_t start = in.I32();
        if (in.failed) return false;
        out.U32(kind);
        out.I32(index);
        out.I32(start < 0 ? 0 : start);
        switch (kind) {
            case kList: PageOf(out, g_DS.lists, index, start, ListPage); break;
            case kMap: PageOf(out, g_DS.maps, index, start, MapPage); break;
            case kStack: PageOf(out, g_DS.stacks, index, start, StackPage); break;
            case kQueue: PageOf(out, g_DS.queues, index, start, QueuePage); break;
            case kPriority: PageOf(out, g_DS.priorities, index, start, PriorityPage); break;
            case kGrid: PageOf(out, g_DS.grids, index, start, GridPage); break;
            default: break;  // an unknown kind: nothing more
        }
        return true;
    });
}

// The value replaces the element (a text for form 1, else a real), stored as every container write
// stores: the old value released, a copy kept. Answers 1 when written, 0 otherwise.
void DebugLink_SetDsValue(DebugWriter& out, DebugReader& in)
{
    const uint32_t kind = in.U32();
    const int32_t index = in.I32();
    const uint32_t position = in.U32();
    const uint32_t row = in.U32();
    const uint32_t form = in.U32();
    RValue value{};
    if (form == 1) {
        const std::string text = in.Text();
        RValue_InitString(&value, text.c_str());
    } else {
        value.kind = KIND_REAL;
        value.real = in.F64();
    }
    bool written = false;
    if (!in.failed) {
        DsMutexLock lock;  // the map's order is walked under the lock; the other kinds do not mind it
        DsProxySlot* proxy = nullptr;
        DsKind dsKind = DS_KIND_LIST;
        void* container = nullptr;
        if (RValue* slot = WriteTarget(kind, index, position, row, &proxy, &dsKind, &container)) {
            DS_Store(*proxy, dsKind, container, slot, &value);
            written = true;
        }
    }
    RValue_Destroy(&value);
    out.U32(written ? 1 : 0);
}
