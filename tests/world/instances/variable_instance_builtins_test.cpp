// The instance forms of the variable built-ins: targets named by instance values, ids, object
// indices, self and all, with removed and deactivated instances passed over.
#include <gtest/gtest.h>

#include "core/array.h"
#include "core/gc.h"
#include "core/variable_names.h"
#include "script/builtins.h"
#include "script/object_model.h"
#include "support/fake_world.h"
#include "support/script_runtime.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/instances/object_table.h"
#include "world/instances/variable_instance_builtins.h"
#include "world/world_hooks.h"

namespace variable_instance_builtins_test {

class VariableInstanceBuiltins : public ScriptRuntimeTest {
protected:
    void SetUp() override
    {
        ScriptRuntimeTest::SetUp();
        VariableInstance_RegisterBuiltins();
    }
    static bool True(const Value& v) { return SameValue(v.v, Value::Bool(true).v); }
};

TEST_F(VariableInstanceBuiltins, TargetsBySpecifier)
{
    FakeWorld world;
    CObject* enemy = world.AddObject("o_enemy");
    CObject* other = world.AddObject("o_other");
    CInstance* first = world.AddInstance(enemy);
    CInstance* second = world.AddInstance(enemy);
    Value hp = Value::Str("hp"), five = Value::Real(5), seven = Value::Real(7);
    Value firstId = Value::Real(first->id), secondId = Value::Real(second->id);
    Value enemyIndex = Value::Real(Object_FindByName("o_enemy")), otherIndex = Value::Real(Object_FindByName("o_other"));
    (void)other;

    // By id, by instance value, by object index (its first live instance), by self.
    Call("variable_instance_set", {&secondId, &hp, &five});
    Value secondValue;
    secondValue.v.obj = second;
    secondValue.v.kind = KIND_OBJECT;
    EXPECT_TRUE(SameValue(Call("variable_instance_get", {&secondValue, &hp}).v, five.v));
    EXPECT_TRUE(SameValue(Call("variable_struct_get", {&secondId, &hp}).v, five.v));  // the struct forms take instances too
    Call("variable_instance_set", {&enemyIndex, &hp, &seven});
    EXPECT_TRUE(SameValue(Call("variable_instance_get", {&firstId, &hp}).v, seven.v));
    Value self = Value::Real(-1);
    EXPECT_TRUE(SameValue(Call("variable_instance_get", {&self, &hp}, second).v, five.v));

    // Exists looks at every live instance of the object; the deactivated first one is passed over.
    Value never = Value::Str("never_set_on_any");
    EXPECT_TRUE(True(Call("variable_instance_exists", {&enemyIndex, &hp})));
    EXPECT_FALSE(True(Call("variable_instance_exists", {&enemyIndex, &never})));
    EXPECT_FALSE(True(Call("variable_instance_exists", {&otherIndex, &hp})));
    Value mana = Value::Str("mana");
    Call("variable_instance_set", {&firstId, &mana, &five});
    EXPECT_TRUE(True(Call("variable_instance_exists", {&enemyIndex, &mana})));
    first->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_FALSE(True(Call("variable_instance_exists", {&enemyIndex, &mana})));
    Value all = Value::Real(-3);
    EXPECT_TRUE(True(Call("variable_instance_exists", {&all, &hp})));
    first->instanceFlags &= ~INSTANCE_FLAG_DEACTIVATED;

    // Names and counts of an instance's own variables; none for an object without instances.
    EXPECT_TRUE(SameValue(Call("variable_instance_names_count", {&firstId}).v, Value::Real(2).v));
    Value names = Call("variable_instance_get_names", {&secondId});
    ASSERT_EQ(RValue_GetKind(&names.v), KIND_ARRAY);
    EXPECT_EQ(names->arr->length, 1);
    EXPECT_TRUE(SameValue(Call("variable_instance_names_count", {&otherIndex}).v, Value::Real(-1).v));
    EXPECT_TRUE(SameValue(Call("variable_instance_get", {&otherIndex, &hp}).v, Value::Undefined().v));
}

void Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

// A method of a creation struct bound to the struct is copied for the new instance, bound to it;
// the copy takes the method's own flags but none of the collector's bookkeeping of the original
// (remembered here; on the mark worklist during a pass, which would keep the copy from ever being
// queued and so from being marked).
TEST_F(VariableInstanceBuiltins, CreationStructMethodsAreReboundWithoutTheCollectorsFlags)
{
    FakeWorld world;
    CInstance* inst = world.AddInstance(world.AddObject("o_made"));
    const int saved = GC_GetNewObjectGeneration();
    GC_SetNewObjectGeneration(GC_NUM_GENERATIONS - 1);
    Value creation = NewStruct();
    CScriptRef* method = JS_CreateFunction(Nothing, 0, false);
    GC_SetNewObjectGeneration(saved);
    method->boundSelf.obj = creation->obj;
    method->boundSelf.kind = KIND_OBJECT;
    Value young = NewStruct();
    method->staticObject = young->obj;
    GC_WriteBarrier(method, young->obj);  // an old method holding a young object: remembered
    ASSERT_TRUE(method->flags & OBJFLAG_REMEMBERED);
    Value m;
    m.v.obj = method;
    m.v.kind = KIND_OBJECT;
    Value name = Value::Str("m");
    Call("struct_set", {&creation, &name, &m});

    Instance_ApplyCreationStruct(inst, creation->obj);
    RValue* own = inst->GetOwnVarRef(Code_Variable_FindMember("m"));
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->kind & KIND_MASK, KIND_OBJECT);
    auto* copy = static_cast<CScriptRef*>(own->obj);
    ASSERT_NE(copy, method);
    EXPECT_EQ(copy->boundSelf.obj, inst);
    EXPECT_EQ(copy->flags & (OBJFLAG_REMEMBERED | OBJFLAG_QUEUED), 0u) << "nothing of the copy is younger than it";
}

}  // namespace variable_instance_builtins_test
