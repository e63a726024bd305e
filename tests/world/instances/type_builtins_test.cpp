// The type tests, conversions, method and weak-reference built-ins, called by name as compiled code
// calls them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "script/calls.h"
#include "script/method_builtins.h"
#include "script/object_model.h"
#include "support/fake_game.h"
#include "support/fake_world.h"
#include "support/script_runtime.h"
#include "world/instances/instance.h"
#include "world/instances/variable_instance_builtins.h"
#include "world/world_hooks.h"

namespace type_builtins_test {

using namespace fake_game;

// Drives the script built-ins by name: Call gives back a result to compare and Raised gives the
// message of an error. The fixture's helpers turn C++ data into script values, as an array, as a
// function object around a C++ routine, or as a plain yes or no from a type test. Calls that go
// through method_call reach RecordArgs, which leaves its arguments in g_args for the test to read.
// That vector outlives each call, so a test sets it anew before every call it wants to judge.
class TypeBuiltins : public ScriptRuntimeTest {
protected:
    // Compares the result with a bool true. Whatever else comes back counts as false, so an
    // expected false in a table does not show that the built-in returned a bool.
    static bool Is(const char* name, const Value& v) { return SameValue(Call(name, {&v}).v, Value::Bool(true).v); }
    static Value Array(std::vector<Value> elements)
    {
        std::vector<const Value*> args;
        for (const Value& e : elements) args.push_back(&e);
        Value a;
        RValue_SetNewArray(&a.v, nullptr);
        // The array is brought to its final length first, because the loop below writes straight
        // into items by index. An empty list leaves an array of length 0, which the weak-reference
        // test uses as a case of its own.
        a->arr->Resize(static_cast<int32_t>(elements.size()));
        for (size_t i = 0; i < elements.size(); ++i) RValue_Copy(&a->arr->items[i], &elements[i].v);
        return a;
    }
    // Wraps a C++ routine in a function object and sets payload and kind by hand, so that the
    // value looks to the built-ins like a function a script holds.
    static Value Native(BuiltinRoutine routine)
    {
        Value fn;
        fn.v.obj = JS_CreateFunction(routine, 0, false);
        fn.v.kind = KIND_OBJECT;
        return fn;
    }
};

// Holds the arguments of the last RecordArgs call. Tests put a lone -1 here beforehand: if it is
// still there the routine never ran, while an empty vector means it ran with no arguments.
std::vector<double> g_args;
void RecordArgs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_args.clear();
    // Reads the real member without looking at the kind, so the routine suits only calls whose
    // arguments are reals.
    for (int i = 0; i < argc; ++i) g_args.push_back(args[i].real);
    RValue_FromReal(&result, argc);
}

TEST_F(TypeBuiltins, KindTests)
{
    FakeWorld world;  // first: its end collects, after the values below are gone
    Value s = NewStruct();
    Value m = Native(RecordArgs);
    struct Case {
        const char* test;
        Value v;
        bool expected;
    };
    // Near misses are paired on purpose. A method counts as a struct but a struct is not a method,
    // an object value with a null payload is neither, and an int32 is not a real. For is_callable,
    // 0 is a built-in row, 100000 and up are script ids, and 100099 has no script behind it.
    const Case cases[] = {
        {"is_undefined", Value::Unset(), false},
        {"is_undefined", Value::Undefined(), true},
        {"is_numeric", Value::Ref(4), true},
        {"is_numeric", Value::Str("1"), false},
        {"is_real", Value::Int32(1), false},
        {"is_int32", Value::Int32(1), true},
        {"is_int64", Value::Int64(1), true},
        {"is_bool", Value::Bool(false), true},
        {"is_ptr", Value::Ptr(nullptr), true},
        {"is_string", Value::Str(""), true},
        {"is_array", Array({}), true},
        {"is_struct", s, true},
        {"is_struct", m, true},
        {"is_struct", Value::Of(KIND_OBJECT, 0), false},
        {"is_method", m, true},
        {"is_method", s, false},
        {"is_method", Value::Real(3), false},
        {"is_callable", Value::Real(0), true},
        {"is_callable", Value::Real(100000 + kScriptScrDouble), true},
        {"is_callable", Value::Real(100099), false},
        {"is_nan", Value::Str("abc"), false},
        {"is_nan", Value::Real(std::nan("")), true},
        {"is_infinity", Value::Real(HUGE_VAL), true},
        {"is_infinity", Value::Real(1), false},
    };
    for (const Case& c : cases) EXPECT_EQ(Is(c.test, c.v), c.expected) << c.test << " of kind " << RValue_GetKind(&c.v.v);

    World_InstallHooks();
    CInstance* player = world.AddInstance(world.AddObject("o_player"));
    // An instance travels under the same kind as a struct, so the built-ins have to look at the
    // object itself. They disagree by design of the expectations here: is_struct says no and
    // instanceof says "instance", yet typeof still says "struct".
    Value instance;
    instance.v.obj = player;
    instance.v.kind = KIND_OBJECT;
    EXPECT_FALSE(Is("is_struct", instance));
    EXPECT_EQ(Call("instanceof", {&instance}).Text(), "instance");
    EXPECT_FALSE(Is("is_instanceof", instance));  // one argument: false
    EXPECT_EQ(Call("typeof", {&instance}).Text(), "struct");
    // An instance is an instance of a constructor that bears its object's name.
    CInstance* named = world.AddInstance(world.AddObject("fake_abs"));
    Value namedInstance;
    namedInstance.v.obj = named;
    namedInstance.v.kind = KIND_OBJECT;
    // This id belongs to the script named fake_abs, the same name as the second object. The match
    // is by name, so the instance of o_player fails the same test.
    Value sameName = Value::Real(100000 + kScriptFakeAbs);
    EXPECT_TRUE(SameValue(Call("is_instanceof", {&namedInstance, &sameName}).v, Value::Bool(true).v));
    EXPECT_TRUE(SameValue(Call("is_instanceof", {&instance, &sameName}).v, Value::Bool(false).v));
    // As the bind target, -1 means the calling self, which is the player passed as the last
    // argument of Call. For an instance method_get_self answers with its id as a real, whereas a
    // bound struct comes back as the object.
    Value self = Value::Real(-1);
    const Value boundToPlayer = Call("method", {&self, &sameName}, player);
    EXPECT_TRUE(SameValue(Call("method_get_self", {&boundToPlayer}).v, Value::Real(player->id).v));
}

TEST_F(TypeBuiltins, TypeofAndInstanceof)
{
    Value unset = Value::Unset();
    // Unset is not the same as undefined: typeof raises an error for it instead of naming a type.
    EXPECT_EQ(Raised("typeof", {&unset}), "typeof : argument is unset");
    const std::pair<Value, const char*> kinds[] = {
        {Value::Real(1), "number"}, {Value::Str(""), "string"}, {Value::Int64(2), "int64"}, {Value::Bool(true), "bool"},
        {Value::Null(), "null"},    {Value::Ref(1), "ref"},     {NewStruct(), "struct"},    {Native(RecordArgs), "method"},
    };
    for (const auto& [v, name] : kinds) EXPECT_EQ(Call("typeof", {&v}).Text(), name);

    Value literal = NewStruct();
    EXPECT_EQ(Call("instanceof", {&literal}).Text(), "[[Object]]");
    Value compiledLiteral = NewStruct();
    // instanceof takes the name from the prototype. This one is not reported as it stands but as
    // plain "struct", unlike "[[Object]]" above, which comes back word for word.
    compiledLiteral->obj->prototype->className = "mvl_Script____struct___12";
    EXPECT_EQ(Call("instanceof", {&compiledLiteral}).Text(), "struct");
    // The name is put back at once so that the checks further down meet the prototype as it was.
    compiledLiteral->obj->prototype->className = "[[Object]]";
    // Made by Struct_Create alone, without NewStruct, this struct yields no class name to report.
    Value noClass;
    Struct_Create(noClass.v);
    EXPECT_EQ(Call("instanceof", {&noClass}).Text(), "<unknown>");
    Value fn = Native(RecordArgs);
    EXPECT_EQ(Call("instanceof", {&fn}).Text(), "function");
    Value weak = Call("weak_ref_create", {&literal});
    EXPECT_EQ(Call("instanceof", {&weak}).Text(), "weakref");
    Value number = Value::Real(1);
    EXPECT_TRUE(SameValue(Call("instanceof", {&number}).v, Value::Undefined().v));
    EXPECT_EQ(Raised("instanceof", {&number, &number}), "too many arguments to instanceof");
    // is_instanceof of a built-in name against the kinds with fixed names.
    EXPECT_TRUE(SameValue(Call("is_instanceof", {&literal, &number}).v, Value::Bool(false).v));
}

TEST_F(TypeBuiltins, Conversions)
{
    Value t = Value::Str("true"), r = Value::Real(3.7), text = Value::Str("2.5"), sixteen = Value::Real(16);
    EXPECT_TRUE(SameValue(Call("bool", {&t}).v, Value::Bool(true).v));
    // The fraction is dropped, not rounded: 3.7 gives 3, not 4.
    EXPECT_TRUE(SameValue(Call("int64", {&r}).v, Value::Int64(3).v));
    EXPECT_TRUE(SameValue(Call("real", {&text}).v, Value::Real(2.5).v));
    EXPECT_TRUE(SameValue(Call("real", {&r}).v, r.v));
    EXPECT_TRUE(SameValue(Call("ptr", {&sixteen}).v, Value::Of(KIND_PTR, 16).v));
    Value bad = Value::Str("maybe");
    EXPECT_EQ(Raised("bool", {&bad}), "unable to convert string \"maybe\" to bool");

    // Placeholder numbers count from the first value after the format, so {0} is a and {1} is b,
    // and a placeholder may be used more than once.
    Value format = Value::Str("{0} and {1} and {0}"), a = Value::Str("a"), b = Value::Str("b");
    EXPECT_EQ(Call("string", {&format, &a, &b}).Text(), "a and b and a");
    // With one value only {0} can be filled; a number past the values stays in the text as
    // written.
    Value high = Value::Str("{2}"), one = Value::Real(1);
    EXPECT_EQ(Call("string", {&high, &one}).Text(), "{2}");
    // The bytes C3 A9 are one two-byte UTF-8 character. Braces around something other than a
    // number and a brace left open at the end are copied through, and 1.5 is written with two
    // decimals.
    Value wide = Value::Str("\xC3\xA9{\xC3\xA9}{0}{"), num = Value::Real(1.5);
    EXPECT_EQ(Call("string", {&wide, &num}).Text(), "\xC3\xA9{\xC3\xA9}1.50{");
    EXPECT_EQ(Call("string", {&num}).Text(), "1.50");
    // When the first argument is not a string there is no format, so the further argument is
    // ignored. A whole number is written without decimals.
    EXPECT_EQ(Call("string", {&one, &a}).Text(), "1");
}

TEST_F(TypeBuiltins, Methods)
{
    Value undefined;
    Value doubler = Value::Real(100000 + kScriptScrDouble);
    Value m1 = Call("method", {&undefined, &doubler});
    Value m2 = Call("method", {&undefined, &doubler});
    ASSERT_NE(Value_FunctionObject(&m1.v), nullptr);
    EXPECT_EQ(m1->obj, m2->obj);  // unbound script methods are cached
    // Being a collector root keeps the cached method alive even while no script value refers to
    // it.
    EXPECT_TRUE(GC_IsRoot(m1->obj));
    EXPECT_STREQ(m1->obj->className, "method");
    EXPECT_EQ(m1->obj->prototype, Method_GetPrototype());
    Value s = NewStruct();
    Value b1 = Call("method", {&s, &doubler});
    Value b2 = Call("method", {&s, &doubler});
    // Binding gives a new object for each call, even with the same struct and script, so code must
    // not compare bound methods by identity.
    EXPECT_NE(b1->obj, b2->obj);
    EXPECT_EQ(Call("method_get_self", {&b1})->obj, s->obj);
    EXPECT_TRUE(SameValue(Call("method_get_self", {&m1}).v, Value::Undefined().v));
    EXPECT_TRUE(SameValue(Call("method_get_index", {&m1}).v, Value::Real(100000 + kScriptScrDouble).v));
    // The function may itself be a method value; the result carries s although m1 was unbound.
    Value rebound = Call("method", {&s, &m1});
    EXPECT_EQ(Value_FunctionObject(&rebound.v)->boundSelf.obj, s->obj);

    Value native = Native(RecordArgs);
    EXPECT_EQ(Call("method", {&s, &native})->obj, native->obj);  // a native function value is not rebound
    // The two kinds of failure differ: -1 and a number with bit 24 set give undefined, while
    // 100099, a script id without a script, gives an object value with a null payload.
    Value minusOne = Value::Real(-1), bit24 = Value::Real(0x1000000 + 90000), noScript = Value::Real(100099);
    EXPECT_TRUE(SameValue(Call("method", {&undefined, &minusOne}).v, Value::Undefined().v));
    EXPECT_TRUE(SameValue(Call("method", {&undefined, &bit24}).v, Value::Undefined().v));
    EXPECT_TRUE(SameValue(Call("method", {&undefined, &noScript}).v, Value::Of(KIND_OBJECT, 0).v));
    // A number below 100000 is a built-in row. It gets a function object that can be bound, and
    // method_get_index returns the row, not a script id.
    Value builtin = Value::Real(0);
    Value fromRow = Call("method", {&s, &builtin});
    ASSERT_NE(Value_FunctionObject(&fromRow.v), nullptr);
    EXPECT_EQ(Value_FunctionObject(&fromRow.v)->boundSelf.obj, s->obj);
    EXPECT_TRUE(SameValue(Call("method_get_index", {&fromRow}).v, Value::Real(0).v));
    Value missing = Value::Real(123456);
    EXPECT_EQ(Raised("method", {&missing, &doubler}), "Unable to find instance for id 123456");
    Value array = Array({});
    EXPECT_EQ(Raised("method_get_index", {&array}), "unhandled type for JS_IsCallable 2");

    // The script runs with the bound self through method_call.
    Value twentyOne = Value::Real(21);
    Value args = Array({twentyOne});
    // The array is spread into arguments, so the script receives 21 itself and returns 42.
    EXPECT_TRUE(SameValue(Call("method_call", {&b1, &args}).v, Value::Real(42).v));
}

TEST_F(TypeBuiltins, MethodCallRanges)
{
    Value fn = Native(RecordArgs);
    Value list = Array({Value::Real(1), Value::Real(2), Value::Real(3)});
    struct Case {
        std::vector<double> offsetAndCount;
        std::vector<double> called;
    };
    // Over 1, 2, 3 a negative offset counts from the end: -2 starts at index 1 and gives 2, 3,
    // while -10 stops at the start. A negative count walks backwards: {1, -5} gives 2, 1 and ends
    // at index 0. An offset past the end acts as the length, so {5, -2} steps over index 3, which
    // holds nothing, and index 2, giving 3.
    const Case cases[] = {
        {{}, {1, 2, 3}}, {{-2}, {2, 3}}, {{1, -5}, {2, 1}}, {{-10}, {1, 2, 3}}, {{3, -1}, {}},
        {{5, -2}, {3}},  {{1, 1}, {2}},  {{0, 0}, {}},      {{2, 100}, {3}},
    };
    for (const Case& c : cases) {
        std::vector<Value> extra;
        for (double x : c.offsetAndCount) extra.push_back(Value::Real(x));
        g_args = {-1};
        // Absent values are left out of the call, so the defaults themselves are tested. An
        // explicit count of 0 is different: the function still runs, with no arguments.
        if (extra.empty()) Call("method_call", {&fn, &list});
        else if (extra.size() == 1) Call("method_call", {&fn, &list, &extra[0]});
        else Call("method_call", {&fn, &list, &extra[0], &extra[1]});
        EXPECT_EQ(g_args, c.called) << (c.offsetAndCount.empty() ? 0 : c.offsetAndCount[0]);
    }
    Value number = Value::Real(1);
    EXPECT_EQ(Raised("method_call", {&fn, &number}), "method_call : argument 1 must be an array");
    g_args = {-1};
    Call("method_call", {&fn});
    EXPECT_EQ(g_args, (std::vector<double>{-1}));  // fewer than two arguments: nothing
}

TEST_F(TypeBuiltins, WeakReferences)
{
    // Both structs stay held by these values to the end of the test, so their weak references
    // remain alive throughout.
    Value a = NewStruct(), b = NewStruct();
    Value wa = Call("weak_ref_create", {&a});
    Value wb = Call("weak_ref_create", {&b});
    EXPECT_TRUE(SameValue(Call("weak_ref_alive", {&wa}).v, Value::Bool(true).v));
    Value number = Value::Real(5);
    EXPECT_TRUE(SameValue(Call("weak_ref_alive", {&number}).v, Value::Undefined().v));
    // One live reference is not enough: an element that is not a weak reference makes the answer
    // undefined, not true.
    Value mixed = Array({wa, number});
    EXPECT_TRUE(SameValue(Call("weak_ref_any_alive", {&mixed}).v, Value::Undefined().v));
    Value both = Array({wa, wb}), zero = Value::Real(0), one = Value::Real(1), two = Value::Real(2), minusOne = Value::Real(-1);
    EXPECT_TRUE(SameValue(Call("weak_ref_any_alive", {&both}).v, Value::Bool(true).v));
    // A count of 0 gives undefined, not false. So do a negative offset and an offset equal to the
    // length, 2; unlike in method_call, neither is brought into range.
    EXPECT_TRUE(SameValue(Call("weak_ref_any_alive", {&both, &zero, &zero}).v, Value::Undefined().v));
    EXPECT_TRUE(SameValue(Call("weak_ref_any_alive", {&both, &one}).v, Value::Bool(true).v));
    EXPECT_TRUE(SameValue(Call("weak_ref_any_alive", {&both, &minusOne, &one}).v, Value::Undefined().v));
    EXPECT_TRUE(SameValue(Call("weak_ref_any_alive", {&both, &two}).v, Value::Undefined().v));

    EXPECT_EQ(Raised("weak_ref_create", {&number}), "invalid argument passed to weak_ref_create");
    EXPECT_EQ(Raised("weak_ref_create", {&a, &a}), "incorrect number of arguments to weak_ref_create");
    EXPECT_EQ(Raised("weak_ref_alive", {}), "incorrect number of arguments to weak_ref_alive");
    EXPECT_EQ(Raised("weak_ref_any_alive", {}), "incorrect number of arguments to weak_ref_any_alive");
    EXPECT_EQ(Raised("weak_ref_any_alive", {&number}), "first argument to weak_ref_any_alive is not an array");
    // An empty array raises an error, where an empty range of a filled array only gives undefined.
    Value noStorage = Array({});
    EXPECT_EQ(Raised("weak_ref_any_alive", {&noStorage}), "array passed to weak_ref_any_alive is invalid");
}

}  // namespace type_builtins_test
