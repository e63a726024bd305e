// The script object model's operations: prototypes and function calls, properties through their
// hooks, and the conversions and comparisons.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/value_convert.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/object_model.h"
#include "script/variables.h"
#include "support/fake_game.h"
#include "support/script_runtime.h"

namespace object_model_test {

// Exercises the script object layer by building objects, functions and arrays directly through the
// runtime's calls and reading the results back. The static helpers create a plain object, wrap a
// native routine as a function value, define a member with chosen flags and read one by name. Free
// native routines serve as callees, and one leaves its receiver and argument kinds in the global
// g_seen, which a test must read before the next recorded call overwrites it. Conversions and
// comparisons run from tables of inputs and expected results. The test that installs an
// interpreter removes it again before it ends.
class ObjectModel : public ScriptRuntimeTest {
protected:
    static Value Object()
    {
        Value o;
        JS_CreateObject(&o.v);
        return o;
    }
    // The function object goes into the value by hand, so the kind has to be set together with the
    // pointer. `length` is the declared parameter count, which the arguments object and the
    // padding of bytecode calls depend on.
    static Value Fn(BuiltinRoutine routine, int length = 0)
    {
        Value fn;
        fn.v.obj = JS_CreateFunction(routine, length, false);
        fn.v.kind = KIND_OBJECT;
        return fn;
    }
    // The flags go on a copy, which leaves the caller's value as it was. A failed ASSERT returns
    // from this helper only, so the calling test carries on; `name` in the message tells which
    // definition was refused.
    static void Define(const Value& obj, const char* name, const Value& value, uint32_t flags)
    {
        RValue desc = value.v;
        desc.flags = flags;
        ASSERT_EQ(Object_DefineOwnProperty(obj->obj, name, &desc, false), 1) << name;
    }
    static Value Get(const Value& obj, const char* name)
    {
        Value out;
        JS_GetValue(obj->obj, &out.v, name);
        return out;
    }
};

// What the native routines below saw.
struct Seen {
    QZObjectBase* self = nullptr;
    std::vector<uint32_t> kinds;
};
// Global because the native routines are free functions with no context argument through which a
// test could hand them a place to write.
Seen g_seen;

// Replaces what the previous call left instead of adding to it, so g_seen describes the latest
// call alone. The result is the argument count as a real.
void Record(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    g_seen.self = reinterpret_cast<QZObjectBase*>(self);
    g_seen.kinds.clear();
    for (int i = 0; i < argc; ++i) g_seen.kinds.push_back(RValue_GetKind(&args[i]));
    RValue_FromReal(&result, argc);
}
// Adapts the interpreter's parameter order, where self comes first and the result third, to
// Record, so native and bytecode calls can be checked through the same g_seen.
void Recorded(CInstance* self, CInstance*, RValue& result, CScriptRef*, int argc, RValue* args)
{
    Record(result, self, nullptr, argc, args);
}
void Three(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, 3); }
// Gives text rather than a number, so a test can tell a toString answer from the 3 that Three
// gives for valueOf.
void Seven(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&result, "7"); }
void AStruct(RValue& result, CInstance*, CInstance*, int, RValue*) { JS_CreateObject(&result); }

TEST_F(ObjectModel, SharedPrototypesAndPlainObjects)
{
    Value o = Object();
    // Pointer equality: the object refers to the one shared prototype, not to a copy of it.
    EXPECT_EQ(o->obj->prototype, JS_ObjectPrototype());
    const RValue* toString = JS_ObjectPrototype()->FindMemberByName("toString");
    ASSERT_NE(toString, nullptr);
    // No enumerable flag is set on the built-in method, unlike the members that scripts add by
    // assignment.
    EXPECT_EQ(toString->flags, RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
    CScriptRef* fn = Value_FunctionObject(toString);
    ASSERT_NE(fn, nullptr);
    EXPECT_STREQ(fn->className, "Function");
    EXPECT_EQ(fn->prototype, MethodPrototype_Get());
    EXPECT_EQ(fn->hasInstanceHook, Function_HasInstance);

    Value s = NewStruct();
    EXPECT_EQ(s->obj->prototype, Struct_GetPrototype());
    EXPECT_STREQ(Struct_GetPrototype()->className, "[[Object]]");
    Value one = Value::Real(1);
    Define(s, "a", one, 7);
    Value text;
    JS_ToString(&text.v, &s.v);
    EXPECT_EQ(text.Text(), "{ a : 1 }");  // through the struct prototype's toString
}

TEST_F(ObjectModel, FunctionCalls)
{
    // A bound function runs with its bound self whatever self the caller passes.
    Value fn = Fn(Record);
    Value bound = NewStruct();
    CScriptRef* f = Value_FunctionObject(&fn.v);
    // Both fields are needed to make a usable bound self: the pointer and the kind that says it is
    // an object.
    f->boundSelf.obj = bound->obj;
    f->boundSelf.kind = KIND_OBJECT;
    Value other = NewStruct(), result;
    Value a = Value::Real(1);
    EXPECT_EQ(FunctionObject_Call(other->obj, other->obj, &result.v, f, 1, &a.v), OBJ_DONE);
    EXPECT_EQ(g_seen.self, bound->obj);
    // A real is not a function, so the try variant answers OBJ_FAILED as a return value.
    EXPECT_EQ(Method_TryCall(other->obj, &result.v, &a.v, 0, nullptr), OBJ_FAILED);

    // Bytecode runs through the interpreter with its arguments padded up to "length".
    Code_SetInterpreter(nullptr, Recorded);
    auto* script = new CScript();
    CScriptRef* bytecode = JS_CreateFunction(nullptr, 3, false);
    bytecode->script = script;
    EXPECT_EQ(FunctionObject_Call(other->obj, other->obj, &result.v, bytecode, 1, &a.v), OBJ_DONE);
    // One argument against a declared length of 3 gives the real followed by two undefined values.
    EXPECT_EQ(g_seen.kinds, (std::vector<uint32_t>{KIND_REAL, KIND_UNDEFINED, KIND_UNDEFINED}));
    Value four[4] = {Value::Real(1), Value::Real(2), Value::Real(3), Value::Str("4")};
    // These are raw copies of the values held in `four`, which has to stay alive while the call
    // uses them.
    RValue args[4] = {four[0].v, four[1].v, four[2].v, four[3].v};
    FunctionObject_Call(other->obj, other->obj, &result.v, bytecode, 4, args);
    // The declared length is a minimum and not a limit: four arguments to a function of length 3
    // all arrive.
    EXPECT_EQ(g_seen.kinds.size(), 4u);
    Code_SetInterpreter(nullptr, nullptr);
    // Detaches the script before deleting it, so the function object is not left pointing at freed
    // memory.
    bytecode->script = nullptr;
    delete script;

    // JS_IsCallable by kind.
    EXPECT_TRUE(JS_IsCallable(&fn.v));
    // Being of object kind is not enough: a struct is an object but has no function behind it.
    EXPECT_FALSE(JS_IsCallable(&bound.v));
    EXPECT_FALSE(JS_IsCallable(&a.v));
    // An array is neither accepted nor quietly refused; asking about it reports an error with its
    // own message.
    Value array = Call("@@NewMVLArray@@");
    EXPECT_EQ(fake_game::CaughtMessage([&] { JS_IsCallable(&array.v); }), "unhandled type for JS_IsCallable 2");
}

TEST_F(ObjectModel, ArgumentsObject)
{
    Value fn = Fn(Three, 3);
    Value values[2] = {Value::Str("first"), Value::Real(2)};
    RValue raw[2] = {values[0].v, values[1].v};
    Value args;
    // Two arguments are passed to a function that declares three. "length" reports the 2 passed,
    // while the backing object gets 3 slots, the last one undefined.
    Arguments_Create(&args.v, Value_FunctionObject(&fn.v), 2, raw, false);
    EXPECT_STREQ(args->obj->className, "Arguments");
    EXPECT_TRUE(SameValue(Get(args, "length").v, Value::Real(2).v));
    EXPECT_EQ(Get(args, "0").Text(), "first");
    EXPECT_TRUE(SameValue(Get(args, "2").v, Value::Undefined().v));  // the declared third argument
    EXPECT_EQ(Get(args, "callee")->obj, fn->obj);
    EXPECT_EQ(Object_Backing(args->obj)->slotCount, 3u);
    // Elements are stored within the backing object; past it nothing is written.
    Value nine = Value::Real(9);
    Arguments_Put(args->obj, &nine.v, "1");
    EXPECT_TRUE(SameValue(Get(args, "1").v, nine.v));
    // Index 70000 lies far past the 3 slots. The put is dropped and the backing object does not
    // grow, in contrast to Array_PutByName.
    Arguments_Put(args->obj, &nine.v, "70000");
    EXPECT_EQ(Object_Backing(args->obj)->slotCount, 3u);
    Value strict;
    Arguments_Create(&strict.v, Value_FunctionObject(&fn.v), 2, raw, true);
    const Value callee = Get(strict, "callee");
    // The strict form has no "callee" at all: the kind is unset, which differs from a member that
    // holds undefined.
    EXPECT_EQ(RValue_GetKind(&callee.v), KIND_UNSET);
}

TEST_F(ObjectModel, DefineDeleteAndPut)
{
    Value o = Object();
    Value one = Value::Real(1), two = Value::Real(2);
    Define(o, "kept", one, 7);
    Define(o, "fixed", one, RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_WRITABLE);  // not configurable

    // Not extensible: new members are refused, 2 in strict mode.
    Value sealed = Object();
    sealed->obj->flags &= ~OBJFLAG_EXTENSIBLE;
    RValue desc = one.v;
    desc.flags = 7;
    EXPECT_EQ(Object_DefineOwnProperty(sealed->obj, "new_member", &desc, false), 0);
    EXPECT_EQ(Object_DefineOwnProperty(sealed->obj, "new_member", &desc, true), 2);
    // A non-configurable member cannot become configurable.
    EXPECT_EQ(Object_DefineOwnProperty(o->obj, "fixed", &desc, false), 0);

    Value out;
    Object_DeleteProperty(o->obj, &out.v, "kept", false);
    EXPECT_TRUE(SameValue(out.v, Value::Bool(true).v));
    RValue gone;
    // Uses a bare RValue and JS_GetProperty to see the unset kind that marks a deleted member.
    JS_GetProperty(o->obj, &gone, "kept");
    EXPECT_EQ(RValue_GetKind(&gone), KIND_UNSET);
    Object_DeleteProperty(o->obj, &out.v, "fixed", false);
    EXPECT_TRUE(SameValue(out.v, Value::Bool(false).v));
    EXPECT_EQ(fake_game::CaughtMessage([&] { Object_DeleteProperty(o->obj, &out.v, "fixed", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");
    // Deleting a name that was never defined counts as success, so false means only that an
    // existing member refused.
    Object_DeleteProperty(o->obj, &out.v, "never_there", false);
    EXPECT_TRUE(SameValue(out.v, Value::Bool(true).v));

    // Puts: a read-only member refuses, strict mode reports; a new name becomes a member with 7.
    Define(o, "read_only", one, RVALUE_FLAG_ENUMERABLE);
    EXPECT_FALSE(JS_CanPut(o->obj, "read_only"));
    JS_PutValue(o->obj, &two.v, "read_only", false);
    EXPECT_TRUE(SameValue(Get(o, "read_only").v, one.v));
    // Strict mode turns the silent refusal of the same write into an error, whose text is
    // literally "NoMessage".
    EXPECT_EQ(fake_game::CaughtMessage([&] { JS_PutValue(o->obj, &two.v, "read_only", true); }), "NoMessage");
    JS_PutValue(o->obj, &two.v, "added", false);
    EXPECT_TRUE(SameValue(Get(o, "added").v, two.v));
    EXPECT_EQ(o->obj->FindMemberByName("added")->flags, 7u);
    EXPECT_TRUE(JS_HasProperty(o->obj, "added"));
    EXPECT_TRUE(JS_HasProperty(o->obj, "toString"));  // inherited
    EXPECT_FALSE(JS_HasProperty(o->obj, "nowhere_at_all"));
}

TEST_F(ObjectModel, ArrayObjectsAndElements)
{
    Value array = Object();
    array->obj->className = "Array";
    QZObjectBase* backing = QZObjectBase_Allocate(4, KIND_UNDEFINED, OBJKIND_STRUCT, true);
    // Builds an array object by hand: the elements live in a separate backing object held in
    // variable 1, and the class name marks the outer object as an array. Puts by name then reach
    // `backing`, which the slot counts below confirm.
    RValue* cell = array->obj->GetOrAddVarRef(1);
    cell->obj = backing;
    cell->kind = KIND_OBJECT;
    Value x = Value::Str("x");
    Array_PutByName(array->obj, &x.v, "3");
    EXPECT_EQ(backing->slotCount, 4u);
    // Index 3 fitted the four slots, but index 6 grows the backing to 6 + 1 = 7, and the skipped
    // slots 4 and 5 are filled with undefined.
    Array_PutByName(array->obj, &x.v, "6");
    EXPECT_EQ(backing->slotCount, 7u);
    EXPECT_TRUE(SameValue(backing->slots[5], Value::Undefined().v));
    // The fraction of a numeric key is dropped, so 6.7 reads element 6.
    Value out, key = Value::Real(6.7);
    EXPECT_TRUE(JS_GetElement(&array.v, &key.v, &out.v));
    EXPECT_EQ(out.Text(), "x");
    Value far = Value::Real(10);
    // Reading past the end of an array still succeeds and gives undefined. A missing struct
    // member, further down, returns false instead, so callers can't treat the two alike.
    EXPECT_TRUE(JS_GetElement(&array.v, &far.v, &out.v));
    EXPECT_TRUE(SameValue(out.v, Value::Undefined().v));
    // A digit name too large for an element is an ordinary member name.
    Array_PutByName(array->obj, &x.v, "99999999999");
    EXPECT_EQ(backing->slotCount, 7u);
    EXPECT_EQ(Get(array, "99999999999").Text(), "x");

    Value s = NewStruct();
    Value one = Value::Real(1);
    Define(s, "a", one, 7);
    Value name = Value::Str("a");
    EXPECT_TRUE(JS_GetElement(&s.v, &name.v, &out.v));
    EXPECT_TRUE(SameValue(out.v, one.v));
    Value missing = Value::Str("b");
    EXPECT_FALSE(JS_GetElement(&s.v, &missing.v, &out.v));
    // A number as the base has no elements, so the lookup returns false.
    EXPECT_FALSE(JS_GetElement(&one.v, &name.v, &out.v));
}

TEST_F(ObjectModel, ToNumberOfTexts)
{
    struct Case {
        const char* text;
        double number;  // NaN: NaN expected
        // Set when the result must be of int64 kind instead of real.
        bool int64 = false;
    };
    const double nan = std::nan("");
    // Covers hex digits, surrounding blanks, the exact spelling of Infinity and trailing junk. The
    // two cases with UTF-8 blanks split their literals because a hex escape would otherwise take
    // in the digit that follows. 0x80000000 is one more than the largest int32 and comes back as
    // int64, while 0x1F stays real.
    const Case cases[] = {
        {"0x1F", 31},
        {"0X1f", 31},
        {"  0x1F  ", 31},
        {"0x", nan},
        {"1X5", nan},
        {"12abc", nan},
        {"   ", 0},
        {"", 0},
        {"-Infinity", -HUGE_VAL},
        {"Infinity", HUGE_VAL},
        {"+Infinity ", HUGE_VAL},
        {"infinity", nan},
        {" 2.5e1\t", 25},
        {"\xC2\xA0"
         "7",
         7},
        {"\xE2\x80\xA8"
         "8",
         8},
        {".5", 0.5},
        {"0x80000000", 2147483648.0, true},
    };
    for (const Case& c : cases) {
        Value text = Value::Str(c.text), n;
        EXPECT_EQ(JS_ToNumber(&n.v, &text.v, false), OBJ_DONE);
        if (c.int64) {
            EXPECT_EQ(RValue_GetKind(&n.v), KIND_INT64) << c.text;
            EXPECT_EQ(static_cast<double>(n->i64), c.number) << c.text;
        } else if (std::isnan(c.number)) {
            // NaN differs from itself, so it needs its own check in place of EXPECT_EQ.
            EXPECT_TRUE(std::isnan(n->real)) << c.text;
        } else {
            EXPECT_EQ(n->real, c.number) << c.text;
        }
    }
    Value hex = Value::Str("0x10"), n;
    // With the last argument true, even the small hex text "0x10" becomes int64; the table above
    // passes false, where "0x1F" gives a real.
    JS_ToNumber(&n.v, &hex.v, true);
    EXPECT_EQ(RValue_GetKind(&n.v), KIND_INT64);
    // Undefined converts to 0 here just as null does, where standard JavaScript gives NaN.
    const Value others[] = {Value::Undefined(), Value::Null()};
    for (const Value& v : others) {
        JS_ToNumber(&n.v, &v.v, false);
        EXPECT_TRUE(SameValue(n.v, Value::Real(0).v));
    }
}

TEST_F(ObjectModel, ObjectsConvertThroughValueOfAndToString)
{
    Value plain = NewStruct(), n;
    JS_ToNumber(&n.v, &plain.v, false);
    EXPECT_TRUE(std::isnan(n->real));  // no valueOf

    Value withValueOf = Object();
    Define(withValueOf, "valueOf", Fn(Three), 6);
    JS_ToNumber(&n.v, &withValueOf.v, false);
    EXPECT_EQ(n->real, 3);
    EXPECT_EQ(RValue_ToReal(&withValueOf.v), 3);  // the value conversions reach valueOf too
    double equal = 0;
    Value three = Value::Real(3);
    // The object is reduced through valueOf to 3 before it is compared with the number.
    EXPECT_EQ(JS_LooseEquals(&equal, &withValueOf.v, &three.v), OBJ_DONE);
    EXPECT_EQ(equal, 1.0);

    // valueOf giving an object is passed over; a Date asks toString first.
    Value objectValue = Object();
    Define(objectValue, "valueOf", Fn(AStruct), 6);
    JS_ToNumber(&n.v, &objectValue.v, false);
    EXPECT_TRUE(std::isnan(n->real));
    Value date = Object();
    date->obj->className = "Date";
    Define(date, "toString", Fn(Seven), 6);
    Define(date, "valueOf", Fn(Three), 6);
    Value primitive;
    // toString gives the text "7" and valueOf the number 3, so the answer shows which of the two
    // was asked first.
    F_JS_ToPrimitive(&primitive.v, &date.v, 5);
    EXPECT_EQ(primitive.Text(), "7");
    Value asString;
    JS_ToString(&asString.v, &withValueOf.v);
    // rfind with position 0 tests for a prefix, which leaves the rest of the function's text open.
    // Conversion to text does not use valueOf, or it would give "3".
    EXPECT_EQ(asString.Text().rfind("{ valueOf : function", 0), 0u) << asString.Text();  // the "Object" prototype's toString
}

TEST_F(ObjectModel, IntegerConversionsAndStrings)
{
    // Values wrap modulo 2^32 after truncation: 4294967297 is 2^32 + 1 and gives 1, and 2147483648
    // lands on the negative end of the range. 1e300 is a multiple of 2^32 and gives 0.
    const std::pair<double, double> int32Cases[] = {
        {2147483648.0, -2147483648.0}, {-1, -1}, {4294967297.0, 1}, {1e300, 0}, {-0.5, 0}, {3.9, 3}};
    for (const auto& [in, out] : int32Cases) {
        Value v = Value::Real(in), r;
        JS_ToInt32(&r.v, &v.v);
        EXPECT_EQ(r->real, out) << in;
    }
    Value minusOne = Value::Real(-1), u;
    JS_ToUint32(&u.v, &minusOne.v);
    EXPECT_EQ(u->real, 4294967295.0);

    // Negative zero loses its sign, and a kind without a text form gives "[[unknown]]" instead of
    // an error.
    const std::pair<Value, const char*> textCases[] = {
        {Value::Real(0.1), "0.1"},
        {Value::Real(1e21), "1e+21"},
        {Value::Int32(5), "5"},
        {Value::Bool(true), "true"},
        {Value::Real(-0.0), "0"},
        {Value::Real(std::nan("")), "NaN"},
        {Value::Real(-HUGE_VAL), "-Infinity"},
        {Value::Undefined(), "undefined"},
        {Value::Null(), "null"},
        {Value::Of(KIND_VEC3, 0), "[[unknown]]"},
    };
    for (const auto& [v, text] : textCases) {
        Value s;
        JS_ToString(&s.v, &v.v);
        EXPECT_EQ(s.Text(), text);
    }
    // An object is true by its kind alone, even with a null pointer, and text is false only when
    // empty, so "0" is true.
    const std::pair<Value, bool> truth[] = {
        {Value::Real(std::nan("")), false},
        {Value::Of(KIND_OBJECT, 0), true},
        {Value::Str(""), false},
        {Value::Str("0"), true},
        {Value::Int64(0), false},
        {Value::Null(), false},
        {Value::Bool(true), true},
    };
    for (const auto& [v, b] : truth) EXPECT_EQ(JS_ToBoolean(&v.v), b) << RValue_GetKind(&v.v);
}

TEST_F(ObjectModel, Comparisons)
{
    struct Case {
        const char* name;
        Value a, b;
        bool loose;
        bool strict;
    };
    // Operand order matters between number kinds: int32 1 against real 1 is not strictly equal,
    // but real 1 against int32 1 is. Keep both rows, since neither implies the other.
    const Case cases[] = {
        {"1 == '1'", Value::Real(1), Value::Str("1"), true, false},
        {"null == undefined", Value::Null(), Value::Undefined(), true, false},
        {"0 == null", Value::Real(0), Value::Null(), false, false},
        {"true == 1", Value::Bool(true), Value::Real(1), true, true},
        {"NaN == NaN", Value::Real(std::nan("")), Value::Real(std::nan("")), false, false},
        {"int32 1 === real 1", Value::Int32(1), Value::Real(1), false, false},
        {"real 1 === int32 1", Value::Real(1), Value::Int32(1), false, true},
        {"'ab' == 'ab'", Value::Str("ab"), Value::Str("ab"), true, true},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that an output left unwritten can't pass for 0 or 1.
        double out = -1;
        EXPECT_EQ(JS_LooseEquals(&out, &c.a.v, &c.b.v), OBJ_DONE) << c.name;
        EXPECT_EQ(out, c.loose ? 1.0 : 0.0) << c.name;
        EXPECT_EQ(JS_StrictEquals(&c.a.v, &c.b.v), c.strict) << c.name;
    }
    struct Less {
        Value a, b;
        int less;  // 1, 0, or -1 for undefined
    };
    // A prefix sorts before the longer text. "b" comes before the two-byte character because bytes
    // count as unsigned. "10" against 9 compares as numbers; as text, "10" would come first and
    // give 1.
    const Less lessCases[] = {
        {Value::Str("abc"), Value::Str("abd"), 1},
        {Value::Str("ab"), Value::Str("abc"), 1},
        {Value::Str("abc"), Value::Str("ab"), 0},
        {Value::Str("b"), Value::Str("\xC3\xA9"), 1},
        {Value::Real(std::nan("")), Value::Real(1), -1},
        {Value::Real(1), Value::Real(2), 1},
        {Value::Real(-HUGE_VAL), Value::Real(-1e308), 1},
        {Value::Real(HUGE_VAL), Value::Real(HUGE_VAL), 0},
        {Value::Str("10"), Value::Real(9), 0},
    };
    for (const Less& c : lessCases) {
        Value r;
        EXPECT_EQ(JS_LessThan(&r.v, &c.a.v, &c.b.v, true), OBJ_DONE);
        // NaN has no order, so the result is undefined and not 0.
        if (c.less < 0) EXPECT_EQ(RValue_GetKind(&r.v), KIND_UNDEFINED);
        else EXPECT_TRUE(SameValue(r.v, Value::Real(c.less).v));
    }
}

TEST_F(ObjectModel, TextHelpers)
{
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    std::vector<uint32_t> points;
    while (*text) points.push_back(Utf8_DecodeNext(&text));
    EXPECT_EQ(points, (std::vector<uint32_t>{'a', 0xE9, 0x20AC, 0x1F600}));
    const char* cut = "\xE2\x82";  // a sequence cut by the end of the text: never read past it
    // The lead byte gives 2 and the one continuation byte gives 2, so the result is 2 x 64 + 2 =
    // 0x82; the absent third byte adds no shift.
    EXPECT_EQ(Utf8_DecodeNext(&cut), (0x2u << 6) | 0x2u);
    EXPECT_EQ(*cut, '\0');
    EXPECT_TRUE(Char_IsHexDigit('F', 16));
    // The second argument is the number base, and 'a' is a digit in base 16 but not in base 10.
    EXPECT_FALSE(Char_IsHexDigit('a', 10));
    // The accepted set is wider than Unicode white space: 0x0903, a combining mark, 0xE000,
    // private use, and 0xD800, a surrogate, count as well. 159 in the next list pins the lower
    // edge just below 160.
    for (uint32_t c : {32u, 9u, 13u, 160u, 8232u, 0x3000u, 0x2029u, 0xFEFFu, 0x0903u, 0xE000u, 0xD800u})
        EXPECT_TRUE(Char_IsNumberSpace(c)) << c;
    for (uint32_t c : {0x61u, 0x30u, 159u, 0x4E00u, 0x1F600u}) EXPECT_FALSE(Char_IsNumberSpace(c)) << c;
}

}  // namespace object_model_test
