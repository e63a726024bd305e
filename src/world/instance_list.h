#pragma once
// An ordered list of instances (a room's active list, an object's instance list, the deferred
// object-change and activation lists). Entries keep the order they were added in.
#include <cstddef>
#include <vector>

class CInstance;

class InstanceList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    CInstance* At(int i) const { return items_[static_cast<size_t>(i)]; }
    bool Contains(const CInstance* inst) const;
    // Appends the instance unless it is already on the list.
    void Add(CInstance* inst);
    // Removes the instance; false when it was not on the list.
    bool Remove(CInstance* inst);
    void Clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<CInstance*> items_;
};
