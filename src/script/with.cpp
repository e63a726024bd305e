// The with statement's iterator: the list of instances a target names, walked last to first.
#include "script/with.h"

#include <vector>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "script/error.h"

namespace {

constexpr const char* kTag = "Files\\Code\\VM_Exec";

// A list block is a capacity word followed by the entries. Blocks of kSmallList entries (256 bytes
// with the word) serve every list that fits and are kept for reuse when freed: a step runs many
// with statements over a few instances each, nested a few deep.
constexpr uintptr_t kSmallList = 31;
constexpr int kSpareLists = 8;

struct WithState {
    WithNumberTargets numberTargets = nullptr;
    CInstance** spare[kSpareLists] = {};  // freed small lists, ready for reuse
    int spareCount = 0;
};
WithState g_with;

CInstance** NewList(size_t entries)
{
    if (entries <= kSmallList && g_with.spareCount > 0) return g_with.spare[--g_with.spareCount];
    const uintptr_t capacity = entries <= kSmallList ? kSmallList : entries;
    auto* block = static_cast<uintptr_t*>(MemoryManager_Alloc(sizeof(uintptr_t) * (capacity + 1), kTag, __LINE__, false));
    block[0] = capacity;
    return reinterpret_cast<CInstance**>(block + 1);
}

}  // namespace

void WithIterator_FreeList(CInstance** list)
{
    if (!list) return;
    uintptr_t* block = reinterpret_cast<uintptr_t*>(list) - 1;
    if (block[0] == kSmallList && g_with.spareCount < kSpareLists) {
        g_with.spare[g_with.spareCount++] = list;
        return;
    }
    MemoryManager_Free(block);
}

CInstance** WithIterator_Reserve(WithIterator* it, size_t count)
{
    it->list = NewList(count + 1);
    it->list[0] = nullptr;
    it->cursor = it->list;
    return it->list;
}

int32_t WithIterator_Close(WithIterator* it, CInstance** self, size_t filled)
{
    if (filled == 0) {
        WithIterator_Free(it);
        return 0;
    }
    *self = it->list[filled];
    it->cursor = it->list + filled;
    return static_cast<int32_t>(filled);
}

int32_t WithIterator_Fill(WithIterator* it, CInstance** self, const std::vector<CInstance*>& items)
{
    if (items.empty()) return 0;
    CInstance** list = WithIterator_Reserve(it, items.size());
    for (size_t i = 0; i < items.size(); ++i) list[i + 1] = items[i];
    return WithIterator_Close(it, self, items.size());
}

int32_t WithIterator_Single(WithIterator* it)
{
    it->list = NewList(1);
    it->list[0] = nullptr;
    it->cursor = it->list + 1;
    return 1;
}

void WithIterator_SetNumberTargets(WithNumberTargets resolve) { g_with.numberTargets = resolve; }

namespace {

// Self, other and the specifiers that name no instance are answered here; every live instance of
// the room, an object and an instance id go to the world.
int32_t BeginNumber(WithIterator* it, CInstance** self, int32_t n)
{
    switch (n) {
        case -1:
        case -6: return WithIterator_Single(it);
        case -2: *self = it->savedOther; return WithIterator_Single(it);
        case -4:
        case -5:
        case -7: return -1;
        default: break;
    }
    if (n < 0 && n != -3) return 0;
    return g_with.numberTargets ? g_with.numberTargets(it, self, n) : 0;
}

}  // namespace

WithIterator::~WithIterator() { WithIterator_Free(this); }

int32_t WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, const RValue* target)
{
    it->savedSelf = *self;
    it->savedOther = *other;
    it->list = nullptr;
    it->cursor = nullptr;
    int32_t result = 0;
    switch (RValue_GetKind(target)) {
        case KIND_OBJECT:
            // A value of kind object without an object names nothing.
            if (!target->obj) break;
            *self = reinterpret_cast<CInstance*>(target->obj);
            result = WithIterator_Single(it);
            break;
        case KIND_UNDEFINED: result = -1; break;
        case KIND_REAL:
        case KIND_STRING:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF: result = BeginNumber(it, self, RValue_ToInt32(target)); break;
        default:
            // Self stays as it was when the report returns.
            Error_Report("invalid with reference");
            break;
    }
    if (result > 0) *other = it->savedSelf;
    return result;
}

bool WithIterator_Next(WithIterator* it, CInstance** self)
{
    if (!it->list || it->cursor <= it->list) return false;
    --it->cursor;
    CInstance* next = *it->cursor;
    if (!next) return false;
    *self = next;
    return true;
}

void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other)
{
    WithIterator_Free(it);
    *self = it->savedSelf;
    *other = it->savedOther;
}

void WithIterator_Free(WithIterator* it)
{
    WithIterator_FreeList(it->list);
    it->list = nullptr;
    it->cursor = nullptr;
}
