// Instance lists: order, single membership, and removal from the front, the middle and the back
// across the sizes where the list keeps a membership index and drops its dead front.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "world/instance_list.h"

namespace {

// Stand-in instance addresses: the list only stores and compares pointers.
CInstance* Fake(int i) { return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }

void ExpectSame(const InstanceList& list, const std::vector<CInstance*>& model)
{
    ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.At(i), model[static_cast<size_t>(i)]) << i;
    EXPECT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end()));
}

TEST(InstanceList, MatchesAnOrderedModelThroughFrontMiddleAndBackRemovals)
{
    InstanceList list;
    std::vector<CInstance*> model;
    int next = 0;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 120; ++i) {
            CInstance* inst = Fake(next++);
            list.Add(inst);
            list.Add(inst);  // once only
            model.push_back(inst);
        }
        ExpectSame(list, model);
        // Front removals (past the point where the dead front is dropped), one middle, one back.
        for (int i = 0; i < 70; ++i) {
            EXPECT_TRUE(list.Remove(model.front()));
            model.erase(model.begin());
        }
        CInstance* middle = model[model.size() / 2];
        EXPECT_TRUE(list.Remove(middle));
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(model.size() / 2));
        EXPECT_TRUE(list.Remove(model.back()));
        model.pop_back();
        EXPECT_FALSE(list.Remove(middle)) << "removed already";
        EXPECT_FALSE(list.Contains(middle));
        ExpectSame(list, model);
        for (CInstance* inst : model) EXPECT_TRUE(list.Contains(inst));
    }
    // A removed instance comes back at the end.
    CInstance* first = model.front();
    list.Remove(first);
    list.Add(first);
    model.erase(model.begin());
    model.push_back(first);
    ExpectSame(list, model);
    while (list.Count() > 0) EXPECT_TRUE(list.Remove(list.At(0)));
    EXPECT_FALSE(list.Contains(first));
    list.Add(first);
    ExpectSame(list, {first});
}

}  // namespace
