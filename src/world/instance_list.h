#pragma once
// An ordered list of instances (a room's active list, an object's instance list, the deferred
// object-change and activation lists). Entries keep the order they were added in and appear at most
// once; a long list keeps a membership index so that adding stays constant-time. Removing the first
// entry only moves a start offset (rooms and objects free their instances in list order), so
// emptying a list front to back is linear.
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

    int Count() const { return static_cast<int>(items_.size() - head_); }
    CInstance* At(int i) const { return items_[head_ + static_cast<size_t>(i)]; }
    bool Contains(const CInstance* inst) const;
    // Appends the instance unless it is already on the list.
    void Add(CInstance* inst);
    // Removes the instance; false when it was not on the list.
    bool Remove(CInstance* inst);
    void Clear();

    auto begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
    auto end() const { return items_.end(); }

private:
    std::vector<CInstance*> items_;  // the entries from items_[head_] on
    size_t head_ = 0;
    InstanceListIndex* index_ = nullptr;  // membership of every item, once the list has grown long
};
