#pragma once
// CDS_Priority: the ds priority queue, values with priorities of any kind taken out by lowest or
// highest priority (the ds comparison; among equal extremes the lowest entry wins). Entries stay
// in arrival order, except that removing one moves the last entry into its place. Main thread
// only.
#include <cstdint>
#include <string>

#include "data/ds.h"

class CDS_Priority {
public:
    CDS_Priority() = default;
    ~CDS_Priority() { Clear(); }
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    // The first entry whose value compares equal gets the new priority; nothing when none does.
    void ChangePriority(const RValue* value, const RValue* priority);
    // The priority of the first entry whose value compares equal, or null.
    const RValue* FindPriority(const RValue* value) const;
    // Removes the first entry whose value compares equal; nothing when none does.
    void DeleteValue(const RValue* value);
    // The value of the entry with the lowest (highest) priority, or null when empty.
    const RValue* FindMin() const;
    const RValue* FindMax() const;
    // Moves that entry's value into out (raw storage) and removes the entry; the real 0 when empty.
    void DeleteMin(RValue* out);
    void DeleteMax(RValue* out);
    int32_t Size() const { return size_; }
    // Entry i in arrival order: its value and its priority, null outside.
    RValue* ValueAt(int32_t i) const { return i >= 0 && i < size_ ? &values_[i] : nullptr; }
    const RValue* PriorityAt(int32_t i) const { return i >= 0 && i < size_ ? &priorities_[i] : nullptr; }
    bool Empty() const { return size_ == 0; }
    // Entries released, both arrays freed, proxy detached.
    void Clear();
    void Assign(const CDS_Priority& source);
    // Hands the values at positions [from, end) of MarkLength() to the collector (marked a slice at a
    // time; see DS_GCProxy::Mark).
    uint32_t MarkLength() const;
    void MarkValues(uint32_t from, uint32_t end) const;

    std::string WriteText() const;
    bool ReadText(const char* text, bool legacy);

    DsProxySlot proxy;

private:
    int32_t Select(bool max) const;  // -1 when empty
    int32_t FindEntry(const RValue* value) const;
    void RemoveAt(int32_t i);  // the entry's values already moved out or released
    void DeleteSelected(bool max, RValue* out);
    bool Reserve(int32_t capacity);

    RValue* values_ = nullptr;
    RValue* priorities_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;  // of both arrays
};
