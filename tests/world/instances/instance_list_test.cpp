// Instance lists: order, single membership, and removal from the front, the middle and the back
// across the sizes where the list keeps a membership index and drops its dead front.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "world/instances/instance_list.h"

namespace instance_list_test {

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

// Random adds and removals anywhere, with the list read by position between batches and while
// removing during a walk (an erased entry's followers move up one place).
TEST(InstanceList, RandomRemovalsAnywhereKeepTheOrder)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        InstanceList list;
        std::vector<CInstance*> model;
        int next = 0;
        for (int step = 0; step < 400; ++step) {
            const unsigned op = rng() % 10;
            if (op < 5 || model.empty()) {
                CInstance* inst = Fake(next++);
                list.Add(inst);
                model.push_back(inst);
            } else if (op < 9) {
                const size_t at = rng() % model.size();
                EXPECT_TRUE(list.Remove(model[at]));
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                // A walk by position that removes every third entry as it goes.
                for (int i = 0; i < list.Count(); ++i)
                    if (i % 3 == 0) {
                        CInstance* inst = list.At(i);
                        list.Remove(inst);
                        model.erase(std::find(model.begin(), model.end(), inst));
                    }
            }
            if (step % 37 == 0) ExpectSame(list, model);
        }
        ExpectSame(list, model);
        for (CInstance* inst : model) EXPECT_TRUE(list.Contains(inst));
    }
}

// Clear empties a list at every size: below the index, an index holding a few members after it
// grew large (they leave it one by one), and a full one (wiped whole). Nothing cleared stays a
// member, and the list fills again in order, with repeats still refused.
TEST(InstanceList, ClearForgetsEveryMemberAtEverySize)
{
    struct Case {
        int grow, shrinkTo;
    };
    for (const Case k : {Case{5, 5}, Case{40, 40}, Case{300, 3}, Case{300, 0}, Case{300, 250}}) {
        SCOPED_TRACE(testing::Message() << k.grow << " then " << k.shrinkTo);
        InstanceList list;
        for (int i = 0; i < k.grow; ++i) list.Add(Fake(i));
        for (int i = k.shrinkTo; i < k.grow; ++i) list.Remove(Fake(i));
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        for (int i = 0; i < k.grow; ++i) ASSERT_FALSE(list.Contains(Fake(i))) << i;
        std::vector<CInstance*> model;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 50; ++i) {
                list.Add(Fake(k.grow - 1 - i));
                if (round == 0) model.push_back(Fake(k.grow - 1 - i));
            }
        ExpectSame(list, model);
    }
}

}  // namespace instance_list_test
