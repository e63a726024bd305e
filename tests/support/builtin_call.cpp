#include "support/builtin_call.h"

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/value_format.h"
#include "script/builtins.h"
#include "script/calls.h"

RValue Test_CallBuiltin(const char* name, CInstance* self, const std::vector<double>& numbers)
{
    RValue result;
    RValue_InitUnset(&result);
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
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
    for (size_t k = 0; k < items.size(); ++k) RValue_Copy(&a->items[k], items[k].p());
    return v;
}

std::string Test_Text(const Value& v)
{
    char* text = RValue_ToNewText(v.p());
    std::string s = text ? text : "";
    MemoryManager_Free(text);
    return s;
}
