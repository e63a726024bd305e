// The internal "@@" built-ins as compiled code calls them: struct and array literals, new with a
// constructor script, typeof, instanceof, delete, accessor properties, the unhandled-exception
// handler, and weak references that outlive their target.
#include <gtest/gtest.h>

#include "core/array.h"
#include "core/gc.h"
#include "core/value_format.h"
#include "core/variable_names.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/object_model.h"
#include "script/value_holder.h"
#include "support/error_capture.h"
#include "support/fake_game.h"
#include "support/script_runtime.h"

namespace object_builtins_test {

using namespace fake_game;

// Calls the built-ins by name with pointers to argument values, and passes a self object where one
// matters. The helpers make the less common arguments: a script given as a number, a shared
// undefined value, and a function object around a native routine, so that the tests can decide
// what a constructor, getter or setter does.
class ObjectBuiltins : public ScriptRuntimeTest {
protected:
    // A script is passed as a real number, its index plus 100000.
    static Value PointId() { return Value::Real(100000 + kScriptPoint); }
    // The value is static, so the pointer stays valid for as long as a call or argument list uses
    // it.
    static const Value* Undef()
    {
        static const Value undefined;
        return &undefined;
    }
    // Wraps a native routine in a function object. The constructor flag is what decides later
    // whether @@new@@ accepts it.
    static Value Function(BuiltinRoutine routine, bool constructor = false)
    {
        Value fn;
        fn.v.obj = JS_CreateFunction(routine, 0, constructor);
        fn.v.kind = KIND_OBJECT;
        return fn;
    }
    // The conversion hands back newly allocated text that the caller has to free, so it is copied
    // into the string first.
    static std::string Text(const Value& v)
    {
        char* t = RValue_ToNewText(&v.v);
        std::string s = t;
        MemoryManager_Free(t);
        return s;
    }
};

void ReturnThree(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, 3); }
// Getter for the accessor test. When the struct has no hidden_x, the result is left as the caller
// set it.
void ReturnSelfX(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    if (const RValue* x = reinterpret_cast<QZObjectBase*>(self)->FindMemberByName("hidden_x")) RValue_Assign(&result, x);
}
// Setter for the accessor test. It stores under another name than the property itself, so the test
// can see that the setter ran, and it uses the same flags, 7, that members of a struct literal
// have.
void StoreIntoHidden(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (argc > 0) reinterpret_cast<QZObjectBase*>(self)->AddRValue("hidden_x", &args[0], 7);
}

TEST_F(ObjectBuiltins, StructLiteral)
{
    Value a = Value::Str("a"), one = Value::Real(1), b = Value::Str("b"), text = Value::Str("two"), dangling = Value::Str("c");
    // Names and values alternate, so five arguments make two pairs and leave one name over.
    Value s = Call("@@NewObject@@", {&a, &one, &b, &text, &dangling});
    ASSERT_EQ(s->kind, KIND_OBJECT);
    QZObjectBase* obj = s->obj;
    EXPECT_EQ(obj->prototype, JS_ObjectPrototype());
    EXPECT_STREQ(obj->className, "Object");
    EXPECT_EQ(obj->varMap->count, 2);  // the last name has no value: ignored
    EXPECT_TRUE(SameValue(Member(s, "a").v, one.v));
    EXPECT_EQ(Member(s, "b").Text(), "two");
    EXPECT_EQ(obj->FindMemberByName("a")->flags, 7u);
    EXPECT_EQ(text->str->count.load(), 2);  // the member holds the text too
    const std::string printed = Text(s);
    // Numbers are printed bare and strings in quotes.
    EXPECT_NE(printed.find("a : 1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("b : \"two\""), std::string::npos) << printed;
    // Members named like built-in variables are ordinary members of a struct.
    Value x = Value::Str("x");
    Value withX = Call("@@NewObject@@", {&x, &one});
    EXPECT_TRUE(SameValue(Member(withX, "x").v, one.v));
}

TEST_F(ObjectBuiltins, ArrayLiteral)
{
    Value one = Value::Real(1), two = Value::Str("2"), three = Value::Bool(true);
    Value holder = NewStruct();
    // The holder is passed as self to show that it neither becomes the owner of the array nor
    // stays behind as the current self after the call.
    Value a = Call("@@NewMVLArray@@", {&one, &two, &three}, holder->obj);
    ASSERT_EQ(RValue_GetKind(a.p()), KIND_ARRAY);
    EXPECT_EQ(a->arr->length, 3);
    EXPECT_EQ(a->arr->refCount, 2);
    EXPECT_EQ(a->arr->arrayOwner, nullptr);
    EXPECT_TRUE(SameValue(a->arr->items[2], three.v));
    // Counted twice: once for the local value and once for the array item, so the literal shares
    // the string and does not copy its text.
    EXPECT_EQ(a->arr->items[1].str->count.load(), 2);
    EXPECT_EQ(g_pCurrentSelf, nullptr);
}

TEST_F(ObjectBuiltins, NewWithAConstructorScript)
{
    Value x = Value::Real(5);
    Value id = PointId();
    // The first argument names the constructor and the rest are passed on to it, so x arrives as
    // its first argument and ends up in px.
    Value p = Call("@@NewMVLObject@@", {&id, &x});
    ASSERT_EQ(p->kind, KIND_OBJECT);
    QZObjectBase* point = p->obj;
    EXPECT_TRUE(SameValue(Member(p, "px").v, x.v));  // the constructor ran with the new struct as self
    QZObjectBase* statics = Script_GetStatic(100000 + kScriptPoint);
    ASSERT_NE(statics, nullptr);
    // The prototype of the new struct is the static struct of the constructor script itself, not a
    // copy, so structs made by the same constructor share it.
    EXPECT_EQ(point->prototype, statics);

    // The constructor's global variable now holds its method value.
    Value global;
    // Wraps the global object in a value so that Member can read a global variable by name.
    global.v.obj = g_pGlobalObject;
    global.v.kind = KIND_OBJECT;
    Value method = Member(global, "Point");
    ASSERT_NE(Value_FunctionObject(&method.v), nullptr);
    EXPECT_TRUE(Value_FunctionObject(&method.v)->flags & OBJFLAG_CONSTRUCTOR);

    // instanceof, is_instanceof and the static struct through the type built-ins.
    EXPECT_EQ(Call("instanceof", {&p}).Text(), "Point");
    EXPECT_TRUE(SameValue(Call("is_instanceof", {&p, &id}).v, Value::Bool(true).v));
    // The constructor can be given either as the script number or as its method value.
    EXPECT_TRUE(SameValue(Call("is_instanceof", {&p, &method}).v, Value::Bool(true).v));
    Value literal = Call("@@NewObject@@");
    EXPECT_TRUE(SameValue(Call("is_instanceof", {&literal, &id}).v, Value::Bool(false).v));
    Value statics2 = Call("static_get", {&p});
    EXPECT_EQ(statics2->obj, statics);

    // A second struct from the method value itself shares the prototype.
    Value y = Value::Real(7);
    Value q = Call("@@NewMVLObject@@", {&method, &y});
    EXPECT_EQ(q->obj->prototype, statics);
    EXPECT_TRUE(SameValue(Member(q, "px").v, y.v));
}

TEST_F(ObjectBuiltins, NewOfWhatIsNoConstructor)
{
    Value unset = Value::Unset();
    // The search is for a part of the message only, because the text goes on after it.
    EXPECT_NE(Raised("@@NewMVLObject@@", {&unset}).find("Unable to find a handler for exception"), std::string::npos);
    Value number = Value::Real(42);
    EXPECT_EQ(Raised("@@NewMVLObject@@", {&number}), "Trying to construct something that isn't a function");
    // A method that is no constructor is reported, then called all the same once the report returns.
    Value doubler = Value::Real(100000 + kScriptScrDouble);
    Value method = Call("method", {Undef(), &doubler});
    EXPECT_EQ(Raised("@@NewMVLObject@@", {&method}), "target function for 'new' must be a constructor");
    // With false, a report is collected and then returns, so the call goes on and its result can
    // be checked. Raised, used above, stops at the report.
    ErrorScope shown(false);
    Value made = Call("@@NewMVLObject@@", {&method});
    EXPECT_NE(shown.shown().find("target function for 'new' must be a constructor"), std::string::npos);
    EXPECT_EQ(made->kind, KIND_OBJECT);

    Value fn = Function(ReturnThree);
    // Discards what has been collected so far; otherwise a later search could be met by an earlier
    // report.
    shown.Take();
    Call("@@new@@", {&fn});
    EXPECT_NE(shown.Take().find("Trying to construct something that does not have a constructor"), std::string::npos);
    Call("@@new@@", {&number});
    EXPECT_NE(shown.Take().find("Trying to construct something which isn't an object"), std::string::npos);
    // The same routine as before, with only the constructor flag added, so the flag alone makes
    // the difference. It has no static struct of its own, and the object it builds gets the
    // general object prototype.
    Value ctor = Function(ReturnThree, true);
    Value built = Call("@@new@@", {&ctor});
    EXPECT_EQ(built->obj->prototype, JS_ObjectPrototype());
}

TEST_F(ObjectBuiltins, TypeofOfEveryKind)
{
    Value s = NewStruct();
    Value doubler = Value::Real(100000 + kScriptScrDouble);
    Value m = Call("method", {Undef(), &doubler});
    Value a = Call("@@NewMVLArray@@");
    // Null counts as an object, as in JavaScript, while unset and undefined share one name. A
    // method is an object underneath but answers "function". Arrays and raw pointers have no name
    // of their own here.
    const std::pair<Value, const char*> cases[] = {
        {Value::Real(1), "number"},
        {Value::Int64(1), "number"},
        {Value::Ref(3), "number"},
        {Value::Str(""), "string"},
        {Value::Unset(), "undefined"},
        {Value::Undefined(), "undefined"},
        {s, "object"},
        {m, "function"},
        {Value::Null(), "object"},
        {Value::Bool(false), "boolean"},
        {a, "[[unknown]]"},
        {Value::Ptr(nullptr), "[[unknown]]"},
    };
    for (const auto& [v, name] : cases) EXPECT_EQ(Call("@@typeof@@", {&v}).Text(), name) << name;
}

TEST_F(ObjectBuiltins, InstanceofReports)
{
    Value s = NewStruct();
    Value number = Value::Real(1);
    Value unset = Value::Unset();
    // The arguments come in reverse: the right-hand side first, then the left. What a script
    // writes as s instanceof fn is called with fn and then s, which is why an unset second
    // argument is reported as the lhs.
    EXPECT_NE(Raised("@@instanceof@@", {&number, &unset}).find("lhs of instanceof does not exist"), std::string::npos);
    EXPECT_NE(Raised("@@instanceof@@", {&unset, &s}).find("rhs of instanceof does not exist"), std::string::npos);
    EXPECT_EQ(Raised("@@instanceof@@", {&number, &s}), "Trying to look for instances of something which isn't an object");
    // A struct passes the check for an object and is then refused because it isn't a function.
    EXPECT_EQ(Raised("@@instanceof@@", {&s, &s}), "Trying to find instances of something which isn't a function (2)");
    // A function without a prototype object answers 2 for an object, 0 for anything else.
    Value fn = Function(ReturnThree);
    EXPECT_EQ(Raised("@@instanceof@@", {&fn, &s}), "Left-hand side of instanceof is not an object");
    // With a left-hand side that is no object the answer is plain false, without a report.
    EXPECT_TRUE(SameValue(Call("@@instanceof@@", {&fn, &number}).v, Value::Bool(false).v));
    Value noHook = Call("method", {Undef(), &fn});  // a native function value comes back as it is
    EXPECT_EQ(noHook->obj, fn->obj);
    // The static object serves as the prototype to look for. A struct literal has
    // JS_ObjectPrototype as its prototype and so matches; the struct from NewStruct does not. The
    // cast relies on Function having made the object with JS_CreateFunction.
    static_cast<CScriptRef*>(fn->obj)->staticObject = JS_ObjectPrototype();
    Value literal = Call("@@NewObject@@");
    EXPECT_TRUE(SameValue(Call("@@instanceof@@", {&fn, &literal}).v, Value::Bool(true).v));
    EXPECT_TRUE(SameValue(Call("@@instanceof@@", {&fn, &s}).v, Value::Bool(false).v));
    // An object value with a null pointer as the right-hand side gives false instead of a report.
    Value nullObject = Value::Of(KIND_OBJECT, 0);
    EXPECT_TRUE(SameValue(Call("@@instanceof@@", {&nullObject, &s}).v, Value::Bool(false).v));
}

TEST_F(ObjectBuiltins, SelfOtherGlobalAndNulls)
{
    Value s = NewStruct();
    EXPECT_EQ(Call("@@This@@", {}, s->obj)->obj, s->obj);
    // No separate other is passed, so @@Other@@ gives the same struct as @@This@@.
    EXPECT_EQ(Call("@@Other@@", {}, s->obj)->obj, s->obj);
    EXPECT_EQ(Call("@@Global@@")->obj, g_pGlobalObject);
    EXPECT_EQ(Call("@@GlobalScope@@")->obj, g_pGlobalObject);
    EXPECT_TRUE(SameValue(Call("@@Null@@").v, Value::Null().v));
    // Two different nulls: @@Null@@ has the null kind, while @@NullObject@@ has the object kind
    // with a zero pointer.
    EXPECT_TRUE(SameValue(Call("@@NullObject@@").v, Value::Of(KIND_OBJECT, 0).v));
    // -1 stands for self and is resolved to the object the call was made with.
    Value self = Value::Real(-1);
    EXPECT_EQ(Call("@@GetInstance@@", {&self}, s->obj)->obj, s->obj);
    // delete clears the value lent to it; the caller's own value keeps its reference.
    Value text = Value::Str("kept");
    EXPECT_TRUE(SameValue(Call("@@delete@@", {&text}).v, Value::Undefined().v));
    EXPECT_EQ(text.Text(), "kept");
    EXPECT_EQ(text->str->count.load(), 1);
}

TEST_F(ObjectBuiltins, AccessorProperties)
{
    Value getter = Function(ReturnSelfX), setter = Function(StoreIntoHidden);
    // The setter comes first and the getter second. Swapped, a read would run StoreIntoHidden and
    // a write would run ReturnSelfX.
    Value accessor = Call("@@NewProperty@@", {&setter, &getter});
    ASSERT_TRUE(Accessor_Is(&accessor.v));
    EXPECT_EQ(accessor->obj->objectKind, OBJKIND_ACCESSOR);

    Value s = NewStruct();
    // The flags are set on a copy, so the accessor value keeps its own.
    RValue desc = accessor.v;
    desc.flags = RVALUE_FLAGS_MEMBER;
    ASSERT_EQ(Object_DefineOwnProperty(s->obj, "x", &desc, false), 1);
    Value nine = Value::Real(9);
    EXPECT_EQ(JS_PutValue(s->obj, &nine.v, "x", false), OBJ_DONE);
    EXPECT_TRUE(SameValue(Member(s, "hidden_x").v, nine.v));  // the setter ran with the struct as self
    Value got;
    // The read runs the getter, which finds the 9 that the setter stored in hidden_x.
    EXPECT_EQ(JS_GetValue(s->obj, &got.v, "x"), OBJ_DONE);
    EXPECT_TRUE(SameValue(got.v, nine.v));
    // Without a getter the property reads as undefined; without a setter it cannot be put.
    Value writeOnly = Call("@@NewProperty@@", {&setter});
    desc = writeOnly.v;
    desc.flags = RVALUE_FLAGS_MEMBER;
    ASSERT_EQ(Object_DefineOwnProperty(s->obj, "w", &desc, false), 1);
    // Starts at -1, so finding undefined afterwards shows that the read wrote it.
    Value w = Value::Real(-1);
    EXPECT_EQ(JS_GetValue(s->obj, &w.v, "w"), OBJ_DONE);
    EXPECT_TRUE(SameValue(w.v, Value::Undefined().v));
    Value readOnly = Call("@@NewProperty@@", {Undef(), &getter});
    desc = readOnly.v;
    desc.flags = RVALUE_FLAGS_MEMBER;
    ASSERT_EQ(Object_DefineOwnProperty(s->obj, "r", &desc, false), 1);
    EXPECT_FALSE(JS_CanPut(s->obj, "r"));
}

TEST_F(ObjectBuiltins, UnhandledExceptionHandler)
{
    Value doubler = Value::Real(100000 + kScriptScrDouble);
    // Installs a handler and returns the one before it, here undefined. The script number is
    // turned into a function object before it is stored.
    Value previous = Call("exception_unhandled_handler", {&doubler});
    EXPECT_TRUE(SameValue(previous.v, Value::Undefined().v));
    ASSERT_NE(Value_FunctionObject(&g_ExceptionUnhandledHandler), nullptr);
    QZObjectBase* handler = g_ExceptionUnhandledHandler.obj;
    // The installed handler is held as a root, so a collection can't free it while only the global
    // refers to it. Replacing it must drop the root again, or the old handler would never be
    // collected.
    EXPECT_TRUE(GC_IsRoot(handler));
    Value back = Call("exception_unhandled_handler", {Undef()});
    EXPECT_EQ(back->obj, handler);
    EXPECT_FALSE(GC_IsRoot(handler));
    EXPECT_TRUE(SameValue(g_ExceptionUnhandledHandler, Value::Undefined().v));
    // One below 100000, where script numbers start, so it names no script.
    Value nowhere = Value::Real(99999);
    EXPECT_EQ(Raised("exception_unhandled_handler", {&nowhere}), "attempting to call invalid function with script index 99999");
    Value text = Value::Str("f");
    EXPECT_EQ(Raised("exception_unhandled_handler", {&text}), "argument needs to be callable");
    // The handler is a global that outlives the test, so it is released and set back to undefined
    // for the tests that follow.
    RValue_Destroy(&g_ExceptionUnhandledHandler);
    RValue_InitUndefined(&g_ExceptionUnhandledHandler);
}

TEST_F(ObjectBuiltins, ThrowAndFinally)
{
    Value text = Value::Str("thrown");
    EXPECT_NE(Raised("@@throw@@", {&text}).find("Unable to find a handler for exception thrown"), std::string::npos);
    // The flag is set by hand to show both cases: with nothing pending, the end of a finally block
    // just returns undefined, and the end of a catch block clears a pending exception.
    g_bExceptionPending = false;
    EXPECT_TRUE(SameValue(Call("@@finish_finally@@").v, Value::Undefined().v));
    g_bExceptionPending = true;
    Call("@@finish_catch@@");
    EXPECT_FALSE(g_bExceptionPending);
    // The %s must come through unchanged, which shows that the message isn't used as a format
    // string.
    Value message = Value::Str("a %s text");
    EXPECT_EQ(Raised("$FAIL", {&message}), "a %s text");
}

TEST_F(ObjectBuiltins, WeakReferencesReadUndefinedOnceTheTargetIsCollected)
{
    Value target = NewStruct();
    Value weak = Call("weak_ref_create", {&target});
    ASSERT_EQ(weak->obj->objectKind, OBJKIND_WEAKREF);
    // Rooted so that the collection below keeps the weak reference itself and takes only its
    // target.
    GC_AddRoot(weak->obj);
    EXPECT_TRUE(SameValue(Call("weak_ref_alive", {&weak}).v, Value::Bool(true).v));
    Value ref = Value::Str("ref");
    // Reading "ref" gives the target as an ordinary value, which holds the struct just as target
    // does.
    Value read = Call("variable_struct_get", {&weak, &ref});
    EXPECT_EQ(read->obj, target->obj);
    // Both strong holders have to go before the collection; with either one left, the struct would
    // stay alive and the checks below would fail.
    read = Value();
    target = Value();  // nothing holds the struct any more
    GC_FullCollect();
    EXPECT_TRUE(SameValue(Call("weak_ref_alive", {&weak}).v, Value::Bool(false).v));
    EXPECT_TRUE(SameValue(Call("variable_struct_get", {&weak, &ref}).v, Value::Undefined().v));
    // Undoes the GC_AddRoot above; otherwise the weak reference would stay rooted after the test.
    GC_RemoveRoot(weak->obj);
}

}  // namespace object_builtins_test
