#include "world/spatial_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The tree never dereferences its instance pointers: distinct addresses in this buffer stand in
// for instances.
alignas(8) char g_slots[1 << 16];
CInstance* Inst(int i) { return reinterpret_cast<CInstance*>(&g_slots[i]); }
int IndexOf(CInstance* p) { return static_cast<int>(reinterpret_cast<char*>(p) - g_slots); }

bool SameBits(const RTreeBox& a, const RTreeBox& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Leaf {
    CInstance* instance;
    RTreeBox box;
};
std::string BoxText(const RTreeBox& b)
{
    std::ostringstream s;
    s << "(" << b.minX << "," << b.minY << "," << b.maxX << "," << b.maxY << ")";
    return s.str();
}

// Walks the tree and checks every structural rule: entry counts (at most 6; at least 2 in every
// node but the root; at least 2 in an internal root), levels (leaves 0, a child one below its
// parent, so all leaves at one depth), entry kinds (internal entries carry a child and no
// instance, leaf entries the reverse), every internal entry's box exactly its child's cover, no
// node reached twice or also on the pool's free list, and the pool's accounting (nodes in the
// tree + free nodes = nodes taken). Collects the leaf entries in tree order.
class TreeChecker {
public:
    explicit TreeChecker(const RTree& tree) : tree_(tree) {}

    testing::AssertionResult Check(std::vector<Leaf>* leaves = nullptr)
    {
        leaves_.clear();
        seen_.clear();
        const std::vector<const RTree::Node*> freeList = tree_.PoolFreeList();
        free_.clear();
        free_.insert(freeList.begin(), freeList.end());
        if (free_.size() != freeList.size()) return testing::AssertionFailure() << "free list holds a node twice";
        const RTree::Node* root = tree_.Root();
        if (!root) return testing::AssertionFailure() << "no root";
        if (root->level < 0) return testing::AssertionFailure() << "root level " << root->level;
        if (root->level > 0 && root->count < RTree::kMinEntries)
            return testing::AssertionFailure() << "internal root with " << root->count << " entries";
        if (!Walk(root, true)) return failure_;
        const int64_t free = tree_.PoolFreeNodes();
        if (free != static_cast<int64_t>(free_.size())) return testing::AssertionFailure() << "free count";
        if (static_cast<int64_t>(seen_.size()) + free != tree_.PoolNodesTaken())
            return testing::AssertionFailure() << "pool: " << seen_.size() << " in tree + " << free
                                               << " free != " << tree_.PoolNodesTaken() << " taken";
        if (leaves) *leaves = leaves_;
        return testing::AssertionSuccess();
    }

private:
    bool Fail(const std::string& what)
    {
        failure_ = testing::AssertionFailure() << what;
        return false;
    }

    bool Walk(const RTree::Node* node, bool isRoot)
    {
        if (!seen_.insert(node).second) return Fail("node reached twice");
        if (free_.count(node)) return Fail("node in the tree is on the free list");
        if (node->count < 0 || node->count > RTree::kMaxEntries)
            return Fail("node count " + std::to_string(node->count));
        if (!isRoot && node->count < RTree::kMinEntries)
            return Fail("non-root node with " + std::to_string(node->count) + " entries at level " +
                        std::to_string(node->level));
        for (int i = 0; i < node->count; ++i) {
            const RTree::Entry& e = node->entries[i];
            if (node->level == 0) {
                if (e.child) return Fail("leaf entry with a child");
                leaves_.push_back({e.instance, e.box});
                continue;
            }
            if (!e.child || e.instance) return Fail("internal entry without child or with instance");
            if (e.child->level != node->level - 1)
                return Fail("child level " + std::to_string(e.child->level) + " under level " +
                            std::to_string(node->level));
            if (!Walk(e.child, false)) return false;
            const RTreeBox cover = RTree::NodeCover(e.child);
            if (!SameBits(cover, e.box))
                return Fail("entry box " + BoxText(e.box) + " is not the child's cover " + BoxText(cover));
        }
        return true;
    }

    const RTree& tree_;
    std::vector<Leaf> leaves_;
    std::unordered_set<const RTree::Node*> seen_;
    std::unordered_set<const RTree::Node*> free_;
    testing::AssertionResult failure_ = testing::AssertionSuccess();
};

// The structure as text: levels, counts, boxes and instances in tree order.
void Dump(const RTree::Node* node, std::ostringstream& out)
{
    out << "[L" << node->level << " n" << node->count;
    for (int i = 0; i < node->count; ++i) {
        const RTree::Entry& e = node->entries[i];
        out << " " << BoxText(e.box);
        if (e.child)
            Dump(e.child, out);
        else
            out << "#" << IndexOf(e.instance);
    }
    out << "]";
}
std::string Dump(const RTree& tree)
{
    std::ostringstream out;
    Dump(tree.Root(), out);
    return out.str();
}

bool Collect(CInstance* instance, void* context)
{
    static_cast<std::vector<CInstance*>*>(context)->push_back(instance);
    return true;
}

std::vector<CInstance*> Query(const RTree& tree, const RTreeBox& q)
{
    std::vector<CInstance*> found;
    const int count = tree.Search(q, Collect, &found);
    EXPECT_EQ(count, static_cast<int>(found.size()));
    EXPECT_EQ(count, tree.Search(q, nullptr, nullptr));
    std::sort(found.begin(), found.end());
    return found;
}

// How the collision bookkeeping removes an entry whose stored box may be older than `box`.
bool RemoveAnywhere(RTree& tree, const RTreeBox& box, CInstance* instance)
{
    if (!tree.Remove(box, instance)) return true;
    return !tree.Remove(RTree::NodeCover(tree.Root()), instance);
}

RTreeBox Unit(float x, float y) { return {x, y, x + 1, y + 1}; }

// ---- Fixed cases ---------------------------------------------------------------------------

TEST(SpatialTree, EmptyTreeFindsNothingAndRemovesNothing)
{
    RTree tree;
    int calls = 0;
    auto counter = [](CInstance*, void* c) {
        ++*static_cast<int*>(c);
        return true;
    };
    EXPECT_EQ(tree.Search(RTreeBox{-1e30f, -1e30f, 1e30f, 1e30f}, counter, &calls), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(tree.Remove(Unit(0, 0), Inst(1)));
    EXPECT_TRUE(tree.Remove(RTree::NodeCover(tree.Root()), Inst(1)));
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_TRUE(TreeChecker(tree).Check());
}

TEST(SpatialTree, ClosedOverlapFindsTouchingBoxesAndPoints)
{
    RTree tree;
    const RTreeBox stored{10, 10, 20, 20};
    const RTreeBox point{50, 50, 50, 50};
    tree.Insert(stored, Inst(1));
    tree.Insert(point, Inst(2));
    struct Case {
        RTreeBox query;
        int expected;  // 0 none, 1 the box, 2 the point
    };
    const Case cases[] = {
        {{20, 12, 30, 14}, 1},   // touches the right edge
        {{0, 20, 10, 30}, 1},    // touches the bottom-left corner
        {{15, 15, 15, 15}, 1},   // a point inside
        {{10, 10, 10, 10}, 1},   // a point on the corner
        {{20.001f, 10, 30, 20}, 0},
        {{0, 0, 9.999f, 9.999f}, 0},
        {{50, 50, 50, 50}, 2},   // the same point
        {{40, 50, 50, 60}, 2},   // the point on the query's edge
        {{50.5f, 40, 60, 60}, 0},
    };
    for (const Case& c : cases) {
        std::vector<CInstance*> expected;
        if (c.expected) expected.push_back(Inst(c.expected));
        EXPECT_EQ(Query(tree, c.query), expected) << BoxText(c.query);
    }
}

TEST(SpatialTree, CallbackReturningFalseStopsTheSearch)
{
    RTree tree;
    for (int i = 0; i < 40; ++i) tree.Insert(Unit(static_cast<float>(i % 7), static_cast<float>(i / 7)), Inst(i));
    int calls = 0;
    auto stop = [](CInstance*, void* c) {
        ++*static_cast<int*>(c);
        return false;
    };
    EXPECT_EQ(tree.Search(RTreeBox{0, 0, 100, 100}, stop, &calls), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tree.Search(RTreeBox{0, 0, 100, 100}, nullptr, nullptr), 40);
}

// Five unit boxes along x from 0 and two at 100 and 102: the seventh insertion splits the leaf.
// The seeds are the farthest pair (entries 0 and 6); entries 1 to 4 join entry 0, strongest
// preference first, until its group holds 5, and entry 5 is left to the other group.
TEST(SpatialTree, SeventhEntrySplitsTheLeafQuadratically)
{
    RTree tree;
    for (int i = 0; i < 5; ++i) tree.Insert(Unit(static_cast<float>(i), 0), Inst(i));
    tree.Insert(Unit(100, 0), Inst(5));
    EXPECT_EQ(Dump(tree), "[L0 n6 (0,0,1,1)#0 (1,0,2,1)#1 (2,0,3,1)#2 (3,0,4,1)#3 (4,0,5,1)#4 (100,0,101,1)#5]");
    tree.Insert(Unit(102, 0), Inst(6));
    EXPECT_EQ(Dump(tree), "[L1 n2 (0,0,5,1)[L0 n5 (0,0,1,1)#0 (1,0,2,1)#1 (2,0,3,1)#2 (3,0,4,1)#3 (4,0,5,1)#4]"
                          " (100,0,103,1)[L0 n2 (100,0,101,1)#5 (102,0,103,1)#6]]");
    EXPECT_TRUE(TreeChecker(tree).Check());

    // Entry 6 leaves: its leaf falls to one entry and is cut out, entry 5 is inserted again (into
    // the other leaf), and the root, left with a single child, is replaced by it. The cut leaf and
    // the old root go back to the pool.
    EXPECT_FALSE(tree.Remove(Unit(102, 0), Inst(6)));
    EXPECT_EQ(Dump(tree),
              "[L0 n6 (0,0,1,1)#0 (1,0,2,1)#1 (2,0,3,1)#2 (3,0,4,1)#3 (4,0,5,1)#4 (100,0,101,1)#5]");
    EXPECT_EQ(tree.PoolNodesTaken(), 3);
    EXPECT_EQ(tree.PoolFreeNodes(), 2);
    EXPECT_TRUE(TreeChecker(tree).Check());
}

TEST(SpatialTree, RemovingWhatIsNotThereChangesNothing)
{
    RTree tree;
    for (int i = 0; i < 60; ++i) tree.Insert(Unit(static_cast<float>(i * 3 % 50), static_cast<float>(i / 5)), Inst(i));
    const std::string before = Dump(tree);
    EXPECT_TRUE(tree.Remove(Unit(0, 0), Inst(999)));
    EXPECT_TRUE(tree.Remove(RTree::NodeCover(tree.Root()), Inst(999)));
    // Present, but the box steers the descent away from it.
    EXPECT_TRUE(tree.Remove(RTreeBox{-500, -500, -400, -400}, Inst(7)));
    EXPECT_EQ(Dump(tree), before);
    EXPECT_TRUE(TreeChecker(tree).Check());
}

TEST(SpatialTree, SameInstanceTwiceIsTwoEntries)
{
    RTree tree;
    tree.Insert(Unit(0, 0), Inst(1));
    tree.Insert(Unit(5, 5), Inst(1));
    EXPECT_EQ(tree.Search(RTreeBox{0, 0, 10, 10}, nullptr, nullptr), 2);
    EXPECT_FALSE(tree.Remove(RTreeBox{0, 0, 10, 10}, Inst(1)));
    EXPECT_EQ(tree.Search(RTreeBox{0, 0, 10, 10}, nullptr, nullptr), 1);
    EXPECT_FALSE(tree.Remove(RTreeBox{0, 0, 10, 10}, Inst(1)));
    EXPECT_TRUE(tree.Remove(RTreeBox{0, 0, 10, 10}, Inst(1)));
}

TEST(SpatialTree, FreedNodesAreReusedBeforeNewOnes)
{
    RTree tree(16);
    std::mt19937 rng(3);
    std::vector<RTreeBox> boxes;
    for (int i = 0; i < 500; ++i) {
        const float x = static_cast<float>(rng() % 1000), y = static_cast<float>(rng() % 1000);
        boxes.push_back({x, y, x + 16, y + 16});
        tree.Insert(boxes.back(), Inst(i));
    }
    const int64_t taken = tree.PoolNodesTaken();
    const int32_t blocks = tree.PoolBlockCount();
    EXPECT_GT(blocks, 1);
    for (int i = 0; i < 500; ++i) ASSERT_FALSE(tree.Remove(boxes[i], Inst(i)));
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_EQ(tree.PoolFreeNodes(), taken - 1);
    for (int i = 0; i < 500; ++i) tree.Insert(boxes[i], Inst(i));
    EXPECT_EQ(tree.PoolNodesTaken(), taken);
    EXPECT_EQ(tree.PoolBlockCount(), blocks);
    EXPECT_TRUE(TreeChecker(tree).Check());
}

// NaN coordinates (a script can put an instance at NaN) must not hide entries: such a box is
// found by every search, as the closed test has it, and every entry stays removable, by its own
// box or by the cover of the whole tree.
TEST(SpatialTree, NaNBoxesAreFoundEverywhereAndStayRemovable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RTree tree;
    std::vector<RTreeBox> boxes;
    for (int i = 0; i < 60; ++i) {
        switch (i % 4) {
        case 0: boxes.push_back({nan, nan, nan, nan}); break;
        case 1: boxes.push_back({static_cast<float>(i), nan, static_cast<float>(i + 1), nan}); break;
        default: boxes.push_back(Unit(static_cast<float>(i * 10), 0));
        }
        tree.Insert(boxes.back(), Inst(i));
    }
    EXPECT_TRUE(TreeChecker(tree).Check());
    EXPECT_EQ(tree.Search(RTreeBox{1e6f, 1e6f, 1e6f, 1e6f}, nullptr, nullptr), 15);       // the all-NaN ones
    EXPECT_EQ(tree.Search(RTreeBox{0, 1e6f, 100, 1e6f}, nullptr, nullptr), 15 + 15);     // and x in range
    for (int i = 0; i < 60; ++i) {
        if (i % 2)
            EXPECT_FALSE(tree.Remove(boxes[i], Inst(i))) << i;
        else
            EXPECT_TRUE(RemoveAnywhere(tree, Unit(-1e9f, -1e9f), Inst(i))) << i;
        ASSERT_TRUE(TreeChecker(tree).Check()) << i;
    }
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_EQ(tree.Root()->level, 0);
}

// ---- Random sequences against a model --------------------------------------------------------

struct RandomCase {
    uint32_t seed;
    int32_t nodesPerBlock;
    float spread;  // coordinates come from [0, spread); a small spread gives many equal values
};

class SpatialTreeRandom : public testing::TestWithParam<RandomCase> {};

TEST_P(SpatialTreeRandom, InsertRemoveMoveAndQueryKeepTheInvariants)
{
    const RandomCase param = GetParam();
    std::mt19937 rng(param.seed);
    auto coord = [&] { return std::floor(std::uniform_real_distribution<float>(0, param.spread)(rng)); };
    auto randomBox = [&]() -> RTreeBox {
        const float x = coord(), y = coord();
        switch (rng() % 4) {
        case 0: return {x, y, x, y};  // a point
        case 1: return {x, y, x + 16, y + 16};
        default: return {x, y, x + coord() / 4, y + coord() / 4};
        }
    };

    RTree tree(param.nodesPerBlock);
    TreeChecker checker(tree);
    std::vector<RTreeBox> model;  // box of instance i; ids below model.size() that are live
    std::vector<int> live;
    int nextId = 0;
    int maxLevel = 0;

    // The leaves must hold exactly the live instances, each once, with its model box.
    std::vector<int> stamp;
    int stampNow = 0;
    auto check = [&](const char* op, int step) {
        std::vector<Leaf> leaves;
        ASSERT_TRUE(checker.Check(&leaves)) << op << " at step " << step;
        ASSERT_EQ(leaves.size(), live.size()) << op << " at step " << step;
        stamp.resize(model.size(), -1);
        ++stampNow;
        for (int id : live) stamp[id] = stampNow;
        for (const Leaf& leaf : leaves) {
            const int id = IndexOf(leaf.instance);
            ASSERT_TRUE(id >= 0 && id < static_cast<int>(model.size()) && stamp[id] == stampNow)
                << "unexpected or repeated instance " << id << " after " << op << " at step " << step;
            stamp[id] = -1;
            ASSERT_TRUE(SameBits(leaf.box, model[id])) << "instance " << id << " after " << op << " at step " << step;
        }
        maxLevel = std::max(maxLevel, tree.Root()->level);
    };

    // Grow to about 400, churn, then shrink to nothing.
    const int steps = 6000;
    for (int step = 0; step < steps; ++step) {
        const int target = step < 2000 ? 400 : step < 4500 ? 250 : 0;
        const uint32_t roll = rng() % 100;
        const char* op;
        if (live.empty() || (static_cast<int>(live.size()) < target && roll < 45)) {
            op = "insert";
            const int id = nextId++;
            model.push_back(randomBox());
            live.push_back(id);
            tree.Insert(model[id], Inst(id));
        } else if (roll < 60) {
            op = "remove";
            const size_t k = rng() % live.size();
            ASSERT_FALSE(tree.Remove(model[live[k]], Inst(live[k]))) << step;
            live[k] = live.back();
            live.pop_back();
        } else if (roll < 80) {
            // A move as the bookkeeping does it: out with the old box, in with the new.
            op = "move";
            const int id = live[rng() % live.size()];
            ASSERT_FALSE(tree.Remove(model[id], Inst(id))) << step;
            model[id] = randomBox();
            tree.Insert(model[id], Inst(id));
        } else if (roll < 85) {
            // A removal with a box the entry was never stored with falls back to the cover.
            op = "stale remove";
            const size_t k = rng() % live.size();
            ASSERT_TRUE(RemoveAnywhere(tree, randomBox(), Inst(live[k]))) << step;
            live[k] = live.back();
            live.pop_back();
        } else if (roll < 88) {
            op = "absent remove";
            const std::string before = Dump(tree);
            ASSERT_TRUE(tree.Remove(RTree::NodeCover(tree.Root()), Inst(60000)));
            ASSERT_EQ(Dump(tree), before);
        } else {
            op = "query";
            const RTreeBox q = randomBox();
            std::vector<CInstance*> brute;
            for (int id : live)
                if (RTreeBox_Overlaps(model[id], q)) brute.push_back(Inst(id));
            std::sort(brute.begin(), brute.end());
            ASSERT_EQ(Query(tree, q), brute) << "query " << BoxText(q) << " at step " << step;
        }
        check(op, step);
        if (HasFatalFailure()) return;
    }
    // Drain what is left.
    while (!live.empty()) {
        const size_t k = rng() % live.size();
        ASSERT_FALSE(tree.Remove(model[live[k]], Inst(live[k])));
        live[k] = live.back();
        live.pop_back();
        check("drain", steps);
        if (HasFatalFailure()) return;
    }
    EXPECT_GE(maxLevel, 3);  // the sequence reached a tree of several levels and collapsed again
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.PoolFreeNodes(), tree.PoolNodesTaken() - 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SpatialTreeRandom,
                         testing::Values(RandomCase{1, 1024, 4000}, RandomCase{2, 4, 4000}, RandomCase{3, 1024, 40},
                                         RandomCase{4, 7, 8}, RandomCase{5, 1024, 1e6f}));

}  // namespace
