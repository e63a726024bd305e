// What the ds kinds share: the index rule, ds_exists, the precision, the registration table, nested
// destruction through marks (cycles included), the collector proxies of every kind and the
// shutdown clear-all.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/value_compare.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "script/builtin_variables.h"
#include "support/ds_fixture.h"
#include "support/gc_watch.h"

namespace ds_tables_test {

using DsTablesTest = DsTest;

// A destroyed structure's index is handed out again before a higher one. With maps 0 and 1 made
// and 0 destroyed, the next map gets 0, and the one after it gets 2 because 1 is still in use.
TEST_F(DsTablesTest, IndicesAreTheLowestFreeOfTheirKind)
{
    EXPECT_EQ(Say("ds_map_create"), "0");
    EXPECT_EQ(Say("ds_map_create"), "1");
    EXPECT_EQ(Say("ds_list_create"), "0");  // kinds count independently
    Call("ds_map_destroy", {N(0)});
    EXPECT_EQ(Say("ds_map_create"), "0");
    EXPECT_EQ(Say("ds_map_create"), "2");
    for (const char* create : {"ds_stack_create", "ds_queue_create", "ds_priority_create"}) {
        EXPECT_EQ(Say(create), "0") << create;
        EXPECT_EQ(Say(create), "1") << create;
    }
    EXPECT_EQ(Say("ds_grid_create", {N(1), N(1)}), "0");
    // Stack 1 is still alive, so getting 0 next shows that the gap is filled rather than the count
    // continued.
    Call("ds_stack_destroy", {N(0)});
    EXPECT_EQ(Say("ds_stack_create"), "0");
    EXPECT_EQ(errors.Take(), "");
}

// The cases cover a live index, a destroyed one (list 0), one not yet handed out (list 2), a
// negative one and kinds under which nothing exists. Each answers 0 or 1 without an error, so
// scripts can ask about an index they are unsure of.
TEST_F(DsTablesTest, ExistsAnswersPerKindAndNeverReports)
{
    Call("ds_map_create");
    Call("ds_list_create");
    Call("ds_list_create");
    Call("ds_list_destroy", {N(0)});
    Call("ds_grid_create", {N(2), N(2)});
    struct Case {
        double index, kind;
        const char* expected;
    } cases[] = {
        {0, 1, "1"}, {0, 2, "0"}, {1, 2, "1"}, {2, 2, "0"}, {0, 5, "1"}, {0, 3, "0"}, {0, 7, "0"}, {-1, 1, "0"}, {0, 0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Say("ds_exists", {N(c.index), N(c.kind)}), c.expected) << c.index << "/" << c.kind;
    EXPECT_EQ(errors.Take(), "");
}

TEST_F(DsTablesTest, PrecisionIsTheAbsoluteValueAndDecidesEquality)
{
    const std::string list = Say("ds_list_create");
    // 0.500000005 lies 5e-9 from 0.5, close enough to match under the starting precision but not
    // under 0.
    Call("ds_list_add", {N(0), N(0.500000005), N(1)});
    EXPECT_EQ(Say("ds_list_find_index", {N(0), N(0.5)}), "0");
    Call("ds_set_precision", {N(0)});
    EXPECT_EQ(Say("ds_list_find_index", {N(0), N(0.5)}), "-1");
    Call("ds_set_precision", {N(-0.5)});
    EXPECT_EQ(DS_Precision(), 0.5);
    // With a precision of 0.5, searching for 1.4 passes over the first item, about 0.9 away, and
    // stops at the second, 0.4 away.
    EXPECT_EQ(Say("ds_list_find_index", {N(0), N(1.4)}), "1");
}

// The ds comparison answers as the value comparison with the ds precision, also on its own fast path
// for two reals.
TEST_F(DsTablesTest, ComparisonAgreesWithTheValueComparison)
{
    const double inf = HUGE_VAL, nan = std::nan("");
    // The list includes both zeros, a near tie, the infinities and NaN, because a comparison by
    // difference goes wrong there: infinity minus infinity is NaN.
    const double reals[] = {0, -0.0, 1, 1.000000001, 1.5, -2, 1e300, inf, -inf, nan};
    for (double precision : {1e-8, 0.0, 0.5}) {
        Call("ds_set_precision", {N(precision)});
        for (double a : reals) {
            // Both loops run over the full list, so each pair is compared in both orders and each
            // value with itself.
            for (double b : reals) {
                const Value x = N(a), y = N(b);
                EXPECT_EQ(DS_Compare(x.p(), y.p()), RValue_Compare(x.p(), y.p(), precision, false))
                    << a << " " << b << " eps " << precision;
            }
        }
    }
    // The loop leaves the precision at 0.5, and it still applies here. These pairs mix types, so
    // they do not take the path for two reals.
    EXPECT_EQ(DS_Compare(T("5").p(), N(5).p()), 0);
    EXPECT_EQ(DS_Compare(Value::Int32(2).p(), N(2.000000001).p()), 0);
}

// Rows are looked up by position, so adding, removing or moving a builtin shifts those after it
// and shows up here. The sample takes the first row of each family and the last row of the table,
// 135, which agrees with a count of 136. An argument count of -1 stands for a variable number, as
// with ds_stack_push.
TEST_F(DsTablesTest, RegistersEveryBuiltinInFamilyOrder)
{
    EXPECT_EQ(Code_Function_Count(), 136);
    struct Row {
        int32_t index;
        const char* name;
        int32_t argc;
    } rows[] = {
        {0, "ds_set_precision", 1},
        {1, "ds_exists", 2},
        {2, "ds_stack_create", 0},
        {8, "ds_stack_push", -1},
        {13, "ds_queue_create", 0},
        {25, "ds_list_create", 0},
        {31, "ds_list_add", -1},
        {47, "ds_list_set_pre", 3},
        {48, "ds_map_create", 0},
        {65, "ds_map_keys_to_array", -1},
        {79, "ds_map_secure_save_buffer", 2},
        {80, "ds_priority_create", 0},
        {96, "ds_grid_create", 2},
        {135, "ds_grid_sort", 3},
    };
    for (const Row& r : rows) {
        const char* name = nullptr;
        int32_t argc = 0;
        // The name is null until the row is filled in, so a failed lookup stops the test before
        // anything is compared.
        ASSERT_TRUE(Code_Function_GetRow(r.index, &name, nullptr, &argc));
        EXPECT_STREQ(name, r.name);
        EXPECT_EQ(argc, r.argc) << r.name;
    }
}

TEST_F(DsTablesTest, BadIndicesReportTheSameMessage)
{
    // One builtin of each kind, and a second one for maps, is called with index 3 while no
    // structure exists.
    const char* calls[] = {"ds_map_size",      "ds_list_clear", "ds_stack_pop", "ds_queue_head",
                           "ds_priority_size", "ds_grid_width", "ds_map_write"};
    for (const char* name : calls) {
        // The width of a missing grid is the number 0, whereas the other calls answer undefined.
        EXPECT_EQ(Say(name, {N(3)}), name == std::string("ds_grid_width") ? "0" : "undefined") << name;
        // Taking the text in each round makes sure the message belongs to this call and not to an
        // earlier one.
        EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos) << name;
    }
}

// ---- nested destruction --------------------------------------------------------------------------------

TEST_F(DsTablesTest, MarkedStructuresGoWithTheirOwnerOnly)
{
    Call("ds_map_create");   // 0: owner through a mark
    Call("ds_map_create");   // 1: plain holder
    Call("ds_list_create");  // 0: marked
    Call("ds_list_create");  // 1: plain
    // ds_map_add_list stores the index together with a mark that makes the map the list's owner.
    Call("ds_map_add_list", {N(0), T("a"), N(0)});
    // Here the index is stored as an ordinary number. The map cannot tell that it names a list, so
    // list 1 must outlive it.
    Call("ds_map_add", {N(1), T("b"), N(1)});
    Call("ds_map_destroy", {N(0)});
    Call("ds_map_destroy", {N(1)});
    EXPECT_EQ(Say("ds_exists", {N(0), N(2)}), "0");
    EXPECT_EQ(Say("ds_exists", {N(1), N(2)}), "1");
    EXPECT_EQ(errors.Take(), "");
}

// A mark holds only an index, not a tie to one particular list. Three maps mark list 0. Destroying
// the first map takes the list, and destroying the second finds nothing at that index and stays
// silent. A list created afterwards gets index 0 again, so the third map's old mark now applies to
// it. Owning a list through more than one mark therefore risks destroying an unrelated one.
TEST_F(DsTablesTest, AListMarkedTwiceGoesOnceUnlessItsIndexIsReused)
{
    for (int i = 0; i < 3; ++i) Call("ds_map_create");
    Call("ds_list_create");
    Call("ds_map_add_list", {N(0), T("l"), N(0)});
    Call("ds_map_add_list", {N(1), T("l"), N(0)});
    Call("ds_map_add_list", {N(2), T("l"), N(0)});
    Call("ds_map_destroy", {N(0)});
    EXPECT_EQ(Say("ds_exists", {N(0), N(2)}), "0");
    Call("ds_map_destroy", {N(1)});  // its mark names a freed slot
    EXPECT_EQ(Say("ds_list_create"), "0");
    Call("ds_map_destroy", {N(2)});  // the new list took the index: it goes
    EXPECT_EQ(Say("ds_exists", {N(0), N(2)}), "0");
    EXPECT_EQ(errors.Take(), "");
}

TEST_F(DsTablesTest, MarksThatLoopBackAreHarmless)
{
    // A map marking itself, cleared and destroyed.
    Call("ds_map_create");
    EXPECT_EQ(Say("ds_map_add_map", {N(0), T("me"), N(0)}), "1");
    Call("ds_map_clear", {N(0)});
    EXPECT_EQ(Say("ds_map_size", {N(0)}), "0");
    // Clearing follows the mark back to the map being cleared, which must come out empty but
    // alive.
    EXPECT_EQ(Say("ds_exists", {N(0), N(1)}), "1");
    Call("ds_map_add_map", {N(0), T("me"), N(0)});
    // Destroying the map meets its own mark again, and must end with the index freed once and no
    // error.
    Call("ds_map_destroy", {N(0)});
    EXPECT_EQ(Say("ds_exists", {N(0), N(1)}), "0");

    // A map and a list marking each other: clearing either takes the other, not itself.
    Call("ds_map_create");
    Call("ds_list_create");
    Call("ds_map_add_list", {N(0), T("l"), N(0)});
    Call("ds_list_add", {N(0), N(0)});
    // The item was added as the plain number 0. This call marks position 0 of the list as owning
    // the map of that index.
    Call("ds_list_mark_as_map", {N(0), N(0)});
    // Clearing the map destroys the list, whose own mark leads back to the map. The map must
    // survive this, since it was only asked to clear.
    Call("ds_map_clear", {N(0)});
    EXPECT_EQ(Say("ds_exists", {N(0), N(1)}), "1");
    EXPECT_EQ(Say("ds_exists", {N(0), N(2)}), "0");
    EXPECT_EQ(errors.Take(), "");
}

// ---- collector -------------------------------------------------------------------------------------------

// For each kind: a structure holding an array, and the call that lets the array go.
struct ProxyCase {
    // Shown by SCOPED_TRACE, so a failure in the shared loop names its case.
    const char* name;
    // Creates the container and puts the array into it. It can assume index 0, because DS_Reset
    // runs after each case.
    std::function<void(const Value& array)> store;
    std::function<void()> release;
    // The pool in which exactly one structure must be in use after store has run.
    DsKind kind;
};

// Each case passes through the same stages. An array is stored and the test's own hold on it ends,
// then a full collection must leave it alive. After the release, a second collection must free it.
// The cases differ in the kind of container and in whether the array goes by a clear or a destroy.
TEST_F(DsTablesTest, StoredValuesLiveWhileTheirContainerHoldsThem)
{
    const std::vector<ProxyCase> cases = {
        {"map value",
         [](const Value& a) {
             Call("ds_map_create");
             Call("ds_map_add", {N(0), T("k"), a});
         },
         [] { Call("ds_map_destroy", {N(0)}); }, DS_KIND_MAP},
        {"map key",
         [](const Value& a) {
             Call("ds_map_create");
             // The array is the key here and the value a plain number, so it survives only if the
             // collector follows keys too.
             Call("ds_map_set", {N(0), a, N(1)});
         },
         [] { Call("ds_map_clear", {N(0)}); }, DS_KIND_MAP},
        {"list",
         [](const Value& a) {
             Call("ds_list_create");
             Call("ds_list_add", {N(0), a});
         },
         [] { Call("ds_list_clear", {N(0)}); }, DS_KIND_LIST},
        {"stack",
         [](const Value& a) {
             Call("ds_stack_create");
             Call("ds_stack_push", {N(0), a});
         },
         [] { Call("ds_stack_destroy", {N(0)}); }, DS_KIND_STACK},
        {"queue",
         [](const Value& a) {
             Call("ds_queue_create");
             Call("ds_queue_enqueue", {N(0), a});
         },
         [] { Call("ds_queue_clear", {N(0)}); }, DS_KIND_QUEUE},
        {"grid",
         [](const Value& a) {
             Call("ds_grid_create", {N(2), N(2)});
             Call("ds_grid_set", {N(0), N(1), N(1), a});
         },
         [] { Call("ds_grid_destroy", {N(0)}); }, DS_KIND_GRID},
        {"priority",
         [](const Value& a) {
             Call("ds_priority_create");
             Call("ds_priority_add", {N(0), N(1), a});
         },
         [] { Call("ds_priority_clear", {N(0)}); }, DS_KIND_PRIORITY},
        {"copied list",
         [](const Value& a) {
             Call("ds_list_create");
             Call("ds_list_create");
             Call("ds_list_add", {N(0), a});
             Call("ds_list_copy", {N(1), N(0)});
             // Destroying the original leaves the copy as the only holder, so the copy must keep
             // the array alive by itself.
             Call("ds_list_destroy", {N(0)});
         },
         [] { Call("ds_list_destroy", {N(1)}); }, DS_KIND_LIST},
    };
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The watch does not keep its target alive. The target turns null once the array is freed,
        // which makes collection visible.
        CWeakRef* watch;
        {
            // The inner block ends the life of this handle before the collection. Otherwise the
            // test itself would keep the array alive and the check below would prove nothing.
            Value array = Array({1, 2});
            watch = GC_Watch(array.v.arr);
            c.store(array);
        }
        GC_FullCollect();
        EXPECT_NE(watch->target, nullptr) << "collected while stored";
        // Counted after a collection, so that garbage from the setup does not blur the difference
        // measured below.
        const int held = GC_LiveCount();
        int32_t highest = 0, length = 0;
        // This holds for the copied list as well, since its original is already destroyed.
        EXPECT_EQ(DsPool_CountUsed(c.kind, &highest, &length), 1);
        c.release();
        GC_FullCollect();
        EXPECT_EQ(watch->target, nullptr) << "kept after its container let it go";
        // The watch is still a root at this point and stays in the count, so exactly two objects
        // may disappear. It is removed only afterwards.
        EXPECT_EQ(GC_LiveCount(), held - 2) << "the array and the container's proxy are freed";
        GC_RemoveRoot(watch);
        DS_Reset();
    }
    EXPECT_EQ(errors.Take(), "");
}

// A large structure is marked a slice at a time over several steps of a pass. Between two slices
// its values may change places (shuffled, sorted, a delete that fills the gap from the end, a grid
// made narrower, a queue that moves its items to the front) or go (deleted, cleared): every value it
// still holds, and every value stored meanwhile, survives the pass; what it let go is freed, and a
// map's deleted entries hold nothing the collector would read later.
TEST_F(DsTablesTest, LargeStructuresAreMarkedInSlicesAndKeepWhatTheyHold)
{
    constexpr int kCount = 2500;   // several slices; a map's entries fill ten blocks
    std::vector<CWeakRef*> added;  // values stored by a change
    // Stores a fresh array as the last argument of the named call and watches it. The local handle
    // ends with the lambda, so only the container holds the array, and it arrives after marking
    // has begun.
    auto addNew = [&](const char* name, std::initializer_list<Value> args) {
        Value array = Array({1});
        added.push_back(GC_Watch(array.v.arr));
        std::vector<Value> all(args);
        all.push_back(array);
        CallWith(name, all);
    };
    // One container of kCount arrays and one change made while it is half marked. The loop below
    // fills it, runs the change between two slices and then checks which arrays survived.
    struct Case {
        const char* name;
        std::function<void()> create;
        std::function<void(int i, const Value& array)> store;  // the i-th of kCount arrays
        std::function<DS_GCProxy*()> proxy;
        std::function<void()> change;  // between two slices
        // A range that includes its first number but not its last: 0, 1 means only array 0 is let
        // go, and 0, 0 means none.
        int firstDropped, endDropped;  // the arrays the change lets go
    };
    // Looked up by a call rather than stored, because the proxy does not exist until the list has
    // received an array.
    auto list = [] { return g_DS.lists.Find(0)->proxy.get(); };
    auto addToList = [](int, const Value& a) { Call("ds_list_add", {N(0), a}); };
    const std::vector<Case> cases = {
        {"list shuffled", [] { Call("ds_list_create"); }, addToList, list, [] { Call("ds_list_shuffle", {N(0)}); }, 0, 0},
        {"list, first item deleted, one inserted near the end", [] { Call("ds_list_create"); }, addToList, list,
         [&] {
             // Deleting the first item moves the others down by one, so an array not yet marked
             // can slip into the part already done.
             Call("ds_list_delete", {N(0), N(0)});
             addNew("ds_list_insert", {N(0), N(kCount - 10)});
         },
         0, 1},
        {"list cleared and refilled", [] { Call("ds_list_create"); }, addToList, list,
         [&] {
             // All 2500 old arrays go and 300 new ones take their places, so the list is suddenly
             // much shorter than the length at which marking began.
             Call("ds_list_clear", {N(0)});
             for (int i = 0; i < 300; ++i) addNew("ds_list_add", {N(0)});
         },
         0, kCount},
        {"grid sorted, then made one column wide",
         [] {
             Call("ds_grid_create", {N(2), N(kCount)});
         },
         [](int i, const Value& a) {
             Call("ds_grid_set", {N(0), N(0), N(i), a});
             // Column 1 holds the row numbers, which serve only as the sort key. The resize drops
             // that column and leaves the arrays in column 0, so this case lets none go.
             Call("ds_grid_set", {N(0), N(1), N(i), N(i)});
         },
         [] { return g_DS.grids.Find(0)->proxy.get(); },
         [] {
             Call("ds_grid_sort", {N(0), N(1), N(0)});  // descending: the rows reversed
             Call("ds_grid_resize", {N(0), N(1), N(kCount)});
         },
         0, 0},
        {"priority queue, lowest deleted", [] { Call("ds_priority_create"); },
         [](int i, const Value& a) {
             // The number i is the priority, so deleting the lowest removes array 0. The last
             // entry fills its gap and may thereby move from the unmarked part into the marked
             // one.
             Call("ds_priority_add", {N(0), a, N(i)});
         },
         [] { return g_DS.priorities.Find(0)->proxy.get(); }, [] { Call("ds_priority_delete_min", {N(0)}); }, 0, 1},
        {"queue dequeued until its items move to the front", [] { Call("ds_queue_create"); },
         [](int, const Value& a) {
             Call("ds_queue_enqueue", {N(0), a});
         },
         [] { return g_DS.queues.Find(0)->proxy.get(); },
         [] {
             // That is 1300 dequeues. The head first exceeds half the tail, 1250, at the 1251st,
             // and the remaining 1249 items move to the front. The last 49 dequeues then work on
             // the moved items.
             for (int i = 0; i < kCount / 2 + 50; ++i) Call("ds_queue_dequeue", {N(0)});
         },
         0, kCount / 2 + 50},
        {"map, half deleted, entries reused", [] { Call("ds_map_create"); },
         [](int i, const Value& a) {
             Call("ds_map_add", {N(0), N(i), a});
         },
         [] { return g_DS.maps.Find(0)->proxy.get(); },
         [&] {
             // Keys 0 to 1249 are deleted, then 833 arrays are added under the new keys 2500 to
             // 3332. They go into entries freed a moment before, some of which the pass may
             // already have visited.
             for (int i = 0; i < kCount / 2; ++i) Call("ds_map_delete", {N(0), N(i)});
             for (int i = 0; i < kCount / 3; ++i) addNew("ds_map_add", {N(0), N(kCount + i)});
         },
         0, kCount / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.create();
        std::vector<CWeakRef*> held;
        for (int i = 0; i < kCount; ++i) {
            // The handle ends with each round, which leaves the container as the only holder of
            // the array.
            Value array = Array({1});
            held.push_back(GC_Watch(array.v.arr));
            c.store(i, array);
        }
        DS_GCProxy* proxy = c.proxy();
        ASSERT_NE(proxy, nullptr);
        // If marking finished in a single step, the change would not fall between two slices and
        // the case would test nothing, so that counts as a failure.
        EXPECT_TRUE(StepWhileSliced(proxy, 0, c.change)) << "not marked across steps";
        int lost = 0;
        // Counts arrays outside the dropped range that are gone. Those inside are left out,
        // because at this point they may be either freed or still alive.
        for (int i = 0; i < kCount; ++i) lost += (i < c.firstDropped || i >= c.endDropped) && !held[static_cast<size_t>(i)]->target;
        for (CWeakRef* w : added) lost += !w->target;
        EXPECT_EQ(lost, 0) << "values freed while held";
        // An array marked before the change let it go can outlast that pass. A fresh full
        // collection is needed before the dropped ones can be expected to be gone.
        GC_FullCollect();
        int kept = 0;
        for (int i = c.firstDropped; i < c.endDropped; ++i) kept += held[static_cast<size_t>(i)]->target != nullptr;
        EXPECT_EQ(kept, 0) << "values kept after they were let go";
        for (CWeakRef* w : held) GC_RemoveRoot(w);
        for (CWeakRef* w : added) GC_RemoveRoot(w);
        // The vector is shared by all cases, so watches no longer kept as roots must not be read
        // again in the next round.
        added.clear();
        DS_Reset();
        GC_FullCollect();
    }
    EXPECT_EQ(errors.Take(), "");
}

// A large map's entries come from blocks that double up to a largest size and then keep it: values
// stored past the doublings, in the second block of the largest size, are found by the collector.
TEST_F(DsTablesTest, MapEntriesPastTheDoublingBlocksAreMarked)
{
    Call("ds_map_create");
    CDS_Map* map = g_DS.maps.Find(0);
    // Blocks that double up to the largest add up to less than one largest block, as 1 + 2 + 4 is
    // less than 8. Twice the largest size therefore fills them and the first block of the largest
    // size, and the arrays added next land in the second.
    constexpr uint32_t kFilled = 2 * CDS_Map::kLargestBlock;
    // Plain numbers need no marking, so these entries only take up room.
    for (uint32_t i = 0; i < kFilled; ++i) map->Add(N(i).p(), N(i).p());
    EXPECT_EQ(map->MarkLength(), kFilled);
    std::vector<CWeakRef*> held;
    for (uint32_t i = 0; i < 10; ++i) {
        // After each round the map alone holds the array, so a block the collector missed would
        // show as a null target.
        Value array = Array({1});
        held.push_back(GC_Watch(array.v.arr));
        Call("ds_map_add", {N(0), N(kFilled + i), array});
    }
    EXPECT_EQ(map->MarkLength(), kFilled + 10);
    GC_FullCollect();
    for (CWeakRef* w : held) EXPECT_NE(w->target, nullptr) << "collected while stored";
    Call("ds_map_clear", {N(0)});
    GC_FullCollect();
    for (CWeakRef* w : held) {
        EXPECT_EQ(w->target, nullptr) << "kept after the map let it go";
        GC_RemoveRoot(w);
    }
    EXPECT_EQ(errors.Take(), "");
}

TEST_F(DsTablesTest, ProxyIsMadeOnceAndOnlyForCollectableValues)
{
    Call("ds_list_create");
    CDS_List* list = g_DS.lists.Find(0);
    // Numbers and text do not need the collector, so a list holding only these gets no proxy.
    Call("ds_list_add", {N(0), N(1), T("text")});
    EXPECT_EQ(list->proxy.get(), nullptr);
    Call("ds_list_add", {N(0), Array({1})});
    DS_GCProxy* proxy = list->proxy.get();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->objectKind, OBJKIND_CONTAINER);
    EXPECT_EQ(proxy->dsKind, DS_KIND_LIST);
    // The proxy must be a root, since it is through the proxy that the collector reaches the
    // values in the list.
    EXPECT_TRUE(GC_IsRoot(proxy));
    // Item 2 is the array, so from here on the list holds nothing collectable.
    Call("ds_list_delete", {N(0), N(2)});  // the proxy stays until the list is cleared
    EXPECT_EQ(list->proxy.get(), proxy);
    Call("ds_list_clear", {N(0)});
    EXPECT_EQ(list->proxy.get(), nullptr);
    // Clearing detaches the proxy but does not free it at once, so its fields can still be read.
    // These checks have to come before the full collection below.
    EXPECT_EQ(proxy->dsKind, -1);
    EXPECT_FALSE(GC_IsRoot(proxy));
    GC_FullCollect();
}

TEST_F(DsTablesTest, ClearAllDestroysEverythingAndResetsAsyncLoad)
{
    Call("ds_map_create");
    Call("ds_list_create");
    // The map owns the list, so clearing everything can reach the list both as a list and through
    // the map's mark. That must not produce an error.
    Call("ds_map_add_list", {N(0), T("l"), N(0)});
    Call("ds_stack_create");
    Call("ds_queue_create");
    Call("ds_grid_create", {N(3), N(3)});
    Call("ds_priority_create");
    // Refers to map 0, which is about to be destroyed. The value must return to -1 so that it does
    // not point at a map created later under the same index.
    g_DS.asyncLoad = 0;
    DS_ClearAll();
    for (DsKind kind : {DS_KIND_MAP, DS_KIND_LIST, DS_KIND_STACK, DS_KIND_QUEUE, DS_KIND_GRID, DS_KIND_PRIORITY}) {
        int32_t highest = 0, length = 0;
        EXPECT_EQ(DsPool_CountUsed(kind, &highest, &length), 0) << kind;
        // With nothing in use, the highest used index is given as -1, while the length still
        // counts the one slot of each kind.
        EXPECT_EQ(highest, -1);
        EXPECT_EQ(length, 1);  // indices stay handed out
    }
    EXPECT_EQ(g_DS.asyncLoad, -1);
    EXPECT_EQ(errors.Take(), "");
}

}  // namespace ds_tables_test
