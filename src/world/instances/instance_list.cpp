// An ordered list of instances with an index from member to place.
#include "world/instances/instance_list.h"

#include <algorithm>
#include <cstdint>

#include "core/hash_map.h"

namespace {
// Below this length a scan is as quick as a look-up and needs no memory.
constexpr size_t kIndexFrom = 32;
constexpr size_t kNone = static_cast<size_t>(-1);
}  // namespace

struct InstanceListIndex {
    PtrHashMap places{64};
    InstanceListIndex() { places.Init(); }
    ~InstanceListIndex() { places.Free(); }
    void Set(CInstance* inst, size_t place)
    {
        void* value = reinterpret_cast<void*>(static_cast<uintptr_t>(place + 1));
        if (auto* e = places.Find(inst)) e->value = value;
        else places.Insert(inst, value);
    }
};

InstanceList::~InstanceList() { delete index_; }

size_t InstanceList::Find(const CInstance* inst) const
{
    if (!inst) return kNone;
    if (index_) {
        const auto* e = index_->places.Find(const_cast<CInstance*>(inst));
        return e ? static_cast<size_t>(reinterpret_cast<uintptr_t>(e->value)) - 1 : kNone;
    }
    auto it = std::find(items_.begin() + static_cast<std::ptrdiff_t>(head_), items_.end(), inst);
    return it == items_.end() ? kNone : static_cast<size_t>(it - items_.begin());
}

bool InstanceList::Contains(const CInstance* inst) const { return Find(inst) != kNone; }

void InstanceList::Add(CInstance* inst)
{
    if (!inst) return;
    if (index_) {
        // One probe to find it absent, one to place it.
        if (index_->places.Find(inst)) return;
        items_.push_back(inst);
        index_->places.Insert(inst, reinterpret_cast<void*>(static_cast<uintptr_t>(items_.size())));
        return;
    }
    if (Contains(inst)) return;
    items_.push_back(inst);
    if (static_cast<size_t>(Count()) >= kIndexFrom) {
        index_ = new InstanceListIndex;
        for (size_t i = head_; i < items_.size(); ++i)
            if (items_[i]) index_->Set(items_[i], i);
    }
}

bool InstanceList::Remove(CInstance* inst)
{
    const size_t place = Find(inst);
    if (place == kNone) return false;
    if (index_) index_->places.Remove(inst);
    items_[place] = nullptr;
    if (place != head_) {
        ++holes_;
        return true;
    }
    // The first entry: the start moves on past it and any holes behind it.
    ++head_;
    while (head_ < items_.size() && !items_[head_]) {
        ++head_;
        --holes_;
    }
    DropFront();
    return true;
}

void InstanceList::DropFront()
{
    if (head_ == items_.size()) {
        items_.clear();
        head_ = holes_ = 0;
        return;
    }
    // The dead front is dropped once it is half the storage (the places move with it).
    if (head_ >= kIndexFrom && head_ * 2 >= items_.size()) Compact();
}

void InstanceList::Compact() const
{
    // With the start in place, the entries before the first hole keep their places (and their
    // index entries): holes mostly open near the end, where the newest instances are.
    size_t i = head_;
    if (head_ == 0)
        while (i < items_.size() && items_[i]) ++i;
    const size_t moved = i - head_;  // the first place whose entry may change
    size_t out = moved;
    for (; i < items_.size(); ++i)
        if (items_[i]) items_[out++] = items_[i];
    items_.resize(out);
    head_ = holes_ = 0;
    if (index_)
        for (size_t k = moved; k < items_.size(); ++k) index_->Set(items_[k], k);
}

// The deferred-change lists are cleared every step, mostly empty or nearly so: a few members
// leave the index one by one, and only a full index is wiped whole.
void InstanceList::Clear()
{
    if (index_ && index_->places.count > 0) {
        if (index_->places.count * 4 < index_->places.capacity) {
            for (size_t i = head_; i < items_.size(); ++i)
                if (items_[i]) index_->places.Remove(items_[i]);
        } else {
            index_->places.Clear();
        }
    }
    items_.clear();
    head_ = holes_ = 0;
}
