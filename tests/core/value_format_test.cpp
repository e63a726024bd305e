// Text form of values, default struct and function texts, the visited set, shortest number text.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "core/value_format.h"
#include "core/variable_names.h"
#include "support/value_fixtures.h"

namespace value_format_test {

// Checks the text that values turn into, from single numbers to nested arrays and structs, and the
// shortest number text that reads back as the same double. Most tests go through TextOf, which
// takes the text from RValue_ToNewText and frees it. Nested printing relies on shared state, a
// visited set that detects cycles and a nesting depth that decides on quotes, so several tests
// check that it is back to empty afterwards, even when a toString throws.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The returned text is the caller's to release, so it is copied into a std::string before
// MemoryManager_Free.
std::string TextOf(const RValue* v)
{
    char* text = RValue_ToNewText(v);
    std::string s = text;
    MemoryManager_Free(text);
    return s;
}
std::string TextOf(const Value& v) { return TextOf(v.p()); }

Value ArrayOf(ObjectKeeper& keep, std::vector<Value> items)
{
    RefDynamicArrayOfRValue* a = keep(Array_New());
    // Gives the array its slots, which the copies on the next line write into.
    a->Resize(static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) RValue_Copy(&a->items[i], items[i].p());
    Value v;
    v->arr = a;
    v->kind = KIND_ARRAY;
    return v;
}

Value ObjectValue(QZObjectBase* o) { return Value::Of(KIND_OBJECT, reinterpret_cast<intptr_t>(o)); }

QZObjectBase* NewStruct(ObjectKeeper& keep)
{
    QZObjectBase* s = keep(QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false));
    Object_InitPlain(s, "Object");
    return s;
}

// A null name is allowed and prints as a bare "function"; a null routine does for methods that are
// printed but not called.
CScriptRef* NewMethod(ObjectKeeper& keep, const char* name, BuiltinRoutine routine)
{
    auto* m = keep(new CScriptRef());
    m->name = name;
    m->nativeRoutine = routine;
    return m;
}

// Each test gets its own setup and teardown of the variable state. Locals of a test body, the
// ObjectKeeper among them, are destroyed before TearDown runs.
class ValueFormat : public ::testing::Test {
protected:
    void SetUp() override { Code_Variable_Init(0, 0, 0); }
    void TearDown() override { Code_Variable_Free(); }
};

TEST_F(ValueFormat, PlainValues)
{
    static int cell;
    char pointerText[32];
    // The form of %p depends on the platform, so the expected text is produced at run time.
    std::snprintf(pointerText, sizeof pointerText, "%p", static_cast<void*>(&cell));
    const struct {
        Value v;
        const char* text;
    } cases[] = {
        {Value::Real(3), "3"},
        {Value::Real(3.5), "3.50"},
        {Value::Real(-0.001), "-0.00"},
        {Value::Real(-0.0), "0"},
        {Value::Real(1e20), "100000000000000000000.00"},
        {Value::Real(-9223372036854775808.0), "-9223372036854775808"},
        {Value::Real(kInf), "inf"},
        {Value::Real(-kInf), "-inf"},
        {Value::Real(kNaN), "NaN"},
        {Value::Str("a b"), "a b"},
        {Value::NoRecord(), ""},
        {Value::Ptr(nullptr), "null"},
        {Value::Ptr(&cell), pointerText},
        {Value::Undefined(), "undefined"},
        {Value::Int32(-5), "-5"},
        {Value::Int64(INT64_MIN), "-9223372036854775808"},
        {Value::Bool(true), "1"},
        {Value::Bool(false), "0"},
        {Value::Of(KIND_BOOL, 0x7FF8000000000000), "1"},  // NaN is not zero
        {Value::Ref(7), "ref 7"},
        {Value::Null(), ""},
        {Value::Of(KIND_VEC3, 0), ""},
        {Value::Of(KIND_OBJECT, 0), "null"},
    };
    ReportCapture reports;
    for (const auto& c : cases) EXPECT_EQ(TextOf(c.v), c.text) << c.text;
    EXPECT_TRUE(reports.messages().empty());

    // Kept out of the table because an unset value prints nothing but does report, and the table
    // must end without reports.
    EXPECT_EQ(TextOf(Value::Unset()), "");
    EXPECT_EQ(reports.Only(), "STRING argument is unset");
}

TEST_F(ValueFormat, ArraysQuoteTheirStrings)
{
    ObjectKeeper keep;
    EXPECT_EQ(TextOf(ArrayOf(keep, {Value::Real(1), Value::Str("a"), ArrayOf(keep, {Value::Real(2)})})), "[ 1,\"a\",[ 2 ] ]");
    EXPECT_EQ(TextOf(ArrayOf(keep, {})), "[  ]");
    // A null array takes the same path as a cycle and prints the recursion warning.
    EXPECT_EQ(TextOf(Value::Of(KIND_ARRAY, 0)), "\"Warning: recursive array found\"");
    // The same array twice side by side is not a cycle.
    Value inner = ArrayOf(keep, {Value::Real(1)});
    EXPECT_EQ(TextOf(ArrayOf(keep, {inner, inner})), "[ [ 1 ],[ 1 ] ]");
}

TEST_F(ValueFormat, AnArrayInsideItselfPrintsTheWarning)
{
    ObjectKeeper keep;
    Value a = ArrayOf(keep, {Value::Real(0)});
    // The array becomes its own only element, so printing opens one bracket and meets the array
    // again inside it.
    RValue_Assign(&a->arr->items[0], a.p());
    EXPECT_EQ(TextOf(a), "[ \"Warning: recursive array found\" ]");
    // Whatever was added to the set while printing must be removed, or a later print of the same
    // array would be taken for a cycle.
    EXPECT_EQ(VisitedSet_Count(), 0);
}

TEST_F(ValueFormat, StructsListTheirOwnMembers)
{
    ObjectKeeper keep;
    QZObjectBase* s = NewStruct(keep);
    s->AddReal("a", 1, RVALUE_FLAGS_MEMBER);
    s->AddString("b", "x", RVALUE_FLAGS_MEMBER);
    const std::string text = TextOf(ObjectValue(s));
    // The order of members is not fixed, so both orders are accepted.
    EXPECT_TRUE(text == "{ a : 1, b : \"x\" }" || text == "{ b : \"x\", a : 1 }") << text;

    QZObjectBase* empty = NewStruct(keep);
    EXPECT_EQ(TextOf(ObjectValue(empty)), "{  }");

    // Undefined members print as undefined; unset ones are left out; nested structs and arrays
    // are written recursively.
    QZObjectBase* outer = NewStruct(keep);
    outer->AddRValue("u", Value::Undefined().p(), RVALUE_FLAGS_MEMBER);
    outer->AddRValue("gone", Value::Unset().p(), RVALUE_FLAGS_MEMBER);
    EXPECT_EQ(TextOf(ObjectValue(outer)), "{ u : undefined }");
    EXPECT_EQ(TextOf(ArrayOf(keep, {ObjectValue(empty), Value::Str("s")})), "[ {  },\"s\" ]");
}

TEST_F(ValueFormat, AStructInsideItselfPrintsTheWarning)
{
    ObjectKeeper keep;
    QZObjectBase* s = NewStruct(keep);
    // The warning takes the place of the member's value only; the outer struct still prints its
    // name and braces.
    s->AddObject("self", s, RVALUE_FLAGS_MEMBER);
    EXPECT_EQ(TextOf(ObjectValue(s)), "{ self : \"Warning: recursive struct found\" }");
    EXPECT_EQ(VisitedSet_Count(), 0);
}

TEST_F(ValueFormat, ToStringMembersDecideTheText)
{
    ObjectKeeper keep;
    QZObjectBase* s = NewStruct(keep);
    s->AddReal("a", 1, RVALUE_FLAGS_MEMBER);
    s->AddObject("toString",
                 NewMethod(keep, "toString", [](RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&r, "S"); }),
                 RVALUE_FLAGS_MEMBER);
    // The member a = 1 does not appear: the result of toString replaces the whole listing.
    EXPECT_EQ(TextOf(ObjectValue(s)), "S");

    // A toString that returns no string prints nothing.
    QZObjectBase* n = NewStruct(keep);
    n->AddObject("toString", NewMethod(keep, "toString", [](RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&r, 4); }),
                 RVALUE_FLAGS_MEMBER);
    EXPECT_EQ(TextOf(ObjectValue(n)), "");

    // An inherited toString is found through the prototype.
    QZObjectBase* child = NewStruct(keep);
    // The child has no toString of its own, so "S" can only come from s.
    child->prototype = s;
    EXPECT_EQ(TextOf(ObjectValue(child)), "S");
}

TEST_F(ValueFormat, MethodValuesPrintTheirName)
{
    ObjectKeeper keep;
    EXPECT_EQ(TextOf(ObjectValue(NewMethod(keep, "move_x", nullptr))), "function move_x");
    EXPECT_EQ(TextOf(ObjectValue(NewMethod(keep, nullptr, nullptr))), "function");
}

TEST_F(ValueFormat, AThrowingToStringLeavesNoDepthBehind)
{
    ObjectKeeper keep;
    QZObjectBase* s = NewStruct(keep);
    s->AddObject("toString",
                 NewMethod(keep, "toString", [](RValue&, CInstance*, CInstance*, int, RValue*) { throw ReportCapture::Thrown{"boom"}; }),
                 RVALUE_FLAGS_MEMBER);
    // Putting the struct in an array makes the throw pass through two levels of printing that both
    // have to be undone.
    Value v = ArrayOf(keep, {ObjectValue(s)});
    EXPECT_THROW(TextOf(v), ReportCapture::Thrown);
    EXPECT_EQ(VisitedSet_Count(), 0);
    EXPECT_EQ(TextOf(Value::Str("top")), "top");  // not quoted: the nesting depth is back to 0
}

TEST_F(ValueFormat, VisitedSetKeepsAddressOrder)
{
    // Elements of one array have rising addresses, so an object's index stands for its place in
    // address order.
    static char objects[20];
    // The set is global, so the count checked below is right only if it starts empty.
    VisitedSet_Clear();
    // Insert out of order, past the first capacity of 10.
    std::vector<int> order = {7, 2, 15, 0, 19, 11, 4, 9, 13, 1, 18, 6, 3};
    for (int i : order) VisitedSet_Add(&objects[i]);
    EXPECT_EQ(VisitedSet_Count(), static_cast<int>(order.size()));
    for (int i : order) EXPECT_TRUE(VisitedSet_Contains(&objects[i]));
    EXPECT_FALSE(VisitedSet_Contains(&objects[5]));

    // Add returns the position that Remove needs. Adding or removing a lower address in between
    // would shift it.
    const int pos = VisitedSet_Add(&objects[5]);
    EXPECT_EQ(pos, 5);                        // 0, 1, 2, 3, 4 lie below it
    VisitedSet_Remove(pos + 1, &objects[5]);  // wrong position: left unchanged
    EXPECT_TRUE(VisitedSet_Contains(&objects[5]));
    VisitedSet_Remove(pos, &objects[5]);
    EXPECT_FALSE(VisitedSet_Contains(&objects[5]));
    VisitedSet_Clear();
    EXPECT_EQ(VisitedSet_Count(), 0);
}

// Small differences decide the form: 1e21 takes an exponent but 1.2e21 is written out, and 1e-7
// takes one but 0.0000012 does not. 0.1 + 0.2 needs all 17 digits to differ from 0.3. Special
// values differ from RValue_ToNewText, with "Infinity" for "inf" and "-0" for "0".
TEST(ShortestNumberText, ReadsBackTheSameDouble)
{
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {1e21, "1e+21"},
        {1.2e21, "1200000000000000000000"},
        {123e-20, "1.23e-18"},
        {0.000001, "0.000001"},
        {0.0000012, "0.0000012"},
        {1e-7, "1e-7"},
        {100, "100"},
        {-2.5, "-2.5"},
        {0.3, "0.3"},
        {0.1 + 0.2, "0.30000000000000004"},
        {9007199254740992.0, "9007199254740992"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
        {0.0, "0"},
        {-0.0, "-0"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        char* end = Number_ToShortestText(buffer, c.x, sizeof buffer);
        // Stops the test on null, because the buffer is then not worth reading.
        ASSERT_NE(end, nullptr) << c.text;
        EXPECT_STREQ(buffer, c.text);
        // The returned pointer stands on the terminating zero, so its distance from the buffer is
        // the text's length.
        EXPECT_EQ(end, buffer + std::strlen(c.text)) << c.text;
    }
}

TEST(ShortestNumberText, RefusesBuffersTooSmall)
{
    char buffer[64];
    // The text "1" would fit in 9 bytes, so the size has a minimum that does not depend on the
    // text's length.
    EXPECT_EQ(Number_ToShortestText(buffer, 1, 9), nullptr);
    // The text is 19 characters, 20 with its terminator, yet 20 is refused: the size is checked
    // against the digit count plus 6.
    EXPECT_EQ(Number_ToShortestText(buffer, 0.30000000000000004, 20), nullptr);  // 17 digits + 6
    EXPECT_NE(Number_ToShortestText(buffer, 0.30000000000000004, 23), nullptr);
    // The whole text must fit, not only the digits: 1e20 is 21 characters.
    EXPECT_EQ(Number_ToShortestText(buffer, 1e20, 21), nullptr);
    // 21 characters and the terminator make 22, the smallest size that can hold this text.
    ASSERT_NE(Number_ToShortestText(buffer, 1e20, 22), nullptr);
    EXPECT_STREQ(buffer, "100000000000000000000");
}

}  // namespace value_format_test
