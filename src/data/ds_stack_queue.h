#pragma once
// CDS_Stack (last in, first out) and CDS_Queue (first in, first out): ds containers of script
// values for the main thread only. Storage grows 16 slots at a time; new slots are the real 0.
#include <cstdint>
#include <string>

#include "data/ds.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    ~CDS_Stack() { Clear(); }
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // Moves the top item into out (raw storage; the slot becomes the real 0); false when empty.
    bool Pop(RValue* out);
    RValue* Top() const { return size_ > 0 ? &items_[size_ - 1] : nullptr; }
    // Item i counted from the bottom (0), null outside.
    RValue* At(int32_t i) const { return i >= 0 && i < size_ ? &items_[i] : nullptr; }
    int32_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    // Items released, storage freed, proxy detached.
    void Clear();
    void Assign(const CDS_Stack& source);
    // Hands the values at positions [from, end) of MarkLength() to the collector (marked a slice at a
    // time; see DS_GCProxy::Mark).
    uint32_t MarkLength() const;
    void MarkValues(uint32_t from, uint32_t end) const;

    std::string WriteText() const;
    bool ReadText(const char* text, bool legacy);

    DsProxySlot proxy;

private:
    RValue* items_ = nullptr;  // item 0 is the bottom
    int32_t size_ = 0;
    int32_t capacity_ = 0;
};

// The values are the slots from head to tail - 1. A dequeue leaves the real 0 behind, and once the
// head has passed 16 and half the tail the values move down to slot 0, so a queue that is filled
// and emptied in turn keeps its storage bounded. The collector proxy marks every slot (a text read
// may put values before the head).
class CDS_Queue {
public:
    CDS_Queue() = default;
    ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // Moves the head value into out (raw storage; the slot becomes the real 0); false when empty.
    bool Dequeue(RValue* out);
    RValue* Head() const { return head_ < tail_ ? &items_[head_] : nullptr; }
    RValue* Tail() const { return head_ < tail_ ? &items_[tail_ - 1] : nullptr; }
    int32_t Size() const { return tail_ - head_; }
    bool Empty() const { return head_ == tail_; }
    int32_t HeadIndex() const { return head_; }
    int32_t TailIndex() const { return tail_; }
    int32_t SlotCount() const { return slotCount_; }
    // Slot i of the storage (the values are the slots from the head index on), null outside.
    RValue* Slot(int32_t i) const { return i >= 0 && i < tail_ ? &items_[i] : nullptr; }
    // Head and tail 0, every slot released (left undefined), slot count 0, proxy detached; the
    // storage stays allocated for the next values.
    void Clear();
    void Assign(const CDS_Queue& source);
    // Hands the values at positions [from, end) of MarkLength() to the collector (marked a slice at a
    // time; see DS_GCProxy::Mark).
    uint32_t MarkLength() const;
    void MarkValues(uint32_t from, uint32_t end) const;

    std::string WriteText() const;
    bool ReadText(const char* text, bool legacy);

    DsProxySlot proxy;

private:
    bool Reserve(int32_t slots);

    RValue* items_ = nullptr;
    int32_t tail_ = 0;
    int32_t head_ = 0;
    int32_t slotCount_ = 0;  // slots in use by the queue's layout
    int32_t allocated_ = 0;  // slots of storage
};
