// The with statement's iterator: the list of instances a target names, walked last to first.
#include "script/with.h"

#include <vector>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "script/error.h"

namespace {

constexpr const char* kTag = "Files\\Code\\VM_Exec";

WithNumberTargets g_numberTargets = nullptr;

}  // namespace

int32_t WithIterator_Fill(WithIterator* it, CInstance** self, const std::vector<CInstance*>& items)
{
    const size_t count = items.size();
    if (count == 0) return 0;
    it->list = static_cast<CInstance**>(MemoryManager_Alloc(sizeof(CInstance*) * count, kTag, __LINE__, false));
    it->list[0] = nullptr;
    for (size_t i = 1; i < count; ++i) it->list[i] = items[i - 1];
    it->cursor = it->list + count;
    *self = items[count - 1];
    return static_cast<int32_t>(count);
}

int32_t WithIterator_Single(WithIterator* it)
{
    it->list = static_cast<CInstance**>(MemoryManager_Alloc(sizeof(CInstance*), kTag, __LINE__, false));
    it->list[0] = nullptr;
    it->cursor = it->list + 1;
    return 1;
}

void WithIterator_SetNumberTargets(WithNumberTargets resolve) { g_numberTargets = resolve; }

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
    return g_numberTargets ? g_numberTargets(it, self, n) : 0;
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
    MemoryManager_Free(it->list);
    it->list = nullptr;
    it->cursor = nullptr;
}
