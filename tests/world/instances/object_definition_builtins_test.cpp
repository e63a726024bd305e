// The object built-ins: getters with their defaults for unknown objects, setters, the ancestor walk,
// re-parenting with its two reports, and deletion with what still points at the deleted object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/event_handler.h"
#include "support/error_capture.h"
#include "support/fake_world.h"
#include "support/value_fixtures.h"
#include "world/instances/instance.h"
#include "world/instances/object_builtins.h"
#include "world/instances/object_table.h"

namespace object_definition_builtins_test {

using Routine = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Runs one built-in the way a script call would, with real arguments only and no self or other. A
// result that is not a real becomes -12345, a number no check here expects, so a missing or text
// result cannot pass for -1, 0 or 1.
double Call(Routine f, std::vector<double> numbers)
{
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_FromReal(&args[i], numbers[i]);
    Value result;
    f(result.v, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return RValue_GetKind(result.p()) == KIND_REAL ? result->real : -12345;
}

TEST(ObjectDefinitionBuiltins, GettersSettersAndAncestors)
{
    FakeWorld world;
    CObject* base = world.AddObject("o_base");
    CObject* child = world.AddObject("o_child", base);
    CObject* other = world.AddObject("o_other");
    const double b = base->index, c = child->index, o = other->index;

    EXPECT_EQ(Call(F_ObjectExists, {c}), 1);
    EXPECT_EQ(Call(F_ObjectExists, {9999}), 0);
    // An index with no object behind it yields the getter's default rather than an error: -1 for
    // the sprite, 0 for solid.
    EXPECT_EQ(Call(F_ObjectGetSprite, {9999}), -1);
    EXPECT_EQ(Call(F_ObjectGetSolid, {9999}), 0);
    Call(F_ObjectSetSprite, {c, 7});
    Call(F_ObjectSetSolid, {c, 1});
    Call(F_ObjectSetVisible, {c, 0.4});  // a real counts as true only above 0.5
    EXPECT_EQ(Call(F_ObjectGetSprite, {c}), 7);
    EXPECT_EQ(Call(F_ObjectGetSolid, {c}), 1);
    EXPECT_EQ(Call(F_ObjectGetVisible, {c}), 0);
    EXPECT_EQ(Call(F_ObjectGetParent, {c}), b);

    // The first argument is the object and the second the ancestor looked for, so swapping the two
    // turns 1 into 0.
    EXPECT_EQ(Call(F_ObjectIsAncestor, {c, b}), 1);
    EXPECT_EQ(Call(F_ObjectIsAncestor, {b, c}), 0);
    EXPECT_EQ(Call(F_ObjectIsAncestor, {c, c}), 0) << "not its own ancestor";
    EXPECT_EQ(Call(F_ObjectIsAncestor, {c, -1}), 1) << "the chain ends at -1";

    ErrorScope errors(false);
    // b is already the parent of c, so this link would close the loop b, c, b and an ancestor walk
    // would never reach -1. The setter has to refuse before it writes anything.
    Call(F_ObjectSetParent, {b, c});
    EXPECT_NE(errors.Take().find("Creating a cycle in the parent relation."), std::string::npos);
    EXPECT_EQ(Call(F_ObjectGetParent, {b}), -1) << "left as it was";
    Call(F_ObjectSetParent, {c, 4000});
    EXPECT_NE(errors.Take().find("Setting a non-existing parent."), std::string::npos);
    EXPECT_EQ(Call(F_ObjectGetParent, {c}), b);
    Call(F_ObjectSetParent, {c, o});
    EXPECT_EQ(Call(F_ObjectGetParent, {c}), o);
    // -1 is accepted as "no parent", unlike 4000, although no object has that index either.
    Call(F_ObjectSetParent, {c, -1});
    EXPECT_EQ(Call(F_ObjectGetParent, {c}), -1);

    const double added = Call(F_ObjectAdd, {});
    EXPECT_EQ(Call(F_ObjectExists, {added}), 1);
    // The name getter is called directly because Call would turn its string result into -12345.
    Value name;
    RValue index;
    RValue_FromReal(&index, added);
    F_ObjectGetName(name.v, nullptr, nullptr, 1, &index);
    EXPECT_EQ(name.Text(), "__QZInternalObject__" + std::to_string(static_cast<int>(added)));
}

// A deleted object leaves the table at once; its instances, its child's parent link and the handler
// the child inherited from it stay usable (the sanitizers watch the walks below), and the definition
// is freed with the table.
TEST(ObjectDefinitionBuiltins, DeleteLeavesTheTableButNotWhatPointsAtIt)
{
    FakeWorld world;
    CObject* base = world.AddObject("o_base");
    // Only the base owns this event; the child can reach it solely through its parent link, which
    // is what the lookup after the deletion relies on.
    CEvent* step = base->AddOwnEvent(3, 0);
    CObject* child = world.AddObject("o_child", base);
    const double b = base->index;
    CInstance* own = world.AddInstance(base);
    CInstance* inherited = world.AddInstance(child);
    // Taken before the deletion because it serves twice: as the count that must not shrink and as
    // the index the next new object must get.
    const int32_t count = Object_Count();

    EXPECT_EQ(Call(F_ObjectDelete, {b}), 1);
    EXPECT_EQ(Call(F_ObjectExists, {b}), 0);
    EXPECT_EQ(Object_FindByIndex(base->index), nullptr);
    EXPECT_EQ(Object_Count(), count) << "the count is unchanged";
    // Reusing index b would be wrong here: the child still stores b as its parent and would
    // silently start inheriting from the unrelated new object.
    EXPECT_EQ(Call(F_ObjectAdd, {}), count) << "a new object takes a fresh index";
    EXPECT_EQ(Call(F_ObjectGetParent, {static_cast<double>(child->index)}), b);

    EXPECT_EQ(child->GetEvent(3, 0), step);
    EXPECT_EQ(step->owner_index, base->index);
    EXPECT_EQ(own->object, base);
    EXPECT_TRUE(base->descendant_instances.Contains(inherited));
    // The instance belongs to the child, yet its removal must also reach the deleted base, whose
    // descendant list still holds it. This walk needs the base definition to be still in memory.
    CObject::RemoveInstance(inherited->object, inherited);
    EXPECT_FALSE(base->descendant_instances.Contains(inherited));
    CObject::RemoveInstance(own->object, own);
    EXPECT_EQ(base->instances.Count(), 0);

    ErrorScope errors(false);
    // Three ways to miss: an object already deleted, the "no parent" number, and an index past the
    // table. Each returns 0 and reports instead of failing silently.
    for (double missing : {b, -1.0, 99999.0}) {
        EXPECT_EQ(Call(F_ObjectDelete, {missing}), 0) << missing;
        EXPECT_NE(errors.Take().find("Trying to delete non-existing object."), std::string::npos) << missing;
    }
}

}  // namespace object_definition_builtins_test
