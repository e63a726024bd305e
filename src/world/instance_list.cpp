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
    return std::find(items_.begin(), items_.end(), inst) != items_.end();
}

void InstanceList::Add(CInstance* inst)
{
    if (Contains(inst)) return;
    items_.push_back(inst);
    if (index_) {
        index_->members.Insert(inst, nullptr);
    } else if (items_.size() >= kIndexFrom) {
        index_ = new InstanceListIndex;
        for (CInstance* item : items_) index_->members.Insert(item, nullptr);
    }
}

bool InstanceList::Remove(CInstance* inst)
{
    if (index_ && !index_->members.Remove(inst)) return false;
    auto it = std::find(items_.begin(), items_.end(), inst);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
}

void InstanceList::Clear()
{
    items_.clear();
    if (index_) index_->members.Clear();
}
