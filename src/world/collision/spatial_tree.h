#pragma once
// The spatial index over the bounding boxes of instances: a two-dimensional R-tree with the
// quadratic split, over 32-bit float boxes. Leaf entries carry an instance pointer, which the tree
// never dereferences; it only compares it, and hands it to the leaf hook. Nodes come from a pool of
// fixed-size blocks that is released with the tree, so that insertion and removal stop calling the
// heap once the pool holds enough nodes.
//
// Every node knows its parent and its number in the pool. A tree made with a leaf hook tells the
// hook the number of the leaf each entry is stored in whenever it is stored there (insertion and
// split); a holder that keeps that number can give it to Move as a hint, which then goes straight
// to the entry instead of descending from the root, with the same outcome.
//
// Nodes hold at most 6 entries; every node but the root holds at least 2. A leaf has level 0 and a
// parent's level is its children's level plus 1. An internal root holds at least 2 entries.
// Every internal entry's box is exactly the cover of its child.
//
// Main thread only. Search callbacks must not change the tree.
#include <cstdint>
#include <memory>
#include <vector>

class CInstance;

// A box: min x, min y, max x, max y. Callers store normalised boxes (min not above max).
struct RTreeBox {
    float minX, minY, maxX, maxY;
};

// Closed overlap: boxes that only touch at an edge or a corner overlap, and a point overlaps
// every box that contains it.
inline bool RTreeBox_Overlaps(const RTreeBox& a, const RTreeBox& b)
{
    // Without short-circuits: one well-predicted branch instead of four.
    return !((a.minX > b.maxX) | (b.minX > a.maxX) | (a.minY > b.maxY) | (b.minY > a.maxY));
}
// The smaller min and the larger max per axis.
inline RTreeBox RTreeBox_Union(const RTreeBox& a, const RTreeBox& b)
{
    return {a.minX < b.minX ? a.minX : b.minX, a.minY < b.minY ? a.minY : b.minY, a.maxX > b.maxX ? a.maxX : b.maxX,
            a.maxY > b.maxY ? a.maxY : b.maxY};
}
inline float RTreeBox_Area(const RTreeBox& b) { return (b.maxX - b.minX) * (b.maxY - b.minY); }

// Called per leaf entry found; false ends the whole search.
using RTreeCallback = bool (*)(CInstance* instance, void* context);

class RTree {
public:
    static constexpr int kMaxEntries = 6;
    static constexpr int kMinEntries = 2;
    static constexpr int kDefaultNodesPerBlock = 1024;

    struct Node;
    struct Entry {
        RTreeBox box;
        Node* child;          // set in internal entries, null in leaf entries
        CInstance* instance;  // set in leaf entries, null in internal entries
    };
    struct Node {
        int32_t count;  // 0 to kMaxEntries
        int32_t level;  // 0 for a leaf; -1 in a node just taken from the pool
        int32_t number; // its place in the pool, fixed for the tree's life
        Node* parent;   // the node holding its entry; null for the root
        Entry entries[kMaxEntries];
    };
    // Told the pool number of the leaf a leaf entry has just been stored in.
    using LeafHook = void (*)(CInstance* instance, int32_t leaf);

    // Creates the pool with its first block and an empty leaf root. A block count below 1 counts
    // as 1.
    explicit RTree(int32_t nodesPerBlock = kDefaultNodesPerBlock, LeafHook leafHook = nullptr);
    virtual ~RTree();
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Adds a leaf entry. The same instance inserted twice is stored twice. A NaN coordinate is
    // stored as -inf (min) or +inf (max), which overlaps what NaN overlaps.
    void Insert(const RTreeBox& box, CInstance* instance);
    // Removes the first leaf entry of `instance` that the descent reaches: an internal entry is
    // entered only when its box overlaps `box`; leaf entries are matched by the pointer alone.
    // Returns true when NOT found (the tree is then unchanged); callers holding a stale box retry
    // with NodeCover(Root()), which reaches every entry.
    bool Remove(const RTreeBox& box, CInstance* instance);
    // Gives the entry that Remove(box, instance) would take out the box `to`. When `to` lies
    // within the box its leaf has in the parent (any box in a leaf root), the entry keeps its
    // place and only the covers above it are recomputed; else it is removed and `to` inserted.
    // Returns true when NOT found (the tree is then unchanged and nothing is inserted).
    // leafHint: the pool number the leaf hook last gave for the instance, or -1. A hint naming a
    // leaf that holds the instance takes the entry there; the outcome is the descent's as long as
    // the instance has one entry in the tree (a stale or wrong hint falls back to the descent).
    bool Move(const RTreeBox& box, const RTreeBox& to, CInstance* instance, int32_t leafHint = -1);
    // Counts the leaf entries whose boxes overlap (minPoint, maxPoint), counting each before its
    // callback runs; a callback returning false stops the search and the count so far is
    // returned. A null callback only counts. Results come in tree order.
    int Search(const float minPoint[2], const float maxPoint[2], RTreeCallback callback, void* context) const;
    int Search(const RTreeBox& box, RTreeCallback callback, void* context) const
    {
        const float lo[2] = {box.minX, box.minY}, hi[2] = {box.maxX, box.maxY};
        return Search(lo, hi, callback, context);
    }

    // The union of the node's entry boxes; for an empty node the inverted box (+inf, +inf, -inf,
    // -inf), which overlaps nothing.
    static RTreeBox NodeCover(const Node* node);

    const Node* Root() const { return root_; }
    // The node with the pool number, or null when the pool has handed out no such node (it may be
    // in the tree, on the free list, or of any level).
    const Node* PoolNode(int32_t number) const
    {
        if (number < 0 || number >= PoolNodesTaken()) return nullptr;
        return &blocks_[static_cast<size_t>(number / nodesPerBlock_)][number % nodesPerBlock_];
    }
    // The tree's number, never 0: trees made one after another get 1 to 65535 in turn, so that a
    // holder of an entry can note in two bytes which tree holds the box it knows.
    uint16_t Stamp() const { return stamp_; }
    // Pool figures: nodes handed out by the blocks so far (in the tree or on the free list), nodes
    // on the free list, and the blocks.
    int64_t PoolNodesTaken() const;
    int64_t PoolFreeNodes() const;
    int32_t PoolBlockCount() const { return static_cast<int32_t>(blocks_.size()); }
    // The nodes on the pool's free list, most recently returned first (for consistency checks).
    std::vector<const Node*> PoolFreeList() const;

private:
    Node* TakeNode();
    void GiveNode(Node* node);
    void InsertAtLevel(const Entry& entry, int32_t level);
    Node* InsertInto(Node* node, const Entry& entry, int32_t level);
    Node* AddEntry(Node* node, const Entry& entry);
    Node* Split(Node* node, const Entry& extra);
    enum class Found { kNo, kRemoved, kMoved };
    // Removes the entry, or with `to` moves it in place when `to` lies within `bound` (the box
    // the parent holds for `node`; null for the root).
    Found RemoveFrom(Node* node, const RTreeBox& box, CInstance* instance, const RTreeBox* to, const RTreeBox* bound);
    // RemoveFrom(root, box, instance, &to, null) for the entry at index `at` of `leaf`, reached
    // through the parents: not found when the descent with `box` would not reach the leaf.
    Found MoveAt(Node* leaf, int at, const RTreeBox& box, const RTreeBox& to);
    // The entry's box becomes its child's cover; false when that is the box it held (bit for bit),
    // so that the covers above stand as they are.
    static bool RefreshCover(Entry& entry);
    // Stores the entry in the node (at most full) and links it: its child's parent, or the leaf
    // hook.
    void Place(Node* node, int index, const Entry& entry);
    // After a removal: the cut-out nodes' entries go back and a root of one child gives way.
    void Condense();

    // Node pool: blocks of nodesPerBlock_ nodes; returned nodes are linked through the child
    // pointer of their first entry.
    int32_t nodesPerBlock_;
    std::vector<std::unique_ptr<Node[]>> blocks_;
    int32_t usedInLastBlock_ = 0;
    Node* freeHead_ = nullptr;

    Node* root_ = nullptr;
    LeafHook leafHook_;
    uint16_t stamp_;
    // Nodes cut out by a removal, in the order they were cut (deepest first); kept between calls
    // so that removals do not allocate.
    std::vector<Node*> eliminated_;
    // Set while a removal unwinds once a cover came out unchanged: the covers above it stand.
    bool coversSettled_ = false;
};
