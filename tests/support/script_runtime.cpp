// The script runtime fixture: the fake game with the object model and the runtime's built-in families.
#include "support/script_runtime.h"

#include <vector>

#include "core/report_hook.h"
#include "core/variable_names.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/object_model.h"
#include "script/struct_builtins.h"
#include "script/math_registration.h"
#include "support/fake_game.h"

// Sets up a fake game with the object model and built-in families for each test, and gives tests
// short ways to use them. Call finds a built-in by name and runs it, Raised runs Call and returns
// the message of the error it raised, and NewStruct and Member make a struct and read a member
// back.
void ScriptRuntimeTest::SetUp()
{
    Error_InstallReportHook();  // the value code's reports raise too
    fake_game::Load();
    ObjectModel_Init();
    Object_RegisterInternalBuiltins();
    Math_RegisterFunctions();
    Variable_RegisterGlobalBuiltins();
    Struct_RegisterBuiltins();
    Collector_RegisterBuiltins();
}

void ScriptRuntimeTest::TearDown()
{
    fake_game::Unload();
    Report_SetHook(nullptr);
}

Value ScriptRuntimeTest::Call(const char* name, std::initializer_list<const Value*> args, QZObjectBase* self)
{
    int32_t index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index) && index < FUNCTION_ID_SCRIPT) << name;
    std::vector<RValue*> pointers;
    // The built-in gets pointers to the caller's own Values, so anything it writes to an argument
    // shows in the test.
    for (const Value* a : args) pointers.push_back(const_cast<RValue*>(&a->v));
    Value result;
    auto* s = reinterpret_cast<CInstance*>(self);
    // The same object, or null, serves as both self and other.
    Code_Function_CallByIndex(s, s, result.v, static_cast<int>(pointers.size()), index, pointers.data());
    return result;
}

std::string ScriptRuntimeTest::Raised(const char* name, std::initializer_list<const Value*> args, QZObjectBase* self)
{
    return fake_game::CaughtMessage([&] { Call(name, args, self); });
}

Value ScriptRuntimeTest::NewStruct()
{
    Value v;
    Struct_Create(v.v);
    Struct_InitPlainObject(v->obj);
    return v;
}

Value ScriptRuntimeTest::Member(const Value& object, const char* name)
{
    Value out;
    if (RValue_GetKind(&object.v) != KIND_OBJECT || !object->obj) return out;
    // An unknown name gives a negative id, which skips the lookup; like a non-object or an unset
    // cell, it leaves the result a default Value.
    const int32_t id = Code_Variable_FindMember(name);
    const RValue* cell = id >= 0 ? object->obj->FindOwnVarRef(id) : nullptr;
    if (cell && RValue_GetKind(cell) != KIND_UNSET) RValue_Assign(&out.v, cell);
    return out;
}
