// The string built-ins: positions and lengths in code points over multi-byte and empty texts,
// clamping of out-of-range positions, searches, edits, case and the texts of other kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gc.h"
#include "script/builtins.h"
#include "script/math_registration.h"
#include "support/builtin_call.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"

namespace string_builtins_test {

// Calls the string built-ins by name through Test_Call and compares their results and reports with
// fixed expectations. R and S wrap C++ numbers and byte strings as the script values passed in.
// Positions count from 1 and in characters, except in the byte built-ins, which count bytes, so
// the texts mix one-byte and multi-byte letters to tell the two apart. Each test opens an
// ErrorScope before its calls, because the scope decides whether a report is raised to
// RaisedMessage or the call returns.
Value R(double x) { return Value::Real(x); }
Value S(const char* s) { return Value::Str(s); }

class StringBuiltins : public MathFamilyTest {};

// One row of the table. The arguments must hold at least one value, because the failure message
// prints args[0].
struct Case {
    const char* name;
    std::vector<Value> args;
    Value expected;
};

TEST_F(StringBuiltins, ResultsByTable)
{
    ErrorScope errors(true);
    // Five characters in six bytes: the é takes bytes 2 and 3, so everything after it has a byte
    // position one higher than its character position.
    const char* hello = "h\xC3\xA9llo";  // héllo
    // Out-of-range positions are not treated alike. Copying from 0 starts at the first character,
    // while deleting from 0 changes nothing. string_ord_at on "ab" gives 0 at position 3, just
    // past the end, but -1 at 4. string_byte_at clamps, so -5 reads 'a' and 99 reads 'b'. Counting
    // overlaps, so "aa" is found twice in "aaa", while replacing continues after the match and
    // turns "aaaa" into "aa". ansi_char keeps the low byte: 0x141 becomes 0x41, 'A'.
    const Case cases[] = {
        {"string_length", {S(hello)}, R(5)},
        {"string_byte_length", {S(hello)}, R(6)},
        {"string_length", {S("")}, R(0)},
        {"string_length", {R(12.5)}, R(5)},  // the text form "12.50"
        {"string_char_at", {S(hello), R(2)}, S("\xC3\xA9")},
        {"string_char_at", {S(hello), R(0)}, S("h")},
        {"string_char_at", {S(hello), R(9)}, S("")},
        {"string_ord_at", {S(hello), R(2)}, R(233)},
        {"string_ord_at", {S("ab"), R(3)}, R(0)},
        {"string_ord_at", {S("ab"), R(4)}, R(-1)},
        {"string_byte_at", {S(hello), R(2)}, R(0xC3)},
        {"string_byte_at", {S("ab"), R(-5)}, R('a')},
        {"string_byte_at", {S("ab"), R(99)}, R('b')},
        {"string_byte_at", {S(""), R(1)}, R(0)},
        {"string_copy", {S("abcdef"), R(0), R(3)}, S("abc")},
        {"string_copy", {S("abc"), R(5), R(2)}, S("")},
        {"string_copy", {S(hello), R(2), R(2)}, S("\xC3\xA9l")},
        {"string_copy", {S("abc"), R(2), R(-1)}, S("")},
        {"string_delete", {S("abcdef"), R(0), R(2)}, S("abcdef")},
        {"string_delete", {S("abcdef"), R(2), R(2)}, S("adef")},
        {"string_delete", {S(hello), R(2), R(99)}, S("h")},
        {"string_insert", {S("XY"), S("abc"), R(2)}, S("aXYbc")},
        {"string_insert", {S("XY"), S("abc"), R(99)}, S("abcXY")},
        {"string_insert", {S("XY"), S("abc"), R(-3)}, S("XYabc")},
        {"string_pos", {S(""), S("abc")}, R(1)},
        {"string_pos", {S("l"), S(hello)}, R(3)},
        {"string_pos", {S("abcd"), S("abc")}, R(0)},
        {"string_pos", {S("\xA9"), S(hello)}, R(0)},  // a byte inside a character never starts a match
        {"string_pos", {S("!"), S("abcdefghijklmnop\xC3\xA9qrstuvwxyz0123456789!")}, R(38)},
        {"string_count", {S("\xA9"), S("\xC3\xA9\xC3\xA9")}, R(0)},
        {"string_pos_ext", {S("b"), S("abcb"), R(3)}, R(4)},
        {"string_pos_ext", {S("b"), S("abcb"), R(-1)}, R(0)},
        {"string_last_pos", {S("b"), S("abcb")}, R(4)},
        {"string_last_pos", {S("l"), S(hello)}, R(4)},
        {"string_last_pos", {S(""), S("abc")}, R(3)},
        {"string_last_pos", {S("x"), S("")}, R(0)},
        {"string_last_pos_ext", {S("b"), S("abcb"), R(3)}, R(2)},
        {"string_last_pos_ext", {S("c"), S("abc"), R(10)}, R(3)},
        {"string_count", {S("aa"), S("aaa")}, R(2)},
        {"string_count", {S(""), S("abc")}, R(3)},
        {"string_count", {S("\xC3\xA9"), S("\xC3\xA9\xC3\xA9x")}, R(2)},
        {"string_replace", {S("aaaa"), S("aa"), S("a")}, S("aaa")},
        {"string_replace_all", {S("aaaa"), S("aa"), S("a")}, S("aa")},
        {"string_replace_all", {S("abc"), S(""), S("x")}, S("abc")},
        {"string_replace_all", {S(hello), S("l"), S("\xE2\x82\xAC")}, S("h\xC3\xA9\xE2\x82\xAC\xE2\x82\xACo")},
        {"string_starts_with", {S("abc"), S("ab")}, Value::Bool(true)},
        {"string_starts_with", {S("abc"), S("")}, Value::Bool(true)},
        {"string_ends_with", {S("abc"), S("abcd")}, Value::Bool(false)},
        {"string_ends_with", {S(hello), S("lo")}, Value::Bool(true)},
        {"string_repeat", {S("ab"), R(3)}, S("ababab")},
        {"string_repeat", {S("ab"), R(0)}, S("")},
        {"string_upper", {S(hello)}, S("H\xC3\x89LLO")},
        {"string_lower", {S("\xC3\x89T\xC3\x89 ABC")}, S("\xC3\xA9t\xC3\xA9 abc")},
        {"string_letters",
         {S("a1-\xC3\xA9"
            "B2")},
         S("aB")},
        {"string_digits",
         {S("a1-\xC3\xA9"
            "B2")},
         S("12")},
        {"string_lettersdigits",
         {S("a1-\xC3\xA9"
            "B2")},
         S("a1B2")},
        {"chr", {R(0x20AC)}, S("\xE2\x82\xAC")},
        {"chr", {R(0)}, S("")},
        {"ansi_char", {R(0x141)}, S("A")},
        {"ansi_char", {R(256)}, S("")},
        {"ord", {S("\xE2\x82\xAC")}, R(0x20AC)},
        {"ord", {S("")}, R(0)},
    };
    for (const Case& c : cases) {
        const Value got = Test_Call(c.name, c.args);
        // Many rows share a built-in name, so the first argument is printed too, to tell which row
        // failed.
        EXPECT_TRUE(SameValue(got.v, c.expected.v)) << c.name << " " << Test_Text(c.args[0]);
    }
}

TEST_F(StringBuiltins, SetByteAtCopiesAndReportsOutsideTheText)
{
    ErrorScope errors(true);
    const Value text = S("abc");
    // The value is cut to its low byte: 0x178 becomes 0x78, 'x', which replaces byte 2. The
    // built-in returns a new text, and the next check holds the argument to its old content.
    EXPECT_EQ(Test_Call("string_set_byte_at", {text, R(2), R(0x178)}).Text(), "axc");
    EXPECT_EQ(text.Text(), "abc");
    // The text has three bytes, so position 4 is the first one past the end that must be reported.
    EXPECT_EQ(RaisedMessage([&] {
                  Test_Call("string_set_byte_at", {text, R(4), R(65)});
              }),
              "string_set_byte_at : index beyond end of string");
    // This inner scope switches raising off, so the call comes back after its report and its
    // result can be checked: the text unchanged. Position 0 lies outside just as 4 does.
    ErrorScope shown(false);
    EXPECT_EQ(Test_Call("string_set_byte_at", {text, R(0), R(65)}).Text(), "abc");
}

// Invalid sequences at the end of a text: every built-in stays inside it (ASan watches).
TEST_F(StringBuiltins, InvalidSequencesAtTheEnd)
{
    // A sequence cut short at the end of the text is one character (its missing bits read as 0),
    // never a read past the text. Each row: the text, then its results in the order of the calls
    // below, bytes from 0x80 up shown as '?'.
    struct Case {
        // Each text ends in a lead byte without its full sequence, or is a lone continuation byte.
        const char* text;
        // Holds 43 fields, each closed by '|': 5 from the first loop, 7 for each of the 5
        // positions, and 3 at the end. For \xE2\x82 the ord field is 8320, which is 0x2080: the
        // lead byte gives 0x2000, the second 0x80, and the missing third adds 0.
        const char* results;
    } cases[] = {
        {"ab\xF0", "3|AB?|ab?|ab|97|a|97|ab?|ab?|zab?|0|0|a|97|ab?||zab?|0|0|b|98|b?|a|azb?|0|2|?|0|?|ab|abz?|0|2||0||ab?|ab?z|0|2|0|ab?|3|"},
        {"\xE2\x82", "1|??|??||8320|??|8320|??|??|z??|0|0|??|8320|??||z??|0|0||0||??|??z|0|0||-1||??|??z|0|0||-1||??|??z|0|0|0|??|1|"},
        {"\x80", "0|?|?||0|?|0|?|?|z?|0|0|?|0|?||z?|0|0||0||?|?z|0|0||-1||?|?z|0|0||-1||?|?z|0|0|0|?|1|"},
        {"x\xC3", "2|X?|x??|x|120|x|120|x?|x?|zx?|0|0|x|120|x?||zx?|0|0|?|192|?|x|xz?|0|0||0||x?|x?z|0|0||-1||x?|x?z|0|0|0|x?|2|"},
    };
    ErrorScope errors(true);
    for (const Case& c : cases) {
        const Value t = S(c.text);
        std::string got;
        // Appends one result to the row. The closing bar keeps empty results visible as "||", so a
        // missing field cannot pass for an empty one.
        auto note = [&](const Value& v) {
            std::string text = Test_Text(v);
            // The cast matters where plain char is signed: bytes from 0x80 up would be negative
            // there and the comparison would never hold.
            for (char& ch : text)
                if (static_cast<unsigned char>(ch) >= 0x80) ch = '?';
            got += text + "|";
        };
        for (const char* name : {"string_length", "string_upper", "string_lower", "string_letters", "ord"}) note(Test_Call(name, {t}));
        // Runs from before the first character to past the end of the longest text, whose three
        // characters make 4 the first position outside.
        for (double p : {0.0, 1.0, 2.0, 3.0, 4.0}) {
            note(Test_Call("string_char_at", {t, R(p)}));
            note(Test_Call("string_ord_at", {t, R(p)}));
            note(Test_Call("string_copy", {t, R(p), R(5)}));
            note(Test_Call("string_delete", {t, R(p), R(5)}));
            note(Test_Call("string_insert", {S("z"), t, R(p)}));
            // Looks for a continuation byte, which may not match inside the cut sequence, so this
            // field is 0 in every row.
            note(Test_Call("string_pos_ext", {S("\x82"), t, R(p)}));
            note(Test_Call("string_last_pos_ext", {S("b"), t, R(p)}));
        }
        // Counting and replacing follow the same rule as the search: the count is 0 and the text
        // comes back unchanged.
        note(Test_Call("string_count", {S("\x82"), t}));
        note(Test_Call("string_replace_all", {t, S("\x82"), S("y")}));
        note(Test_Call("string_last_pos", {S(""), t}));
        // The row is compared as one string, so adding or moving a call above shifts the fields of
        // all four rows.
        EXPECT_EQ(got, c.results);
    }
}

// A text is refused where a number is expected, although the table shows the reverse being
// converted. An unset value is refused even as a text. These messages count arguments from 1.
TEST_F(StringBuiltins, WrongKindsAreReportedByTheReaders)
{
    ErrorScope raising(true);
    EXPECT_EQ(RaisedMessage([] {
                  Test_Call("string_copy", {S("abc"), S("x"), R(1)});
              }),
              "string_copy argument 2 incorrect type (string) expecting a Number (QZGI32)");
    EXPECT_EQ(RaisedMessage([] { Test_Call("string_length", {Value::Unset()}); }),
              "string_length argument 1 incorrect type (unknown) expecting a String (QZGS)");
}

}  // namespace string_builtins_test
