// The ds priority queue container.
#include "data/ds_priority.h"

// Keeps a priority queue as two unsorted parallel arrays: slot i of values_ and slot i of
// priorities_ form one entry. Adding appends, while lookups and min/max selection scan all
// entries. Removal first releases or moves out the entry's two values, then RemoveAt fills the gap
// with the last entry. Slots from size_ up to capacity_ hold nothing to release, and stores go
// through DS_Store with the proxy.
bool CDS_Priority::Reserve(int32_t capacity)
{
    if (!DS_ResizeValues(values_, capacity)) return false;
    // If the second array cannot be resized, the first goes back to the old capacity, so capacity_
    // stays true of both.
    if (!DS_ResizeValues(priorities_, capacity)) {
        DS_ResizeValues(values_, capacity_);
        return false;
    }
    capacity_ = capacity;
    return true;
}

void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    // Grows by 16 slots: a full queue of 16 gets room for 32. When that fails the entry is dropped
    // and the queue is unchanged.
    if (size_ >= capacity_ && !Reserve(size_ + 16)) return;
    DS_Store(proxy, DS_KIND_PRIORITY, this, &values_[size_], value);
    DS_Store(proxy, DS_KIND_PRIORITY, this, &priorities_[size_], priority);
    ++size_;
}

int32_t CDS_Priority::FindEntry(const RValue* value) const
{
    for (int32_t i = 0; i < size_; ++i)
        if (DS_Equal(&values_[i], value)) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority)
{
    const int32_t i = FindEntry(value);
    if (i >= 0) DS_Store(proxy, DS_KIND_PRIORITY, this, &priorities_[i], priority);
}

// The pointer leads into priorities_, so an add that grows the array, a removal or a clear can
// invalidate it.
const RValue* CDS_Priority::FindPriority(const RValue* value) const
{
    const int32_t i = FindEntry(value);
    return i >= 0 ? &priorities_[i] : nullptr;
}

void CDS_Priority::RemoveAt(int32_t i)
{
    const int32_t last = size_ - 1;
    if (i != last) {
        // Marking goes by position in slices, so an entry moved down could land in a part already
        // handed over; the proxy is told before the move.
        proxy.BeforeMove();
        values_[i] = values_[last];
        priorities_[i] = priorities_[last];
    }
    // Zeroed without a release, because slot i now owns what the last slot held. Removing entry 1
    // of A, B, C, D leaves A, D, C.
    DS_SetZeroRaw(&values_[last]);
    DS_SetZeroRaw(&priorities_[last]);
    --size_;
}

void CDS_Priority::DeleteValue(const RValue* value)
{
    const int32_t i = FindEntry(value);
    if (i < 0) return;
    RValue_Destroy(&values_[i]);
    RValue_Destroy(&priorities_[i]);
    RemoveAt(i);
}

int32_t CDS_Priority::Select(bool max) const
{
    if (size_ == 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < size_; ++i) {
        const int c = DS_Compare(&priorities_[i], &priorities_[best]);
        // Strict comparisons keep the earlier slot on a tie: priorities 5, 2, 2 give slot 1 for
        // the minimum and slot 0 for the maximum.
        if (max ? c > 0 : c < 0) best = i;
    }
    return best;
}

const RValue* CDS_Priority::FindMin() const
{
    const int32_t i = Select(false);
    return i >= 0 ? &values_[i] : nullptr;
}

const RValue* CDS_Priority::FindMax() const
{
    const int32_t i = Select(true);
    return i >= 0 ? &values_[i] : nullptr;
}

void CDS_Priority::DeleteSelected(bool max, RValue* out)
{
    // out is raw storage, so it is overwritten without a release, and an empty queue leaves this
    // zero in it.
    DS_SetZeroRaw(out);
    const int32_t i = Select(max);
    if (i < 0) return;
    *out = values_[i];
    // The value now belongs to out, so just the priority is released before RemoveAt overwrites
    // the slot.
    RValue_Destroy(&priorities_[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMin(RValue* out) { DeleteSelected(false, out); }
void CDS_Priority::DeleteMax(RValue* out) { DeleteSelected(true, out); }

void CDS_Priority::Clear()
{
    // Runs to capacity_, not size_; the unused slots are zeroed, so destroying them releases
    // nothing.
    for (int32_t i = 0; i < capacity_; ++i) {
        RValue_Destroy(&values_[i]);
        RValue_Destroy(&priorities_[i]);
    }
    DS_ResizeValues(values_, 0);
    DS_ResizeValues(priorities_, 0);
    size_ = capacity_ = 0;
    proxy.Detach();
}

void CDS_Priority::Assign(const CDS_Priority& source)
{
    if (&source == this) return;
    const int32_t n = source.capacity_;
    // Both arrays grow together or not at all; then the copies (and any shrink) cannot fail.
    if (n > capacity_ && !Reserve(n)) return;
    const bool hasProxy = source.proxy.get() != nullptr;
    DS_AssignValues(values_, capacity_, source.values_, n, hasProxy, proxy, DS_KIND_PRIORITY, this);
    DS_AssignValues(priorities_, capacity_, source.priorities_, n, hasProxy, proxy, DS_KIND_PRIORITY, this);
    capacity_ = n;
    size_ = source.size_;
}

// A position is a value with its priority.
uint32_t CDS_Priority::MarkLength() const { return static_cast<uint32_t>(size_); }

void CDS_Priority::MarkValues(uint32_t from, uint32_t end) const
{
    for (uint32_t i = from; i < end; ++i) {
        RValue_QueueMark(&values_[i]);
        RValue_QueueMark(&priorities_[i]);
    }
}
