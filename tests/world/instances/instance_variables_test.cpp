// Variable access through objects, instance specifiers, values and the global object.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/array.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "script/calls.h"
#include "script/rollback_state.h"
#include "script/variables.h"
#include "support/fake_game.h"
#include "support/fake_world.h"
#include "support/value_fixtures.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/instance_variables.h"
#include "world/instances/object_table.h"

using namespace fake_game;

namespace instance_variables_test {

// A built-in variable table of two instance rows: 0 "x" (read and write), 1 "object_index"
// (read-only, as the real table reports it).
double g_x = 0;
// Id 0 reads the shared g_x and any other id the object index. The array index is ignored.
bool FakeBuiltinGet(CInstance* self, int32_t id, int32_t, RValue* out)
{
    RValue_FromReal(out, id == 0 ? g_x : self->objectIndex);
    return true;
}
bool FakeBuiltinSet(CInstance*, int32_t id, int32_t, RValue* value)
{
    // The refusal is a report, which the test catches as text. The trailing newline belongs to the
    // message and so appears in the expected string too.
    if (id == 1) {
        Error_Report("unable to set built in variable %s\n", "object_index");
        return false;
    }
    // There is one g_x for all instances, so a test can see that the setter ran without looking
    // into the instance.
    g_x = RValue_ToReal(value);
    return true;
}

// The fixture holds a small world: a base object, its child and an object without instances.
// Several tests rely on the object indices 0, 1 and 2 that follow from the order they are added
// in, as the report texts contain them.
class VariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Load();
        world = std::make_unique<FakeWorld>();
        base = world->AddObject("o_base");
        enemy = world->AddObject("o_enemy", base);
        empty = world->AddObject("o_empty");
        // The order matters: lookups by object or room answer with the first live instance, so e1
        // comes before e2.
        e1 = world->AddInstance(enemy);
        e2 = world->AddInstance(enemy);
        b1 = world->AddInstance(base);
        // Each instance stores its own id in hp, so the value read back tells which instance
        // answered.
        for (CInstance* inst : {e1, e2, b1}) Set(inst, varHp.id, inst->id);
    }
    void TearDown() override
    {
        // A failed array read leaves an error state behind that outlives the test, so it is
        // cleared here.
        Array_ClearIndexError();
        // Both lists hold plain instance pointers. They are emptied before the world goes, so that
        // no entry outlives its instance, and the world goes before the game data loaded in SetUp.
        Instance_ObjectChangeList().Clear();
        Instance_ActivationList().Clear();
        world.reset();
        Unload();
    }

    // ASSERT_TRUE returns from the function it is in, so a failure here ends this helper but not
    // the test that called it.
    static void Set(QZObjectBase* obj, int32_t id, double x)
    {
        Value v = Value::Real(x);
        ASSERT_TRUE(Variable_SetSlot(obj, id, ARRAY_INDEX_WHOLE, v.p()));
    }
    static double Get(QZObjectBase* obj, int32_t id)
    {
        Value out;
        // The first of the two trailing arguments asks for a missing variable to be created. It is
        // false here, so reading an absent variable fails the test.
        EXPECT_TRUE(Variable_GetSlot(obj, id, ARRAY_INDEX_WHOLE, out.p(), false, false));
        return RValue_ToReal(out.p());
    }
    static QZObjectBase* NewStruct()
    {
        Value v;
        Struct_Create(v.v);
        // The local value goes away on return, so the root keeps the struct from being collected.
        // Each caller has to remove that root when it is done.
        GC_AddRoot(v->obj);
        return v->obj;
    }

    std::unique_ptr<FakeWorld> world;
    CObject *base = nullptr, *enemy = nullptr, *empty = nullptr;
    CInstance *e1 = nullptr, *e2 = nullptr, *b1 = nullptr;
};

TEST_F(VariablesTest, SlotsOnInstancesStructsAndPrototypes)
{
    QZObjectBase* proto = NewStruct();
    QZObjectBase* s = NewStruct();
    // The prototype is linked by hand, so a lookup that finds nothing in the struct itself goes on
    // to proto.
    s->prototype = proto;
    Set(proto, varPx.id, 5);
    // Read through the prototype; the write makes an own cell and leaves the prototype alone.
    EXPECT_EQ(Get(s, varPx.id), 5.0);
    Set(s, varPx.id, 6);
    EXPECT_EQ(Get(s, varPx.id), 6.0);
    EXPECT_EQ(Get(proto, varPx.id), 5.0);

    // A missing variable fails unless asked to create it, which makes it an empty array.
    Value out = Value::Str("stale");
    EXPECT_FALSE(Variable_GetSlot(s, varLoopData.id, ARRAY_INDEX_WHOLE, out.p(), false, false));
    // The failed read also overwrites the stale string, so a caller does not see an old value
    // after a false result.
    EXPECT_EQ(out->kind, KIND_UNSET);
    EXPECT_TRUE(Variable_GetSlot(s, varLoopData.id, ARRAY_INDEX_WHOLE, out.p(), true, false));
    EXPECT_EQ(out->kind, KIND_ARRAY);

    // Element writes and reads.
    Value seven = Value::Real(7);
    // This instance has no such variable yet. Writing element 2 creates it as an array.
    EXPECT_TRUE(Variable_SetSlot(e1, varLoopData.id, 2, seven.p()));
    EXPECT_TRUE(Variable_GetSlot(e1, varLoopData.id, 2, out.p(), false, false));
    EXPECT_EQ(out->real, 7.0);
    GC_RemoveRoot(proto);
    GC_RemoveRoot(s);
}

TEST_F(VariablesTest, BuiltinVariablesOnInstancesOnly)
{
    // A table size of 2 makes ids 0 and 1 built-in on instances, while larger ids remain ordinary
    // variables.
    Variable_SetBuiltinAccess(2, &FakeBuiltinGet, &FakeBuiltinSet);
    Set(e1, 0, 12.5);
    EXPECT_EQ(g_x, 12.5);
    // The write went to the setter alone: the instance must not get a cell of its own that would
    // hide the built-in.
    EXPECT_EQ(e1->FindOwnVarRef(0), nullptr);
    EXPECT_EQ(Get(e1, 1), static_cast<double>(enemy->index));
    Value v = Value::Real(3);
    EXPECT_EQ(CaughtMessage([&] { Variable_SetSlot(e1, 1, ARRAY_INDEX_WHOLE, v.p()); }), "unable to set built in variable object_index\n");
    // On a struct the same id is an ordinary member.
    QZObjectBase* s = NewStruct();
    Set(s, 1, 9);
    EXPECT_EQ(Get(s, 1), 9.0);
    // The table is global. Left installed, it would take over ids 0 and 1 in the tests that
    // follow.
    Variable_SetBuiltinAccess(0, nullptr, nullptr);
    GC_RemoveRoot(s);
}

TEST_F(VariablesTest, ReadsBySpecifier)
{
    // With e1 deactivated, the first live enemy is e2. Reading by object or room passes over e1,
    // while reading by id still finds it.
    e1->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    const struct {
        int32_t specifier;
        double expected;  // -1: out left untouched (the real 999)
    } cases[] = {
        {enemy->index, static_cast<double>(e2->id)},  // first live instance of the object
        {base->index, static_cast<double>(e2->id)},   // the parent's list holds its children's
        {-3, static_cast<double>(e2->id)},            // first live instance of the room
        {e1->id, static_cast<double>(e1->id)},        // a deactivated instance by its id
        {empty->index, -1},                           // no instance: untouched, no report
        {e1->id + 1000, -1},                          // no such id
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specifier);
        // The 999 is a marker. When no instance matches, the call still returns true and leaves
        // the output as it was, so the result alone does not tell whether anything was read.
        Value out = Value::Real(999);
        EXPECT_TRUE(Variable_GetFromTarget(c.specifier, varHp.id, ARRAY_INDEX_WHOLE, out.p(), false, false));
        EXPECT_EQ(out->real, c.expected < 0 ? 999.0 : c.expected);
    }
    Value out = Value::Real(999);
    // Specifier -4 also succeeds, but it writes undefined over the marker instead of leaving it.
    EXPECT_TRUE(Variable_GetFromTarget(-4, varHp.id, ARRAY_INDEX_WHOLE, out.p(), false, false));
    EXPECT_EQ(out->kind, KIND_UNDEFINED);
    Value g = Value::Real(3);
    Variable_Global_SetValue(varLivesLeft.id, ARRAY_INDEX_WHOLE, g.p());
    // Specifier -5 goes to the global object, so it reads what Variable_Global_SetValue stored
    // just before.
    EXPECT_TRUE(Variable_GetFromTarget(-5, varLivesLeft.id, ARRAY_INDEX_WHOLE, out.p(), false, false));
    EXPECT_EQ(out->real, 3.0);
    // A removed instance is not read by its id.
    e2->instanceFlags |= INSTANCE_FLAG_REMOVED;
    out = Value::Real(999);
    EXPECT_TRUE(Variable_GetFromTarget(e2->id, varHp.id, ARRAY_INDEX_WHOLE, out.p(), false, false));
    EXPECT_EQ(out->real, 999.0);
}

TEST_F(VariablesTest, ReadFailureReports)
{
    Value out;
    const std::string hp = std::to_string(varHp.id);
    // The numbers in the text are the specifier, the variable id and the array index.
    EXPECT_EQ(CaughtMessage([&] { Variable_GetFromTarget(-7, varHp.id, 4, out.p(), false, false); }), "Variable Get -7 (" + hp + ", 4)");
    // A missing variable on an instance.
    EXPECT_EQ(
        CaughtMessage([&] { Variable_GetFromTarget(e1->id, varLoopData.id, ARRAY_INDEX_WHOLE, out.p(), false, false); }),
        "Variable Get " + std::to_string(e1->id) + " (" + std::to_string(varLoopData.id) + ", " + std::to_string(ARRAY_INDEX_WHOLE) + ")");
    // An element past the end of an array.
    Value two = Value::Real(2);
    // Writing element 1 of a variable that does not exist makes an array of two elements, which is
    // where the [2] in the message comes from.
    Variable_SetSlot(e1, varPx.id, 1, two.p());
    EXPECT_EQ(CaughtMessage([&] { Variable_GetFromTarget(e1->id, varPx.id, 5, out.p(), false, false); }),
              "Variable Index [5] out of range [2] - " + std::to_string(e1->id) + "." + std::to_string(varPx.id) + "(" +
                  std::to_string(varPx.id) + ",5)");
    // The index error stays set after the report, so it is cleared before the next reads.
    Array_ClearIndexError();
    // All instances of a room with none live.
    for (CInstance* inst : {e1, e2, b1}) inst->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_EQ(CaughtMessage([&] { Variable_GetFromTarget(-3, varHp.id, ARRAY_INDEX_WHOLE, out.p(), false, false); }),
              "Unable to find any instance for object index '-3' name '<undefined>'");
    // Without a room, nothing is reported.
    Room_SetCurrent(false);
    // With a room and no live instance the same read raises a report; without a room it only
    // returns false.
    EXPECT_FALSE(Variable_GetFromTarget(-3, varHp.id, ARRAY_INDEX_WHOLE, out.p(), false, false));
    // The checked family names the object it found nothing of.
    EXPECT_EQ(CaughtMessage([&] { Variable_GetFromTargetReport(base->index, varHp.id, ARRAY_INDEX_WHOLE, out.p()); }),
              "Unable to find any instance for object index '0' name 'o_base'");
    EXPECT_TRUE(g_bVariableNoInstance);
}

TEST_F(VariablesTest, ReadsByValue)
{
    QZObjectBase* s = NewStruct();
    Set(s, varPx.id, 4);
    // The kind is set first with an empty payload, then the struct's pointer is filled in
    // directly.
    Value target = Value::Of(KIND_OBJECT, 0);
    target->obj = s;
    Value out;
    EXPECT_TRUE(Variable_GetFromValue(target.p(), varPx.id, ARRAY_INDEX_WHOLE, out.p(), false, false));
    EXPECT_EQ(out->real, 4.0);
    // A plain number is taken as an instance specifier, here an id.
    EXPECT_TRUE(Variable_GetFromValue(Value::Real(e1->id).p(), varHp.id, ARRAY_INDEX_WHOLE, out.p(), false, false));
    EXPECT_EQ(out->real, static_cast<double>(e1->id));
    const std::string message =
        CaughtMessage([&] { Variable_GetFromValue(target.p(), varLoopData.id, ARRAY_INDEX_WHOLE, out.p(), false, false); });
    // Only the start is compared, because the text goes on after this prefix.
    EXPECT_EQ(message.rfind("Unable to get variable LoopData from object ", 0), 0u) << message;

    // -1 and -2 stand for the self and other given.
    EXPECT_TRUE(Variable_GetFromValueSelfOther(Value::Real(-2).p(), varHp.id, ARRAY_INDEX_WHOLE, out.p(), e1, b1));
    EXPECT_EQ(out->real, static_cast<double>(b1->id));
    EXPECT_TRUE(Variable_GetFromValueSelfOther(Value::Real(-1).p(), varPx.id, ARRAY_INDEX_WHOLE, out.p(), s, b1));
    EXPECT_EQ(out->real, 4.0);
    // A string names no target. The call returns false and raises nothing.
    EXPECT_FALSE(Variable_GetFromValueSelfOther(Value::Str("x").p(), varHp.id, ARRAY_INDEX_WHOLE, out.p(), e1, b1));
    // The value must stop referring to the struct before the root is removed, so that its
    // destructor finds no object in it.
    target->kind = KIND_UNDEFINED;
    GC_RemoveRoot(s);
}

TEST_F(VariablesTest, WritesBySpecifier)
{
    CInstance* queued = world->AddInstance(nullptr, false);
    queued->object = enemy;  // became an enemy during this stage; not yet in its lists
    Instance_ObjectChangeList().Add(queued);
    e2->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;

    Value v = Value::Real(1);
    // A write reaches every live instance of the object and of its children, and also the ones
    // waiting in the change list. The queued instance is found through its object, whose parent is
    // the base.
    EXPECT_TRUE(Variable_SetOnTarget(base->index, varPx.id, ARRAY_INDEX_WHOLE, v.p()));
    EXPECT_EQ(Get(e1, varPx.id), 1.0);
    EXPECT_EQ(Get(b1, varPx.id), 1.0);
    EXPECT_EQ(Get(queued, varPx.id), 1.0);
    EXPECT_EQ(e2->FindOwnVarRef(varPx.id), nullptr);  // deactivated: not through its object

    v = Value::Real(2);
    EXPECT_TRUE(Variable_SetOnTarget(e2->id, varPx.id, ARRAY_INDEX_WHOLE, v.p()));  // but by its id
    EXPECT_EQ(Get(e2, varPx.id), 2.0);
    v = Value::Real(3);
    EXPECT_TRUE(Variable_SetOnValue(Value::Real(-3).p(), varPx.id, ARRAY_INDEX_WHOLE, v.p()));
    EXPECT_EQ(Get(e1, varPx.id), 3.0);
    // Writing to the whole room skips the deactivated e2, which keeps the 2 it was given by id.
    EXPECT_EQ(Get(e2, varPx.id), 2.0);
    // This call receives no self, so -1 has nothing to stand for and fails without a report.
    EXPECT_FALSE(Variable_SetOnTarget(-1, varPx.id, ARRAY_INDEX_WHOLE, v.p()));

    // The text depends on the number: an existing object is named, an unknown object index such as
    // 77 shows (null), and 999999, looked up as an instance id, has no name part.
    EXPECT_EQ(CaughtMessage([&] { Variable_SetOnTarget(empty->index, varPx.id, ARRAY_INDEX_WHOLE, v.p()); }),
              "Unable to find any instance for object index '2' name 'o_empty'");
    EXPECT_EQ(CaughtMessage([&] { Variable_SetOnTarget(77, varPx.id, ARRAY_INDEX_WHOLE, v.p()); }),
              "Unable to find any instance for object index '77' name '(null)'");
    EXPECT_EQ(CaughtMessage([&] { Variable_SetOnTarget(999999, varPx.id, ARRAY_INDEX_WHOLE, v.p()); }),
              "Unable to find any instance for object index '999999'");
    // A removed instance is skipped silently.
    b1->instanceFlags |= INSTANCE_FLAG_REMOVED;
    EXPECT_FALSE(Variable_SetOnTarget(b1->id, varPx.id, ARRAY_INDEX_WHOLE, v.p()));
}

TEST_F(VariablesTest, WriteAllBypassesBuiltinSetters)
{
    Variable_SetBuiltinAccess(2, &FakeBuiltinGet, &FakeBuiltinSet);
    Value v = Value::Real(5);
    // Id 1 is read-only through the setter, so success here shows that the setter was not asked.
    // The value lands in an ordinary cell of the instance.
    EXPECT_TRUE(Variable_SetOnValueAll(Value::Real(enemy->index).p(), 1, ARRAY_INDEX_WHOLE, v.p()));
    ASSERT_NE(e1->FindOwnVarRef(1), nullptr);
    EXPECT_EQ(e1->FindOwnVarRef(1)->real, 5.0);
    EXPECT_TRUE(Variable_SetOnTargetAll(empty->index, varPx.id, ARRAY_INDEX_WHOLE, v.p()));  // none: no report
    // Finding no instance of an object counts as success, but a specifier that needs an other
    // still fails.
    EXPECT_FALSE(Variable_SetOnTargetAll(-2, varPx.id, ARRAY_INDEX_WHOLE, v.p()));
    Variable_SetBuiltinAccess(0, nullptr, nullptr);
}

TEST_F(VariablesTest, ManagedInstancesAreReadOnlyDuringRollbackPhases)
{
    enemy->flags |= OBJECT_FLAG_MANAGED;
    // Three globals make up the read-only state: rollback running, a depth above 0 and the reason,
    // which is added to the end of the message.
    g_bRollbackRunning = true;
    g_RollbackReadOnlyDepth = 1;
    g_pRollbackReadOnlyReason = "Managed object can't be changed during the draw event";
    Value v = Value::Real(1);
    EXPECT_EQ(CaughtMessage([&] { Variable_SetSlot(e1, varPx.id, ARRAY_INDEX_WHOLE, v.p()); }),
              "Writing to variable 'px' in managed object 'o_enemy' which is read-only. Managed object can't be changed "
              "during the draw event");
    // Depth 0 lifts the general ban while rollback still runs, which leaves the second rule: a
    // managed instance may not store a reference to an instance of an unmanaged object.
    g_RollbackReadOnlyDepth = 0;
    Value ref = Value::Ref(b1->id);
    EXPECT_EQ(CaughtMessage([&] { Variable_SetSlot(e1, varPx.id, ARRAY_INDEX_WHOLE, ref.p()); }),
              "Writing reference to unmanaged object 'o_base' to variable 'px' in managed object 'o_enemy'.");
    // Neither refused write may have created the variable.
    EXPECT_EQ(e1->FindOwnVarRef(varPx.id), nullptr);
    g_bRollbackRunning = false;
    g_pRollbackReadOnlyReason = "";
}

TEST_F(VariablesTest, FindByObjectOrIdAndTargetNames)
{
    EXPECT_EQ(Instance_FindByObjectOrId(enemy->index), e1);
    // Without the waiting entry the answer for the base would be e1. e2 counts as a base because
    // its object is a child of it.
    Instance_ActivationList().Add(e2);
    EXPECT_EQ(Instance_FindByObjectOrId(base->index), e2);  // a waiting activation wins
    EXPECT_EQ(Instance_FindByObjectOrId(b1->id), b1);
    EXPECT_EQ(CaughtMessage([&] { Instance_FindByObjectOrId(empty->index); }),
              "Unable to find any instance for object index '2' name 'o_empty'");

    QZObjectBase* s = NewStruct();
    Value method;
    // The method wraps a script of the loaded game, so Variable_TargetName has a function to name.
    Method_FromFunction(method.v, CodeLink_Get()->entries[kScrDouble].script, nullptr);
    EXPECT_STREQ(Variable_TargetName(e1, b1, -2), "o_base");
    EXPECT_STREQ(Variable_TargetName(e1, b1, enemy->index), "o_enemy");
    EXPECT_STREQ(Variable_TargetName(method->obj, nullptr, -1), "function");
    const struct {
        const char* className;
        // The prefix mvl_Script_ is cut off, a name starting with ___struct___ is shown as plain
        // struct, and other names stay as they are.
        const char* shown;
    } names[] = {{"mvl_Script_Vector2", "Vector2"}, {"___struct___12", "struct"}, {"Object", "Object"}};
    for (const auto& n : names) {
        s->className = n.className;
        EXPECT_STREQ(Variable_TargetName(s, nullptr, -1), n.shown);
    }
    // The flag is cleared first, so finding it set below proves that this very call set it.
    g_bVariableNoInstance = false;
    EXPECT_STREQ(Variable_TargetName(nullptr, nullptr, empty->index), "<unknown_object>");
    EXPECT_TRUE(g_bVariableNoInstance);
    GC_RemoveRoot(s);
}

TEST_F(VariablesTest, GlobalsAndTheirFlags)
{
    const int32_t id = varLivesLeft.id;
    Value v = Value::Str("three");
    Variable_Global_SetValue(id, ARRAY_INDEX_WHOLE, v.p());
    RValue* cell = g_pGlobalObject->FindOwnVarRef(id);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->flags, RVALUE_FLAGS_MEMBER);  // a new global is an ordinary member
    // A flag value unlike the default shows whether a later write resets it. The same pointer is
    // checked again afterwards, so the cell must also stay in place.
    cell->flags = 1;
    // The cell held a string until now. Writing element 1 turns it into an array, and only the
    // value changes, not the flags.
    Variable_Global_SetValue(id, 1, v.p());  // element write keeps the flags
    EXPECT_EQ(cell->flags, 1u);
    Value out;
    EXPECT_TRUE(Variable_Global_GetValue(id, 1, out.p(), false, false));
    EXPECT_EQ(out.Text(), "three");
    // An unset global with no built-in of its name stays unset.
    EXPECT_TRUE(Variable_Global_GetValue(varLoopData.id, ARRAY_INDEX_WHOLE, out.p(), false, false));
    EXPECT_EQ(out->kind, KIND_UNSET);

    // Being set is a separate mark: storing a value does not make it, only Variable_Global_SetFlag
    // does.
    EXPECT_FALSE(Variable_Global_IsSet(id));
    Variable_Global_SetFlag(id, true);
    EXPECT_TRUE(Variable_Global_IsSet(id));
    // Ids that were never flagged answer false, even when they are far larger than those in use.
    EXPECT_FALSE(Variable_Global_IsSet(99999));
    EXPECT_FALSE(Variable_Global_IsSet(100000 + 10000));
    // Initialising again drops the marks made before.
    Variable_Global_Init();
    EXPECT_FALSE(Variable_Global_IsSet(id));
}

TEST(PutIndexed, GrowsTheSlotArrayAndFillsSkippedCellsWithUndefined)
{
    // The object starts with room for two cells, so index 5 has to grow the array and leaves cells
    // 2 to 4 to be filled.
    QZObjectBase* o = QZObjectBase_Allocate(2, KIND_UNSET, OBJKIND_STRUCT, true);
    GC_AddRoot(o);
    ASSERT_NE(o->slots, nullptr);
    Value a = Value::Str("a");
    EXPECT_TRUE(QZObjectBase_PutIndexed(o, 5, a.p()));
    EXPECT_GE(o->slotCapacity, 6u);
    // The count is the highest index written plus one, not the number of values stored.
    EXPECT_EQ(o->slotCount, 6u);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(o->slots[i].kind, KIND_UNDEFINED) << i;
    EXPECT_EQ(o->slots[5].flags, 6u);
    // The string is shared rather than copied: one reference belongs to the local value and one to
    // the slot. Replacing the slot below brings the count back to 1.
    EXPECT_EQ(a->str->count.load(), 2);
    Value b = Value::Real(1);
    EXPECT_TRUE(QZObjectBase_PutIndexed(o, 5, b.p()));  // replacing releases the old value
    EXPECT_EQ(a->str->count.load(), 1);
    // Counting from the capacity after the first growth forces a second one. Cell far - 1 also
    // lies beyond the old capacity, so the check below covers newly added memory.
    const uint32_t far = o->slotCapacity + 3;
    EXPECT_TRUE(QZObjectBase_PutIndexed(o, static_cast<int32_t>(far), b.p()));
    EXPECT_EQ(o->slotCount, far + 1);
    EXPECT_EQ(o->slots[far - 1].kind, KIND_UNDEFINED);
    EXPECT_EQ(o->slots[far].real, 1.0);
    GC_RemoveRoot(o);
}

}  // namespace instance_variables_test
