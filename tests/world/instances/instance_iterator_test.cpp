// Iteration over the instances an object index names: its instance list, then the instances whose
// object or activation changed this stage and that now belong to it, each instance once.
#include <gtest/gtest.h>

#include <map>

#include "world/instances/instance.h"
#include "world/instances/instance_iterator.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/game_builtins.h"
#include "world/rooms/room.h"

namespace instance_iterator_test {

class InstanceIteratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Object_Init();
        parent = Object_Add("obj_parent", -1);        // 0
        child = Object_Add("obj_child", 0);           // 1
        sibling = Object_Add("obj_sibling", 0);       // 2
        unrelated = Object_Add("obj_unrelated", -1);  // 3
    }
    void TearDown() override
    {
        Instance_ObjectChangeList().Clear();
        Instance_ActivationList().Clear();
        for (CInstance* i : {&a, &b, &e}) i->object->instances.Remove(i);
        for (CObject* o : {parent, child, sibling, unrelated}) o->instances.Clear();
        Object_FreeAll();
    }
    // How many times the iteration over `target` yields each instance.
    std::map<QZObjectBase*, int> Visits(int32_t target)
    {
        std::map<QZObjectBase*, int> seen;
        InstanceIterator it;
        for (it.Begin(target, nullptr, nullptr); it.Current(); it.Next()) ++seen[it.Current()];
        return seen;
    }
    CObject* parent = nullptr;
    CObject* child = nullptr;
    CObject* sibling = nullptr;
    CObject* unrelated = nullptr;
    CInstance a{100001, 1};
    CInstance b{100002, 1};
    CInstance e{100003, 3};
};

TEST_F(InstanceIteratorTest, EachInstanceOnceWhateverListsItIsOn)
{
    CObject::AddInstance(child, &a);
    CObject::AddInstance(child, &b);
    CObject::AddInstance(unrelated, &e);
    a.ChangeObject(sibling->index);     // between two descendants of the parent
    Instance_SetActivation(&b, false);  // deactivated and reactivated within the stage
    Instance_SetActivation(&b, true);
    e.ChangeObject(sibling->index);  // joins the parent, and toggles activation
    Instance_SetActivation(&e, false);
    Instance_SetActivation(&e, true);

    const std::map<QZObjectBase*, int> expected = {{&a, 1}, {&b, 1}, {&e, 1}};
    EXPECT_EQ(Visits(parent->index), expected);
    EXPECT_EQ(Visits(sibling->index), (std::map<QZObjectBase*, int>{{&a, 1}, {&e, 1}}));

    // Deactivated instances are skipped on every list.
    Instance_SetActivation(&b, false);
    EXPECT_EQ(Visits(parent->index).count(&b), 0u);
}

TEST_F(InstanceIteratorTest, DeactivatedInstancesOfTheRoomOnlyWhenAsked)
{
    CRoom room;
    Room_SetCurrentRoom(&room, 0);
    CObject::AddInstance(child, &a);
    CObject::AddInstance(child, &b);
    CObject::AddInstance(unrelated, &e);
    for (CInstance* i : {&b, &e}) {
        Instance_SetActivation(i, false);
        room.deactivated.Add(i);
    }
    auto visits = [](int32_t target, bool includeDeactivated) {
        std::map<QZObjectBase*, int> seen;
        InstanceIterator it;
        for (it.Begin(target, nullptr, nullptr, includeDeactivated); it.Current(); it.Next()) ++seen[it.Current()];
        return seen;
    };
    EXPECT_EQ(visits(parent->index, false), (std::map<QZObjectBase*, int>{{&a, 1}}));
    EXPECT_EQ(visits(parent->index, true), (std::map<QZObjectBase*, int>{{&a, 1}, {&b, 1}}));
    // Reactivated but not yet moved out of the deactivated list: yielded once, as a live one.
    Instance_SetActivation(&b, true);
    EXPECT_EQ(visits(parent->index, true), (std::map<QZObjectBase*, int>{{&a, 1}, {&b, 1}}));
    room.deactivated.Clear();
    Room_SetCurrentRoom(nullptr, -1);
}

// Existence reads the object's own list first and the pending lists only when it finds none there.
TEST_F(InstanceIteratorTest, ExistenceAsTheIterationFindsIt)
{
    CObject::AddInstance(child, &a);
    CObject::AddInstance(unrelated, &b);
    CObject::AddInstance(unrelated, &e);
    EXPECT_TRUE(Instance_Exists(nullptr, nullptr, parent->index));
    EXPECT_FALSE(Instance_Exists(nullptr, nullptr, sibling->index));
    EXPECT_FALSE(Instance_Exists(nullptr, nullptr, 999));  // no such object

    // Only on the change list: the unrelated instance now belongs to the parent's other child.
    e.ChangeObject(sibling->index);
    EXPECT_TRUE(Instance_Exists(nullptr, nullptr, sibling->index));
    Instance_SetActivation(&e, false);
    EXPECT_FALSE(Instance_Exists(nullptr, nullptr, sibling->index));

    // A deactivated instance on the object's own list is no instance of it.
    Instance_SetActivation(&a, false);
    EXPECT_FALSE(Instance_Exists(nullptr, nullptr, child->index));
    Instance_SetActivation(&a, true);
    EXPECT_TRUE(Instance_Exists(nullptr, nullptr, child->index));
}

}  // namespace instance_iterator_test
