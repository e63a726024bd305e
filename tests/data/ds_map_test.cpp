// ds maps: key rules, iteration order, the map built-ins with their messages, copies and marks,
// the large-map index against a model over random seeds, and the native entry points (threads
// included).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/object.h"
#include "data/ds_builtins.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "support/ds_fixture.h"

namespace ds_map_test {

using DsMapTest = DsTest;

// Checks maps on three levels: the script built-ins called by name, a CDS_Map driven directly
// against a model, and the native functions that other engine code calls with an index. Built-in
// tests mostly run a table of steps and compare the shown result, then take the collected reports,
// which also empties them. Maps and lists are numbered separately, each from 0, so a map 0 and a
// list 0 can exist side by side. A map or list stored with a mark belongs to its container and
// goes when the container is cleared or destroyed, which ds_exists confirms with type 1 for maps
// and 2 for lists.
TEST_F(DsMapTest, KeyRules)
{
    Call("ds_map_create");
    // Numbers of different kinds meet as one key when their value is equal, but the match is
    // exact: 1 and 1.000000001 stay apart, unlike in the list sort, where such a gap counts as
    // equal.
    struct Case {
        const char* what;
        Value add;
        Value find;
        const char* found;
    } cases[] = {
        {"int32 5 and real 5 are one key", Value::Int32(5), N(5), "\"v\""},
        {"int64 and real are one key", Value::Int64(7), N(7), "\"v\""},
        {"the real 1 and the text 1 are two keys", N(1), T("1"), "undefined"},
        {"1 and 1.000000001 hash apart", N(1), N(1.000000001), "undefined"},
        {"texts match by text", T("name"), T("name"), "\"v\""},
        {"undefined is a key", Undefined(), Undefined(), "\"v\""},
    };
    for (const Case& c : cases) {
        // Clearing between cases keeps a key from an earlier row from answering the lookup or
        // making the add return 0.
        Call("ds_map_clear", {N(0)});
        EXPECT_EQ(Say("ds_map_add", {N(0), c.add, T("v")}), "1") << c.what;
        EXPECT_EQ(Say("ds_map_find_value", {N(0), c.find}), c.found) << c.what;
    }
    EXPECT_EQ(errors.Take(), "");
}

// An array key matches by identity, not by content: a and b hold the same numbers, yet only a
// finds the entry.
TEST_F(DsMapTest, ArrayKeysAreTheirReferenceAndIllegalKeysReport)
{
    Call("ds_map_create");
    Value a = Array({1, 2}), b = Array({1, 2});
    Call("ds_map_set", {N(0), a, T("found")});
    EXPECT_EQ(Say("ds_map_find_value", {N(0), a}), "\"found\"");
    EXPECT_EQ(Say("ds_map_find_value", {N(0), b}), "undefined");
    // A vec3 and a null are refused with a report, whereas undefined is accepted as a key.
    for (const Value& key : {Value::Of(KIND_VEC3, 0), Value::Null()}) {
        Call("ds_map_set", {N(0), key, N(1)});
        EXPECT_NE(errors.Take().find("Illegal key type for ds_map"), std::string::npos);
    }
}

// The walk goes through the buckets in ascending order and, within one bucket, in the order of
// adding. Scripts see this order, so a change to the hash or the bucket count would change it.
TEST_F(DsMapTest, IterationFollowsTheBuckets)
{
    // In 256 buckets a, b and c fall in 188, 6 and 144; the real 2 falls in 6 after b.
    EXPECT_EQ(DS_HashValue(T("a").p()) & 255, 188u);
    EXPECT_EQ(DS_HashValue(T("b").p()) & 255, 6u);
    EXPECT_EQ(DS_HashValue(T("c").p()) & 255, 144u);
    Call("ds_map_create");
    // Added as a, c, b but walked as b (6), c (144), a (188), so insertion order cannot pass by
    // accident.
    for (const char* k : {"a", "c", "b"}) Call("ds_map_add", {N(0), T(k), N(0)});
    EXPECT_EQ(Say("ds_map_find_first", {N(0)}), "\"b\"");
    EXPECT_EQ(Say("ds_map_find_next", {N(0), T("b")}), "\"c\"");
    EXPECT_EQ(Say("ds_map_find_next", {N(0), T("c")}), "\"a\"");
    EXPECT_EQ(Say("ds_map_find_next", {N(0), T("a")}), "undefined");
    EXPECT_EQ(Say("ds_map_find_last", {N(0)}), "\"a\"");
    EXPECT_EQ(Say("ds_map_find_previous", {N(0), T("b")}), "undefined");
    EXPECT_EQ(Say("ds_map_find_previous", {N(0), T("a")}), "\"c\"");
    // Stepping from a key the map does not hold gives undefined rather than starting at the first
    // key.
    EXPECT_EQ(Say("ds_map_find_next", {N(0), T("zz")}), "undefined");
    Call("ds_map_add", {N(0), N(2), N(0)});
    EXPECT_EQ(Say("ds_map_find_next", {N(0), T("b")}), "2");
    EXPECT_EQ(Say("ds_map_keys_to_array", {N(0)}), "[\"b\",2,\"c\",\"a\"]");

    // A set keeps the key's place; a delete and a new add moves it to its bucket's tail.
    Call("ds_map_set", {N(0), T("b"), N(9)});
    EXPECT_EQ(Say("ds_map_find_first", {N(0)}), "\"b\"");
    Call("ds_map_delete", {N(0), T("b")});
    Call("ds_map_add", {N(0), T("b"), N(1)});
    // Bucket 6 now holds 2 and then b, so 2 comes first although b was added to the map before it
    // at the start.
    EXPECT_EQ(Say("ds_map_keys_to_array", {N(0)}), "[2,\"b\",\"c\",\"a\"]");
}

// Steps run in order on map 0 and list 0, each relying on the state left by the ones before.
TEST_F(DsMapTest, Builtins)
{
    Call("ds_map_create");
    Call("ds_list_create");
    // A second add returns 0 and keeps the first value. set_post gives the old value of a key that
    // exists (1) but the new value of one that does not (4). replace returns 0 for a missing key
    // and still adds it, which is why the size is 3 with k, new and r. Both array built-ins are
    // asked without an array to fill, and keys_to_array gives undefined once the map is empty.
    struct Step {
        const char* name;
        std::vector<Value> args;
        const char* result;
    } steps[] = {
        {"ds_map_add", {N(0), T("k"), N(1)}, "1"},
        {"ds_map_add", {N(0), T("k"), N(2)}, "0"},
        {"ds_map_find_value", {N(0), T("k")}, "1"},
        {"ds_map_set_post", {N(0), T("k"), N(3)}, "1"},
        {"ds_map_set_post", {N(0), T("new"), N(4)}, "4"},
        {"ds_map_set_pre", {N(0), T("k"), N(5)}, "5"},
        {"ds_map_replace", {N(0), T("k"), N(6)}, "1"},
        {"ds_map_replace", {N(0), T("r"), N(7)}, "0"},
        {"ds_map_size", {N(0)}, "3"},
        {"ds_map_exists", {N(0), T("r")}, "1"},
        {"ds_map_delete", {N(0), T("r")}, "undefined"},
        {"ds_map_exists", {N(0), T("r")}, "0"},
        {"ds_map_empty", {N(0)}, "0"},
        {"ds_map_add_list", {N(0), T("l"), N(0)}, "1"},
        {"ds_map_find_value", {N(0), T("l")}, "0"},
        {"ds_map_is_list", {N(0), T("l")}, "true"},
        {"ds_map_is_map", {N(0), T("l")}, "false"},
        {"ds_map_is_map", {N(0), T("missing")}, "undefined"},
        {"ds_map_values_to_array", {N(0)}, nullptr},
        {"ds_map_clear", {N(0)}, "undefined"},
        {"ds_map_empty", {N(0)}, "1"},
        {"ds_map_keys_to_array", {N(0)}, "undefined"},
        {"ds_map_find_first", {N(0)}, "undefined"},
        {"ds_map_secure_save", {N(0), T("f")}, "0"},
        {"ds_map_secure_load", {T("f")}, "-1"},
    };
    for (const Step& s : steps) {
        const Value result = CallWith(s.name, s.args);
        // The values come back in bucket order, so for that row only the opening bracket of an
        // array is checked.
        if (s.result) {
            EXPECT_EQ(Show(result), s.result) << s.name;
        } else {
            EXPECT_EQ(Show(result).front(), '[') << s.name;  // marks never reach scripts
        }
    }
    EXPECT_EQ(Say("ds_exists", {N(0), N(2)}), "0");  // cleared with the map that marked it
    EXPECT_EQ(errors.Take(), "");
}

// One text record looked up again and again (as a script looks up the same key every step) finds
// what the map holds now: the entry changed, gone, added back, another map's.
TEST_F(DsMapTest, RepeatedLookupsOfOneTextFollowTheMap)
{
    Call("ds_map_create");
    Call("ds_map_create");
    // This one value is passed to many of the steps, while the rows with T("walk") build the text
    // anew; both must reach the same entry.
    const Value walk = T("walk");
    // A remembered lookup would go stale at several points here: the other map in between, the
    // replace to 3, the delete, the add back as 4 and the clear. Each is followed by a lookup with
    // the same record.
    struct Step {
        const char* name;
        std::vector<Value> args;
        const char* result;
    } steps[] = {
        {"ds_map_add", {N(0), walk, N(1)}, "1"},
        {"ds_map_add", {N(0), T("idle"), N(2)}, "1"},
        {"ds_map_find_value", {N(0), walk}, "1"},
        {"ds_map_find_value", {N(0), walk}, "1"},
        {"ds_map_find_value", {N(1), walk}, "undefined"},
        {"ds_map_replace", {N(0), T("walk"), N(3)}, "1"},
        {"ds_map_find_value", {N(0), walk}, "3"},
        {"ds_map_delete", {N(0), walk}, "undefined"},
        {"ds_map_find_value", {N(0), walk}, "undefined"},
        {"ds_map_exists", {N(0), walk}, "0"},
        {"ds_map_add", {N(0), T("walk"), N(4)}, "1"},
        {"ds_map_find_value", {N(0), walk}, "4"},
        {"ds_map_clear", {N(0)}, "undefined"},
        {"ds_map_find_value", {N(0), walk}, "undefined"},
        {"ds_map_add", {N(0), walk, N(5)}, "1"},
        {"ds_map_find_value", {N(0), walk}, "5"},
        {"ds_map_find_value", {N(0), T("walk")}, "5"},
        {"ds_map_find_value", {N(0), T("idle")}, "undefined"},
    };
    for (const Step& s : steps) EXPECT_EQ(Show(CallWith(s.name, s.args)), s.result) << s.name;
    EXPECT_EQ(errors.Take(), "");
}

// The look-up with no copy finds what ds_map_find_value finds, where it lies in the map; a map
// index that names no map is left to the built-in and its report.
TEST_F(DsMapTest, PeekFindsWhatTheBuiltinFinds)
{
    // The value is reached through a pointer into the map, so each case uses it before anything
    // changes the map.
    Call("ds_map_create");
    Call("ds_map_add", {N(0), T("k"), T("v")});
    // A missing map and a missing key are told apart: the first makes the call return false, the
    // second returns true and leaves the pointer null. The index 0.7 reads as map 0.
    struct Case {
        const char* what;
        Value map, key;
        bool map_exists;
        const char* found;  // null: no such key
    } cases[] = {
        {"a stored value", N(0), T("k"), true, "\"v\""},
        {"the map index read as the built-in reads it", N(0.7), T("k"), true, "\"v\""},
        {"no such key", N(0), T("x"), true, nullptr},
        {"no such map", N(3), T("k"), false, nullptr},
    };
    for (const Case& c : cases) {
        const RValue* value = nullptr;
        EXPECT_EQ(DsMap_PeekValue(c.map.v, c.key.v, value), c.map_exists) << c.what;
        // The built-in would report the missing map, and the test ends by expecting no reports.
        if (!c.map_exists) continue;
        EXPECT_EQ(value ? Show(*value) : "none", c.found ? c.found : "none") << c.what;
        EXPECT_EQ(Say("ds_map_find_value", {c.map, c.key}), c.found ? c.found : "undefined") << c.what;
    }
    EXPECT_EQ(errors.Take(), "");
}

// Storing a nested list or map checks that its index exists, but the checks differ by built-in. An
// int64 0 is refused by add_list and taken by replace_list, although list 0 exists in both cases.
TEST_F(DsMapTest, NestedIndexChecksAndMessages)
{
    Call("ds_map_create");
    Call("ds_map_create");
    Call("ds_list_create");
    // A result of 0 does not mean failure for the replace built-ins: it also says that the key was
    // new. Only the message separates the accepted map 1 from the refused map 0, which is the
    // container itself, and from map 7, which does not exist.
    struct Case {
        const char* name;
        Value value;
        const char* result;
        const char* message;
    } cases[] = {
        {"ds_map_add_list", Value::Int64(0), "0", "Invalid list index for value"},
        {"ds_map_replace_list", Value::Int64(0), "0", ""},
        {"ds_map_add_list", N(5), "0", "Invalid list index for value"},
        {"ds_map_add_map", N(3), "0", "Invalid map index for value"},
        {"ds_map_add_map", N(1), "1", ""},
        {"ds_map_replace_map", N(0), "0", "Unable to use same map for replace"},
        {"ds_map_replace_map", N(7), "0", "Invalid map index for value"},
        {"ds_map_replace_map", N(1), "0", ""},
    };
    // A fresh key for each row means no row meets an entry from an earlier one; the keys run from
    // 0 to 7, and the row with replace_list gets key 1, which is looked up below.
    int key = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(Say(c.name, {N(0), N(key++), c.value}), c.result) << c.name;
        const std::string shown = errors.Take();
        if (*c.message) EXPECT_NE(shown.find(c.message), std::string::npos) << c.name;
        else EXPECT_EQ(shown, "") << c.name;
    }
    // replace_list accepted the int64 and marked it: the list goes with the map.
    EXPECT_EQ(Say("ds_map_is_list", {N(0), N(1)}), "true");

    // The native adder returns false both for a map that does not exist and for a key already
    // present, but here the report names the index it was given.
    EXPECT_FALSE(DsMap_AddValue(9, N(1).p(), N(2).p()));
    EXPECT_NE(errors.Take().find("Data structure with index 9, does not exist"), std::string::npos);
    EXPECT_TRUE(DsMap_AddValue(1, T("x").p(), N(2).p()));
    EXPECT_FALSE(DsMap_AddValue(1, T("x").p(), N(3).p()));
}

// With an array passed in, the result is that same array, grown at its end. An empty map then
// returns it unchanged instead of undefined.
TEST_F(DsMapTest, ToArrayAppendsToTheArrayGiven)
{
    Call("ds_map_create");
    Value a = Array({7, 8, 9});
    Value r = Call("ds_map_keys_to_array", {N(0), a});
    // Comparing the pointers shows that the caller's array is returned and not a copy of it.
    EXPECT_EQ(r.v.arr, a.v.arr);
    EXPECT_EQ(Show(r), "[7,8,9]");
    Call("ds_map_add", {N(0), T("x"), N(1)});
    EXPECT_EQ(Say("ds_map_keys_to_array", {N(0), a}), "[7,8,9,\"x\"]");
    // A second argument that is not an array is reported, and no array is made in its place.
    EXPECT_EQ(Say("ds_map_values_to_array", {N(0), N(3)}), "undefined");
    EXPECT_NE(errors.Take().find("expected array got number"), std::string::npos);
}

// A copy takes over the marks but does not clone what they refer to, so both maps own list 0.
TEST_F(DsMapTest, CopiesShareMarkedStructures)
{
    Call("ds_map_create");
    Call("ds_map_create");
    Call("ds_list_create");
    Call("ds_map_add_list", {N(0), T("l"), N(0)});
    Call("ds_map_add", {N(0), T("n"), N(1)});
    Call("ds_map_copy", {N(1), N(0)});
    EXPECT_EQ(Say("ds_map_is_list", {N(1), T("l")}), "true");
    EXPECT_EQ(Say("ds_map_find_value", {N(1), T("n")}), "1");
    // Destroying the copy frees the list, and the index that map 0 still holds no longer names
    // anything.
    Call("ds_map_destroy", {N(1)});
    EXPECT_EQ(Say("ds_exists", {N(0), N(2)}), "0");

    Call("ds_map_copy", {N(0), N(0)});  // onto itself: empty
    EXPECT_EQ(Say("ds_map_size", {N(0)}), "0");
    Call("ds_map_copy", {N(0), N(5)});
    EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);
}

// Index 0 was handed out and freed, so destroying it again is silent; index 1 was never handed
// out, so it is reported.
TEST_F(DsMapTest, DestroyOfAFreedIndexIsSilentOutsideTheTableReports)
{
    Call("ds_map_create");
    Call("ds_map_destroy", {N(0)});
    Call("ds_map_destroy", {N(0)});
    EXPECT_EQ(errors.Take(), "");
    Call("ds_map_destroy", {N(1)});
    EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);
}

// The map against a model (per bucket, keys in insertion order) through adds, sets, replaces and
// deletes, past the size where lookups go through the index.
TEST_F(DsMapTest, LargeMapsKeepOrderAndLookupsOverRandomSeeds)
{
    // Fewer buckets mean longer chains: with 1 bucket all the keys share one chain and the walk is
    // plain insertion order, while 256 gives the spread seen in the iteration test.
    for (int32_t buckets : {256, 16, 1}) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "buckets " << buckets << " seed " << seed);
            CDS_Map map(buckets);
            // An ordered map keyed by bucket number, with a vector in insertion order for each,
            // yields the expected walk when simply read from front to back.
            std::map<uint32_t, std::vector<std::pair<std::string, double>>> model;  // bucket -> entries
            std::mt19937 rng(seed);
            // Every third key is a real and the rest are texts such as k1, so both kinds share the
            // chains. The quotes in a shown text keep its name apart from that of a number.
            auto keyOf = [](int k) { return k % 3 == 0 ? Value::Real(k) : Value::Str(("k" + std::to_string(k)).c_str()); };
            // Masking with the count less one picks the bucket only when the count is a power of
            // two, as 256, 16 and 1 are.
            auto bucketOf = [&](const Value& key) { return DS_HashValue(key.p()) & static_cast<uint32_t>(buckets - 1); };
            auto find = [&](const std::string& name, uint32_t b) {
                auto& v = model[b];
                return std::find_if(v.begin(), v.end(), [&](const auto& e) { return e.first == name; });
            };
            for (int step = 0; step < 4000; ++step) {
                const int k = static_cast<int>(rng() % 1500);
                const Value key = keyOf(k);
                const std::string name = Show(key);
                const uint32_t b = bucketOf(key);
                // The step number is a value no other step writes, so an entry left with an old
                // value is noticed.
                const double x = step;
                auto it = find(name, b);
                // This has to be worked out before the switch, because the operations change both
                // the map and the model; the iterator is used only where the key was found.
                const bool present = it != model[b].end();
                switch (rng() % 4) {
                    case 0:
                        EXPECT_EQ(map.Add(key.p(), N(x).p()), !present);
                        if (!present) model[b].emplace_back(name, x);
                        break;
                    case 1:
                        map.Set(key.p(), N(x).p(), nullptr);
                        if (present) it->second = x;
                        else model[b].emplace_back(name, x);
                        break;
                    case 2:
                        // Replace returns false for a missing key but adds it at the tail of its
                        // bucket, like Add, and the model does the same.
                        EXPECT_EQ(map.Replace(key.p(), N(x).p()), present);
                        if (present) it->second = x;
                        else model[b].emplace_back(name, x);
                        break;
                    default:
                        // Deleting a key that is not there must change nothing, and it happens
                        // often while the map is still small.
                        map.Delete(key.p());
                        if (present) model[b].erase(it);
                        break;
                }
            }
            std::vector<std::string> expected, got;
            for (const auto& [b, entries] : model)
                for (const auto& [name, x] : entries) expected.push_back(name + "=" + std::to_string(x));
            for (const DsMapNode* n = map.First(); n; n = map.Next(n)) {
                got.push_back(Show(n->key) + "=" + std::to_string(n->value.real));
                // Looking up the very key of the node must return that node itself and not merely
                // an equal value, which ties the lookup path to the chains being walked.
                const DsMapNode* found = map.Find(&n->key);
                EXPECT_EQ(found, n);
            }
            EXPECT_EQ(got, expected);
            EXPECT_EQ(map.Size(), static_cast<int32_t>(expected.size()));
            // One entry is popped for each node on the way back, so this counts the nodes; the
            // order was compared on the way forward.
            for (const DsMapNode* n = map.Last(); n; n = map.Previous(n)) got.pop_back();
            EXPECT_TRUE(got.empty()) << "walking back visits every entry";
        }
    }
}

// ---- native entry points ---------------------------------------------------------------------------------

TEST_F(DsMapTest, NativeBuildersAndAdders)
{
    // Each entry is a name, a number and a text, and a null text means that the number is stored.
    // The second id is dropped because the first one wins, which leaves one entry with the value
    // 5.
    const int32_t m = DsMap_CreateWithEntries(2, "id", 5.0, static_cast<const char*>(nullptr), "id", 0.0, "text");
    EXPECT_EQ(Say("ds_map_size", {N(m)}), "1");
    EXPECT_EQ(Say("ds_map_find_value", {N(m), T("id")}), "5");
    const int32_t empty = DsMap_CreateWithEntries(0);
    EXPECT_EQ(empty, m + 1);
    EXPECT_EQ(Say("ds_map_size", {N(empty)}), "0");
    // In the list form the text may be left out; where it is given, as for url, it is stored
    // instead of the number.
    const int32_t rows = DsMap_CreateWithEntries({{"status", 1}, {"url", 0, "http://x"}});
    EXPECT_EQ(Say("ds_map_find_value", {N(rows), T("url")}), "\"http://x\"");

    EXPECT_TRUE(DsMap_TryAddReal(m, "id", 9));  // present: true, value kept
    EXPECT_EQ(Say("ds_map_find_value", {N(m), T("id")}), "5");
    EXPECT_TRUE(DsMap_AddBool(m, "flag", true));
    EXPECT_EQ(Say("ds_map_find_value", {N(m), T("flag")}), "true");
    // 2 to the power 40 does not fit in 32 bits, so the lookup shows that the value was kept whole
    // as an int64.
    EXPECT_TRUE(DsMap_AddInt64(m, "big", int64_t{1} << 40));
    // For a key already present this adder returns false, where DsMap_TryAddReal above returned
    // true.
    EXPECT_FALSE(DsMap_AddInt64(m, "big", 1));
    EXPECT_TRUE(DsMap_AddString(m, "s", "v"));
    EXPECT_TRUE(DsMap_AddReal(m, "r", 2.5));
    EXPECT_EQ(Say("ds_map_find_value", {N(m), T("big")}), "i64:1099511627776");
    Call("ds_map_destroy", {N(m)});
    // After the destroy the adders return false without a report, and so does a null name on a
    // live map; the empty report text below covers all of these calls.
    EXPECT_FALSE(DsMap_TryAddReal(m, "x", 1));
    EXPECT_FALSE(DsMap_AddString(m, "x", "y"));  // checked here, not left to the caller
    EXPECT_FALSE(DsMap_TryAddReal(rows, nullptr, 1));
    EXPECT_EQ(DsMap_Get(m), nullptr);
    EXPECT_EQ(DsMap_Get(-1), nullptr);
    EXPECT_NE(DsMap_Get(rows), nullptr);
    EXPECT_EQ(errors.Take(), "");

    DsMap_Destroy(m);  // freed: ignored
    EXPECT_EQ(errors.Take(), "");
    // The unary plus turns each lambda into a plain function pointer, giving the braced list one
    // element type to loop over. Clearing index 0, the map freed above, is reported although
    // destroying it again was not.
    for (auto bad : {+[] { DsMap_Destroy(100); }, +[] { DsMap_ClearByIndex(0); }, +[] { DsList_ClearByIndex(4); },
                     +[] { EXPECT_EQ(DsList_Get(4), nullptr); }}) {
        bad();
        EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);
    }
}

// Maps made one after another on a thread reuse what the last ones freed (bucket arrays, small entry
// blocks): each starts empty, whatever the map before it held, deleted or left in the free list.
TEST_F(DsMapTest, AMapAfterDestroyedOnesStartsEmpty)
{
    static const char* const kKeys[] = {"gesture", "touch", "posX", "posY", "diffX", "diffY", "a", "b", "c", "d"};
    for (int round = 0; round < 40; ++round) {
        // The count cycles from 1 to 10, so blocks of different sizes are freed and asked for
        // again, and the round number as value shows an entry carried over from an earlier map.
        const int32_t count = 1 + round % 10;
        DsMapEntryInit entries[10];
        for (int i = 0; i < count; ++i) entries[i] = {kKeys[i], static_cast<double>(round)};
        const int32_t m = DsMap_CreateWithEntries(std::span<const DsMapEntryInit>(entries, static_cast<size_t>(count)));
        ASSERT_EQ(Say("ds_map_size", {N(m)}), std::to_string(count)) << "round " << round;
        EXPECT_EQ(DsMap_Get(m)->MarkLength(), static_cast<uint32_t>(count)) << "one block of the count given";
        for (int i = 0; i < count; ++i) EXPECT_EQ(Say("ds_map_find_value", {N(m), T(kKeys[i])}), std::to_string(round));
        // Rounds with fewer than three entries have no posX, so there the delete does nothing;
        // round 3, with four entries, is the first to leave a hole.
        if (round % 3 == 0) Call("ds_map_delete", {N(m), T("posX")});  // a free entry left behind
        if (round % 4 == 0) Call("ds_map_add", {N(m), N(round), N(1)});  // past the reserved block
        Call("ds_map_destroy", {N(m)});
    }
    // A single key none of the rounds used must be the only one listed, even with storage from the
    // maps before it.
    const int32_t fresh = DsMap_CreateWithEntries({{"z", 1}});
    EXPECT_EQ(Say("ds_map_keys_to_array", {N(fresh)}), "[\"z\"]");
    Call("ds_map_create");
    // Relies on the built-in handing out the index right after the one just made.
    const int32_t plain = fresh + 1;
    EXPECT_EQ(Say("ds_map_size", {N(plain)}), "0");
    EXPECT_EQ(Say("ds_map_find_first", {N(plain)}), "undefined");
    EXPECT_EQ(errors.Take(), "");
}

// Ownership passes through two levels: the owner map holds the list, the list holds the map, and
// destroying the owner frees both.
TEST_F(DsMapTest, NativeListsOwnWhatTheyMark)
{
    const int32_t list = DsList_CreateNew();
    const int32_t map = DsMap_CreateWithEntries({{"a", 1}});
    DsList_AddMap(list, map);
    DsList_AddInt64(list, 42);
    EXPECT_EQ(Say("ds_list_is_map", {N(list), N(0)}), "true");
    EXPECT_EQ(Say("ds_list_find_value", {N(list), N(1)}), "i64:42");
    const int32_t owner = DsMap_CreateWithEntries(0);
    DsMap_AddList(owner, "l", list);
    EXPECT_EQ(Say("ds_map_is_list", {N(owner), T("l")}), "true");
    // List 50 does not exist, so the add is reported.
    DsMap_AddList(owner, "bad", 50);
    EXPECT_NE(errors.Take().find("Invalid list index for value"), std::string::npos);
    Call("ds_map_destroy", {N(owner)});
    EXPECT_EQ(Say("ds_exists", {N(list), N(2)}), "0");
    EXPECT_EQ(Say("ds_exists", {N(map), N(1)}), "0");
}

TEST_F(DsMapTest, NativeMapsBuiltOnManyThreadsGetDistinctIndices)
{
    constexpr int kThreads = 4, kEach = 200;
    // Sized before the threads start, and each thread touches only its own inner vector, so the
    // test needs no lock of its own.
    std::vector<std::vector<int32_t>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &made] {
            for (int i = 0; i < kEach; ++i) {
                const int32_t m = DsMap_CreateWithEntries({{"thread", static_cast<double>(t)}, {"i", static_cast<double>(i)}});
                DsMap_AddReal(m, "extra", 1);
                made[t].push_back(m);
                if (i % 3 == 0) {
                    DsMap_Destroy(m);
                    // A freed index may be handed out again, so it is struck out and only live
                    // maps have to be distinct. Each thread frees 67 of its 200, for i = 0, 3 up
                    // to 198, which leaves 4 * 133 = 532 to compare.
                    made[t].back() = -1;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    std::vector<int32_t> all;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const int32_t m = made[t][i];
            if (m < 0) continue;
            all.push_back(m);
            // Reading the entries back after the join shows that no map received the values of
            // another thread.
            EXPECT_EQ(Say("ds_map_find_value", {N(m), T("thread")}), std::to_string(t));
            EXPECT_EQ(Say("ds_map_find_value", {N(m), T("i")}), std::to_string(i));
        }
    }
    // Sorting puts equal indices next to each other, which is the only place adjacent_find looks.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

}  // namespace ds_map_test
