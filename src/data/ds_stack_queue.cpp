// The ds stack and queue containers.
#include "data/ds_stack_queue.h"

// ---- stack -----------------------------------------------------------------------------------------

void CDS_Stack::Push(const RValue* value)
{
    // capacity_ changes after the resize has succeeded; on failure the value is dropped and the
    // stack stays as it was.
    if (size_ >= capacity_) {
        if (!DS_ResizeValues(items_, static_cast<int64_t>(size_) + 16)) return;
        capacity_ = size_ + 16;
    }
    DS_Store(proxy, DS_KIND_STACK, this, &items_[size_], value);
    ++size_;
}

bool CDS_Stack::Pop(RValue* out)
{
    if (size_ == 0) return false;
    --size_;
    *out = items_[size_];
    // out has taken over the value, so the slot is zeroed without a release; otherwise Clear would
    // release it a second time.
    DS_SetZeroRaw(&items_[size_]);
    return true;
}

void CDS_Stack::Clear()
{
    for (int32_t i = 0; i < capacity_; ++i) RValue_Destroy(&items_[i]);
    DS_ResizeValues(items_, 0);
    size_ = capacity_ = 0;
    proxy.Detach();
}

void CDS_Stack::Assign(const CDS_Stack& source)
{
    if (&source == this) return;
    // A failed copy returns before size_ and capacity_ are touched.
    if (!DS_AssignValues(items_, capacity_, source.items_, source.capacity_, source.proxy.get(), proxy, DS_KIND_STACK, this)) return;
    capacity_ = source.capacity_;
    size_ = source.size_;
}

uint32_t CDS_Stack::MarkLength() const { return static_cast<uint32_t>(size_); }

void CDS_Stack::MarkValues(uint32_t from, uint32_t end) const
{
    for (uint32_t i = from; i < end; ++i) RValue_QueueMark(&items_[i]);
}

// ---- queue -----------------------------------------------------------------------------------------

CDS_Queue::~CDS_Queue()
{
    // Clear empties the slots but keeps the array for reuse, so the destructor frees it
    // separately.
    Clear();
    DS_ResizeValues(items_, 0);
}

// slotCount_ is the part in use and allocated_ the memory held. After a Clear with 32 allocated,
// the next Enqueue sets slotCount_ to 16 without allocating.
bool CDS_Queue::Reserve(int32_t slots)
{
    if (slots > allocated_) {
        if (!DS_ResizeValues(items_, slots)) return false;
        allocated_ = slots;
    }
    slotCount_ = slots;
    return true;
}

void CDS_Queue::Enqueue(const RValue* value)
{
    if (tail_ >= slotCount_ && !Reserve(tail_ + 16)) return;
    DS_Store(proxy, DS_KIND_QUEUE, this, &items_[tail_], value);
    ++tail_;
}

bool CDS_Queue::Dequeue(RValue* out)
{
    if (head_ == tail_) return false;
    *out = items_[head_];
    DS_SetZeroRaw(&items_[head_]);
    ++head_;
    // Moves the waiting items to the front once more than half the used range is spent. With tail_
    // at 40 this happens when head_ reaches 21: slots 21 to 39 go to 0 to 18. The item count is
    // then below head_, so source and target never overlap.
    if (head_ > 16 && head_ > tail_ / 2) {
        const int32_t n = tail_ - head_;
        // Items are about to change position, which marking by slices depends on, so the proxy is
        // told first.
        proxy.BeforeMove();
        for (int32_t i = 0; i < n; ++i) {
            RValue_Destroy(&items_[i]);
            items_[i] = items_[head_ + i];
            DS_SetZeroRaw(&items_[head_ + i]);
        }
        tail_ = n;
        head_ = 0;
    }
    return true;
}

void CDS_Queue::Clear()
{
    for (int32_t i = 0; i < allocated_; ++i) DS_SetUndefined(&items_[i]);
    head_ = tail_ = slotCount_ = 0;
    proxy.Detach();
}

void CDS_Queue::Assign(const CDS_Queue& source)
{
    if (&source == this) return;
    // Slots past the new layout must hold nothing the proxy no longer marks.
    for (int32_t i = source.slotCount_; i < allocated_; ++i) DS_SetUndefined(&items_[i]);
    if (!Reserve(source.slotCount_)) return;
    tail_ = source.tail_;
    head_ = source.head_;
    // The proxy has to exist before the stores below, which pass it along with each value.
    if (source.proxy.get()) proxy.Ensure(DS_KIND_QUEUE, this);
    // Copies every slot in use, including those before head_, so head_ and tail_ carry over
    // unchanged.
    for (int32_t i = 0; i < slotCount_; ++i) DS_Store(proxy, DS_KIND_QUEUE, this, &items_[i], &source.items_[i]);
}

// Covers all slots in use rather than the waiting items; slots already dequeued are zeroed.
uint32_t CDS_Queue::MarkLength() const { return static_cast<uint32_t>(slotCount_); }

void CDS_Queue::MarkValues(uint32_t from, uint32_t end) const
{
    for (uint32_t i = from; i < end; ++i) RValue_QueueMark(&items_[i]);
}
