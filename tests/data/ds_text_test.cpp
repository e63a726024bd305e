// The ds text format: pinned bytes, round trips of every kind, the older value versions and map
// text, unsupported kinds, and families of malformed texts made from good ones (every prefix, a bad
// digit at every place, counts larger than the text), which must fail cleanly and leave the
// structure empty.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/object.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "data/ds_text.h"
#include "support/ds_fixture.h"

namespace ds_text_test {

// Shared base for the tests of the text format. Structures are made and filled through the
// built-ins, so the first of a kind sits at index 0 and a second one at index 1; their text then
// comes either from Text or straight from a write built-in, and is compared or read back into
// another structure.
class DsTextTest : public DsTest {
protected:
    // The text a write built-in gives for the structure at index.
    static std::string Text(const char* builtin, int32_t index)
    {
        // The Value is kept in a local so that the characters behind the C string outlive the copy
        // into the returned std::string.
        const Value text = Call(builtin, {N(index)});
        return RValue_GetCString(&text.v);
    }
};

TEST_F(DsTextTest, PinnedBytes)
{
    // An empty list is just its header and a count: 2F010000 is 0x12F, or 303, with the low byte
    // first, and eight zero digits follow for no items.
    Call("ds_list_create");
    EXPECT_EQ(Text("ds_list_write", 0), "2F01000000000000");
    // After the count of 2 comes kind 0 with the double 1.0, whose bytes 3FF0000000000000 appear
    // reversed, then kind 1 with the byte length 2 and the bytes 61 62 for "ab".
    Call("ds_list_add", {N(0), N(1), T("ab")});
    EXPECT_EQ(Text("ds_list_write", 0),
              "2F010000"
              "02000000"
              "00000000"
              "000000000000F03F"
              "01000000"
              "02000000"
              "6162");

    Call("ds_map_create");
    // Header 0x193 is 403. The key is written before its value: kind 1, length 1, byte 61, then
    // kind 0 and 5.0, which is 4014000000000000 read from the high byte down.
    Call("ds_map_add", {N(0), T("a"), N(5)});
    EXPECT_EQ(Text("ds_map_write", 0),
              "930100000100000001000000010000006100000000"
              "0000000000001440");

    Call("ds_queue_create");
    // Header 203 is followed by three words: tail 1, head 0 and 16 slots. A queue writes its whole
    // slot array rather than just the waiting items, so the positions in it survive a round trip.
    Call("ds_queue_enqueue", {N(0), N(1)});
    std::string queue =
        "CB000000"
        "01000000"
        "00000000"
        "10000000"
        "00000000000000000000F03F";
    // The 15 unused slots are written as real zeros, 4 bytes of kind and 8 bytes of double each,
    // which makes 24 digits per slot.
    for (int i = 0; i < 15; ++i) queue += "000000000000000000000000";
    EXPECT_EQ(Text("ds_queue_write", 0), queue);

    Call("ds_stack_create");
    // Items follow header 103 in the order they were pushed. Kind 7 carries 4 bytes, here 0x12F
    // for 303, kind 10 carries 8 bytes, and kind 5 for undefined carries nothing after its number.
    Call("ds_stack_push", {N(0), Value::Int32(303), Value::Int64(-1), Undefined()});
    EXPECT_EQ(Text("ds_stack_write", 0),
              "67000000"
              "03000000"
              "070000002F010000"
              "0A000000FFFFFFFFFFFFFFFF"
              "05000000");

    Call("ds_priority_create");
    // The built-in takes the value first and the priority second, but the text has them the other
    // way round: 2.0 comes before "v". Header 0x1F7 is 503.
    Call("ds_priority_add", {N(0), T("v"), N(2)});
    EXPECT_EQ(Text("ds_priority_write", 0),
              "F7010000"
              "01000000"
              "000000000000000000000040"
              "010000000100000076");

    DsGrid_Create(2, 1);
    // Header 0x25B is 603, followed by 2 columns and 1 row. The untouched cell is a real zero, and
    // the bool at column 1 is kind 13 with its truth stored as the double 1.0.
    Call("ds_grid_set", {N(0), N(1), N(0), Value::Bool(true)});
    EXPECT_EQ(Text("ds_grid_write", 0),
              "5B020000"
              "02000000"
              "01000000"
              "000000000000000000000000"
              "0D000000000000000000F03F");
}

// Every kind round-trips values of every kind the format carries.
TEST_F(DsTextTest, EveryKindReadsBackEqual)
{
    Value nested = Array({1, 2});
    Value outer = Array({0});
    // Puts the inner array into the slot of the outer one, giving [[1,2]], so that reading has to
    // recurse.
    RValue_Assign(&outer.v.arr->items[0], &nested.v);
    // Chosen for what a careless reader would lose: 2 to the 50th does not fit 32 bits, -0.0
    // differs from 0 by its sign bit alone, and the empty string has a length but no bytes.
    const std::vector<Value> values = {N(1.5),      T("text"), T(""),   Value::Int32(-7), Value::Int64(int64_t{1} << 50), Value::Bool(true),
                                       Undefined(), outer,     N(-0.0), Value::Ref(12)};
    Call("ds_list_create");
    Call("ds_stack_create");
    Call("ds_queue_create");
    Call("ds_priority_create");
    Call("ds_map_create");
    // Five columns by two rows give exactly one cell for each of the ten values.
    DsGrid_Create(5, 2);
    int i = 0;
    // The running number i keeps priorities and map keys distinct and picks the grid cell: value 7
    // goes to column 7 % 5 = 2, row 7 / 5 = 1.
    for (const Value& v : values) {
        Call("ds_list_add", {N(0), v});
        Call("ds_stack_push", {N(0), v});
        Call("ds_queue_enqueue", {N(0), v});
        Call("ds_priority_add", {N(0), v, N(i)});
        Call("ds_map_add", {N(0), N(i), v});
        Call("ds_grid_set", {N(0), N(i % 5), N(i / 5), v});
        ++i;
    }
    Call("ds_queue_dequeue", {N(0)});  // a queue with an emptied slot before its head
    // The built-ins for one kind. The grid is created as 1 by 1 on purpose, since reading the text
    // must then resize it to 5 by 2.
    struct Kind {
        const char* create;
        const char* write;
        const char* read;
        std::vector<Value> createArgs;
    } kinds[] = {
        {"ds_list_create", "ds_list_write", "ds_list_read", {}},    {"ds_stack_create", "ds_stack_write", "ds_stack_read", {}},
        {"ds_queue_create", "ds_queue_write", "ds_queue_read", {}}, {"ds_priority_create", "ds_priority_write", "ds_priority_read", {}},
        {"ds_map_create", "ds_map_write", "ds_map_read", {}},       {"ds_grid_create", "ds_grid_write", "ds_grid_read", {N(1), N(1)}},
    };
    // Writing, reading into a fresh structure and writing again must give the same text, which
    // covers layout details such as the queue's head along with the values. The originals hold
    // index 0, so the copies land at index 1.
    for (const Kind& k : kinds) {
        const Value text = Call(k.write, {N(0)});
        const Value copy = CallWith(k.create, k.createArgs);
        Call(k.read, {copy, text});
        EXPECT_EQ(Show(Call(k.write, {copy})), Show(text)) << k.read;
    }
    // The values themselves, through the list.
    std::string expected;
    // Equal texts alone would not notice a value that is altered in the same way on each pass, so
    // the list copy is also compared item by item with the values that went in.
    for (const Value& v : values) expected += Show(v) + ";";
    std::string got;
    for (int j = 0; j < static_cast<int>(values.size()); ++j) got += Say("ds_list_find_value", {N(1), N(j)}) + ";";
    EXPECT_EQ(got, expected);
    // The whole round trip must have raised no error.
    EXPECT_EQ(errors.Take(), "");
}

TEST_F(DsTextTest, MarksAreNotWritten)
{
    Call("ds_list_create");
    Call("ds_map_create");
    Call("ds_list_add", {N(0), N(0)});
    // The mark says that the number 0 in the list stands for map 0, which makes the list
    // responsible for that map.
    Call("ds_list_mark_as_map", {N(0), N(0)});
    const Value text = Call("ds_list_write", {N(0)});
    Call("ds_list_create");
    Call("ds_list_read", {N(1), text});
    EXPECT_EQ(Say("ds_list_is_map", {N(1), N(0)}), "false");
    // Had the mark travelled with the text, destroying the copy would take map 0 along with it.
    // The second argument of ds_exists, 1, asks for a map.
    Call("ds_list_destroy", {N(1)});
    EXPECT_EQ(Say("ds_exists", {N(0), N(1)}), "1");
}

TEST_F(DsTextTest, UnsupportedKindsAndLoopingArrays)
{
    Call("ds_list_create");
    auto* method = new CScriptRef();
    Value s = Value::Of(KIND_OBJECT, 0);
    s.v.obj = method;
    // The 2 placed after the object shows whether reading stays in step: whatever is written for
    // an unsupported value must take up one item, or the 2 would not be found at index 1.
    Call("ds_list_add", {N(0), s, N(2)});
    {
        CaptureConsole console;
        ConsoleCapture release(OutputConsole);
        const Value text = Call("ds_list_write", {N(0)});
        EXPECT_EQ(release.text(), "Attempting to WriteValue for unsupported type 6\n");
        Call("ds_list_create");
        Call("ds_list_read", {N(1), text});
        EXPECT_EQ(Say("ds_list_find_value", {N(1), N(0)}), "undefined");
        EXPECT_EQ(Say("ds_list_find_value", {N(1), N(1)}), "2");
        // Drops the message of the write so that the next comparison sees just what the read
        // prints.
        release.Clear();
        // Header 303, a count of 1 and then kind 9, which the reader does not support.
        Call("ds_list_read", {N(1), T("2F0100000100000009000000")});
        EXPECT_EQ(release.text(), "Attempting to ReadValue for unsupported type 9\n");
        EXPECT_EQ(Say("ds_list_find_value", {N(1), N(0)}), "undefined");
    }
    // An array that holds itself is written once, its inner self as an empty array.
    Value a = Array({0});
    // Makes the array its own first item. Without a check for loops the writer would recurse with
    // no end.
    RValue_Assign(&a.v.arr->items[0], &a.v);
    Call("ds_list_clear", {N(0)});
    Call("ds_list_add", {N(0), a});
    const Value text = Call("ds_list_write", {N(0)});
    Call("ds_list_read", {N(1), text});
    EXPECT_EQ(Say("ds_list_find_value", {N(1), N(0)}), "[[]]");
    // Breaks the loop before the array goes out of scope, so that it no longer refers to itself
    // when it is released.
    RValue_Assign(&a.v.arr->items[0], N(0).p());
}

TEST_F(DsTextTest, OlderValueVersions)
{
    using dstext::Writer;
    // x01: arrays are rows of values; kinds that carry nothing come back empty or undefined.
    Writer v2;
    // Header 301 selects the oldest of these layouts. An array is kind 2, a row count, then a
    // length and the values for each row: here 2 rows, of length 1 and length 0.
    v2.I32(301);
    v2.I32(4);
    v2.I32(2), v2.I32(2), v2.I32(1), v2.I32(0), v2.F64(1), v2.I32(0);  // [[1], []]
    v2.I32(6);                                                         // a struct: undefined
    // In this version nothing follows kind 7, so it reads as 0. A reader that took four more bytes
    // would swallow the kind of the string after it and lose its place.
    v2.I32(7);                                                         // an int32 without payload
    v2.I32(1), v2.Text("s");
    // x02: an array is either one counted row or rows.
    Writer v3;
    // Header 302. A row count of 1 gives a flat array, so the first item is [5,"x"] and not
    // [[5,"x"]], while a count of 2 gives nested rows. Kind 7 does carry its number here.
    v3.I32(302);
    v3.I32(2);
    v3.I32(2), v3.I32(1), v3.I32(2), v3.I32(0), v3.F64(5), v3.I32(1), v3.Text("x");                                // [5, "x"]
    v3.I32(2), v3.I32(2), v3.I32(1), v3.I32(0), v3.F64(1), v3.I32(2), v3.I32(7), v3.I32(2), v3.I32(7), v3.I32(3);  // [[1], [2, 3]]
    // Legacy: kind, number and text for every value.
    Writer legacy;
    // The header is the same 303 as in the current layout, so it cannot tell the two apart; the
    // third argument of ds_list_read does that. The field that a kind does not use is still
    // present, as 0 or an empty text.
    legacy.I32(303);
    legacy.I32(2);
    legacy.I32(1), legacy.F64(0), legacy.Text("hello");
    legacy.I32(0), legacy.F64(2.5), legacy.Text("");
    struct Case {
        std::string text;
        bool legacy;
        const char* items;
    } cases[] = {
        {v2.Hex(), false, "[[1],[]];undefined;i32:0;\"s\";"},
        {v3.Hex(), false, "[5,\"x\"];[[1],[i32:2,i32:3]];"},
        {legacy.Hex(), true, "\"hello\";2.5;"},
    };
    Call("ds_list_create");
    // One list serves all cases, because a read replaces what the list held. Looping up to its
    // Size also catches items beyond the expected ones.
    for (const Case& c : cases) {
        Call("ds_list_read", {N(0), T(c.text.c_str()), N(c.legacy ? 1 : 0)});
        std::string items;
        for (int i = 0; i < g_DS.lists.Find(0)->Size(); ++i) items += Say("ds_list_find_value", {N(0), N(i)}) + ";";
        EXPECT_EQ(items, c.items) << c.text;
    }
}

TEST_F(DsTextTest, OlderMapText)
{
    Call("ds_map_create");
    // Older map text is a list of entries, kind:key:value, parted by commas. Judging by the cases,
    // kind 0 has two numbers, 1 a text key and a number, 3 two texts. Texts are hex bytes; numbers
    // are doubles with the high byte first, unlike the current format. A repeated key is kept
    // twice.
    struct Case {
        const char* text;
        bool ok;
        const char* keys;
        const char* values;
    } cases[] = {
        {"1:6162:3FF0000000000000", true, "[\"ab\"]", "[1]"},
        {"1:6162:3ff0000000000000", true, "[\"ab\"]", "[1]"},
        {"1:6162:3FF0000000000000,3:6364:6566", true, "[\"cd\",\"ab\"]", "[\"ef\",1]"},  // bucket order
        {"1:6162:3FF0000000000000,1:6162:4000000000000000", true, "[\"ab\",\"ab\"]", "[1,2]"},
        {"0:4000000000000000:3FF0000000000000", true, "[2]", "[1]"},
        {"1:6162:3FF00000", false, "undefined", "undefined"},
        {"1:6162:3FF0000000000000,", false, "undefined", "undefined"},
        {"1:616:3FF0000000000000", false, "undefined", "undefined"},
        {"1:6162", false, "undefined", "undefined"},
        {"1:6G62:3FF0000000000000", false, "undefined", "undefined"},
        {"x", false, "undefined", "undefined"},
        {"", false, "undefined", "undefined"},
    };
    for (const Case& c : cases) {
        // Gives the map an entry before each read. It must be gone afterwards whether the text was
        // accepted or refused, and a map left empty shows as undefined for both keys and values.
        Call("ds_map_add", {N(0), T("left over"), N(0)});
        EXPECT_EQ(g_DS.maps.Find(0)->ReadText(c.text), c.ok) << c.text;
        EXPECT_EQ(Say("ds_map_keys_to_array", {N(0)}), c.keys) << c.text;
        EXPECT_EQ(Say("ds_map_values_to_array", {N(0)}), c.values) << c.text;
    }
}

// ---- malformed texts ----------------------------------------------------------------------------------

// One kind: a good text, its reader on the structure at index 0, and the structure's size.
struct Reader {
    const char* kind;
    // Returns whether the text was accepted.
    std::function<bool(const char* text)> read;
    // Zero means that the structure was emptied.
    std::function<int32_t()> size;
    bool clearsOnRefusedHeader;  // maps clear before they look at the header
};

// The order, list, stack, queue, priority, map, grid, matches the texts that Fill returns and the
// reader numbers in the count cases, so a change here must be made there too. The lambdas look
// index 0 up when called, so the structures must exist by then. A queue is measured in slots and a
// grid in cells.
std::vector<Reader> Readers()
{
    return {
        {"list", [](const char* t) { return g_DS.lists.Find(0)->ReadText(t, false); }, [] { return g_DS.lists.Find(0)->Size(); }, false},
        {"stack", [](const char* t) { return g_DS.stacks.Find(0)->ReadText(t, false); }, [] { return g_DS.stacks.Find(0)->Size(); }, false},
        {"queue", [](const char* t) { return g_DS.queues.Find(0)->ReadText(t, false); }, [] { return g_DS.queues.Find(0)->SlotCount(); },
         false},
        {"priority", [](const char* t) { return g_DS.priorities.Find(0)->ReadText(t, false); },
         [] { return g_DS.priorities.Find(0)->Size(); }, false},
        {"map", [](const char* t) { return g_DS.maps.Find(0)->ReadText(t); }, [] { return g_DS.maps.Find(0)->Size(); }, true},
        {"grid", [](const char* t) { return g_DS.grids.Find(0)->ReadText(t, false); },
         [] { return g_DS.grids.Find(0)->Cols() * g_DS.grids.Find(0)->Rows(); }, false},
    };
}

class DsTextFaultTest : public DsTextTest {
protected:
    // Fills index 0 of every kind with two values (one an array) and gives each kind's text.
    std::vector<std::string> Fill()
    {
        const Value a = Array({1, 2});
        Call("ds_list_create");
        Call("ds_list_add", {N(0), T("ab"), a});
        Call("ds_stack_create");
        Call("ds_stack_push", {N(0), T("ab"), a});
        Call("ds_queue_create");
        Call("ds_queue_enqueue", {N(0), T("ab"), a});
        Call("ds_priority_create");
        // The array is the value here and "ab" its priority, so this structure has a single entry.
        Call("ds_priority_add", {N(0), a, T("ab")});
        Call("ds_map_create");
        Call("ds_map_add", {N(0), T("ab"), a});
        DsGrid_Create(1, 2);
        // Only the lower cell is set; the upper one keeps the grid's starting value.
        Call("ds_grid_set", {N(0), N(0), N(1), a});
        return {Text("ds_list_write", 0),     Text("ds_stack_write", 0), Text("ds_queue_write", 0),
                Text("ds_priority_write", 0), Text("ds_map_write", 0),   Text("ds_grid_write", 0)};
    }
};

TEST_F(DsTextFaultTest, EveryPrefixAndEveryBadDigitFailsCleanly)
{
    const std::vector<std::string> texts = Fill();
    const std::vector<Reader> readers = Readers();
    for (size_t k = 0; k < readers.size(); ++k) {
        const Reader& r = readers[k];
        const std::string& good = texts[k];
        const int32_t full = r.size();
        // A structure of size 0 could not show the difference between content that was kept and
        // content that was cleared.
        ASSERT_GT(full, 0) << r.kind;
        ASSERT_TRUE(r.read(good.c_str())) << r.kind;
        for (size_t cut = 0; cut < good.size(); ++cut) {
            // Loads the good text again before each cut, since the failed read before it may have
            // emptied the structure.
            ASSERT_TRUE(r.read(good.c_str()));
            const std::string prefix = good.substr(0, cut);
            EXPECT_FALSE(r.read(prefix.c_str())) << r.kind << " cut at " << cut;
            // The header is 4 bytes, or 8 digits. A cut at 7 leaves it incomplete and the old
            // content stays, except in maps; a cut at 8 passes the header but lacks the count, and
            // by then the structure has been cleared.
            const bool headerRead = cut >= 8;
            EXPECT_EQ(r.size(), headerRead || r.clearsOnRefusedHeader ? 0 : full) << r.kind << " cut at " << cut;
        }
        for (size_t at = 0; at < good.size(); ++at) {
            ASSERT_TRUE(r.read(good.c_str()));
            std::string bad = good;
            // G is the first letter after the hex digits, so one wrong character at any place must
            // make the read fail, even inside a number whose value would not matter.
            bad[at] = 'G';
            EXPECT_FALSE(r.read(bad.c_str())) << r.kind << " bad digit at " << at;
            EXPECT_EQ(r.size(), at >= 8 || r.clearsOnRefusedHeader ? 0 : full) << r.kind << " bad digit at " << at;
        }
        // The good text with an odd digit left over still reads; another kind's header is refused.
        EXPECT_TRUE(r.read((good + "7").c_str())) << r.kind;
        EXPECT_EQ(r.size(), full);
        // Takes the text of the next kind, the grid wrapping round to the list. It is well formed,
        // so the header is the reason for refusing it.
        const std::string& other = texts[(k + 1) % texts.size()];
        EXPECT_FALSE(r.read(other.c_str()));
        EXPECT_EQ(r.size(), r.clearsOnRefusedHeader ? 0 : full) << r.kind;
    }
}

TEST_F(DsTextFaultTest, CountsLargerThanTheTextAreRefused)
{
    // The texts are not needed here, but the call creates and fills the structures at index 0 that
    // the readers look up.
    Fill();
    using dstext::Writer;
    // Builds a text from 32-bit words, which is enough for headers, kinds and counts.
    auto text = [](std::initializer_list<int32_t> words) {
        Writer w;
        for (int32_t x : words) w.I32(x);
        return w.Hex();
    };
    const std::vector<Reader> readers = Readers();
    // Several sizes are picked to wrap in 32-bit arithmetic: 65536 * 65536 and 0x40000000 * 4 are
    // both 2 to the 32nd, which leaves 0. The words after a queue's header are tail, head and
    // slots, so 2, 3, 4 puts the head past the tail.
    struct Case {
        size_t reader;
        std::string text;
        const char* what;
    } cases[] = {
        {0, text({303, 0x7FFFFFFF}), "list count"},
        {0, text({303, -1}), "negative list count"},
        {0, text({303, 1, 1, 0x7FFFFFFF}), "string length"},
        {0, text({303, 1, 1, -5}), "negative string length"},
        {0, text({303, 1, 2, 0x40000000}), "array count"},
        {1, text({103, 1000}), "stack count"},
        {2, text({203, 1, 0, 0x10000000}), "queue slots"},
        {2, text({203, 2, 3, 4, 0, 0, 0, 0}), "queue head past its tail"},
        {2, text({203, 5, 0, 1, 0, 0, 0}), "queue tail past its slots"},
        {3, text({503, 0x40000000}), "priority count"},
        {4, text({403, 0x20000000}), "map count"},
        {5, text({603, 65536, 65536}), "grid size"},
    };
    for (const Case& c : cases) {
        const Reader& r = readers[c.reader];
        EXPECT_FALSE(r.read(c.text.c_str())) << c.what;
        // The headers are good, so each of these structures has been cleared by the time its count
        // is refused.
        EXPECT_EQ(r.size(), 0) << c.what;
    }
    // Arrays nested past the limit.
    Writer deep;
    deep.I32(303);
    deep.I32(1);
    // Writes one array more than kMaxDepth, each holding a single item, and the innermost holds
    // undefined. The text is complete otherwise, so the depth is what gets it refused.
    for (int i = 0; i <= dstext::kMaxDepth; ++i) deep.I32(2), deep.I32(1);
    deep.I32(5);
    EXPECT_FALSE(readers[0].read(deep.Hex().c_str()));
    EXPECT_EQ(readers[0].size(), 0);
}

}  // namespace ds_text_test
