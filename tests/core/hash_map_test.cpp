// The integer-keyed open-addressing map against its formulas and a reference map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "core/chained_hash.h"
#include "core/hash_map.h"

namespace hash_map_test {

void* P(uintptr_t a) { return reinterpret_cast<void*>(a); }

// Every occupied entry is reachable, sits no nearer its home than Robin Hood order allows and no
// further than the map's reach.
template <class Map>
void ExpectConsistent(const Map& m)
{
    int32_t occupied = 0;
    for (int32_t i = 0; i < m.capacity; ++i) {
        const auto& e = m.entries[i];
        if (e.hash == 0) continue;
        ++occupied;
        EXPECT_EQ(m.FindIndex(e.key), i);
        EXPECT_LE(m.Distance(i, e.hash), m.reach) << "entry " << i;
        const int32_t prev = (i + m.mask) & m.mask;
        if (m.Distance(i, e.hash) > 0) {
            ASSERT_NE(m.entries[prev].hash, 0) << "gap before displaced entry " << i;
            EXPECT_GE(m.Distance(prev, m.entries[prev].hash) + 1, m.Distance(i, e.hash));
        }
    }
    EXPECT_EQ(occupied, m.count);
}

TEST(HashMap, HashWordsFollowTheFormulas)
{
    struct IntCase {
        int32_t key;
        int32_t hash;
    };
    for (IntCase c : {IntCase{0, 1},
                      {1, 0x1E3779B2},
                      {100000, 0x660FB4A1},
                      {-1, 0x61C88650},
                      // (k x 0x9E3779B1 + 1) & 0x7FFFFFFF is 0 for this key: stored as 1 instead.
                      {0x7174D0AF, 1}})
        EXPECT_EQ(IntKeyHash::Hash(c.key), c.hash) << c.key;
    EXPECT_EQ(PtrKeyHash::Hash(P(0x7F0012345678)), 0x1FDB970);
    EXPECT_EQ(MethodCacheHash::Hash(P(0x7F0012345678)), 0x123457);
    EXPECT_EQ(PtrKeyHash::Hash(P(0x1000)), 449);
    EXPECT_EQ(MethodCacheHash::Hash(P(0x1000)), 17);
}

// Keys whose 31-bit hashes agree must still be told apart by the key itself.
TEST(HashMap, KeysWithEqualHashesAreDistinct)
{
    HashMap m(8);
    m.Init();
    const int32_t a = 5, b = static_cast<int32_t>(5u + 0x80000000u);
    const int32_t zeroA = 0x7174D0AF, zeroB = static_cast<int32_t>(0x7174D0AFu + 0x80000000u), one = 0;
    ASSERT_EQ(IntKeyHash::Hash(a), IntKeyHash::Hash(b));
    ASSERT_EQ(IntKeyHash::Hash(zeroA), IntKeyHash::Hash(one));
    int va, vb, vz, vz2, vo;
    m.Insert(a, &va);
    EXPECT_EQ(m.Find(b), nullptr);
    m.Insert(b, &vb);
    m.Insert(zeroA, &vz);
    m.Insert(zeroB, &vz2);
    m.Insert(one, &vo);
    EXPECT_EQ(m.count, 5);
    EXPECT_EQ(m.Find(a)->value, &va);
    EXPECT_EQ(m.Find(b)->value, &vb);
    EXPECT_EQ(m.Find(zeroA)->value, &vz);
    EXPECT_EQ(m.Find(zeroB)->value, &vz2);
    EXPECT_EQ(m.Find(one)->value, &vo);
    EXPECT_TRUE(m.Remove(a));
    EXPECT_EQ(m.Find(a), nullptr);
    EXPECT_EQ(m.Find(b)->value, &vb);
    ExpectConsistent(m);
    m.Free();

    // Pointers inside one 64-byte granule share a hash.
    PtrHashMap p(8);
    p.Init();
    ASSERT_EQ(PtrKeyHash::Hash(P(0x1000)), PtrKeyHash::Hash(P(0x1008)));
    p.Insert(P(0x1000), P(1));
    p.Insert(P(0x1008), P(2));
    p.Insert(P(0x1000 + (uintptr_t{1} << 37)), P(3));  // same low 31 bits of (address >> 6) x 7
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.Find(P(0x1000))->value, P(1));
    EXPECT_EQ(p.Find(P(0x1008))->value, P(2));
    EXPECT_EQ(p.Find(P(0x1000 + (uintptr_t{1} << 37)))->value, P(3));
    EXPECT_EQ(p.Find(P(0x1010)), nullptr);
    p.Free();
}

std::vector<std::pair<int32_t, void*>> removed;
void RecordRemove(int32_t* key, HashMap::Entry* e) { removed.emplace_back(*key, e->value); }

TEST(HashMap, ReplaceAndRemoveCallOnRemoveWithTheOldEntry)
{
    removed.clear();
    HashMap m(8);
    m.Init();
    m.onRemove = RecordRemove;
    m.Insert(7, P(1));
    m.Insert(9, P(2));
    HashMap::Entry* e = m.Insert(7, P(3));
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(e, m.Find(7));
    EXPECT_EQ(e->value, P(3));
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], std::make_pair(7, P(1)));
    EXPECT_TRUE(m.Remove(9));
    EXPECT_FALSE(m.Remove(9));
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[1], std::make_pair(9, P(2)));
    EXPECT_EQ(m.count, 1);
    m.Free();
}

TEST(HashMap, GrowsWhenCountPassesSixTenthsBeforeInserting)
{
    HashMap m(8);
    m.Init();
    EXPECT_EQ(m.growThreshold, 4);
    for (int32_t k = 0; k < 5; ++k) m.Insert(100000 + k, P(k + 1));
    EXPECT_EQ(m.capacity, 8);
    EXPECT_EQ(m.count, 5);
    // Growth is checked first, even when the key is already present.
    m.Insert(100000, P(42));
    EXPECT_EQ(m.capacity, 16);
    EXPECT_EQ(m.growThreshold, 9);
    EXPECT_EQ(m.count, 5);
    EXPECT_EQ(m.Find(100000)->value, P(42));
    for (int32_t k = 1; k < 5; ++k) EXPECT_EQ(m.Find(100000 + k)->value, P(k + 1));
    ExpectConsistent(m);
    m.Free();

    // A map made with one entry (as small channel maps are) grows through 2, 4, 8.
    TaskTokenMap t(1);
    t.Init();
    for (int32_t k = 0; k < 6; ++k) t.Insert(k, k * 10);
    EXPECT_EQ(t.capacity, 16);
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(t.Find(k)->value, k * 10);
    EXPECT_EQ(t.Find(6), nullptr);
    t.Free();
}

TEST(HashMap, RemovingTheHeadOfAClusterKeepsTheRestReachable)
{
    // Collect five keys whose home index in a 16-entry map is 3, plus one homed at 4.
    std::vector<int32_t> home3;
    int32_t home4 = -1;
    for (int32_t k = 0; home3.size() < 5 || home4 < 0; ++k) {
        const int32_t h = IntKeyHash::Hash(k) & 15;
        if (h == 3 && home3.size() < 5) home3.push_back(k);
        if (h == 4 && home4 < 0) home4 = k;
    }
    HashMap m(16);
    m.Init();
    for (int32_t k : home3) m.Insert(k, P(k + 1));
    m.Insert(home4, P(home4 + 1));  // displaced past the cluster to index 8
    EXPECT_EQ(m.FindIndex(home4), 8);
    ASSERT_TRUE(m.Remove(home3[0]));
    for (size_t i = 1; i < home3.size(); ++i) EXPECT_EQ(m.Find(home3[i])->value, P(home3[i] + 1));
    EXPECT_EQ(m.FindIndex(home4), 7);
    EXPECT_EQ(m.entries[8].hash, 0);
    ExpectConsistent(m);
    m.Free();
}

// Random inserts, replacements and removals against std::map, on keys that include equal-hash
// pairs and starting from a one-entry map.
// Random inserts, replacements and removals over a few hundred keys, each with a twin of equal
// hash (or a pointer in the same granule), checked against std::map: look-ups of present, removed
// (their entries keep the old key) and never-seen keys, across growth and wrap-around at the end
// of the table. Runs on every entry layout: int32 value, pointer value, pointer key.
template <class Map, class MakeKey, class MakeValue>
void MatchReferenceUnderRandomOperations(MakeKey makeKey, MakeValue makeValue)
{
    using K = decltype(makeKey(0u, false));
    using V = decltype(makeValue(0));
    std::mt19937 rng(1234);
    Map m(1);
    m.Init();
    std::map<K, V> ref;
    auto randomKey = [&] { return makeKey(rng() % 300, (rng() & 1) != 0); };
    for (int step = 0; step < 20000; ++step) {
        const K k = randomKey();
        if (rng() % 3 == 0) {
            EXPECT_EQ(m.Remove(k), ref.erase(k) == 1);
        } else {
            m.Insert(k, makeValue(step));
            ref[k] = makeValue(step);
        }
        if (step % 500 == 0) {
            ExpectConsistent(m);
            for (int32_t probe = 0; probe < 50; ++probe) {
                const K q = randomKey();
                auto it = ref.find(q);
                auto* e = m.Find(q);
                ASSERT_EQ(e != nullptr, it != ref.end()) << step;
                if (e) {
                    EXPECT_EQ(e->value, it->second);
                }
            }
        }
    }
    EXPECT_EQ(m.count, static_cast<int32_t>(ref.size()));
    for (auto [k, v] : ref) EXPECT_EQ(m.Find(k)->value, v);
    m.Free();
}

TEST(HashMap, MatchesAReferenceMapUnderRandomOperations)
{
    // A key and its twin with the top bit flipped share a hash word.
    auto intKey = [](uint32_t n, bool twin) { return static_cast<int32_t>(twin ? n + 0x80000000u : n); };
    MatchReferenceUnderRandomOperations<TaskTokenMap>(intKey, [](int step) { return static_cast<int32_t>(step); });
    MatchReferenceUnderRandomOperations<HashMap>(intKey, [](int step) { return P(static_cast<uintptr_t>(step) + 1); });
    // Pointers 8 bytes apart share a hash.
    MatchReferenceUnderRandomOperations<PtrHashMap>([](uint32_t n, bool twin) { return P(0x10000 + n * 64 + (twin ? 8 : 0)); },
                                                    [](int step) { return P(static_cast<uintptr_t>(step) + 1); });
}

// Look-ups stop at the map's reach: keys that all rest at home, then one pushed out of its home.
TEST(HashMap, ReachBoundsLookUpsAndGrowsWithDisplacedKeys)
{
    HashMap m(64);
    m.Init();
    int v;
    for (int32_t k = 100; k < 130; ++k) m.Insert(k, &v);  // a dense run of ids: distinct homes
    EXPECT_EQ(m.reach, 0);
    EXPECT_NE(m.Find(117), nullptr);
    EXPECT_EQ(m.Find(130), nullptr);
    // A key whose home is taken lands further on and raises the reach.
    int32_t clash = 1000;
    while ((IntKeyHash::Hash(clash) & m.mask) != (IntKeyHash::Hash(100) & m.mask)) ++clash;
    m.Insert(clash, &v);
    EXPECT_GE(m.reach, 1);
    EXPECT_EQ(m.Find(clash)->value, &v);
    ExpectConsistent(m);
    // Removing keeps every remaining key reachable; emptying and refilling starts over.
    EXPECT_TRUE(m.Remove(100));
    EXPECT_EQ(m.Find(100), nullptr);
    EXPECT_EQ(m.Find(clash)->value, &v);
    ExpectConsistent(m);
    m.Clear();
    EXPECT_EQ(m.reach, 0);
    EXPECT_EQ(m.Find(clash), nullptr);
    m.Free();
}

TEST(PtrHashMap, CompactShrinksSparseMapsByTheirRule)
{
    struct Case {
        int32_t capacity, count, minimum, divisor, expected;
    };
    const Case cases[] = {
        {64, 3, kRootContainerCompactMinimum, kRootContainerCompactDivisor, 8},
        {64, 3, kRememberedSetCompactMinimum, kRememberedSetCompactDivisor, 16},
        {64, 16, kRootContainerCompactMinimum, kRootContainerCompactDivisor, 64},    // 16 x 4 = 64: not sparse
        {64, 15, kRootContainerCompactMinimum, kRootContainerCompactDivisor, 32},    // n = 24
        {256, 40, kRootContainerCompactMinimum, kRootContainerCompactDivisor, 128},  // n = 66
        {256, 12, kRememberedSetCompactMinimum, kRememberedSetCompactDivisor, 32},   // n = 19
        {256, 16, kRememberedSetCompactMinimum, kRememberedSetCompactDivisor, 256},  // 16 x 16 = 256
        {16, 0, kRememberedSetCompactMinimum, kRememberedSetCompactDivisor, 16},     // already smallest
        {8, 1, kRootContainerCompactMinimum, kRootContainerCompactDivisor, 8},
        {64, 0, kRootContainerCompactMinimum, kRootContainerCompactDivisor, 8},
    };
    for (const Case& c : cases) {
        PtrHashMap m(c.capacity);
        m.Init();
        for (int32_t i = 0; i < c.count; ++i) m.Insert(P(0x10000 + 64 * i), P(i + 1));
        ASSERT_EQ(m.capacity, c.capacity);
        m.Compact(c.minimum, c.divisor);
        EXPECT_EQ(m.capacity, c.expected) << c.capacity << " " << c.count << " " << c.divisor;
        EXPECT_EQ(m.count, c.count);
        for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(m.Find(P(0x10000 + 64 * i))->value, P(i + 1));
        ExpectConsistent(m);
        m.Free();
    }
}

TEST(HashMap, IteratesOccupiedEntriesInTableOrder)
{
    HashMap m(8);
    m.Init();
    const int32_t keys[] = {100000, 100002, 100004, 100006, 100008};  // the last wraps to index 2
    for (int32_t k : keys) m.Insert(k, P(k));
    auto walk = [&] {
        std::vector<int32_t> seen;
        for (HashMap::Entry& e : m) seen.push_back(e.key);
        return seen;
    };
    std::vector<int32_t> byIndex;
    for (int32_t i = 0; i < m.capacity; ++i)
        if (m.entries[i].hash > 0) byIndex.push_back(m.entries[i].key);
    const std::vector<int32_t> before = walk();
    EXPECT_EQ(before, byIndex);
    EXPECT_EQ(before.size(), 5u);

    EXPECT_EQ(before, (std::vector<int32_t>{100000, 100008, 100002, 100004, 100006}));

    m.Insert(100010, P(100010));  // grows to 16: member order is the new table's
    std::vector<int32_t> after = walk();
    after.erase(std::find(after.begin(), after.end(), 100010));
    EXPECT_EQ(after, (std::vector<int32_t>{100000, 100002, 100004, 100006, 100008}));

    // Inserting while walking may grow the table under the walk; it must stay in bounds.
    int visited = 0;
    for (HashMap::Entry& e : m) {
        ++visited;
        if (e.key < 100100) m.Insert(e.key + 1000, nullptr);
    }
    EXPECT_GE(visited, 6);
    m.Free();

    HashMap empty;
    EXPECT_FALSE(empty.begin() != empty.end());
    EXPECT_EQ(empty.Find(1), nullptr);
    EXPECT_FALSE(empty.Remove(1));
}

struct Thing {
    int32_t id;
    ChainedHash<Thing>* table = nullptr;
    int32_t* deleted = nullptr;
};

TEST(ChainedHash, InsertFindUnlinkWithinOneBucket)
{
    ChainedHash<Thing> t;
    t.Init(8);
    Thing a{3}, b{11}, c{-5}, d{19};  // all in bucket 3
    t.Insert(a.id, &a);
    t.Insert(b.id, &b);
    t.Insert(c.id, &c);
    t.Insert(d.id, &d);
    EXPECT_EQ(t.count, 4);
    EXPECT_EQ(t.buckets[3].first->value, &a);
    EXPECT_EQ(t.buckets[3].last->value, &d);
    EXPECT_EQ(t.FindValue(-5), &c);
    EXPECT_EQ(t.FindValue(27), nullptr);

    // Present with a value: kept. Present with null: filled in place, no second node.
    Thing other{11};
    EXPECT_EQ(t.Insert(11, &other)->value, &b);
    t.Insert(42, nullptr);
    t.Insert(42, &other);
    EXPECT_EQ(t.FindValue(42), &other);
    EXPECT_EQ(t.count, 5);

    EXPECT_EQ(t.Remove(11), &b);  // middle
    EXPECT_EQ(t.Remove(3), &a);   // first
    EXPECT_EQ(t.Remove(19), &d);  // last
    EXPECT_EQ(t.Remove(19), nullptr);
    EXPECT_EQ(t.buckets[3].first, t.buckets[3].last);
    EXPECT_EQ(t.buckets[3].first->value, &c);
    EXPECT_EQ(t.buckets[3].first->prev, nullptr);
    EXPECT_EQ(t.buckets[3].first->next, nullptr);
    EXPECT_EQ(t.count, 2);
    t.Free();
}

TEST(ChainedHash, FreeAllDeletesEveryValueOnceEvenWhenDeletersTouchTheTable)
{
    ChainedHash<Thing> t;
    t.Init(4);
    int32_t deleted = 0;
    for (int32_t id = 0; id < 20; ++id) t.Insert(id, new Thing{id, &t, &deleted});
    t.Insert(100, nullptr);
    // Deleting a thing also drops the thing with id + 1 from the table (as an owner would).
    t.FreeAll([](Thing* th) {
        ++*th->deleted;
        if (Thing* next = th->table->Remove(th->id + 1)) {
            ++*next->deleted;
            delete next;
        }
        EXPECT_EQ(th->table->Find(th->id), nullptr);
        delete th;
    });
    EXPECT_EQ(deleted, 20);
    EXPECT_EQ(t.count, 0);
    for (int32_t b = 0; b < t.BucketCount(); ++b) {
        EXPECT_EQ(t.buckets[b].first, nullptr);
        EXPECT_EQ(t.buckets[b].last, nullptr);
    }
    t.Free();
}

}  // namespace hash_map_test
