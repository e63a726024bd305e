// Collision bookkeeping around the spatial tree that needs only instance boxes.
#include "world/collision/spatial_tree_collision.h"
#include "world/rooms/world_state.h"

#include <algorithm>

// ---- Lists ---------------------------------------------------------------------------------

void CollisionLink::Unlink()
{
    // A head is never put on a list, so its own destructor returns here. A linked member always
    // has two non-null neighbours, because the sentinel closes the ring, so the relinking below
    // needs no end cases.
    if (!list) return;
    prev->next = next;
    next->prev = prev;
    next = prev = nullptr;
    list = nullptr;
}

CollisionList::CollisionList() { head_.next = head_.prev = &head_; }

void CollisionList::PushFront(CollisionLink* link)
{
    if (head_.next == link) return;  // at the front already (an instance moved twice in a row)
    // This has to come before the new neighbours are written, since Unlink reads the link's old
    // ones and then nulls them.
    link->Unlink();
    link->next = head_.next;
    link->prev = &head_;
    head_.next->prev = link;
    head_.next = link;
    link->list = this;
}

int CollisionList::Count() const
{
    int n = 0;
    for (const CollisionLink* p = First(); p; p = Next(p)) ++n;
    return n;
}

void CollisionList::Clear()
{
    while (!Empty()) head_.next->Unlink();
}

void CollisionList::PushFrontAll(CollisionList& from)
{
    // Without this return the loop would never end: PushFront leaves a link that is already at the
    // front where it is, so First would keep returning it.
    if (&from == this) return;
    while (CollisionLink* link = from.First()) PushFront(link);
}

// ---- Pairs ---------------------------------------------------------------------------------

void CollisionPairs::Append(CInstance* first, CInstance* second)
{
    if (count_ == capacity_) {
        // The capacity goes 0, 64, 128 and so on. Growing replaces the array, so references to
        // pairs taken earlier do not survive an Append.
        const int32_t capacity = 2 * std::max(capacity_, 32);
        std::unique_ptr<CollisionPair[]> items(new CollisionPair[static_cast<size_t>(capacity)]);
        std::copy(items_.get(), items_.get() + count_, items.get());
        items_ = std::move(items);
        capacity_ = capacity;
    }
    items_[count_++] = CollisionPair{first, second};
}

// ---- Tree ----------------------------------------------------------------------------------

RTree& CollisionBookkeeping::EnsureTree()
{
    if (!tree) tree = std::make_unique<RTree>(kCollisionTreeNodesPerBlock, leafHook);
    return *tree;
}

void CollisionBookkeeping::ReplaceTree()
{
    // The old tree is released first, so that its node pool and the new one are never held at the
    // same time.
    tree.reset();
    tree = std::make_unique<RTree>(kCollisionTreeNodesPerBlock, leafHook);
}

void CollisionBookkeeping::ResetTree()
{
    ReplaceTree();
    movedList.Clear();
    checkList.Clear();
}

void CollisionBookkeeping::SetRollbackMode(bool on)
{
    if (on) exclusionMask |= kCollisionExclusionManaged;
    else exclusionMask &= ~kCollisionExclusionManaged;
}

bool CollisionBookkeeping::RemoveEntry(const float box[4], CInstance* instance)
{
    if (!tree) return false;
    // RTree::Remove returns true when nothing was found, so both results are read the other way
    // round here.
    if (!tree->Remove(Collision_NormalisedBox(box), instance)) return true;
    return !tree->Remove(RTree::NodeCover(tree->Root()), instance);
}

void CollisionBookkeeping::UpdateEntry(const RTreeBox& from, const RTreeBox& to, CInstance* instance, bool inTree, int32_t leafHint)
{
    // If inTree is set but the tree was just made, both searches below find nothing and the entry
    // is simply inserted.
    RTree& t = EnsureTree();
    if (inTree) {
        // A move that stays within its leaf's box changes the entry in place.
        if (!t.Move(from, to, instance, leafHint)) return;
        // Not reached with the old box (stored with an older one): searched over the whole tree.
        t.Remove(RTree::NodeCover(t.Root()), instance);
    }
    t.Insert(to, instance);
}

namespace {

struct PairSearch {
    CollisionPairs* pairs;
    CInstance* tested;
    CollisionBookkeeping::AcceptFn accept;
    void* context;
    int32_t appended;
};

bool OfferPair(CInstance* found, void* context)
{
    PairSearch& s = *static_cast<PairSearch*>(context);
    // The instance's own entry overlaps its box too, hence the pointer test. When both instances
    // of a pair are tested, each search can find the other, so it is up to accept to refuse the
    // second pair.
    if (found != s.tested && s.accept(s.tested, found, s.context)) {
        s.pairs->Append(s.tested, found);
        ++s.appended;
    }
    return true;
}

}  // namespace

int32_t CollisionBookkeeping::CollectPairs(CInstance* tested, const float box[4], AcceptFn accept, void* context)
{
    if (!tree) return 0;
    PairSearch search{&pairs, tested, accept, context, 0};
    tree->Search(Collision_NormalisedBox(box), OfferPair, &search);
    return search.appended;
}

void CollisionBookkeeping::EndTesting(CollisionList& carryOver)
{
    ++passCounter;
    // The old queue must be emptied before the carry-over is pushed, or the new members would be
    // dropped too. Testing A, B, C leaves the carry-over as C, B, A, and pushing those in turn
    // queues A, B, C again.
    checkList.Clear();
    checkList.PushFrontAll(carryOver);
}

CollisionBookkeeping& Collision_State() { return g_World.collision.value; }
