// The ds list container.
#include "data/ds_list.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "data/ds_sort.h"
#include "script/error.h"
#include "script/random.h"

// Keeps script values in one contiguous array: the first size_ slots are the items, and capacity_
// counts the slots allocated. New values enter through DS_Store with the proxy, while shifts,
// sorts and shuffles call proxy.BeforeMove() first and then move raw bytes. Clear runs before
// FreeStorage because it needs the items in place to destroy nested structures.
CDS_List::~CDS_List()
{
    Clear();
    FreeStorage();
    proxy.Detach();
}

bool CDS_List::Grow(int32_t capacity)
{
    if (!DS_ResizeValues(items_, capacity)) return false;
    capacity_ = capacity;
    return true;
}

void CDS_List::FreeStorage()
{
    for (int32_t i = 0; i < capacity_; ++i) RValue_Destroy(&items_[i]);
    DS_ResizeValues(items_, 0);
    capacity_ = 0;
}

void CDS_List::Add(const RValue* value)
{
    // A full list of 80 grows by 16, since 80 / 8 is only 10, and one of 400 grows by 50. When
    // growth fails the value is dropped.
    if (size_ >= capacity_ && !Grow(size_ + std::max(16, capacity_ / 8))) return;
    DS_Store(proxy, DS_KIND_LIST, this, &items_[size_], value);
    ++size_;
}

void CDS_List::Insert(int32_t index, const RValue* value)
{
    if (index < 0 || index > size_) return;
    if (size_ >= capacity_ && !Grow(size_ + 16)) return;
    proxy.BeforeMove();
    // The slot at size holds no reference (0 or undefined): it is overwritten raw by the move.
    std::memmove(static_cast<void*>(&items_[index + 1]), &items_[index], sizeof(RValue) * static_cast<size_t>(size_ - index));
    // The slot still has the bytes of the item now at index + 1; zeroing it without a release
    // leaves that item a single owner before DS_Store overwrites the slot.
    DS_SetZeroRaw(&items_[index]);
    DS_Store(proxy, DS_KIND_LIST, this, &items_[index], value);
    ++size_;
}

void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= size_) return;
    RValue_Destroy(&items_[index]);
    proxy.BeforeMove();
    std::memmove(static_cast<void*>(&items_[index]), &items_[index + 1], sizeof(RValue) * static_cast<size_t>(size_ - index - 1));
    // After a shift the last slot repeats the bytes of the item before it, so it is reset without
    // a release.
    DS_SetZeroRaw(&items_[size_ - 1]);
    --size_;
}

void CDS_List::Replace(int32_t index, const RValue* value)
{
    if (index >= 0 && index < size_) DS_Store(proxy, DS_KIND_LIST, this, &items_[index], value);
}

void CDS_List::Set(int32_t index, const RValue* value, RValue* out)
{
    if (index < 0) {
        Error_Report("DS_LIST index is negative (%d)\n", index);
        return;
    }
    const int32_t size = index >= size_ ? index + 1 : size_;
    // Index 15 in 16 slots makes the size 16 and already grows the storage to 32.
    if (size >= capacity_ && !Grow(size + 16)) return;
    size_ = size;
    if (out) RValue_Copy(out, &items_[index]);
    DS_Store(proxy, DS_KIND_LIST, this, &items_[index], value);
}

int32_t CDS_List::FindIndex(const RValue* value) const
{
    for (int32_t i = 0; i < size_; ++i)
        if (DS_Equal(&items_[i], value)) return i;
    return -1;
}

void CDS_List::Sort(bool ascending)
{
    proxy.BeforeMove();
    const RValue* items = items_;
    const std::vector<int32_t> order = DS_SortOrder(size_, ascending ? 1 : -1, [items](int32_t i) { return &items[i]; });
    DS_ApplyOrder(items_, capacity_, order, 1);
}

void CDS_List::Shuffle()
{
    proxy.BeforeMove();
    // 64-bit because 8 x size leaves the int32_t range above 268,435,455 items; an empty list
    // draws nothing.
    for (int64_t n = 8 * static_cast<int64_t>(size_); n > 0; --n) {
        const int32_t a = static_cast<int32_t>(Random_NextInt(size_));
        const int32_t b = static_cast<int32_t>(Random_NextInt(size_));
        std::swap(items_[a], items_[b]);
    }
}

void CDS_List::Clear()
{
    DsMutexLock lock;
    // Restored at the end, so that a Clear run while busy is already set leaves it set for the
    // outer operation.
    const bool wasBusy = busy;
    busy = true;
    for (int32_t i = 0; i < size_; ++i) {
        DS_DestroyMarked(&items_[i]);
        DS_SetUndefined(&items_[i]);
    }
    size_ = 0;
    proxy.Detach();
    busy = wasBusy;
}

void CDS_List::Assign(const CDS_List& source)
{
    if (&source == this) return;
    // The counts change only after the copy succeeds.
    if (!DS_AssignValues(items_, capacity_, source.items_, source.capacity_, source.proxy.get(), proxy, DS_KIND_LIST, this)) return;
    capacity_ = source.capacity_;
    size_ = source.size_;
}

uint32_t CDS_List::MarkLength() const { return static_cast<uint32_t>(size_); }

void CDS_List::MarkValues(uint32_t from, uint32_t end) const
{
    for (uint32_t i = from; i < end; ++i) RValue_QueueMark(&items_[i]);
}
