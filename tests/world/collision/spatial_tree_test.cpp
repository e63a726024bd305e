// The spatial tree: searches, splits, removals and invariants over random seeds.
#include "world/collision/spatial_tree.h"
#include "world/collision/spatial_tree_collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace spatial_tree_test {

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
        if (root->parent) return testing::AssertionFailure() << "root with a parent";
        if (root->level > 0 && root->count < RTree::kMinEntries)
            return testing::AssertionFailure() << "internal root with " << root->count << " entries";
        if (!Walk(root, true)) return failure_;
        const int64_t free = tree_.PoolFreeNodes();
        if (free != static_cast<int64_t>(free_.size())) return testing::AssertionFailure() << "free count";
        if (static_cast<int64_t>(seen_.size()) + free != tree_.PoolNodesTaken())
            return testing::AssertionFailure() << "pool: " << seen_.size() << " in tree + " << free << " free != " << tree_.PoolNodesTaken()
                                               << " taken";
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
        if (tree_.PoolNode(node->number) != node) return Fail("pool number " + std::to_string(node->number) + " names another node");
        if (free_.count(node)) return Fail("node in the tree is on the free list");
        if (node->count < 0 || node->count > RTree::kMaxEntries) return Fail("node count " + std::to_string(node->count));
        if (!isRoot && node->count < RTree::kMinEntries)
            return Fail("non-root node with " + std::to_string(node->count) + " entries at level " + std::to_string(node->level));
        for (int i = 0; i < node->count; ++i) {
            const RTree::Entry& e = node->entries[i];
            if (node->level == 0) {
                if (e.child) return Fail("leaf entry with a child");
                leaves_.push_back({e.instance, e.box});
                continue;
            }
            if (!e.child || e.instance) return Fail("internal entry without child or with instance");
            if (e.child->parent != node) return Fail("child's parent is not the node holding it");
            if (e.child->level != node->level - 1)
                return Fail("child level " + std::to_string(e.child->level) + " under level " + std::to_string(node->level));
            if (!Walk(e.child, false)) return false;
            const RTreeBox cover = RTree::NodeCover(e.child);
            if (!SameBits(cover, e.box)) return Fail("entry box " + BoxText(e.box) + " is not the child's cover " + BoxText(cover));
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
        if (e.child) Dump(e.child, out);
        else out << "#" << IndexOf(e.instance);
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
        {{20, 12, 30, 14}, 1},                                                           // touches the right edge
        {{0, 20, 10, 30}, 1},                                                            // touches the bottom-left corner
        {{15, 15, 15, 15}, 1},                                                           // a point inside
        {{10, 10, 10, 10}, 1},                                                           // a point on the corner
        {{20.001f, 10, 30, 20}, 0}, {{0, 0, 9.999f, 9.999f}, 0}, {{50, 50, 50, 50}, 2},  // the same point
        {{40, 50, 50, 60}, 2},                                                           // the point on the query's edge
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
    EXPECT_EQ(Dump(tree),
              "[L1 n2 (0,0,5,1)[L0 n5 (0,0,1,1)#0 (1,0,2,1)#1 (2,0,3,1)#2 (3,0,4,1)#3 (4,0,5,1)#4]"
              " (100,0,103,1)[L0 n2 (100,0,101,1)#5 (102,0,103,1)#6]]");
    EXPECT_TRUE(TreeChecker(tree).Check());

    // Entry 6 leaves: its leaf falls to one entry and is cut out, entry 5 is inserted again (into
    // the other leaf), and the root, left with a single child, is replaced by it. The cut leaf and
    // the old root go back to the pool.
    EXPECT_FALSE(tree.Remove(Unit(102, 0), Inst(6)));
    EXPECT_EQ(Dump(tree), "[L0 n6 (0,0,1,1)#0 (1,0,2,1)#1 (2,0,3,1)#2 (3,0,4,1)#3 (4,0,5,1)#4 (100,0,101,1)#5]");
    EXPECT_EQ(tree.PoolNodesTaken(), 3);
    EXPECT_EQ(tree.PoolFreeNodes(), 2);
    EXPECT_TRUE(TreeChecker(tree).Check());
}

// Unit boxes at x = 4, 0, 10, 0, 1, 10, 7 (entries 0 to 6). Seeds: 1 and 2 (the first of the pairs
// spanning 0 to 11). Entry 3 and entry 5 tie at a difference of 10 with groups of equal size, so the
// earlier (3) joins group 0; then 5 joins group 1 and 4 group 0. Entries 0 and 6 then tie at 3,
// and 6 wins because its preferred group 1 has fewer members (2 against 3); 0 goes last to group 0.
TEST(SpatialTree, SplitTiesGoToTheSmallerGroup)
{
    RTree tree;
    const float xs[] = {4, 0, 10, 0, 1, 10, 7};
    for (int i = 0; i < 7; ++i) tree.Insert(Unit(xs[i], 0), Inst(i));
    EXPECT_EQ(Dump(tree),
              "[L1 n2 (0,0,5,1)[L0 n4 (4,0,5,1)#0 (0,0,1,1)#1 (0,0,1,1)#3 (1,0,2,1)#4]"
              " (7,0,11,1)[L0 n3 (10,0,11,1)#2 (10,0,11,1)#5 (7,0,8,1)#6]]");

    // A line at x = 6 grows both leaves' covers by 1; the smaller cover (area 4 against 5) takes it.
    tree.Insert(RTreeBox{6, 0, 6, 1}, Inst(7));
    EXPECT_EQ(Dump(tree),
              "[L1 n2 (0,0,5,1)[L0 n4 (4,0,5,1)#0 (0,0,1,1)#1 (0,0,1,1)#3 (1,0,2,1)#4]"
              " (6,0,11,1)[L0 n4 (10,0,11,1)#2 (10,0,11,1)#5 (7,0,8,1)#6 (6,0,6,1)#7]]");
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

// A move within the leaf's box keeps the entry in its place and only the covers above it change;
// a move out of it, or any move of a box stored in a leaf root, behaves as described; an absent
// instance changes nothing.
TEST(SpatialTree, MoveChangesInPlaceWithinTheLeafBoxAndElseReinserts)
{
    RTree tree;
    for (int i = 0; i < 40; ++i) tree.Insert(Unit(static_cast<float>(i % 8) * 10, static_cast<float>(i / 8) * 10), Inst(i));
    ASSERT_GT(tree.Root()->level, 0);
    std::vector<Leaf> before, after;
    ASSERT_TRUE(TreeChecker(tree).Check(&before));
    // Instance 9 sits inside its leaf's box (neighbours on every side): a nudge towards its
    // middle stays within it.
    const auto position = [](const std::vector<Leaf>& leaves, int id) {
        return std::find_if(leaves.begin(), leaves.end(), [id](const Leaf& l) { return IndexOf(l.instance) == id; }) - leaves.begin();
    };
    const int64_t taken = tree.PoolNodesTaken();
    const RTreeBox nudged{10.5f, 10.5f, 11, 11};
    ASSERT_FALSE(tree.Move(Unit(10, 10), nudged, Inst(9)));
    ASSERT_TRUE(TreeChecker(tree).Check(&after));
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) EXPECT_EQ(after[k].instance, before[k].instance) << k;
    EXPECT_TRUE(SameBits(after[static_cast<size_t>(position(after, 9))].box, nudged));
    EXPECT_EQ(tree.PoolNodesTaken(), taken);
    EXPECT_EQ(Query(tree, Unit(10, 10)), std::vector<CInstance*>{Inst(9)});

    // Far out of every leaf's box: taken out and inserted again, found only where it went.
    ASSERT_FALSE(tree.Move(nudged, Unit(1000, 1000), Inst(9)));
    ASSERT_TRUE(TreeChecker(tree).Check(&after));
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(Query(tree, nudged).empty());
    EXPECT_EQ(Query(tree, Unit(1000, 1000)), std::vector<CInstance*>{Inst(9)});

    const std::string dump = Dump(tree);
    EXPECT_TRUE(tree.Move(RTree::NodeCover(tree.Root()), Unit(0, 0), Inst(500)));
    EXPECT_EQ(Dump(tree), dump);

    RTree small;
    small.Insert(Unit(0, 0), Inst(1));
    small.Insert(Unit(5, 5), Inst(2));
    ASSERT_FALSE(small.Move(Unit(0, 0), Unit(-50, 70), Inst(1)));
    EXPECT_EQ(Dump(small), "[L0 n2 (-50,70,-49,71)#1 (5,5,6,6)#2]");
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
    EXPECT_GT(tree.PoolBlockCount(), 1);
    // Removal reinserts entries, which may split nodes and take a few more.
    for (int i = 0; i < 500; ++i) ASSERT_FALSE(tree.Remove(boxes[i], Inst(i)));
    const int64_t takenAfterRemoval = tree.PoolNodesTaken();
    EXPECT_GE(takenAfterRemoval, taken);
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_EQ(tree.PoolFreeNodes(), takenAfterRemoval - 1);
    // The same insertions into an empty tree need the same nodes again, all from the free list.
    for (int i = 0; i < 500; ++i) tree.Insert(boxes[i], Inst(i));
    EXPECT_EQ(tree.PoolNodesTaken(), takenAfterRemoval);
    EXPECT_EQ(tree.PoolFreeNodes(), takenAfterRemoval - taken);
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
    EXPECT_EQ(tree.Search(RTreeBox{1e6f, 1e6f, 1e6f, 1e6f}, nullptr, nullptr), 15);   // the all-NaN ones
    EXPECT_EQ(tree.Search(RTreeBox{0, 1e6f, 100, 1e6f}, nullptr, nullptr), 15 + 15);  // and x in range
    for (int i = 0; i < 60; ++i) {
        if (i % 2) EXPECT_FALSE(tree.Remove(boxes[i], Inst(i))) << i;
        else EXPECT_TRUE(RemoveAnywhere(tree, Unit(-1e9f, -1e9f), Inst(i))) << i;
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
    const int steps = 4000;
    for (int step = 0; step < steps; ++step) {
        const int target = step < 1500 ? 400 : step < 3000 ? 250 : 0;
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
            // A move out with the old box and in with the new, or through Move (a jump anywhere,
            // or a step of one, which mostly stays within the leaf's box and changes in place).
            op = "move";
            const int id = live[rng() % live.size()];
            const float dx = static_cast<float>(static_cast<int>(rng() % 3) - 1), dy = static_cast<float>(static_cast<int>(rng() % 3) - 1);
            const RTreeBox& old = model[id];
            const RTreeBox to = roll < 70 ? randomBox() : RTreeBox{old.minX + dx, old.minY + dy, old.maxX + dx, old.maxY + dy};
            if (roll < 65) {
                ASSERT_FALSE(tree.Remove(old, Inst(id))) << step;
                tree.Insert(to, Inst(id));
            } else {
                ASSERT_FALSE(tree.Move(old, to, Inst(id))) << step;
            }
            model[id] = to;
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
                         testing::Values(RandomCase{1, 1024, 4000}, RandomCase{2, 4, 4000}, RandomCase{3, 1024, 40}, RandomCase{4, 7, 8},
                                         RandomCase{5, 1024, 1e6f}),
                         [](const testing::TestParamInfo<RandomCase>& info) {
                             return "seed" + std::to_string(info.param.seed) + "_block" + std::to_string(info.param.nodesPerBlock) +
                                    "_spread" + std::to_string(static_cast<int64_t>(info.param.spread));
                         });

// Moves given the leaf the hook last named go straight to the entry; they must leave the tree
// exactly as the descent does (same structure, same order of results), stale boxes included.
std::vector<int32_t> g_leafOf;  // by stand-in index: the leaf the hook last named
void NoteLeaf(CInstance* instance, int32_t leaf)
{
    const size_t i = static_cast<size_t>(IndexOf(instance));
    if (g_leafOf.size() <= i) g_leafOf.resize(i + 1, -1);
    g_leafOf[i] = leaf;
}

// The same structure: levels, counts, boxes (bit for bit) and instances in tree order.
bool SameTree(const RTree::Node* a, const RTree::Node* b)
{
    if (a->level != b->level || a->count != b->count) return false;
    for (int i = 0; i < a->count; ++i) {
        const RTree::Entry &x = a->entries[i], &y = b->entries[i];
        if (!SameBits(x.box, y.box) || x.instance != y.instance || !x.child != !y.child) return false;
        if (x.child && !SameTree(x.child, y.child)) return false;
    }
    return true;
}

TEST(SpatialTree, MovesThroughLeafHintsMatchTheDescent)
{
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        const float spread = seed % 2 ? 600.0f : 40.0f;
        auto coord = [&] { return std::floor(std::uniform_real_distribution<float>(0, spread)(rng)); };
        auto randomBox = [&]() -> RTreeBox {
            const float x = coord(), y = coord();
            return rng() % 3 ? RTreeBox{x, y, x + 16, y + 24} : RTreeBox{x, y, x, y};
        };
        g_leafOf.clear();
        RTree plain(seed % 3 ? 1024 : 5);
        RTree hinted(seed % 3 ? 1024 : 5, NoteLeaf);
        std::vector<RTreeBox> model;
        std::vector<int> live;
        for (int step = 0; step < 2500; ++step) {
            const uint32_t roll = rng() % 100;
            if (live.size() < 150 && (live.size() < 20 || roll < 30)) {
                const int id = static_cast<int>(model.size());
                model.push_back(randomBox());
                live.push_back(id);
                plain.Insert(model[id], Inst(id));
                hinted.Insert(model[id], Inst(id));
            } else if (roll < 40) {
                const size_t k = rng() % live.size();
                const int id = live[k];
                ASSERT_FALSE(plain.Remove(model[id], Inst(id)));
                ASSERT_FALSE(hinted.Remove(model[id], Inst(id)));
                live[k] = live.back();
                live.pop_back();
            } else {
                // Mostly small steps (in place or out of the leaf's box), some jumps, some with a
                // box the entry was never stored with (the descent may then miss it).
                const int id = live[rng() % live.size()];
                const RTreeBox old = model[id];
                const float dx = static_cast<float>(static_cast<int>(rng() % 7) - 3), dy = static_cast<float>(static_cast<int>(rng() % 7) - 3);
                const RTreeBox to = roll < 85 ? RTreeBox{old.minX + dx, old.minY + dy, old.maxX + dx, old.maxY + dy} : randomBox();
                const RTreeBox from = roll % 10 == 0 ? randomBox() : old;
                const int32_t hint = static_cast<size_t>(id) < g_leafOf.size() ? g_leafOf[static_cast<size_t>(id)] : -1;
                const bool missed = plain.Move(from, to, Inst(id));
                ASSERT_EQ(hinted.Move(from, to, Inst(id), hint), missed) << "seed " << seed << " step " << step;
                if (missed) {
                    ASSERT_TRUE(RemoveAnywhere(plain, old, Inst(id)));
                    ASSERT_TRUE(RemoveAnywhere(hinted, old, Inst(id)));
                    plain.Insert(to, Inst(id));
                    hinted.Insert(to, Inst(id));
                }
                model[id] = to;
            }
            ASSERT_TRUE(SameTree(hinted.Root(), plain.Root())) << "seed " << seed << " step " << step << "\n"
                                                               << Dump(hinted) << "\n"
                                                               << Dump(plain);
            if (step % 100 == 0) {
                ASSERT_TRUE(TreeChecker(hinted).Check()) << "seed " << seed << " step " << step;
            }
        }
        // Every live entry sits in the leaf the hook named last.
        std::vector<const RTree::Node*> stack{hinted.Root()};
        int leafEntries = 0;
        while (!stack.empty()) {
            const RTree::Node* node = stack.back();
            stack.pop_back();
            for (int i = 0; i < node->count; ++i) {
                if (node->level > 0) {
                    stack.push_back(node->entries[i].child);
                    continue;
                }
                ++leafEntries;
                ASSERT_EQ(g_leafOf[static_cast<size_t>(IndexOf(node->entries[i].instance))], node->number);
            }
        }
        EXPECT_EQ(leafEntries, static_cast<int>(live.size()));
        EXPECT_TRUE(TreeChecker(hinted).Check());
        EXPECT_GE(hinted.Root()->level, 2) << "seed " << seed;
    }
}

}  // namespace spatial_tree_test
using namespace spatial_tree_test;

// ---- Collision bookkeeping -----------------------------------------------------------------

namespace spatial_tree_test {

std::vector<int> Members(const CollisionList& list)
{
    std::vector<int> ids;
    for (const CollisionLink* l = list.First(); l; l = list.Next(l)) ids.push_back(IndexOf(l->owner));
    return ids;
}

}  // namespace spatial_tree_test
using namespace spatial_tree_test;

TEST(CollisionBookkeeping, ListsPushAtTheFrontAndHoldALinkOnce)
{
    std::vector<std::unique_ptr<CollisionLink>> links;
    for (int i = 0; i < 5; ++i) links.push_back(std::make_unique<CollisionLink>(Inst(i)));
    CollisionList a, b;
    for (int i = 0; i < 4; ++i) a.PushFront(links[i].get());
    EXPECT_EQ(Members(a), (std::vector<int>{3, 2, 1, 0}));
    a.PushFront(links[1].get());  // already there: moves to the front
    EXPECT_EQ(Members(a), (std::vector<int>{1, 3, 2, 0}));
    a.PushFront(links[1].get());  // at the front already: stays
    EXPECT_EQ(Members(a), (std::vector<int>{1, 3, 2, 0}));
    EXPECT_EQ(links[1]->list, &a);
    b.PushFront(links[2].get());  // one link, one list at a time
    EXPECT_EQ(Members(a), (std::vector<int>{1, 3, 0}));
    EXPECT_EQ(links[2]->list, &b);

    // Walking while unlinking, the next member taken first.
    for (CollisionLink *l = a.First(), *next; l; l = next) {
        next = a.Next(l);
        if (IndexOf(l->owner) == 3) l->Unlink();
    }
    EXPECT_EQ(Members(a), (std::vector<int>{1, 0}));
    EXPECT_EQ(links[3]->list, nullptr);

    // Moving all: the source ends empty, its members reversed ahead of the old ones.
    b.PushFront(links[4].get());  // b: 4, 2
    a.PushFrontAll(b);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(Members(a), (std::vector<int>{2, 4, 1, 0}));

    links[4].reset();  // a link going away leaves its list
    EXPECT_EQ(Members(a), (std::vector<int>{2, 1, 0}));
    a.Clear();
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(a.Count(), 0);
    for (auto& l : links) {
        if (l) {
            EXPECT_EQ(l->list, nullptr);
        }
    }
}

TEST(CollisionBookkeeping, PairArrayGrowsFrom64ByDoublingAndKeepsItsStorage)
{
    CollisionPairs pairs;
    EXPECT_EQ(pairs.Capacity(), 0);
    std::vector<int32_t> capacities;
    for (int i = 0; i < 300; ++i) {
        pairs.Append(Inst(i), Inst(i + 1));
        if (capacities.empty() || capacities.back() != pairs.Capacity()) capacities.push_back(pairs.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{64, 128, 256, 512}));
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(pairs[i].first, Inst(i));
        ASSERT_EQ(pairs[i].second, Inst(i + 1));
    }
    pairs.Reset();
    EXPECT_EQ(pairs.Count(), 0);
    EXPECT_EQ(pairs.Capacity(), 512);
}

TEST(CollisionBookkeeping, EntriesMoveAndLeaveEvenWhenStoredWithAnOlderBox)
{
    CollisionBookkeeping c(nullptr);  // the stand-in pointers are not instances
    const float none[4] = {0, 0, 0, 0};
    const float at0[4] = {0, 0, 16, 16};
    const float at100[4] = {116, 116, 100, 100};  // unordered: normalised on the way in
    EXPECT_FALSE(c.RemoveEntry(at0, Inst(1)));    // no tree yet
    EXPECT_EQ(c.tree, nullptr);

    c.UpdateEntry(none, at0, Inst(1), false);  // makes the tree
    ASSERT_NE(c.tree, nullptr);
    for (int i = 2; i < 40; ++i) {
        const float box[4] = {i * 50.0f, 0, i * 50.0f + 16, 16};
        c.UpdateEntry(none, box, Inst(i), false);
    }
    c.UpdateEntry(at0, at100, Inst(1), true);
    EXPECT_EQ(c.tree->Search(RTreeBox{0, 0, 16, 16}, nullptr, nullptr), 0);
    EXPECT_EQ(c.tree->Search(RTreeBox{100, 100, 100, 100}, nullptr, nullptr), 1);

    // The instance moved again without a tree refresh: its entry still has the (100, 100) box.
    const float at500[4] = {500, 500, 516, 516};
    EXPECT_TRUE(c.RemoveEntry(at500, Inst(1)));
    EXPECT_EQ(c.tree->Search(RTreeBox{-1e9f, -1e9f, 1e9f, 1e9f}, nullptr, nullptr), 38);
    EXPECT_FALSE(c.RemoveEntry(at500, Inst(1)));
    EXPECT_TRUE(TreeChecker(*c.tree).Check());
}

// The stored box takes per axis the smaller side as min and the larger as max, with the choice
// std::min and std::max make: the left (top) side when the sides tie or either is NaN, so that a
// -0 and +0 or a NaN keep their bits.
TEST(CollisionBookkeeping, NormalisedBoxChoosesSidesAsMinAndMaxDo)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float rows[][4] = {
        {0, 0, 16, 16},  {116, 116, 100, 100}, {5, -3, -5, 3}, {-0.0f, 0.0f, 0.0f, -0.0f}, {nan, 1, 2, nan},
        {1, nan, nan, 2}, {-inf, inf, inf, -inf}, {nan, nan, nan, nan}, {3, 3, 3, 3},
    };
    auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    for (const auto& box : rows) {
        const RTreeBox got = Collision_NormalisedBox(box);
        const float want[4] = {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]), std::max(box[1], box[3])};
        EXPECT_EQ(bits(got.minX), bits(want[0])) << box[0] << " " << box[2];
        EXPECT_EQ(bits(got.minY), bits(want[1])) << box[1] << " " << box[3];
        EXPECT_EQ(bits(got.maxX), bits(want[2])) << box[0] << " " << box[2];
        EXPECT_EQ(bits(got.maxY), bits(want[3])) << box[1] << " " << box[3];
    }
}

// A pass in miniature: three mutually overlapping instances and one apart, all queued. With the
// stamps each overlapping pair is found once, from the side tested first; an instance whose
// animated mask is tested every pass is carried over in the order tested.
TEST(CollisionBookkeeping, StampsFindEachPairOnceAndCarryOverKeepsTheTestOrder)
{
    struct Fake {
        CollisionLink link;
        float box[4];
        int32_t stamp = -1;
        bool animatedMask = false;
    };
    std::vector<std::unique_ptr<Fake>> fakes;
    const float boxes[4][4] = {{0, 0, 16, 16}, {8, 8, 24, 24}, {16, 0, 32, 16}, {200, 200, 216, 216}};
    CollisionBookkeeping c(nullptr);  // the stand-in pointers are not instances
    const float none[4] = {};
    for (int i = 0; i < 4; ++i) {
        fakes.push_back(std::make_unique<Fake>());
        fakes[i]->link.owner = Inst(i);
        std::copy(boxes[i], boxes[i] + 4, fakes[i]->box);
        c.UpdateEntry(none, boxes[i], Inst(i), false);
        c.checkList.PushFront(&fakes[i]->link);  // queue: 3, 2, 1, 0
    }
    fakes[0]->animatedMask = fakes[2]->animatedMask = true;

    struct Ctx {
        std::vector<std::unique_ptr<Fake>>* fakes;
        int32_t pass;
    } ctx{&fakes, c.passCounter};
    auto accept = [](CInstance*, CInstance* found, void* p) {
        const Ctx& x = *static_cast<Ctx*>(p);
        return (*x.fakes)[IndexOf(found)]->stamp != x.pass;
    };

    for (int pass = 0; pass < 2; ++pass) {
        ctx.pass = c.passCounter;
        c.BeginPass();
        CollisionList carry;
        for (CollisionLink *l = c.checkList.First(), *next; l; l = next) {
            next = c.checkList.Next(l);
            Fake& f = *fakes[IndexOf(l->owner)];
            c.CollectPairs(l->owner, f.box, accept, &ctx);
            l->Unlink();
            if (f.animatedMask) carry.PushFront(l);
            f.stamp = c.passCounter;
        }
        c.EndTesting(carry);
        EXPECT_EQ(c.passCounter, pass + 1);

        std::vector<std::pair<int, int>> found;
        for (int32_t i = 0; i < c.pairs.Count(); ++i) found.emplace_back(IndexOf(c.pairs[i].first), IndexOf(c.pairs[i].second));
        std::sort(found.begin(), found.end());
        if (pass == 0) {
            // Tested 3, 2, 1, 0: 2 finds 1 and 0 (touching at x = 16), 1 finds 0.
            EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}}));
            EXPECT_EQ(Members(c.checkList), (std::vector<int>{2, 0}));
        } else {
            // Only the carried-over two are tested: 2 finds 0 and 1; 0 finds 1 (2 is stamped).
            EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{0, 1}, {2, 0}, {2, 1}}));
        }
    }
}

TEST(CollisionBookkeeping, ResetEmptiesTreeAndQueues)
{
    CollisionBookkeeping c(nullptr);  // the stand-in pointers are not instances
    CollisionLink a(Inst(1)), b(Inst(2));
    const float none[4] = {}, box[4] = {0, 0, 16, 16};
    c.UpdateEntry(none, box, Inst(1), false);
    c.movedList.PushFront(&a);
    c.checkList.PushFront(&b);
    c.ResetTree();
    ASSERT_NE(c.tree, nullptr);
    EXPECT_EQ(c.tree->Search(RTreeBox{0, 0, 16, 16}, nullptr, nullptr), 0);
    EXPECT_TRUE(c.movedList.Empty());
    EXPECT_TRUE(c.checkList.Empty());
    EXPECT_EQ(a.list, nullptr);

    c.SetRollbackMode(true);
    EXPECT_EQ(c.exclusionMask, kCollisionExclusionDefault | kCollisionExclusionManaged);
    c.SetRollbackMode(false);
    EXPECT_EQ(c.exclusionMask, 0x108003u);
    EXPECT_FALSE(CollisionBookkeeping::IsMassRemoval(250));
    EXPECT_TRUE(CollisionBookkeeping::IsMassRemoval(251));
}
