// Calling a registered built-in by name from a test.
#include "support/builtin_call.h"

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/value_format.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/math_registration.h"
#include "support/error_capture.h"

// Finds built-ins by name in the function table and runs them, so the table has to be filled
// first, as MathFamilyTest::SetUp does. Plain numbers go in through an argument array built here,
// while Test_Call takes ready values, which the value helpers below can make. Test_ExpectReports
// runs its cases through Test_Call.
RValue Test_CallBuiltin(const char* name, CInstance* self, const std::vector<double>& numbers)
{
    RValue result;
    RValue_InitUnset(&result);
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    // EXPECT_TRUE records the failure but lets the function go on, so an id still at -1 has to
    // stop here, before the call; the caller gets an unset result.
    if (id < 0) return result;
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_FromReal(&args[i], numbers[i]);
    Code_Function_Call(id, result, self, self, static_cast<int>(args.size()), args.data());
    return result;
}

Value Test_Call(const char* name, const std::vector<Value>& args, CInstance* self)
{
    Value result;
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    if (id < 0) return result;
    std::vector<RValue*> pointers;
    // These point at the caller's own values with const cast away, so a built-in that writes to an
    // argument would change the caller's vector.
    for (const Value& a : args) pointers.push_back(const_cast<RValue*>(a.p()));
    Code_Function_CallByIndex(self, self, result.v, static_cast<int>(pointers.size()), id, pointers.data());
    return result;
}

Value Test_Method(BuiltinRoutine routine)
{
    Value v;
    ScriptRef_Create(v.v);
    static_cast<CScriptRef*>(v->obj)->nativeRoutine = routine;
    return v;
}

Value Test_Array(const std::vector<Value>& items)
{
    Value v;
    RValue_SetNewArray(v.p(), nullptr);
    RefDynamicArrayOfRValue* a = v->arr;
    a->Resize(static_cast<int32_t>(items.size()));
    // Writing by index relies on the Resize above having made one slot for each item.
    for (size_t k = 0; k < items.size(); ++k) RValue_Copy(&a->items[k], items[k].p());
    return v;
}

Value Test_Reals(const std::vector<double>& reals)
{
    std::vector<Value> items;
    for (double x : reals) items.push_back(Value::Real(x));
    return Test_Array(items);
}

Value Test_Texts(const std::vector<const char*>& texts)
{
    std::vector<Value> items;
    for (const char* t : texts) items.push_back(Value::Str(t));
    return Test_Array(items);
}

void Test_ExpectReports(const std::vector<ReportCase>& cases, const std::function<void(const ReportCase&, const Value&)>& whenShown)
{
    for (const ReportCase& c : cases) {
        {
            // The inner block ends this scope before the second one opens, so the two reporting
            // modes never overlap.
            ErrorScope raising(true);
            EXPECT_EQ(RaisedMessage([&] { Test_Call(c.name, c.args); }), c.message) << c.name;
        }
        if (!whenShown) continue;
        ErrorScope shown(false);
        const Value result = Test_Call(c.name, c.args);
        EXPECT_NE(shown.shown().find(c.message), std::string::npos) << c.name;
        whenShown(c, result);
    }
}

void MathFamilyTest::SetUp()
{
    Code_Function_Clear();
    Math_RegisterFunctions();
}

void MathFamilyTest::TearDown()
{
    Code_Function_Clear();
    GC_FullCollect();
}

std::string Test_Text(const Value& v)
{
    char* text = RValue_ToNewText(v.p());
    std::string s = text ? text : "";
    // The text has been copied into the string by now, so its buffer can go.
    MemoryManager_Free(text);
    return s;
}
