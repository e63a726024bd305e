// The string built-ins that build texts: placeholders, fixed-point numbers, the # line break,
// trimming, splitting, joining and iteration, with their reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "script/builtins.h"
#include "script/math_registration.h"
#include "support/builtin_call.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"

namespace string_format_test {

// Checks the built-ins that put texts together or take them apart, by calling them by name with
// values made by R, S and Texts. Most results are compared as text, with arrays written out in
// their printed form, so one string shows both the elements and their kinds. The foreach test
// instead hands over a recording method and compares the calls it received, and the last test
// pairs bad arguments with the messages they must produce.
Value R(double x) { return Value::Real(x); }
Value S(const char* s) { return Value::Str(s); }
Value Texts(const std::vector<const char*>& texts) { return Test_Texts(texts); }

class StringFormat : public MathFamilyTest {};

TEST_F(StringFormat, TextsByTable)
{
    ErrorScope errors(true);
    // In "{{0}} {01} {0" just the inner {0} is a placeholder, giving "{7}", while {01} and the
    // unclosed {0 stay as written. A negative width or number of decimals acts as 0, so -2.5
    // prints as "-2". Trimming "abxab" with {"b", "ab"} drops "ab" at the start, but at the end
    // "b" matches first and leaves "xa". A negative count walks backwards: offset -1 with count -2
    // over a, b, c gives "cb".
    const struct {
        const char* name;
        std::vector<Value> args;
        const char* expected;
    } cases[] = {
        {"string", {S("{0} and {1} and {0}"), S("a"), S("b")}, "a and b and a"},
        {"string", {S("{2}"), R(1)}, "{2}"},
        {"string", {S("{0}{1}"), R(1.5), Value::Undefined()}, "1.50undefined"},
        {"string", {S("{{0}} {01} {0"), R(7)}, "{7} {01} {0"},
        {"string", {R(3)}, "3"},
        {"string", {R(3), S("ignored")}, "3"},
        {"string", {Texts({"a"})}, "[ \"a\" ]"},
        {"string_ext", {S("{1}-{0}"), Texts({"x", "y"})}, "y-x"},
        {"string_format", {R(3.14159), R(5), R(2)}, "    3.14"},
        {"string_format", {R(7), R(3), R(0)}, "  7"},
        {"string_format", {R(1234.5678), R(0), R(2)}, "1234.57"},
        {"string_format", {S("x"), R(5), R(2)}, "x"},
        {"string_format", {R(-2.5), R(-3), R(-1)}, "-2"},
        {"string_hash_to_newline", {S("a#b\\#c")}, "a\r\nb#c"},
        {"string_hash_to_newline", {S("\\\\x#")}, "\\\\x\r\n"},
        {"string_trim", {S("  x  ")}, "x"},
        {"string_trim", {S("\xE3\x80\x80\tx y\xC2\xA0")}, "x y"},
        {"string_trim_start", {S("  x  ")}, "x  "},
        {"string_trim_end", {S("  x  ")}, "  x"},
        {"string_trim", {S("--x-"), Texts({"-"})}, "x"},
        {"string_trim", {S("abxab"), Texts({"b", "ab"})}, "xa"},  // the first string of the set that matches wins
        {"string_trim", {S("--x"), Texts({"", "-"})}, "--x"},     // an empty string matches first: the trim ends
        {"string_trim_end", {S("x.."), Texts({".."})}, "x"},
        {"string_concat", {S("a"), R(1), Value::Undefined()}, "a1undefined"},
        {"string_concat_ext", {Texts({"a", "b", "c"}), R(-1), R(-2)}, "cb"},
        {"string_concat_ext", {Texts({"a", "b"}), R(5)}, ""},
        {"string_join", {S(", "), S("a"), R(2), S("c")}, "a, 2, c"},
        {"string_join", {S(", ")}, ""},
        {"string_join_ext", {S("-"), Texts({"a", "b", "c"}), R(1)}, "b-c"},
        {"string_join_ext", {S("-")}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Test_Call(c.name, c.args).Text(), c.expected) << c.name << " " << Test_Text(c.args[0]);
}

TEST_F(StringFormat, PlaceholdersFromAThousandOnAreCutToFiveCharacters)
{
    ErrorScope errors(true);
    // The template is argument 0 of the call, and the placeholders count from the value after it.
    std::vector<Value> args{S("{999}|{1000}|{1234}")};
    // Pushes 1235 values so that index 1234 exists and each placeholder has a value equal to its
    // own number. With fewer values the text would stay in place for lack of an argument, not
    // because of the cut. Here "{1000" is replaced by 1000 and its closing brace is left over.
    for (int k = 0; k < 1235; ++k) args.push_back(R(k));
    EXPECT_EQ(Test_Call("string", args).Text(), "999|1000}|1234}");
}

TEST_F(StringFormat, LongNumbersAreFormattedWhole)
{
    ErrorScope errors(true);
    const std::string big = Test_Call("string_format", {R(1e300), R(0), R(3)}).Text();
    // 1e300 has 301 digits before the point, and ".000" adds 4. Together with the width of 400
    // below, this shows that no fixed short buffer cuts the result.
    EXPECT_EQ(big.size(), 305u);
    EXPECT_EQ(big.substr(big.size() - 4), ".000");
    EXPECT_EQ(Test_Call("string_format", {R(1), R(400), R(0)}).Text().size(), 400u);
}

TEST_F(StringFormat, Splitting)
{
    ErrorScope errors(true);
    // The arguments are the text, the delimiter, whether to drop empty pieces, and the largest
    // number of splits. With one split, "a,,b," is cut at the first comma and the rest, ",b,",
    // stays whole.
    const struct {
        std::vector<Value> args;
        const char* expected;
    } split[] = {
        {{S("a,,b,"), S(",")}, "[ \"a\",\"\",\"b\",\"\" ]"},
        {{S("a,,b,"), S(","), Value::Bool(true)}, "[ \"a\",\"b\" ]"},
        {{S("a,,b,"), S(","), Value::Bool(false), R(1)}, "[ \"a\",\",b,\" ]"},
        {{S("abc"), S("")}, "[ \"abc\" ]"},
        {{R(12), S("1"), Value::Bool(false), R(0)}, "[ 12 ]"},  // the first argument as it was given
        {{S(""), S(",")}, "[ \"\" ]"},
        {{S("\xC3\xA9,\xC3\xA9"), S(",")}, "[ \"\xC3\xA9\",\"\xC3\xA9\" ]"},
    };
    // The printed form quotes strings but not numbers, which is how the row with 12 shows that the
    // number came back unconverted.
    for (const auto& c : split) EXPECT_EQ(Test_Text(Test_Call("string_split", c.args)), c.expected) << Test_Text(c.args[0]);

    // A delimiter may be longer than one character: ", " is taken as a whole, so no blank is left
    // before b.
    EXPECT_EQ(Test_Text(Test_Call("string_split_ext", {S("a, b;c"), Texts({", ", ";"})})), "[ \"a\",\"b\",\"c\" ]");
    EXPECT_EQ(Test_Text(Test_Call("string_split_ext", {S("a;b"), Texts({})})), "[ \"a;b\" ]");
    // An empty delimiter is passed over here, whereas an empty string in a trim set ends the trim.
    // One longer than the text cannot match, and the empty piece after the last ';' is dropped on
    // request.
    EXPECT_EQ(Test_Text(Test_Call("string_split_ext", {S("a;b;"), Texts({"", "long delimiter", ";"}), Value::Bool(true)})),
              "[ \"a\",\"b\" ]");
}

TEST_F(StringFormat, ForeachWalksCharactersBothWays)
{
    ErrorScope errors(true);
    // Static, so that the lambda can reach it without a capture; a lambda with captures could not
    // convert to a plain routine pointer. It therefore outlives each row and must be cleared
    // before the next.
    static std::vector<std::string> calls;
    // Notes each call as the character and its position, such as "c@3". The position is read
    // straight from the real field, so it must arrive as a real.
    const Value record = Test_Method([](RValue&, CInstance*, CInstance*, int, RValue* args) {
        calls.push_back(std::string(RValue_GetCString(&args[0])) + "@" + std::to_string(static_cast<int>(args[1].real)));
    });
    // The optional arguments are the start and the count. From -1 with count -2 the walk begins at
    // the last character and goes back over two: c at 3, then é at 2.
    const struct {
        std::vector<Value> rest;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {"a@1", "\xC3\xA9@2", "c@3"}},
        {{R(-1), R(-2)}, {"c@3", "\xC3\xA9@2"}},
        {{R(2), R(1)}, {"\xC3\xA9@2"}},
        {{R(9), R(-1)}, {"@4"}},  // backwards from past the end: first the empty text after the last
        {{R(9)}, {}},
    };
    for (const auto& c : cases) {
        calls.clear();
        // The literal is split because a hex escape takes in every hex digit that follows:
        // unsplit, the c would become part of \xA9.
        std::vector<Value> args{S("a\xC3\xA9"
                                  "c"),
                                record};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        EXPECT_EQ(Test_Call("string_foreach", args)->kind, KIND_UNDEFINED);
        EXPECT_EQ(calls, c.expected);
    }
}

TEST_F(StringFormat, Reports)
{
    // These messages count arguments from 0. string_concat_ext and string_join_ext both report
    // under the name string_build_ext, with 0 or 1 depending on where the array stands in their
    // own arguments. A trim set is refused as soon as one element is not a string, even when
    // others are.
    Test_ExpectReports(
        {
            {"string_ext", {R(1), Texts({})}, "string_ext :: argument 0 is not a string"},
            {"string_ext", {S("x"), S("y")}, "string_ext :: argument 1 is not an array"},
            {"string_trim", {S("x"), R(5)}, "string_trim :: argument 1 is not an array"},
            {"string_trim", {S("x"), Test_Array({S("a"), R(1)})}, "string_trim :: argument1 should be an array of strings"},
            {"string_trim_start", {S("x"), Test_Array({R(1)})}, "string_trim_start :: argument1 should be an array of strings"},
            {"string_trim", {}, "string_trim :: function expects either 1 or 2 arguments"},
            {"string_trim_start", {S("a"), Texts({}), R(1)}, "string_trim_start:: function expects either 1 or 2 arguments"},
            {"string_trim_end", {}, "string_trim_end :: function expects either 1 or 2 arguments"},
            {"string_split_ext", {S("a"), S(",")}, "string_split_ext :: argument 1 is not an array"},
            {"string_concat", {}, "string_concat :: needs at least 1 argument to operate on"},
            {"string_concat_ext", {S("a")}, "string_build_ext :: argument 0 is not an array"},
            {"string_join_ext", {S(","), S("a")}, "string_build_ext :: argument 1 is not an array"},
            {"string_foreach", {S("a"), S("f")}, "string_foreach :: argument 1 is neither a method or a function"},
        },
        [](const ReportCase& c, const Value& result) { EXPECT_NE(result->kind, KIND_STRING) << c.name; });  // no text is produced
}

}  // namespace string_format_test
