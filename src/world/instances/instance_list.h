#pragma once
// An ordered list of instances (a room's active list, an object's instance list, the deferred
// object-change and activation lists). Entries keep the order they were added in and appear at most
// once; a long list keeps an index from each member to its place, so that adding, finding and
// removing are constant-time.
//
// Removing leaves a hole where the entry was; the holes are closed in one linear pass the next time
// the list is read by position or walked (At, begin), so that any number of removals between two
// walks costs one pass. Positions read after a removal are those of a list the entry was erased
// from. Removing the first entry only moves the start on, so emptying a list front to back stays
// linear too.
#include <cstddef>
#include <vector>

class CInstance;
struct InstanceListIndex;

class InstanceList {
public:
    InstanceList() = default;
    ~InstanceList();
    InstanceList(const InstanceList&) = delete;
    InstanceList& operator=(const InstanceList&) = delete;

    int Count() const { return static_cast<int>(items_.size() - head_ - holes_); }
    CInstance* At(int i) const
    {
        if (holes_) Compact();
        return items_[head_ + static_cast<size_t>(i)];
    }
    bool Contains(const CInstance* inst) const;
    // Appends the instance unless it is already on the list.
    void Add(CInstance* inst);
    // Removes the instance; false when it was not on the list.
    bool Remove(CInstance* inst);
    void Clear();

    auto begin() const
    {
        if (holes_) Compact();
        return items_.begin() + static_cast<std::ptrdiff_t>(head_);
    }
    // Both ends close the holes, so that either may be taken first.
    auto end() const
    {
        if (holes_) Compact();
        return items_.end();
    }

private:
    // Closes the holes and renumbers the index.
    void Compact() const;
    // Where the entry sits in items_, or npos.
    size_t Find(const CInstance* inst) const;
    void DropFront();

    // The entries from items_[head_] on; null entries are holes (holes_ of them).
    mutable std::vector<CInstance*> items_;
    mutable size_t head_ = 0;
    mutable size_t holes_ = 0;
    InstanceListIndex* index_ = nullptr;  // member -> 1 + its place in items_, once the list has grown long
};

// A list read as an array, for passes over every entry that call out as they go: the array is
// taken once and again (Refresh) only after a call that may change the list (an event), so the
// walk between such calls reads no count or hole state.
struct InstanceListView {
    explicit InstanceListView(const InstanceList& l) : list(l) { Refresh(); }
    void Refresh()
    {
        count = list.Count();
        items = count > 0 ? &*list.begin() : nullptr;
    }
    const InstanceList& list;
    CInstance* const* items = nullptr;
    int count = 0;
};
