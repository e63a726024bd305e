#pragma once
// CDS_List: the ds list, a growable array of script values.
//
// Storage grows by size + max(16, capacity / 8) when appending and by size + 16 when inserting or
// setting past the end; a text read or a copy sizes it exactly. Slots beyond the size keep what
// they last held: the real 0 in new storage or behind a delete, undefined after a clear (a set past
// the end shows them). Only Clear takes "DsMutex"; every other operation is the main thread's.
#include <cstdint>
#include <string>

#include "data/ds.h"

class CDS_List {
public:
    CDS_List() = default;
    ~CDS_List();  // Clear, then the storage freed
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const RValue* value);
    // Ignored when index < 0 or index > size.
    void Insert(int32_t index, const RValue* value);
    // Ignored outside the list.
    void Delete(int32_t index);
    void Replace(int32_t index, const RValue* value);
    // Stores at index, extending the list when index >= size; a negative index reports
    // "DS_LIST index is negative (%d)\n" and stores nothing. out (raw storage), when given, receives
    // the slot's previous contents.
    void Set(int32_t index, const RValue* value, RValue* out);
    // The first item equal to value under the ds precision, or -1.
    int32_t FindIndex(const RValue* value) const;
    // The item, or null outside the list.
    RValue* GetItem(int32_t index) const { return index >= 0 && index < size_ ? &items_[index] : nullptr; }
    int32_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    int32_t Capacity() const { return capacity_; }

    // Sorts by the ds comparison (times -1 when descending). Items are moved, not copied.
    void Sort(bool ascending);
    // 8 x size swaps of two items drawn with the game's random generator (16 x size draws).
    void Shuffle();
    // Under "DsMutex": each item through the nested destruction, released and left undefined; size
    // 0, the proxy detached, the storage kept.
    void Clear();
    // This list becomes a copy of source with its capacity (marks kept; nested structures are then
    // shared, and this list's own marked structures are not destroyed).
    void Assign(const CDS_List& source);

    // Hands the values at positions [from, end) of MarkLength() to the collector (marked a slice at a
    // time; see DS_GCProxy::Mark).
    uint32_t MarkLength() const;
    void MarkValues(uint32_t from, uint32_t end) const;

    // The text form (data/ds_text.cpp).
    std::string WriteText() const;
    bool ReadText(const char* text, bool legacy);

    DsProxySlot proxy;
    bool busy = false;  // being cleared or destroyed

private:
    bool Grow(int32_t capacity);
    // Frees the storage after releasing every slot (values beyond the size hold nothing).
    void FreeStorage();

    RValue* items_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
};
