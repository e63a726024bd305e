// The spatial index over instance boxes: an R-tree with the quadratic split.
#include "world/collision/spatial_tree.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint16_t NextStamp()
{
    static uint16_t last = 0;
    if (++last == 0) ++last;
    return last;
}

}  // namespace

RTree::RTree(int32_t nodesPerBlock, LeafHook leafHook)
    : nodesPerBlock_(nodesPerBlock < 1 ? 1 : nodesPerBlock), leafHook_(leafHook), stamp_(NextStamp())
{
    blocks_.emplace_back(new Node[static_cast<size_t>(nodesPerBlock_)]);
    root_ = TakeNode();
    root_->level = 0;
}

RTree::~RTree() = default;

// ---- Node pool -------------------------------------------------------------------------------

RTree::Node* RTree::TakeNode()
{
    Node* node;
    if (freeHead_) {
        node = freeHead_;
        freeHead_ = node->entries[0].child;
    } else {
        if (usedInLastBlock_ == nodesPerBlock_) {
            blocks_.emplace_back(new Node[static_cast<size_t>(nodesPerBlock_)]);
            usedInLastBlock_ = 0;
        }
        node = &blocks_.back()[usedInLastBlock_];
        node->number = static_cast<int32_t>(blocks_.size() - 1) * nodesPerBlock_ + usedInLastBlock_;
        ++usedInLastBlock_;
    }
    node->count = 0;
    node->level = -1;
    node->parent = nullptr;
    return node;
}

void RTree::GiveNode(Node* node)
{
    node->count = 0;
    node->level = -1;
    node->parent = nullptr;
    node->entries[0].child = freeHead_;
    freeHead_ = node;
}

int64_t RTree::PoolNodesTaken() const { return static_cast<int64_t>(blocks_.size() - 1) * nodesPerBlock_ + usedInLastBlock_; }

int64_t RTree::PoolFreeNodes() const
{
    int64_t n = 0;
    for (const Node* p = freeHead_; p; p = p->entries[0].child) ++n;
    return n;
}

std::vector<const RTree::Node*> RTree::PoolFreeList() const
{
    std::vector<const Node*> list;
    for (const Node* p = freeHead_; p; p = p->entries[0].child) list.push_back(p);
    return list;
}

// ---- Cover ---------------------------------------------------------------------------------

RTreeBox RTree::NodeCover(const Node* node)
{
    if (node->count <= 0) {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {inf, inf, -inf, -inf};
    }
    RTreeBox cover = node->entries[0].box;
    for (int i = 1; i < node->count; ++i) cover = RTreeBox_Union(cover, node->entries[i].box);
    return cover;
}

static bool SameBits(const RTreeBox& a, const RTreeBox& b) { return std::memcmp(&a, &b, sizeof(RTreeBox)) == 0; }

bool RTree::RefreshCover(Entry& entry)
{
    const RTreeBox cover = NodeCover(entry.child);
    if (SameBits(cover, entry.box)) return false;
    entry.box = cover;
    return true;
}

void RTree::Place(Node* node, int index, const Entry& entry)
{
    node->entries[index] = entry;
    if (entry.child) entry.child->parent = node;
    else if (leafHook_) leafHook_(entry.instance, node->number);
}

// ---- Insertion -----------------------------------------------------------------------------

// A NaN coordinate is stored as the infinity on its side (-inf for a min, +inf for a max). Both
// are never separated from any box by the closed overlap test, so searches find the entry exactly
// as before; but covers built from them stay well-defined, where a NaN would be dropped or kept
// depending on the order of a union and leave other entries outside their parents' boxes.
static RTreeBox WithoutNaN(RTreeBox b)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
#if defined(__SSE2__)
    // The four sides at once: each NaN lane takes its side's infinity, the others stay.
    const __m128 sides = _mm_loadu_ps(&b.minX), nan = _mm_cmpunord_ps(sides, sides);
    _mm_storeu_ps(&b.minX, _mm_or_ps(_mm_and_ps(nan, _mm_setr_ps(-inf, -inf, inf, inf)), _mm_andnot_ps(nan, sides)));
#else
    if (std::isnan(b.minX)) b.minX = -inf;
    if (std::isnan(b.minY)) b.minY = -inf;
    if (std::isnan(b.maxX)) b.maxX = inf;
    if (std::isnan(b.maxY)) b.maxY = inf;
#endif
    return b;
}

void RTree::Insert(const RTreeBox& box, CInstance* instance) { InsertAtLevel(Entry{WithoutNaN(box), nullptr, instance}, 0); }

void RTree::InsertAtLevel(const Entry& entry, int32_t level)
{
    Node* sibling = InsertInto(root_, entry, level);
    if (!sibling) return;
    Node* root = TakeNode();
    root->level = root_->level + 1;
    root->count = 2;
    Place(root, 0, Entry{NodeCover(root_), root_, nullptr});
    Place(root, 1, Entry{NodeCover(sibling), sibling, nullptr});
    root_ = root;
}

// Returns the new sibling when `node` was split, else null.
RTree::Node* RTree::InsertInto(Node* node, const Entry& entry, int32_t level)
{
    if (node->level <= level) return AddEntry(node, entry);

    // Least growth of area; on equal growth the smaller area; else the earlier entry.
    int chosen = 0;
    float bestGrowth = 0, bestArea = 0;
    for (int i = 0; i < node->count; ++i) {
        const float area = RTreeBox_Area(node->entries[i].box);
        const float growth = RTreeBox_Area(RTreeBox_Union(node->entries[i].box, entry.box)) - area;
        if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
            chosen = i;
            bestGrowth = growth;
            bestArea = area;
        }
    }
    Entry& slot = node->entries[chosen];
    Node* childSibling = InsertInto(slot.child, entry, level);
    if (!childSibling) {
        slot.box = RTreeBox_Union(slot.box, entry.box);
        return nullptr;
    }
    slot.box = NodeCover(slot.child);
    return AddEntry(node, Entry{NodeCover(childSibling), childSibling, nullptr});
}

RTree::Node* RTree::AddEntry(Node* node, const Entry& entry)
{
    if (node->count < kMaxEntries) {
        Place(node, node->count++, entry);
        return nullptr;
    }
    return Split(node, entry);
}

// Quadratic split of a full node and one more entry: the two entries that would waste the most
// area together seed two groups; the others join one at a time, the one with the strongest
// preference first, until a group holds all it may (7 minus the minimum fill).
RTree::Node* RTree::Split(Node* node, const Entry& extra)
{
    constexpr int kTotal = kMaxEntries + 1;
    constexpr int kGroupMax = kTotal - kMinEntries;
    Entry buffer[kTotal];
    float area[kTotal];
    for (int i = 0; i < kMaxEntries; ++i) buffer[i] = node->entries[i];
    buffer[kMaxEntries] = extra;
    for (int i = 0; i < kTotal; ++i) area[i] = RTreeBox_Area(buffer[i].box);

    int seed0 = 0, seed1 = 1;
    float worst = RTreeBox_Area(RTreeBox_Union(buffer[0].box, buffer[1].box)) - area[0] - area[1];
    for (int i = 0; i < kTotal; ++i) {
        for (int j = i + 1; j < kTotal; ++j) {
            const float waste = RTreeBox_Area(RTreeBox_Union(buffer[i].box, buffer[j].box)) - area[i] - area[j];
            if (waste > worst) {
                worst = waste;
                seed0 = i;
                seed1 = j;
            }
        }
    }

    int group[kTotal];
    for (int& g : group) g = -1;
    int members[2] = {1, 1};
    RTreeBox cover[2] = {buffer[seed0].box, buffer[seed1].box};
    float coverArea[2] = {area[seed0], area[seed1]};
    group[seed0] = 0;
    group[seed1] = 1;
    int assigned = 2;

    while (assigned < kTotal && members[0] < kGroupMax && members[1] < kGroupMax) {
        // The first unassigned entry is the starting choice, so that an entry is taken even when
        // every difference is NaN.
        int choice = -1, choiceGroup = 0;
        float best = 0;
        for (int i = 0; i < kTotal; ++i) {
            if (group[i] >= 0) continue;
            const float growth0 = RTreeBox_Area(RTreeBox_Union(buffer[i].box, cover[0])) - coverArea[0];
            const float growth1 = RTreeBox_Area(RTreeBox_Union(buffer[i].box, cover[1])) - coverArea[1];
            float diff = growth1 - growth0;
            int prefers = 0;
            if (!(diff >= 0)) {
                prefers = 1;
                diff = -diff;
            }
            if (choice < 0 || diff > best || (diff == best && members[prefers] < members[choiceGroup])) {
                choice = i;
                choiceGroup = prefers;
                best = diff;
            }
        }
        group[choice] = choiceGroup;
        ++members[choiceGroup];
        cover[choiceGroup] = RTreeBox_Union(cover[choiceGroup], buffer[choice].box);
        coverArea[choiceGroup] = RTreeBox_Area(cover[choiceGroup]);
        ++assigned;
    }
    if (assigned < kTotal) {
        const int rest = members[0] >= kGroupMax ? 1 : 0;
        for (int& g : group)
            if (g < 0) g = rest;
    }

    Node* sibling = TakeNode();
    sibling->level = node->level;
    node->count = 0;
    for (int i = 0; i < kTotal; ++i) {
        Node* to = group[i] == 0 ? node : sibling;
        Place(to, to->count++, buffer[i]);
    }
    return sibling;
}

// ---- Removal -------------------------------------------------------------------------------

// The node's last entry moves into the freed slot.
static void RemoveEntryAt(RTree::Node* node, int index)
{
    node->entries[index] = node->entries[node->count - 1];
    --node->count;
}

static bool Within(const RTreeBox& inner, const RTreeBox& outer)
{
    return inner.minX >= outer.minX && inner.minY >= outer.minY && inner.maxX <= outer.maxX && inner.maxY <= outer.maxY;
}

RTree::Found RTree::RemoveFrom(Node* node, const RTreeBox& box, CInstance* instance, const RTreeBox* to, const RTreeBox* bound)
{
    if (node->level > 0) {
        for (int i = 0; i < node->count; ++i) {
            Entry& entry = node->entries[i];
            if (!RTreeBox_Overlaps(entry.box, box)) continue;
            Node* child = entry.child;
            const Found found = RemoveFrom(child, box, instance, to, &entry.box);
            if (found == Found::kNo) continue;
            if (found == Found::kMoved || child->count >= kMinEntries) {
                // Once a cover comes out as it was, the covers above stand as they are.
                if (!coversSettled_ && !RefreshCover(entry)) coversSettled_ = true;
            } else {
                eliminated_.push_back(child);
                RemoveEntryAt(node, i);
            }
            return found;
        }
        return Found::kNo;
    }
    for (int i = 0; i < node->count; ++i) {
        if (node->entries[i].instance != instance) continue;
        // Within its leaf's box the entry changes alone: the covers above can only shrink.
        if (to && (!bound || Within(*to, *bound))) {
            node->entries[i].box = *to;
            return Found::kMoved;
        }
        RemoveEntryAt(node, i);
        return Found::kRemoved;
    }
    return Found::kNo;
}

void RTree::Condense()
{
    // The nodes cut out last (the highest) go back first, each entry at its node's own level.
    for (size_t k = eliminated_.size(); k-- > 0;) {
        Node* node = eliminated_[k];
        for (int i = 0; i < node->count; ++i) InsertAtLevel(node->entries[i], node->level);
        GiveNode(node);
    }
    eliminated_.clear();

    if (root_->count == 1 && root_->level > 0) {
        Node* old = root_;
        root_ = old->entries[0].child;
        root_->parent = nullptr;
        GiveNode(old);
    }
}

bool RTree::Remove(const RTreeBox& box, CInstance* instance)
{
    eliminated_.clear();
    coversSettled_ = false;
    if (RemoveFrom(root_, box, instance, nullptr, nullptr) == Found::kNo) return true;
    Condense();
    return false;
}

RTree::Found RTree::MoveAt(Node* leaf, int at, const RTreeBox& box, const RTreeBox& to)
{
    // The descent enters an internal entry only when its box overlaps `box`: every entry on the
    // way down to the leaf must, or the descent would not have found it. An entry that holds
    // exactly `box` (a normalised box) lies within every cover above it, which all overlap it.
    // Each node but the root holds at least two entries, so no path is longer than the bits of the
    // pool's count.
    const bool holdsBox = std::memcmp(&leaf->entries[at].box, &box, sizeof(RTreeBox)) == 0 && box.minX <= box.maxX && box.minY <= box.maxY;
    int slots[64];
    int depth = 0;
    for (Node* node = leaf; Node* parent = node->parent; node = parent) {
        int i = 0;
        while (parent->entries[i].child != node) ++i;
        if (!holdsBox && !RTreeBox_Overlaps(parent->entries[i].box, box)) return Found::kNo;
        slots[depth++] = i;
    }
    const RTreeBox* bound = depth > 0 ? &leaf->parent->entries[slots[0]].box : nullptr;
    const bool inPlace = !bound || Within(to, *bound);
    if (inPlace) {
        // An entry strictly inside its leaf's cover forms none of its sides, and within it the
        // new box forms none either: no cover changes.
        const RTreeBox& old = leaf->entries[at].box;
        const bool inside = bound && old.minX > bound->minX && old.minY > bound->minY && old.maxX < bound->maxX && old.maxY < bound->maxY;
        leaf->entries[at].box = to;
        if (!bound || inside) return Found::kMoved;
    } else {
        RemoveEntryAt(leaf, at);
    }
    // Back up as the descent unwinds: covers recomputed until one comes out as it was, nodes
    // fallen below the minimum cut out.
    Node* node = leaf;
    for (int k = 0; k < depth; ++k) {
        Node* parent = node->parent;
        if (inPlace || node->count >= kMinEntries) {
            if (!RefreshCover(parent->entries[slots[k]])) break;
        } else {
            eliminated_.push_back(node);
            RemoveEntryAt(parent, slots[k]);
        }
        node = parent;
    }
    return inPlace ? Found::kMoved : Found::kRemoved;
}

bool RTree::Move(const RTreeBox& box, const RTreeBox& to, CInstance* instance, int32_t leafHint)
{
    eliminated_.clear();
    coversSettled_ = false;
    const RTreeBox clean = WithoutNaN(to);
    Found found = Found::kNo;
    bool hinted = false;
    if (const Node* hint = PoolNode(leafHint); hint && hint->level == 0) {
        Node* leaf = const_cast<Node*>(hint);
        for (int i = 0; i < leaf->count; ++i) {
            if (leaf->entries[i].instance != instance) continue;
            found = MoveAt(leaf, i, box, clean);
            hinted = true;
            break;
        }
    }
    if (!hinted) found = RemoveFrom(root_, box, instance, &clean, nullptr);
    if (found == Found::kNo) return true;
    if (found == Found::kRemoved) {
        Condense();
        InsertAtLevel(Entry{clean, nullptr, instance}, 0);
    }
    return false;
}

// ---- Search --------------------------------------------------------------------------------

namespace {

// RTreeBox_Overlaps of boxes against one query, in one comparison of four lanes with SSE2: a box
// misses the query when its min x or min y lies above the query's max, or its max x or max y below
// the query's min, that is its negated max above the query's negated min. The same answers (a
// comparison with a NaN is false either way, and negation keeps a NaN).
class OverlapTest {
public:
    explicit OverlapTest(const RTreeBox& query) : query_(query)
    {
#if defined(__SSE2__)
        bound_ = _mm_setr_ps(query.maxX, query.maxY, -query.minX, -query.minY);
#endif
    }
    bool operator()(const RTreeBox& box) const
    {
#if defined(__SSE2__)
        const __m128 sides = _mm_xor_ps(_mm_loadu_ps(&box.minX), _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f));
        return _mm_movemask_ps(_mm_cmpgt_ps(sides, bound_)) == 0;
#else
        return RTreeBox_Overlaps(box, query_);
#endif
    }

private:
    RTreeBox query_;
#if defined(__SSE2__)
    __m128 bound_;
#endif
};

// False when a callback ended the search.
bool SearchNode(const RTree::Node* node, const OverlapTest& overlaps, RTreeCallback callback, void* context, int& count)
{
    if (node->level > 0) {
        for (int i = 0; i < node->count; ++i) {
            const RTree::Entry& entry = node->entries[i];
            if (overlaps(entry.box) && !SearchNode(entry.child, overlaps, callback, context, count)) return false;
        }
        return true;
    }
    for (int i = 0; i < node->count; ++i) {
        const RTree::Entry& entry = node->entries[i];
        if (!overlaps(entry.box)) continue;
        ++count;
        if (callback && !callback(entry.instance, context)) return false;
    }
    return true;
}

}  // namespace

int RTree::Search(const float minPoint[2], const float maxPoint[2], RTreeCallback callback, void* context) const
{
    const OverlapTest overlaps(RTreeBox{minPoint[0], minPoint[1], maxPoint[0], maxPoint[1]});
    int count = 0;
    SearchNode(root_, overlaps, callback, context, count);
    return count;
}
