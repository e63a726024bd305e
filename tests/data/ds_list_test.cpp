// ds lists: growth, the slots beyond the size, the list built-ins with their messages, sorting
// (mixed kinds included) and the seeded shuffle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ds_list.h"
#include "script/random.h"
#include "support/ds_fixture.h"

namespace ds_list_test {

using DsListTest = DsTest;

// Runs the list built-ins by name and compares what a list then holds, joined into one line of
// text, with the expected text. Each test creates its own lists and expects the first to get index
// 0 and the next index 1, so the create calls must come before the literal indices are used.
// Reports pile up in errors until Take hands them over and empties it, so a check for an empty
// text covers everything since the last Take. The capacity and the random state are read directly,
// since no item text would show them.
std::string Items(int32_t list)
{
    std::string s;
    const CDS_List* l = g_DS.lists.Find(list);
    // A list that does not exist gives the same empty text as an empty list, so a check for ""
    // alone does not show that the list is alive.
    for (int32_t i = 0; l && i < l->Size(); ++i) s += (i ? "," : "") + Show(*l->GetItem(i));
    return s;
}

// The capacity grows by the larger of 16 and an eighth of itself. Up to 128 the two agree or 16
// wins; then 144 / 8 = 18 gives 162, 162 / 8 = 20 gives 182 and 182 / 8 = 22 gives 204, which is
// enough for the 200 adds.
TEST_F(DsListTest, GrowsBySixteenThenByAnEighth)
{
    Call("ds_list_create");
    std::vector<int32_t> capacities;
    for (int i = 0; i < 200; ++i) {
        Call("ds_list_add", {N(0), N(i)});
        const int32_t c = g_DS.lists.Find(0)->Capacity();
        // Only a change of capacity is recorded, so the 200 adds leave 12 entries.
        if (capacities.empty() || capacities.back() != c) capacities.push_back(c);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
}

// A set past the end makes the slots in between part of the list without writing them, so what
// they last held becomes visible: 0 in a fresh list, undefined after a clear, 0 where a delete
// moved the tail down.
TEST_F(DsListTest, SlotsBeyondTheSizeShowWhatTheyLastHeld)
{
    Call("ds_list_create");
    Call("ds_list_set", {N(0), N(5), T("v")});
    EXPECT_EQ(Items(0), "0,0,0,0,0,\"v\"");
    Call("ds_list_clear", {N(0)});
    Call("ds_list_set", {N(0), N(5), T("v")});
    EXPECT_EQ(Items(0), "undefined,undefined,undefined,undefined,undefined,\"v\"");

    Call("ds_list_clear", {N(0)});
    Call("ds_list_add", {N(0), T("a"), T("b"), T("c")});
    Call("ds_list_delete", {N(0), N(0)});
    EXPECT_EQ(Items(0), "\"b\",\"c\"");
    Call("ds_list_set", {N(0), N(2), T("d")});  // the slot that held c was vacated to 0
    EXPECT_EQ(Items(0), "\"b\",\"c\",\"d\"");
    // Deleting the last item vacates slot 2 to 0, so the set at 3 that follows brings that 0 into
    // view between c and e.
    Call("ds_list_delete", {N(0), N(2)});
    Call("ds_list_set", {N(0), N(3), T("e")});
    EXPECT_EQ(Items(0), "\"b\",\"c\",0,\"e\"");
}

// The steps share one list and build on each other, so a row cannot be moved or dropped without
// changing the expected items of the rows after it.
TEST_F(DsListTest, Builtins)
{
    Call("ds_list_create");
    // An insert at the size appends (3 into three items), while one past it or below 0 is ignored.
    // The text 3 finds the number 3. Marking returns the plain value, or -1 out of range, and the
    // mark shows here as "!" although find_value still gives 3. set_post returns what the slot
    // held before, 0 for the new slot 6 and then 5, and set_pre returns the value just written.
    struct Step {
        const char* name;
        std::vector<Value> args;
        const char* result;
        const char* items;
    } steps[] = {
        {"ds_list_add", {N(0), N(1), N(3), N(2)}, "undefined", "1,3,2"},
        {"ds_list_insert", {N(0), N(3), T("end")}, "undefined", "1,3,2,\"end\""},
        {"ds_list_insert", {N(0), N(5), T("x")}, "undefined", "1,3,2,\"end\""},
        {"ds_list_insert", {N(0), N(-1), T("x")}, "undefined", "1,3,2,\"end\""},
        {"ds_list_insert", {N(0), N(0), T("start")}, "undefined", "\"start\",1,3,2,\"end\""},
        {"ds_list_replace", {N(0), N(0), N(7)}, "undefined", "7,1,3,2,\"end\""},
        {"ds_list_replace", {N(0), N(9), N(7)}, "undefined", "7,1,3,2,\"end\""},
        {"ds_list_delete", {N(0), N(4)}, "undefined", "7,1,3,2"},
        {"ds_list_delete", {N(0), N(4)}, "undefined", "7,1,3,2"},
        {"ds_list_size", {N(0)}, "4", nullptr},
        {"ds_list_empty", {N(0)}, "0", nullptr},
        {"ds_list_find_index", {N(0), N(3)}, "2", nullptr},
        {"ds_list_find_index", {N(0), T("3")}, "2", nullptr},
        {"ds_list_find_index", {N(0), N(4)}, "-1", nullptr},
        {"ds_list_find_value", {N(0), N(1)}, "1", nullptr},
        {"ds_list_find_value", {N(0), N(4)}, "undefined", nullptr},
        {"ds_list_sort", {N(0), N(0)}, "undefined", "7,3,2,1"},
        {"ds_list_sort", {N(0), N(1)}, "undefined", "1,2,3,7"},
        {"ds_list_mark_as_map", {N(0), N(9)}, "-1", "1,2,3,7"},
        {"ds_list_mark_as_map", {N(0), N(1)}, "2", "1,!2,3,7"},
        {"ds_list_is_map", {N(0), N(1)}, "true", nullptr},
        {"ds_list_is_list", {N(0), N(1)}, "false", nullptr},
        {"ds_list_is_list", {N(0), N(8)}, "undefined", nullptr},
        {"ds_list_mark_as_list", {N(0), N(2)}, "3", "1,!2,!3,7"},
        {"ds_list_find_value", {N(0), N(2)}, "3", nullptr},
        {"ds_list_set_post", {N(0), N(6), N(5)}, "0", "1,!2,!3,7,0,0,5"},
        {"ds_list_set_post", {N(0), N(6), N(6)}, "5", "1,!2,!3,7,0,0,6"},
        {"ds_list_set_pre", {N(0), N(0), T("p")}, "\"p\"", "\"p\",!2,!3,7,0,0,6"},
        {"ds_list_set", {N(0), N(7), N(8)}, "undefined", "\"p\",!2,!3,7,0,0,6,8"},
    };
    for (const Step& s : steps) {
        const Value result = CallWith(s.name, s.args);
        EXPECT_EQ(Show(result), s.result) << s.name;
        // A null items field means the step only reads, so the list is not compared again.
        if (s.items) {
            EXPECT_EQ(Items(0), s.items) << s.name;
        }
    }
    // The out-of-range inserts, replaces, deletes and marks above are all silent.
    EXPECT_EQ(errors.Take(), "");
}

// The same mistake is answered differently by each built-in: ds_list_set writes a negative index
// to the console, while set_post and set_pre raise an error, and set_pre still returns the value
// it was given.
TEST_F(DsListTest, MessagesOfMisuse)
{
    Call("ds_list_create");
    Call("ds_list_add", {N(0)});  // only the index, even of a live list
    EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);

    {
        CaptureConsole console;
        ConsoleCapture release(OutputConsole);
        Call("ds_list_set", {N(0), N(-2), N(1)});
        EXPECT_EQ(release.text(), "LIST 0 index is negative (-2)\n");
    }
    EXPECT_EQ(Say("ds_list_set_post", {N(0), N(-3), N(1)}), "undefined");
    EXPECT_NE(errors.Take().find("DS_LIST index is negative (-3)"), std::string::npos);
    EXPECT_EQ(Say("ds_list_set_pre", {N(0), N(-3), N(1)}), "1");
    EXPECT_NE(errors.Take().find("DS_LIST index is negative (-3)"), std::string::npos);
    // None of the three refused writes added an item.
    EXPECT_EQ(Items(0), "");

    EXPECT_EQ(Say("ds_list_size", {N(4)}), "0");
    EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);
    Call("ds_list_destroy", {N(0)});
    Call("ds_list_destroy", {N(0)});  // a freed list: silent
    EXPECT_EQ(errors.Take(), "");
}

// A copy takes over the capacity as well as the items: 20 adds bring list 0 to 32, and list 1,
// which had room for 16, ends at 32 too.
TEST_F(DsListTest, CopyTakesTheSourceCapacityAndItsMarks)
{
    Call("ds_list_create");
    Call("ds_list_create");
    for (int i = 0; i < 20; ++i) Call("ds_list_add", {N(0), N(i)});
    Call("ds_list_mark_as_list", {N(0), N(3)});
    Call("ds_list_add", {N(1), T("old")});
    Call("ds_list_copy", {N(1), N(0)});
    EXPECT_EQ(Items(1), Items(0));
    EXPECT_EQ(g_DS.lists.Find(1)->Capacity(), 32);
    EXPECT_EQ(Say("ds_list_is_list", {N(1), N(3)}), "true");
    // Copying a list onto itself must leave its items in place; the map built-in differs and ends
    // up empty.
    Call("ds_list_copy", {N(1), N(1)});
    EXPECT_EQ(Items(1), Items(0));
}

// No order between kinds is fixed here, only that each item is still there and the count stays 9.
TEST_F(DsListTest, SortOrdersMixedKindsWithoutLosingItems)
{
    Call("ds_list_create");
    Call("ds_list_add", {N(0), T("b"), N(3), Undefined(), T("a"), N(1), T("10"), N(2.000000001), N(2), Array({1})});
    Call("ds_list_sort", {N(0), N(1)});
    const std::string sorted = Items(0);
    for (const char* item : {"\"a\"", "\"b\"", "\"10\"", "undefined", "3", "1", "2", "[1]"})
        EXPECT_NE(sorted.find(item), std::string::npos) << item << " in " << sorted;
    EXPECT_EQ(g_DS.lists.Find(0)->Size(), 9);
    // The numbers alone come out in order, equal ones (within the precision) in their old order.
    Call("ds_list_clear", {N(0)});
    // By exact value 2 would come before 2.000000001, but the sort treats them as equal, so the
    // one added first stays first.
    Call("ds_list_add", {N(0), N(3), N(2.000000001), N(1), N(2)});
    Call("ds_list_sort", {N(0), N(1)});
    EXPECT_EQ(Items(0), "1,2.000000001,2,3");
}

// The number of draws matters because later random calls continue from the state the shuffle
// leaves. Ten items take 16 * 10 = 160 words.
TEST_F(DsListTest, ShuffleIsSeededAndDrawsSixteenTimesTheSize)
{
    Call("ds_list_create");
    for (int i = 0; i < 10; ++i) Call("ds_list_add", {N(0), N(i)});
    Random_SetSeed(42);
    Call("ds_list_shuffle", {N(0)});
    const std::string first = Items(0);
    RandomState after;
    Random_GetState(&after);

    Random_SetSeed(42);
    // Drawing the 160 words by hand from the same seed must end in the same generator state, both
    // the position and the sixteen words.
    for (int i = 0; i < 160; ++i) Random_NextWord();
    RandomState expected;
    Random_GetState(&expected);
    EXPECT_EQ(after.index, expected.index);
    EXPECT_EQ(std::vector<uint32_t>(after.words, after.words + 16), std::vector<uint32_t>(expected.words, expected.words + 16));

    // The list is refilled in the first order, since the same draws give the same result only from
    // the same start.
    Call("ds_list_clear", {N(0)});
    for (int i = 0; i < 10; ++i) Call("ds_list_add", {N(0), N(i)});
    Random_SetSeed(42);
    Call("ds_list_shuffle", {N(0)});
    EXPECT_EQ(Items(0), first);
    // Without this a shuffle that moved nothing would pass the comparison above.
    EXPECT_NE(first, "0,1,2,3,4,5,6,7,8,9");
}

}  // namespace ds_list_test
