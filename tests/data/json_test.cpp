// JSON: values, structs, arrays, ds maps and lists to and from text, the markers of values JSON
// cannot hold, json_decode's wrapping, nesting limits and the messages of bad calls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/json.h"
#include "support/builtin_call.h"
#include "support/files_fixture.h"

namespace json_test {

using JsonTest = FilesTest;

TEST_F(JsonTest, StringifyValues)
{
    const double nan = std::nan("");
    struct Case {
        const char* what;
        Value value;
        // Say shows a text result inside quotes without escaping it, so a JSON string appears with
        // two pairs: the outer one belongs to Say, the inner one to the JSON.
        const char* text;
    } cases[] = {
        {"a real keeps every digit", N(0.1), "\"0.10000000000000001\""},
        {"a whole real gets .0", N(1), "\"1.0\""},
        {"NaN travels as a marker", N(nan), "\"\"@@nan$$\"\""},
        {"infinity", N(INFINITY), "\"\"@@infinity$$\"\""},
        {"an int64 a double holds", Value::Int64(4294967296LL), "\"4294967296.0\""},
        {"an int64 no double holds", Value::Int64((1LL << 53) + 1), "\"\"@i64@20000000000001$i64$\"\""},
        {"a small int64 is an int", Value::Int64(-5), "\"-5\""},
        {"int32", Value::Int32(7), "\"7\""},
        {"bool", Value::Bool(true), "\"true\""},
        {"undefined", Undefined(), "\"null\""},
        {"text is escaped", T("a\"/\n\x01"), R"(""a\"\/\n\u0001"")"},
        {"an array", Test_Reals({1, 2.5}), "\"[1.0,2.5]\""},
    };
    // An int64 outside the int range is written as a real if a double holds it exactly, as with
    // 4294967296. 2^53 + 1 would lose its last bit, so it travels as a marker with hexadecimal
    // digits.
    for (const Case& c : cases) EXPECT_EQ(Say("json_stringify", {c.value}), c.text) << c.what;
}

TEST_F(JsonTest, ParseAndRoundTrip)
{
    // Markers turn back into their values: the digits 20000000000001 are 2^53 + 1 again. With
    // "zz", which is not hexadecimal, the text stays a plain string. A whole number too large for
    // 32 bits becomes an int64, while the 1 in the struct is a real and is written as 1.0.
    RunSteps({
        {"json_parse", {T("[1,2,3]")}, "[1,2,3]"},
        {"json_parse", {T("5000000000")}, "i64:5000000000"},
        {"json_parse", {T("true")}, "1"},
        {"json_parse", {T("[null]")}, "[kind3]"},
        {"json_parse", {T("\"@@nan$$\"")}, "nan"},
        {"json_parse", {T("\"@i64@20000000000001$i64$\"")}, "i64:9007199254740993"},
        {"json_parse", {T("\"@i64@zz$i64$\"")}, "\"@i64@zz$i64$\""},
        {"json_stringify",
         {Call("json_parse", {T("{\"a\":1,\"b\":\"x\",\"c\":{\"d\":[]}}")})},
         "\"{\"a\":1.0,\"b\":\"x\",\"c\":{\"d\":[]}}\""},
    });
    // The second argument asks for the indented form; only the presence of a line break is
    // checked.
    const std::string pretty = Show(Call("json_stringify", {Call("json_parse", {T("{\"a\":1}")}), Value::Bool(true)}));
    EXPECT_NE(pretty.find('\n'), std::string::npos);

    // Nesting: 128 levels parse, 129 do not.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // nested(2) is "[[]]", so the depth is the number of arrays inside one another.
    Value out;
    EXPECT_TRUE(JSON_ParseToValue(&out.v, nested(128).c_str()));
    EXPECT_FALSE(JSON_ParseToValue(&out.v, nested(129).c_str()));
    // A null alone is reported as a failure although it is accepted inside an array. A null
    // pointer, in the next line, counts as success.
    EXPECT_FALSE(JSON_ParseToValue(&out.v, "null"));
    EXPECT_TRUE(JSON_ParseToValue(&out.v, nullptr));
}

TEST_F(JsonTest, BadCallsReport)
{
    // The 200 open brackets go past the 128 levels and are never closed; the message is the same
    // as for other broken text.
    Test_ExpectReports({
        {"json_stringify", {}, "json_stringify expects a parameter"},
        {"json_parse", {N(1)}, "json_parse : expects a string argument"},
        {"json_parse", {T("{\"a\":")}, "JSON parse error"},
        {"json_parse", {T("null")}, "JSON parse error"},
        {"json_parse", {T(std::string(200, '[').c_str())}, "JSON parse error"},
    });
}

TEST_F(JsonTest, DecodeWrapsAndBuildsDsStructures)
{
    // json_decode returns a map, so an array at the top is stored in it under "default", marked as
    // a list.
    const Value list = Call("json_decode", {T("[1,2]")});
    const Value inner = Call("ds_map_find_value", {list, T("default")});
    EXPECT_EQ(Say("ds_list_size", {inner}), "2");
    EXPECT_EQ(Say("ds_map_is_list", {list, T("default")}), "true");
    // Bare text loses its outer spaces and is kept as a string, and the number 7 is kept as its
    // text "7.00". A whole number too large for 32 bits stops at 2147483647 here, where json_parse
    // gives an int64. A leading byte order mark is skipped, and -1 stands for text that does not
    // parse.
    RunSteps({
        {"ds_map_find_value", {Call("json_decode", {T(" hello ")}), T("default")}, "\"hello\""},
        {"ds_map_find_value", {Call("json_decode", {N(7)}), T("default")}, "\"7.00\""},
        {"ds_map_find_value", {Call("json_decode", {T("\xEF\xBB\xBF{\"n\":5000000000}")}), T("n")}, "2147483647"},
        {"json_decode", {T("{\"unclosed")}, "-1"},
        {"json_encode", {N(-1)}, "\"\""},
        {"json_encode", {N(99)}, "\"\""},
    });
    const Value m = Call("json_decode", {T("{\"a\":null,\"b\":[null]}")});
    // The same null reads back differently by container: as a value of kind 3 from the map and as
    // undefined from the list.
    EXPECT_EQ(Say("ds_map_find_value", {m, T("a")}), "kind3");
    EXPECT_EQ(Say("ds_list_find_value", {Call("ds_map_find_value", {m, T("b")}), N(0)}), "undefined");
}

TEST_F(JsonTest, EncodeMapsWithNestedStructuresAndCycles)
{
    const Value map = Call("ds_map_create");
    const Value list = Call("ds_list_create");
    Call("ds_list_add", {list, N(1), T("two")});
    // The id is stored with a mark that it is a list, so the encoder writes the contents instead
    // of a number.
    Call("ds_map_add_list", {map, T("l"), list});
    EXPECT_EQ(Say("json_encode", {map}), "\"{\"l\":[1.0,\"two\"]}\"");
    // The map now contains itself. The encoder writes null where it meets the map again, which
    // keeps the output finite.
    Call("ds_map_add_map", {map, T("self"), map});
    EXPECT_EQ(Say("json_encode", {map}), "\"{\"l\":[1.0,\"two\"],\"self\":null}\"");

    // Text written by json_encode decodes to the same content.
    const Value back = Call("json_decode", {Call("json_encode", {map})});
    EXPECT_EQ(Say("ds_list_find_value", {Call("ds_map_find_value", {back, T("l")}), N(1)}), "\"two\"");
}

}  // namespace json_test
