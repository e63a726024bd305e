#pragma once
// Collision bookkeeping around the spatial tree, the parts that need no more of an instance than
// its pointer and its box: the room's one tree (made on first need, replaced when a room ends or
// is rebuilt), the two instance queues (instances whose tree entries must be refreshed before the
// next query or pass, and instances the next collision pass tests), the pair array of a pass, the
// pass counter, the all-objects flag and the exclusion mask, tree entry refresh and removal with
// the whole-tree fallback, and the pair search of one tested instance.
//
// The instance side (flags, object marks, box computation, events) decides when to call these.
// Main thread only.
#include <algorithm>
#include <cstdint>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "world/collision/spatial_tree.h"

class CollisionList;

// One instance's membership of one collision list. An instance carries one link per list; the
// collision pass's local carry-over list reuses the check-list link.
struct CollisionLink {
    CInstance* owner = nullptr;  // the instance carrying the link
    CollisionLink* next = nullptr;
    CollisionLink* prev = nullptr;
    CollisionList* list = nullptr;  // the list it is on, null when on none

    CollisionLink() = default;
    explicit CollisionLink(CInstance* o) : owner(o) {}
    ~CollisionLink() { Unlink(); }
    CollisionLink(const CollisionLink&) = delete;
    CollisionLink& operator=(const CollisionLink&) = delete;

    // Leaves whatever list it is on; nothing when on none.
    void Unlink();
};

// An intrusive doubly linked list of links with a sentinel head. Members are pushed at the front;
// a link already on a list (this one or another) is first unlinked, so it is never on two lists
// nor twice on one. Emptying or destroying the list unlinks every member.
class CollisionList {
public:
    CollisionList();
    ~CollisionList() { Clear(); }
    CollisionList(const CollisionList&) = delete;
    CollisionList& operator=(const CollisionList&) = delete;

    void PushFront(CollisionLink* link);
    // The first member, and the member after `link`; null at the end. Take the next member before
    // unlinking the current one when walking.
    CollisionLink* First() const { return Next(&head_); }
    CollisionLink* Next(const CollisionLink* link) const { return link->next == &head_ ? nullptr : link->next; }
    bool Empty() const { return head_.next == &head_; }
    int Count() const;
    void Clear();
    // Walks `from` from its front and pushes each member on the front of this list: `from` ends
    // empty and its members stand here in reverse order, ahead of the old members.
    void PushFrontAll(CollisionList& from);

private:
    CollisionLink head_;
};

struct CollisionPair {
    CInstance* first;   // the tested instance
    CInstance* second;  // the instance found in the tree
};

// The pairs of one pass. When full it grows to twice the larger of its capacity and 32; Reset keeps
// the storage.
class CollisionPairs {
public:
    void Append(CInstance* first, CInstance* second);
    void Reset() { count_ = 0; }
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    const CollisionPair& operator[](int32_t i) const { return items_[i]; }

private:
    std::unique_ptr<CollisionPair[]> items_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// Instance flag bits that keep an instance out of the tree on a rebuild or a query: removed,
// deactivated, already in the tree, destroy pending; rollback mode adds managed.
constexpr uint32_t kCollisionExclusionDefault = 0x1 | 0x2 | 0x8000 | 0x100000;
constexpr uint32_t kCollisionExclusionManaged = 0x200000;
// The room rebuilds the tree, instead of removing entries one by one, when more than this many
// instances leave in one go.
constexpr int32_t kCollisionMassRemovalLimit = 250;
constexpr int32_t kCollisionTreeNodesPerBlock = 1024;

// The box an instance is stored with: its bounding box (left, top, right, bottom) with min and
// max taken per axis.
inline RTreeBox Collision_NormalisedBox(const float box[4])
{
#if defined(__SSE2__)
    // Both axes at once, lane by lane the same choice as std::min and std::max: the right side
    // when it is below (above) the left one, else the left one (so also when either is NaN).
    const __m128 sides = _mm_loadu_ps(box), swapped = _mm_shuffle_ps(sides, sides, _MM_SHUFFLE(1, 0, 3, 2));
    RTreeBox out;
    _mm_storeu_ps(&out.minX, _mm_movelh_ps(_mm_min_ps(swapped, sides), _mm_max_ps(swapped, sides)));
    return out;
#else
    return {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]), std::max(box[1], box[3])};
#endif
}

// The runner's leaf hook (defined with the instances): notes in the instance the leaf that holds its
// entry, the hint its next UpdateEntry passes on.
void Collision_NoteTreeLeaf(CInstance* instance, int32_t leaf);

struct CollisionBookkeeping {
    // leafHook: given to every tree made here (see RTree); the runner's by default, null for
    // bookkeeping over pointers that are not instances.
    explicit CollisionBookkeeping(RTree::LeafHook hook = &Collision_NoteTreeLeaf) : leafHook(hook) {}

    std::unique_ptr<RTree> tree;  // null until first needed
    CollisionList movedList;      // entries to refresh before the next query or pass
    CollisionList checkList;      // instances the next pass tests
    CollisionPairs pairs;
    int32_t passCounter = 0;  // raised once per pass, after its testing
    bool allObjects = false;  // every instance with a sprite counts as tracked
    uint32_t exclusionMask = kCollisionExclusionDefault;
    RTree::LeafHook leafHook;

    RTree& EnsureTree();
    // A fresh empty tree; both lists emptied.
    void ResetTree();
    // A fresh empty tree (the lists stay).
    void ReplaceTree();
    // No tree: used before a mass removal, so that no single removal touches it.
    void DeleteTree() { tree.reset(); }
    // Entering rollback mode keeps managed instances out of the tree; leaving it lets them in.
    void SetRollbackMode(bool on);
    static bool IsMassRemoval(int32_t removed) { return removed > kCollisionMassRemovalLimit; }

    // Takes the instance's entry out of the tree: searched with the normalised `box` first and,
    // when not found there (the entry was stored with an older box), with the cover of the whole
    // tree. False when there is no tree or no entry.
    bool RemoveEntry(const float box[4], CInstance* instance);
    // Refreshes an entry: makes the tree when there is none; when the instance is in the tree,
    // moves its entry (found as RemoveEntry finds it, with the old box) to the current box, in
    // place when that stays within its leaf's box; else inserts the current box. leafHint: the
    // leaf the hook last named for the instance, or -1 (RTree::Move).
    void UpdateEntry(const float oldBox[4], const float box[4], CInstance* instance, bool inTree, int32_t leafHint = -1)
    {
        UpdateEntry(Collision_NormalisedBox(oldBox), Collision_NormalisedBox(box), instance, inTree, leafHint);
    }
    // The same with both boxes normalised.
    void UpdateEntry(const RTreeBox& from, const RTreeBox& to, CInstance* instance, bool inTree, int32_t leafHint = -1);

    // The start of a pass: no pairs yet.
    void BeginPass() { pairs.Reset(); }
    // The pair search of one tested instance: every tree entry overlapping `box` other than the
    // instance itself is offered to `accept` (which checks the stamps and the collision events) and
    // appended as (tested, found) when accepted. Returns the number of pairs appended; nothing
    // without a tree.
    using AcceptFn = bool (*)(CInstance* tested, CInstance* found, void* context);
    int32_t CollectPairs(CInstance* tested, const float box[4], AcceptFn accept, void* context);
    // After the testing: the pass counter goes up, whatever is still queued is dropped, and the
    // carry-over list's members are queued for the next pass (in the order they were tested when
    // they were pushed on the carry-over list's front).
    void EndTesting(CollisionList& carryOver);
};

// The one set of the runner.
CollisionBookkeeping& Collision_State();
