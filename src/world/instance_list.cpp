// An ordered list of instances with a membership index.
#include "world/instance_list.h"

#include <algorithm>

#include "core/hash_map.h"

namespace {
// Below this length a scan is as quick as a look-up and needs no memory.
constexpr size_t kIndexFrom = 32;
}  // namespace

struct InstanceListIndex {
    PtrHashMap members{64};
    InstanceListIndex() { members.Init(); }
    ~InstanceListIndex() { members.Free(); }
};

InstanceList::~InstanceList() { delete index_; }

bool InstanceList::Contains(const CInstance* inst) const
{
    if (index_) return index_->members.Find(const_cast<CInstance*>(inst)) != nullptr;
    return std::find(begin(), end(), inst) != end();
}

void InstanceList::Add(CInstance* inst)
{
    if (Contains(inst)) return;
    items_.push_back(inst);
    if (index_) {
        index_->members.Insert(inst, nullptr);
    } else if (static_cast<size_t>(Count()) >= kIndexFrom) {
        index_ = new InstanceListIndex;
        for (CInstance* item : *this) index_->members.Insert(item, nullptr);
    }
}

bool InstanceList::Remove(CInstance* inst)
{
    if (index_ && !index_->members.Remove(inst)) return false;
    auto it = std::find(begin(), end(), inst);
    if (it == end()) return false;
    if (it != begin()) {
        items_.erase(it);
        return true;
    }
    // The first entry: the start moves on; the dead front is dropped once it is half the storage.
    ++head_;
    if (head_ == items_.size()) {
        items_.clear();
        head_ = 0;
    } else if (head_ >= kIndexFrom && head_ * 2 >= items_.size()) {
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    return true;
}

void InstanceList::Clear()
{
    items_.clear();
    head_ = 0;
    if (index_) index_->members.Clear();
}
