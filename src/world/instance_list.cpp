#include "world/instance_list.h"

#include <algorithm>

bool InstanceList::Contains(const CInstance* inst) const
{
    return std::find(items_.begin(), items_.end(), inst) != items_.end();
}

void InstanceList::Add(CInstance* inst)
{
    if (!Contains(inst)) items_.push_back(inst);
}

bool InstanceList::Remove(CInstance* inst)
{
    auto it = std::find(items_.begin(), items_.end(), inst);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
}
