// The variable, struct, static, clone and collector built-ins, called by name as compiled code calls
// them, with their messages on bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/variable_names.h"
#include "script/calls.h"
#include "script/object_model.h"
#include "script/variables.h"
#include "support/bare_instance.h"
#include "support/fake_game.h"
#include "support/script_runtime.h"

namespace struct_builtins_test {

using namespace fake_game;

// Drives the variable, struct, static, clone and collector built-ins by name and checks their
// effects both through other built-ins and directly on the objects underneath. The helpers turn
// results into comparable C++ values and wrap native routines as callable script methods. Several
// tests compare two routes to the same cell, such as a hinted read against a general one, because
// a disagreement between them would give a script the wrong variable. Tests that change collector
// settings put them back, since those settings are shared by whatever runs next.
class StructBuiltins : public ScriptRuntimeTest {
protected:
    // Fetches the member names and checks that an array comes back, even for a target that does
    // not exist. The check does not stop the test, so the value is returned either way.
    static Value Names(const Value& target)
    {
        Value names = Call("struct_get_names", {&target});
        EXPECT_EQ(RValue_GetKind(&names.v), KIND_ARRAY);
        return names;
    }
    // Copies an array of names into C++ strings. A null array pointer reads as an empty list, so
    // the callers need no test of their own.
    static std::vector<std::string> Texts(const Value& array)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; array->arr && i < array->arr->length; ++i) out.emplace_back(RValue_GetCString(&array->arr->items[i]));
        return out;
    }
    // Wraps a native routine in a new function object, as a script method value. With an object
    // given, the method is bound to it; the clone tests rely on that binding to see whether it
    // moves to the copy.
    static Value Method(BuiltinRoutine routine, QZObjectBase* bound = nullptr)
    {
        Value m;
        CScriptRef* fn = JS_CreateFunction(routine, 0, false);
        if (bound) {
            fn->boundSelf.obj = bound;
            fn->boundSelf.kind = KIND_OBJECT;
        }
        m.v.obj = fn;
        m.v.kind = KIND_OBJECT;
        return m;
    }
    static bool True(const Value& v) { return SameValue(v.v, Value::Bool(true).v); }
    static bool False(const Value& v) { return SameValue(v.v, Value::Bool(false).v); }
};

// Filled by Visit and read by the Foreach test. It is global because a plain routine pointer
// carries no state, so it has to be cleared before a run.
std::vector<std::pair<std::string, double>> g_visits;
// Records one visited member as name and value. A call without exactly two arguments leaves no
// entry, and a value that is not a real is noted as -1, so either mistake shows up in the
// comparison.
void Visit(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc == 2) g_visits.emplace_back(RValue_GetCString(&args[0]), args[1].kind == KIND_REAL ? args[1].real : -1);
}
// A body for methods that the clone tests store and compare but do not call.
void Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

TEST_F(StructBuiltins, SetGetExistsNamesRemove)
{
    Value s = NewStruct();
    Value hp = Value::Str("hp"), speed = Value::Str("speed"), never = Value::Str("never_set_anywhere");
    Value ten = Value::Real(10), two = Value::Real(2);
    // The two spellings of the built-ins work on the same members: hp goes in through one and
    // speed through the other, and the count below sees both.
    Call("variable_struct_set", {&s, &hp, &ten});
    Call("struct_set", {&s, &speed, &two});
    EXPECT_TRUE(SameValue(Call("variable_struct_get", {&s, &hp}).v, ten.v));
    EXPECT_TRUE(SameValue(Call("struct_get", {&s, &speed}).v, two.v));
    EXPECT_TRUE(SameValue(Call("struct_get", {&s, &never}).v, Value::Undefined().v));
    EXPECT_TRUE(True(Call("variable_struct_exists", {&s, &hp})));
    EXPECT_TRUE(False(Call("struct_exists", {&s, &never})));
    EXPECT_TRUE(SameValue(Call("struct_names_count", {&s}).v, two.v));
    std::vector<std::string> names = Texts(Names(s));
    // Sorted first, so the test does not depend on the order in which a struct lists its names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"hp", "speed"}));

    // A member whose cell exists but holds nothing still exists; reading it gives undefined.
    Value ghost = Value::Str("ghost");
    // Makes the cell without assigning to it, which an ordinary set cannot do. The count becomes 3
    // although just two members have received a value.
    s->obj->GetOrAddVarRef(Code_Variable_FindOrAdd(s->obj, "ghost"));
    EXPECT_TRUE(True(Call("variable_struct_exists", {&s, &ghost})));
    EXPECT_TRUE(SameValue(Call("variable_struct_get", {&s, &ghost}).v, Value::Undefined().v));
    EXPECT_TRUE(SameValue(Call("variable_struct_names_count", {&s}).v, Value::Real(3).v));

    Call("struct_remove", {&s, &hp});
    Call("variable_struct_remove", {&s, &never});  // absent: nothing
    EXPECT_TRUE(False(Call("struct_exists", {&s, &hp})));
    // Of hp, speed and ghost, the last two remain; removing the absent name did not change the
    // count.
    EXPECT_TRUE(SameValue(Call("struct_names_count", {&s}).v, two.v));

    // Inherited members exist; names list only the own ones.
    Value child = NewStruct();
    // Links the structs directly, so child finds speed through its prototype while holding no cell
    // of its own.
    child->obj->prototype = s->obj;
    EXPECT_TRUE(True(Call("struct_exists", {&child, &speed})));
    EXPECT_TRUE(SameValue(Call("struct_get", {&child, &speed}).v, two.v));
    EXPECT_TRUE(Texts(Names(child)).empty());
    EXPECT_TRUE(SameValue(Call("struct_names_count", {&child}).v, Value::Real(0).v));

    // No target: the defaults.
    Value nobody = Value::Real(-4);
    // The count is -1 for a missing target, which keeps it apart from the 0 of a struct without
    // members.
    EXPECT_TRUE(SameValue(Call("struct_names_count", {&nobody}).v, Value::Real(-1).v));
    EXPECT_TRUE(Texts(Names(nobody)).empty());
    EXPECT_TRUE(SameValue(Call("struct_get", {&nobody, &speed}).v, Value::Undefined().v));
    EXPECT_TRUE(False(Call("struct_exists", {&nobody, &speed})));

    // Internal names are reported; once the report returns the write still happens.
    Value internal = Value::Str("@@hidden");
    EXPECT_EQ(Raised("struct_set", {&s, &internal, &ten}), "illegal to use internal names (names that start with @@)");
}

// Compiled code keeps, per variable name, the two places where it last found the cell in an
// instance's block.
// Instances that made their variables in another order, a removed variable and one made again
// must still read their own cells.
TEST_F(StructBuiltins, InstanceVariablesReadThroughAHintStayTheirOwn)
{
    // The instances receive hp and mp in opposite order, so the place that suits one is likely to
    // hold the other variable in its neighbour. Reading hp from b through a's place must give 4,
    // not the 3 stored in mp.
    auto* a = new BareInstance();
    auto* b = new BareInstance();
    Value av, hpName = Value::Str("hp");
    av.v.obj = a;
    av.v.kind = KIND_OBJECT;
    const int32_t hp = Code_Variable_FindOrAdd(a, "hp"), mp = Code_Variable_FindOrAdd(a, "mp");
    RValue_FromReal(a->GetOwnVarRef(hp), 1);
    RValue_FromReal(a->GetOwnVarRef(mp), 2);
    RValue_FromReal(b->GetOwnVarRef(mp), 3);
    RValue_FromReal(b->GetOwnVarRef(hp), 4);
    // Starts with no place remembered. Both instances share this pair, as they would at one point
    // in compiled code.
    int32_t hint[2] = {-1, -1};
    // Gives the value of hp, or -1 when no own cell is found; the test stores no negative values,
    // so the two cannot be confused.
    auto read = [&](QZObjectBase* o) {
        const RValue* cell = Variable_PlainOwnCell(o, hp, hint);
        return cell ? cell->real : -1.0;
    };
    // The first read has no hint, the second can use what it left, and the changes between a and b
    // check that a place found for one object is tested before it is used for the other.
    const std::pair<QZObjectBase*, double> reads[] = {{a, 1}, {a, 1}, {b, 4}, {a, 1}, {b, 4}};
    for (const auto& [o, want] : reads) EXPECT_EQ(read(o), want);

    // The hint may still name the place that held hp in a. The reads below must notice that the
    // variable has gone from a and still find the cell of b.
    Call("variable_struct_remove", {&av, &hpName});
    EXPECT_EQ(read(a), -1) << "a removed variable is gone";
    EXPECT_EQ(read(b), 4);
    const Value five = Value::Real(5), six = Value::Real(6);
    // The variable made again may sit in another place than before, so the old hint must not be
    // relied on for it.
    Call("variable_struct_set", {&av, &hpName, &five});
    EXPECT_EQ(read(a), 5);
    // Writes through the same hint as the reads. The following reads show that a took the 6 and
    // that b kept its 4.
    EXPECT_TRUE(Variable_SetPlainOwn(a, hp, six.p(), hint));
    EXPECT_EQ(read(a), 6);
    EXPECT_EQ(read(b), 4);
    Value value;
    // Looks the variable up the general way, without the hint. A write that had landed in a stale
    // cell would show here as something other than 6.
    EXPECT_TRUE(Variable_GetSlot(a, hp, ARRAY_INDEX_WHOLE, value.p(), false, false));
    EXPECT_EQ(value->real, 6) << "the map and the hint agree on the cell";
}

// The short reads the compiled game code takes give what the general reads give: an own cell found
// through a hint (whole values, elements, an index outside the array, a missing variable) and a
// global's plain value or plain element; the global ones decline what they do not copy as it is.
TEST_F(StructBuiltins, ShortReadsAgreeWithTheGeneralOnes)
{
    auto* a = new BareInstance();
    const int32_t hp = Code_Variable_FindOrAdd(a, "hp"), list = Code_Variable_FindOrAdd(a, "list");
    // Has an id but no cell in the object, which is the case of a variable read before it was set.
    const int32_t missing = Code_Variable_FindOrAdd(a, "never_set");
    // The outer array holds a number, a string and another array, so the reads below meet both
    // plain elements and one that is not.
    Value one = Value::Real(1), two = Value::Str("two"), inner = Call("@@NewMVLArray@@", {&one});
    Value array = Call("@@NewMVLArray@@", {&one, &two, &inner});
    RValue_FromReal(a->GetOwnVarRef(hp), 7);
    RValue_Copy(a->GetOwnVarRef(list), &array.v);
    int32_t hint[2] = {-1, -1};
    // Pairs of variable id and index. Index 5 lies outside the three elements of the list, and the
    // last row asks for the variable that was not set.
    const std::pair<int32_t, int32_t> reads[] = {
        {hp, ARRAY_INDEX_WHOLE}, {list, ARRAY_INDEX_WHOLE}, {list, 0}, {list, 1}, {list, 2}, {list, 5}, {missing, ARRAY_INDEX_WHOLE}};
    for (const auto& [id, index] : reads) {
        Value general, hinted;
        const bool generalFound = Variable_GetSlot(a, id, index, &general.v, false, false);
        // An index outside the array leaves an error noted. It is cleared after each read, so that
        // the general read cannot influence the hinted one, nor one row the next.
        Array_ClearIndexError();
        const bool hintedFound = Variable_GetSlotHinted(a, id, index, &hinted.v, hint);
        Array_ClearIndexError();
        EXPECT_EQ(hintedFound, generalFound) << id << "[" << index << "]";
        EXPECT_EQ(RValue_GetKind(&hinted.v), RValue_GetKind(&general.v)) << id << "[" << index << "]";
        // For an unset result the equal kinds checked above are enough, so values are compared
        // just for the rest.
        if (RValue_GetKind(&general.v) != KIND_UNSET) {
            EXPECT_TRUE(SameValue(hinted.v, general.v)) << id << "[" << index << "]";
        }
    }

    // One global holds an array and the other a number, so both outcomes of the plain-cell lookup
    // are covered.
    Variable_Global_SetValue(varHp.id, ARRAY_INDEX_WHOLE, &array.v);
    Value three = Value::Real(3);
    Variable_Global_SetValue(varLivesLeft.id, ARRAY_INDEX_WHOLE, &three.v);
    EXPECT_EQ(Variable_Global_PlainCell(varHp.id), nullptr) << "an array is not copied as it is";
    // Stops the test on null, because the next line dereferences the pointer.
    ASSERT_NE(Variable_Global_PlainCell(varLivesLeft.id), nullptr);
    EXPECT_TRUE(SameValue(*Variable_Global_PlainCell(varLivesLeft.id), three.v));
    // Elements 0 and 1 are a number and a string and can be copied directly. Element 2 is an
    // array, 3 is one past the end and -1 is before the start, so these must be declined.
    const std::pair<int32_t, bool> elements[] = {{0, true}, {1, true}, {2, false}, {3, false}, {-1, false}};
    for (const auto& [index, plain] : elements) {
        Value general, fast;
        Variable_Global_GetValue(varHp.id, index, &general.v, false, false);
        Array_ClearIndexError();
        EXPECT_EQ(Variable_Global_GetPlainElement(varHp.id, index, &fast.v), plain) << index;
        // When the short read declines, the output must be untouched, so it still has the
        // undefined kind that a fresh Value starts with.
        if (plain) EXPECT_TRUE(SameValue(fast.v, general.v)) << index;
        else EXPECT_EQ(RValue_GetKind(&fast.v), KIND_UNDEFINED) << "left as it was";
    }
    EXPECT_FALSE(Variable_Global_GetPlainElement(varLivesLeft.id, 0, Value().p())) << "not an array";
}

TEST_F(StructBuiltins, SetPrePostAndHashes)
{
    Value s = NewStruct();
    Value n = Value::Str("n"), one = Value::Real(1), two = Value::Real(2);
    // Both calls store the new value but differ in what they return. The pre form returns the new
    // one, here 1; the post form stores 2 and returns the 1 it replaced.
    EXPECT_TRUE(SameValue(Call("variable_struct_set_pre", {&s, &n, &one}).v, one.v));
    EXPECT_TRUE(SameValue(Call("variable_struct_set_post", {&s, &n, &two}).v, one.v));
    EXPECT_TRUE(SameValue(Call("struct_get", {&s, &n}).v, two.v));
    // An array stored through set_post is shared as an assignment shares it.
    Value array = Call("@@NewMVLArray@@", {&one});
    Call("variable_struct_set_post", {&s, &n, &array});
    // Compares the pointers, since two equal copies would also hold the same elements.
    EXPECT_EQ(Call("struct_get", {&s, &n})->arr, array->arr);

    Value hash = Call("variable_get_hash", {&n});
    // The hash of a name is its variable id, which is why the from_hash built-ins can reach the
    // same cell as the built-ins that take a name.
    EXPECT_TRUE(SameValue(hash.v, Value::Real(Code_Variable_FindMember("n")).v));
    Value fresh = Value::Str("made_by_its_hash");
    // Must come before the write below, which has just the number to go by. The member is then
    // read back both by name and by hash.
    Value freshHash = Call("variable_get_hash", {&fresh});  // the name gets an id
    Call("struct_set_from_hash", {&s, &freshHash, &two});
    EXPECT_TRUE(SameValue(Call("struct_get", {&s, &fresh}).v, two.v));
    EXPECT_TRUE(SameValue(Call("struct_get_from_hash", {&s, &freshHash}).v, two.v));
    // A number that belongs to no member reads as undefined, as an unknown name does.
    Value unknownHash = Value::Real(123456789);
    EXPECT_TRUE(SameValue(Call("struct_get_from_hash", {&s, &unknownHash}).v, Value::Undefined().v));
}

TEST_F(StructBuiltins, Foreach)
{
    Value s = NewStruct();
    Value a = Value::Str("a"), b = Value::Str("b"), one = Value::Real(1), two = Value::Real(2);
    Call("struct_set", {&s, &a, &one});
    Call("struct_set", {&s, &b, &two});
    g_visits.clear();
    Value visitor = Method(Visit);
    Call("struct_foreach", {&s, &visitor});
    // The visits are sorted, so the test requires that both members are seen but not in which
    // order.
    std::sort(g_visits.begin(), g_visits.end());
    EXPECT_EQ(g_visits, (std::vector<std::pair<std::string, double>>{{"a", 1}, {"b", 2}}));
    Value number = Value::Real(3);
    EXPECT_EQ(Raised("struct_foreach", {&number, &visitor}), "struct_foreach :: argument 0 should be of type struct");
    // The second argument is the string "a": the name of a member is not accepted in place of
    // something callable.
    EXPECT_EQ(Raised("struct_foreach", {&s, &a}), "struct_foreach :: argument 1 is neither a method or a function");
}

TEST_F(StructBuiltins, Statics)
{
    Value s = NewStruct(), statics = NewStruct();
    // Setting the statics puts the given struct in the prototype link, the same link that member
    // lookups follow, and static_get reads it back.
    Call("static_set", {&s, &statics});
    EXPECT_EQ(s->obj->prototype, statics->obj);
    EXPECT_EQ(Call("static_get", {&s})->obj, statics->obj);
    Value bare;
    // Makes a struct with no statics attached, for which the answer is undefined, not an error.
    Struct_Create(bare.v);
    EXPECT_TRUE(SameValue(Call("static_get", {&bare}).v, Value::Undefined().v));
    // A script reference is accepted as well as a struct, and must lead to the same object that
    // Script_GetStatic finds for that number.
    Value script = Value::Real(100000 + kScriptPoint);
    EXPECT_EQ(Call("static_get", {&script})->obj, Script_GetStatic(100000 + kScriptPoint));
    // A chain that would come back to the struct is refused: lookups would never end.
    EXPECT_EQ(Raised("static_set", {&statics, &s}), "static_set :: a struct cannot be its own static struct");
    EXPECT_EQ(Raised("static_set", {&s, &s}), "static_set :: a struct cannot be its own static struct");
    Value number = Value::Real(1);
    EXPECT_EQ(Raised("static_set", {&s, &number}), "static_set argument 2 incorrect type (number) needs to be a struct");
}

TEST_F(StructBuiltins, Globals)
{
    Value total = Value::Str("score_total"), fresh = Value::Str("made_by_set"), seven = Value::Real(7);
    EXPECT_TRUE(True(Call("variable_global_exists", {&total})));  // set by the game's global-init code
    EXPECT_TRUE(SameValue(Call("variable_global_get", {&total}).v, Value::Real(10).v));
    // Checked before the set, so that the later true answer can be put down to
    // variable_global_set.
    EXPECT_TRUE(False(Call("variable_global_exists", {&fresh})));
    Call("variable_global_set", {&fresh, &seven});
    EXPECT_TRUE(True(Call("variable_global_exists", {&fresh})));
    EXPECT_TRUE(SameValue(Call("variable_global_get", {&fresh}).v, seven.v));
    Value nowhere = Value::Str("no_such_global_anywhere");
    EXPECT_TRUE(SameValue(Call("variable_global_get", {&nowhere}).v, Value::Undefined().v));
}

TEST_F(StructBuiltins, CloneCopiesDeepAndKeepsCycles)
{
    Value s = NewStruct();
    Value self = Value::Str("self"), list = Value::Str("list"), m = Value::Str("m"), other = Value::Str("other");
    Value one = Value::Real(1);
    // The struct refers to itself here and again from the list below. A clone that did not keep
    // track of what it had already copied would not come to an end.
    Call("struct_set", {&s, &self, &s});
    Value inner = Call("@@NewMVLArray@@", {&one});
    Value array = Call("@@NewMVLArray@@", {&inner, &s});
    Call("struct_set", {&s, &list, &array});
    // One method is bound to the struct being cloned and the other, further down, to a struct
    // outside it, because the clone treats the two differently.
    Value bound = Method(Nothing, s->obj);
    Call("struct_set", {&s, &m, &bound});
    Value elsewhere = NewStruct();
    Value boundElsewhere = Method(Nothing, elsewhere->obj);
    Call("struct_set", {&s, &other, &boundElsewhere});

    Value copy = Call("variable_clone", {&s});
    ASSERT_EQ(copy->kind, KIND_OBJECT);
    ASSERT_NE(copy->obj, s->obj);
    // The prototype is shared with the original, not copied along with the members.
    EXPECT_EQ(copy->obj->prototype, s->obj->prototype);
    EXPECT_EQ(Member(copy, "self")->obj, copy->obj);  // the cycle comes back as a cycle of the copy
    // The list and the array inside it must both be new, with the innermost number carried over,
    // while the element that was s must now be the copy.
    Value copiedList = Member(copy, "list");
    ASSERT_NE(copiedList->arr, array->arr);
    EXPECT_NE(copiedList->arr->items[0].arr, inner->arr);
    EXPECT_TRUE(SameValue(copiedList->arr->items[0].arr->items[0], one.v));
    EXPECT_EQ(copiedList->arr->items[1].obj, copy->obj);
    const Value reboundValue = Member(copy, "m");
    CScriptRef* rebound = Value_FunctionObject(&reboundValue.v);
    ASSERT_NE(rebound, nullptr);
    EXPECT_NE(rebound, bound->obj);
    // The method is a new object bound to the copy. Had the old one been kept, calling it on the
    // clone would act on the original struct.
    EXPECT_EQ(rebound->boundSelf.obj, copy->obj);
    EXPECT_EQ(Member(copy, "other")->obj, boundElsewhere->obj);  // bound elsewhere: kept as it is

    // Depth 0 shares; depth 1 copies the struct but shares what it holds.
    Value zero = Value::Real(0), depthOne = Value::Real(1);
    EXPECT_EQ(Call("variable_clone", {&s, &zero})->obj, s->obj);
    // One level of depth is used up by the struct itself, so its list is the same array as in the
    // original.
    Value shallow = Call("variable_clone", {&s, &depthOne});
    EXPECT_NE(shallow->obj, s->obj);
    EXPECT_EQ(Member(shallow, "list")->arr, array->arr);
    // Scalars copy; an unset value is reported.
    Value text = Value::Str("t");
    EXPECT_EQ(Call("variable_clone", {&text}).Text(), "t");
    Value unset = Value::Unset();
    EXPECT_EQ(Raised("variable_clone", {&unset}), "STRING argument is unset");
}

// A method copy bound to the clone, made while new objects start old (as the loader makes them),
// keeps the collector's note that it holds a younger object: without it, its death would leave it
// in the remembered sets.
TEST_F(StructBuiltins, CloneKeepsACopiedMethodRememberedWhenItHoldsAYoungerObject)
{
    // The structs and the method are made before the generation is raised, so they start younger
    // than the copies made later.
    Value s = NewStruct();
    Value young = NewStruct();
    Value bound = Method(Nothing, s->obj);
    // Makes the method hold an object besides its bound self. The copied method takes this
    // reference over, which is what makes it an older object pointing to a younger one.
    static_cast<CScriptRef*>(bound->obj)->staticObject = young->obj;
    Value m = Value::Str("m");
    Call("struct_set", {&s, &m, &bound});
    // The setting applies to objects made from here on, whoever makes them, so it is saved now and
    // put back right after the clone.
    const int saved = GC_GetNewObjectGeneration();
    GC_SetNewObjectGeneration(GC_NUM_GENERATIONS - 1);
    Value copy = Call("variable_clone", {&s});
    GC_SetNewObjectGeneration(saved);
    const Value rebound = Member(copy, "m");
    // Confirms that the method was copied and not shared; otherwise the checks below would look at
    // the original.
    ASSERT_NE(rebound->obj, bound->obj);
    // This is the condition under which the flag is needed. Were the copy not older than what it
    // holds, the last check would prove nothing.
    ASSERT_GT(rebound->obj->generation, young->obj->generation);
    EXPECT_TRUE(rebound->obj->flags & OBJFLAG_REMEMBERED);
}

TEST_F(StructBuiltins, CollectorControls)
{
    Value off = Value::Bool(false), on = Value::Bool(true);
    Call("gc_enable", {&off});
    EXPECT_TRUE(SameValue(Call("gc_is_enabled").v, Value::Real(0).v));
    Call("gc_enable", {&on});
    EXPECT_TRUE(SameValue(Call("gc_is_enabled").v, Value::Real(1).v));
    Value negative = Value::Real(-5), target = Value::Real(250);
    // A negative time is clamped to 0, and the getter returns an Int64 although a real was passed
    // in.
    Call("gc_target_frame_time", {&negative});
    EXPECT_TRUE(SameValue(Call("gc_get_target_frame_time").v, Value::Int64(0).v));
    Call("gc_target_frame_time", {&target});
    EXPECT_TRUE(SameValue(Call("gc_get_target_frame_time").v, Value::Int64(250).v));
    // Leaves a fixed target time for later tests in place of the 250 set above.
    GC_SetTargetFrameTime(100);

    Call("gc_collect");
    GC_Collect(-1);  // the frame's step runs the requested full pass
    // Read after the collection, because the generation checked below is the one that the pass has
    // just collected.
    Value stats = Call("gc_get_stats");
    EXPECT_STREQ(stats->obj->className, "Object");
    EXPECT_TRUE(SameValue(Member(stats, "generation_collected").v, Value::Real(3).v));
    EXPECT_TRUE(SameValue(Member(stats, "num_generations").v, Value::Real(5).v));
    Value counts = Member(stats, "num_objects_in_generation");
    ASSERT_EQ(RValue_GetKind(&counts.v), KIND_ARRAY);
    EXPECT_EQ(counts->arr->length, 5);
    // The counts of the single generations depend on what else is alive, so just their sum is
    // required to be above zero.
    double total = 0;
    for (int g = 0; g < 5; ++g) total += counts->arr->items[g].real;
    EXPECT_GT(total, 0);
    // Times and object counts vary from run to run, so for these members the test checks that they
    // are present as numbers.
    for (const char* name : {"objects_touched", "objects_collected", "traversal_time", "collection_time", "gc_frame"}) {
        const Value member = Member(stats, name);
        EXPECT_EQ(RValue_GetKind(&member.v), KIND_REAL) << name;
    }
}

// A built-in struct type keeps its members as unbound properties on one shared prototype: reads
// and writes through the prototype chain run the accessors on the object the look-up started from.
const RValue* OwnMember(QZObjectBase* obj, const char* name) { return obj->FindOwnVarRef(Code_Variable_FindOrAdd(obj, name)); }
// Reads the number stored on the object it is given and answers -1 if there is none, so a getter
// run on the wrong object shows in the result.
void GetLevel(QZObjectBase* target, RValue* out, int)
{
    const RValue* stored = OwnMember(target, "stored_level");
    out->real = stored && RValue_GetKind(stored) == KIND_REAL ? stored->real : -1;
    out->flags = 0;
    out->kind = KIND_REAL;
}
// Stores twice the value given. A plain cell would return 3 after a write of 3, so reading 6 shows
// that the setter and the getter both ran.
void SetLevel(QZObjectBase* target, const RValue* value, int) { target->AddReal("stored_level", value->real * 2, 0); }

TEST_F(StructBuiltins, PrototypePropertiesServeTheObjectTheLookupStartedFrom)
{
    // The same pointer goes to both setups, so that a and b end up with one prototype between
    // them.
    QZObjectBase* shared = nullptr;
    // A row gives the member's name, its getter and its setter.
    const QZObjectBase::BuiltinMemberRow rows[] = {{"level", GetLevel, SetLevel}};
    Value a = NewStruct(), b = NewStruct(), derived = NewStruct();
    a->obj->SetupBuiltinPrototype(&shared, "TestMeter", "TestMeterPrototype", rows, 1);
    b->obj->SetupBuiltinPrototype(&shared, "TestMeter", "TestMeterPrototype", rows, 1);
    derived->obj->prototype = a->obj;  // two links away from the property
    // The prototype link was written directly, so the collector has to be told that one object now
    // refers to another.
    GC_WriteBarrier(derived->obj, a->obj);
    ASSERT_EQ(a->obj->prototype, shared);

    Value level = Value::Str("level"), three = Value::Real(3), five = Value::Real(5);
    Call("variable_struct_set", {&a, &level, &three});
    Call("struct_set", {&b, &level, &five});
    // Gives derived its own number, 14, different from the 6 that a holds. The getter sits two
    // links away, and reading 14 shows that it ran on derived and not on a, where the search
    // passed through.
    derived->obj->AddReal("stored_level", 14, 0);
    EXPECT_TRUE(SameValue(Call("variable_struct_get", {&a, &level}).v, Value::Real(6).v));
    EXPECT_TRUE(SameValue(Call("struct_get", {&b, &level}).v, Value::Real(10).v));
    EXPECT_TRUE(SameValue(Call("struct_get", {&derived, &level}).v, Value::Real(14).v));

    // The look-up itself, as compiled code reads a member.
    RValue out;
    // A raw RValue has to be initialised before it is used as an output and destroyed afterwards,
    // which the Value wrapper otherwise takes care of.
    RValue_InitUnset(&out);
    ASSERT_TRUE(Variable_GetSlot(b->obj, Code_Variable_FindOrAdd(b->obj, "level"), ARRAY_INDEX_WHOLE, &out, false, false));
    EXPECT_EQ(out.real, 10);
    RValue_Destroy(&out);
    // Nothing was written on the shared prototype, and the objects keep no cell of the member.
    EXPECT_EQ(OwnMember(shared, "stored_level"), nullptr);
    EXPECT_EQ(OwnMember(a->obj, "level"), nullptr);
}

}  // namespace struct_builtins_test
