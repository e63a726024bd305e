// The instance query commands: shape, place and position queries over a target, by a direct walk
// or through the spatial tree, and the nearest, furthest and count queries.
#include "world/instances/instance_queries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "script/error.h"
#include "world/collision/collision.h"
#include "world/collision/collision_pass.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/collision/spatial_tree_collision.h"
#include "world/rooms/world_state.h"

namespace {

constexpr int32_t kTargetAll = -3;
constexpr int32_t kNothing = -1;
constexpr int32_t kSearchTree = 1;
constexpr int32_t kWalkDirect = 2;

bool IsInstance(const CInstance* self) { return self && self->objectKind == OBJKIND_INSTANCE; }

bool NotInstanceReported(const CInstance* self)
{
    if (IsInstance(self)) return false;
    Error_Report("current self is not an instance");
    return true;
}

bool WholePixel() { return g_World.instances.wholePixelBoxes; }

// The candidate belongs to the target: all, that id, or that object or a descendant of it.
bool MatchesTarget(const CInstance* inst, int32_t target)
{
    if (target == kTargetAll) return true;
    if (target >= INSTANCE_ID_FIRST) return inst->id == target;
    return inst->objectIndex == target || (inst->object && inst->object->IsDescendantOf(target));
}

// The tree is searched with boxes that hold every instance the exact test can accept: in the
// whole-pixel mode an instance's box reaches one pixel beyond its right and bottom edges, so the
// search box grows by one pixel on each side there.
RTreeBox SearchBox(float x1, float y1, float x2, float y2)
{
    const float m = WholePixel() ? 1.0f : 0.0f;
    return {std::min(x1, x2) - m, std::min(y1, y2) - m, std::max(x1, x2) + m, std::max(y1, y2) + m};
}
RTreeBox SearchBoxOf(const CInstance* inst) { return SearchBox(inst->bbox_left, inst->bbox_top, inst->bbox_right, inst->bbox_bottom); }

// Puts an instance in the tree as the query preparation does: its box, without moving an entry.
void InsertForQuery(CollisionBookkeeping& c, CInstance* inst)
{
    RTree& tree = c.EnsureTree();
    if (inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) inst->ComputeBoundingBox(false);
    const float box[4] = {inst->bbox_left, inst->bbox_top, inst->bbox_right, inst->bbox_bottom};
    tree.Insert(Collision_NormalisedBox(box), inst);
    inst->SetFlag(INSTANCE_FLAG_IN_TREE, true);
    inst->ForgetTreeBox();
}

bool HasMaskSprite(const CInstance* inst)
{
    InstanceSpriteInfo spr;
    return Instance_GetSprite(inst->mask_index >= 0 ? inst->mask_index : inst->sprite_index, &spr);
}

// ---- candidates -----------------------------------------------------------------------------------

// Calls visit(candidate) for every candidate of the target that is not skipped, in list order,
// until it returns false. object: the target's object when the caller has it.
template <class Visit>
void WalkTarget(int32_t target, CObject* object, Visit visit)
{
    CRoom* room = Room_Current();
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* inst = Instance_FindById(target);
        if (inst && inst->IsActive()) visit(inst);
        return;
    }
    const InstanceList* list = nullptr;
    if (target == kTargetAll) {
        if (room) list = &room->Active();
    } else {
        if (!object) object = Object_FindByIndex(target);
        if (object) list = &object->descendant_instances;
    }
    if (!list) return;
    // By position: the count is read again each time, so that a list that shrinks under the walk
    // ends it instead of reading beyond it.
    for (int i = 0; i < list->Count(); ++i) {
        CInstance* inst = list->At(i);
        if (inst->IsActive() && !visit(inst)) return;
    }
}

// One query over a target: its rules (notme, the hit list or the first hit) and its shape test.
struct Query {
    enum class Shape { Point, Rectangle, Line, Ellipse, Place, Empty, Free };
    Shape shape;
    CInstance* self;
    int32_t target;
    bool notme;
    bool precise;
    float x1, y1, x2, y2;
    bool refresh;  // Place, Empty, Free: recompute dirty boxes in the instance test
    InstanceHits* list;
    CInstance* result = nullptr;

    bool Test(CInstance* inst) const
    {
        switch (shape) {
            case Shape::Point: return inst->CollisionPoint(x1, y1, precise);
            case Shape::Rectangle: return inst->CollisionRectangle(x1, y1, x2, y2, precise);
            case Shape::Line: return inst->CollisionLine(x1, y1, x2, y2, precise);
            case Shape::Ellipse: return inst->CollisionEllipse(x1, y1, x2, y2, precise);
            case Shape::Place:
            case Shape::Empty: return CInstance::CollisionInstance(inst, self, refresh);
            case Shape::Free: return inst->HasFlag(INSTANCE_FLAG_SOLID) && CInstance::CollisionInstance(inst, self, refresh);
        }
        return false;
    }
    // Handles one candidate; false ends the search (a first hit without a list).
    bool Offer(CInstance* inst)
    {
        if (notme && inst == self) return true;
        if (!Test(inst)) return true;
        if (list) {
            list->push_back(inst);
            return true;
        }
        result = inst;
        return false;
    }
};

void RunDirect(Query& q, CObject* object)
{
    if (q.notme && q.target >= INSTANCE_ID_FIRST && q.self && q.self->id == q.target) return;
    WalkTarget(q.target, object, [&q](CInstance* inst) { return q.Offer(inst); });
}

// The tree visitor of every query: the rules of the direct walk on one tree entry.
bool TreeVisit(CInstance* inst, void* context)
{
    auto& q = *static_cast<Query*>(context);
    if (!inst || inst->objectKind != OBJKIND_INSTANCE || !inst->IsActive()) return true;
    if (!MatchesTarget(inst, q.target)) return true;
    return q.Offer(inst);
}

void SearchTree(Query& q, const RTreeBox& box)
{
    const CollisionBookkeeping& c = Collision_State();
    if (c.tree) c.tree->Search(box, TreeVisit, &q);
}

// The segment walk: inner entries whose boxes the segment may meet are entered in entry order.
bool SearchSegment(const RTree::Node* node, float ox, float oy, float dx, float dy, Query& q)
{
    for (int32_t i = 0; i < node->count; ++i) {
        const RTree::Entry& e = node->entries[i];
        if (!Segment_HitsBox(ox, oy, dx, dy, e.box)) continue;
        if (node->level > 0) {
            if (!SearchSegment(e.child, ox, oy, dx, dy, q)) return false;
        } else if (!TreeVisit(e.instance, &q)) {
            return false;
        }
    }
    return true;
}

// A shape query: prepared, then walked or searched.
CInstance* RunShapeQuery(Query& q, bool tree)
{
    CObject* object = nullptr;
    const int32_t how = tree ? Collision_PrepareQuery(q.target, &object) : kWalkDirect;
    if (how == kNothing) return nullptr;
    if (how == kWalkDirect) {
        RunDirect(q, object);
        return q.list ? nullptr : q.result;
    }
    if (q.notme && q.target >= INSTANCE_ID_FIRST && q.self && q.self->id == q.target) return nullptr;
    Collision_FlushMovedList();
    if (q.shape == Query::Shape::Line) {
        const CollisionBookkeeping& c = Collision_State();
        const bool leftFirst = q.x1 <= q.x2;
        const float ox = leftFirst ? q.x1 : q.x2, oy = leftFirst ? q.y1 : q.y2;
        const float ex = leftFirst ? q.x2 : q.x1, ey = leftFirst ? q.y2 : q.y1;
        if (c.tree) SearchSegment(c.tree->Root(), ox, oy, ex - ox, ey - oy, q);
    } else {
        SearchTree(q, SearchBox(q.x1, q.y1, q.x2, q.y2));
    }
    return q.list ? nullptr : q.result;
}

Query ShapeQuery(Query::Shape shape, CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise, bool notme,
                 InstanceHits* list)
{
    return Query{shape, self, target, notme, precise, x1, y1, x2, y2, true, list};
}

// ---- the caller moved to a probe position -----------------------------------------------------------

// Moves the caller to (x, y) for the lifetime of the probe. With keepBox the box the caller had is
// put back afterwards (its tree entry was never moved); otherwise the probe box replaces the entry
// until the next refresh puts it back.
class Probe {
public:
    Probe(CInstance* self, float x, float y, bool keepBox, bool updateTree) : self_(self), x_(self->x), y_(self->y), keepBox_(keepBox)
    {
        if (keepBox_) {
            if (self_->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) self_->ComputeBoundingBox(true);
            box_[0] = self_->bbox_left, box_[1] = self_->bbox_top, box_[2] = self_->bbox_right, box_[3] = self_->bbox_bottom;
            treeStamp_ = self_->tree_stamp;
        }
        self_->SetPosition(x, y);
        if (updateTree && self_->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) self_->ComputeBoundingBox(!keepBox_);
    }
    ~Probe()
    {
        self_->SetPosition(x_, y_);
        if (!keepBox_) return;
        self_->bbox_left = box_[0], self_->bbox_top = box_[1], self_->bbox_right = box_[2], self_->bbox_bottom = box_[3];
        // The entry was not moved under the probe: it holds the box put back as it did before.
        self_->tree_stamp = treeStamp_;
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

private:
    CInstance* self_;
    float x_, y_;
    bool keepBox_;
    float box_[4] = {0, 0, 0, 0};
    uint16_t treeStamp_ = 0;
};

// The place queries share one course: prepared (place free needs no preparation: solid instances
// are always in the tree), then the probe searched in the tree or walked.
void RunPlaceQuery(Query& q, bool prepare)
{
    CObject* object = nullptr;
    const int32_t how = prepare ? Collision_PrepareQuery(q.target, &object) : kSearchTree;
    if (how == kNothing) return;
    if (how == kWalkDirect) {
        Probe probe(q.self, q.x1, q.y1, false, false);
        q.refresh = true;
        WalkTarget(q.target, object, [&q](CInstance* inst) { return inst == q.self || q.Offer(inst); });
        return;
    }
    Collision_FlushMovedList();
    Probe probe(q.self, q.x1, q.y1, q.shape == Query::Shape::Place, true);
    q.refresh = false;
    q.notme = true;  // the caller never meets itself
    SearchTree(q, SearchBoxOf(q.self));
}

}  // namespace

// ---- preparation ----------------------------------------------------------------------------------

int32_t Collision_PrepareQuery(int32_t target, CObject** outObject)
{
    CollisionBookkeeping& c = Collision_State();
    CObject* q = target >= 0 && target < INSTANCE_ID_FIRST ? Object_FindByIndex(target) : nullptr;
    if (outObject) *outObject = q;
    if (Collision_RollbackMode() && q && (q->flags & OBJECT_FLAG_MANAGED)) return kWalkDirect;
    if (target >= INSTANCE_ID_FIRST) return kWalkDirect;
    if (target == kTargetAll) {
        if (c.allObjects) return kSearchTree;
        c.allObjects = true;
        Object_Table().ForEach([&c](int32_t, CObject* o) {
            if (!o || (o->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED))) return;
            o->flags |= OBJECT_FLAG_TRACKED;
            if (o->descendant_instances.Count() <= 0 || o->instances.Count() <= 0) return;
            for (CInstance* inst : o->instances)
                if (!(inst->instanceFlags & c.exclusionMask) && HasMaskSprite(inst)) InsertForQuery(c, inst);
        });
        return kSearchTree;
    }
    if (!q || q->descendant_instances.Count() == 0) return kNothing;
    if (!c.tree || q->descendant_instances.Count() < c.tree->Root()->level) return kWalkDirect;
    if ((q->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED)) || c.allObjects) return kSearchTree;
    q->MarkTracked();
    for (CInstance* inst : q->descendant_instances)
        if (!(inst->instanceFlags & c.exclusionMask)) InsertForQuery(c, inst);
    return kSearchTree;
}

bool Segment_HitsBox(float ox, float oy, float dx, float dy, const RTreeBox& box)
{
    const float l = box.minX, t = box.minY, r = box.maxX + 1, b = box.maxY + 1;
    const float ex = ox + dx, y0 = oy, y1 = oy + dy;
    if (ox >= r || ex < l || std::min(y0, y1) >= b || t > std::max(y0, y1)) return false;
    // The segment's heights where it enters and leaves the box's columns. A vertical segment
    // (or one whose clipped part is a point) keeps its own ends.
    const float yl = ox < l && ex != ox ? y0 + (l - ox) * (y1 - y0) / (ex - ox) : y0;
    const float start = std::max(ox, l);
    const float yr = r < ex && ex != start ? y1 + (r - ex) * (y1 - yl) / (ex - start) : y1;
    if (t > yl && t > yr) return false;
    if (b <= yl && b <= yr) return false;
    return true;
}

// ---- shape queries --------------------------------------------------------------------------------

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme, InstanceHits* list)
{
    Query q = ShapeQuery(Query::Shape::Point, self, x, y, x, y, target, precise, notme, list);
    return RunShapeQuery(q, false);
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise, bool notme,
                                      InstanceHits* list)
{
    Query q = ShapeQuery(Query::Shape::Rectangle, self, x1, y1, x2, y2, target, precise, notme, list);
    return RunShapeQuery(q, true);
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise, bool notme,
                                 InstanceHits* list)
{
    Query q = ShapeQuery(Query::Shape::Line, self, x1, y1, x2, y2, target, precise, notme, list);
    return RunShapeQuery(q, true);
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise, bool notme,
                                    InstanceHits* list)
{
    Query q = ShapeQuery(Query::Shape::Ellipse, self, x1, y1, x2, y2, target, precise, notme, list);
    return RunShapeQuery(q, false);
}

CInstance* Command_InstancePosition(float x, float y, int32_t target, InstanceHits* list)
{
    Query q = ShapeQuery(Query::Shape::Point, nullptr, x, y, x, y, target, true, false, list);
    return RunShapeQuery(q, false);
}

bool Command_PositionMeeting(float x, float y, int32_t target) { return Command_InstancePosition(x, y, target, nullptr) != nullptr; }

bool Command_PositionMeetingTree(float x, float y, int32_t target)
{
    // An instance id is walked directly: the one instance, when active, and its point test.
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* inst = Instance_FindById(target);
        return inst && inst->IsActive() && inst->CollisionPoint(x, y, true);
    }
    const int32_t how = Collision_PrepareQuery(target, nullptr);
    if (how == kWalkDirect) return Command_PositionMeeting(x, y, target);
    if (how != kSearchTree) return false;
    Collision_FlushMovedList();
    Query q = ShapeQuery(Query::Shape::Point, nullptr, x, y, x, y, target, true, false, nullptr);
    SearchTree(q, SearchBox(x, y, x, y));
    return q.result != nullptr;
}

// ---- place queries --------------------------------------------------------------------------------

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, InstanceHits* list)
{
    if (NotInstanceReported(self) || !Room_Current()) return nullptr;
    Query q{Query::Shape::Place, self, target, true, false, x, y, x, y, false, list};
    RunPlaceQuery(q, true);
    return list ? nullptr : q.result;
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y)
{
    if (NotInstanceReported(self)) return false;
    return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target)
{
    if (NotInstanceReported(self) || !Room_Current()) return true;
    Query q{Query::Shape::Empty, self, target, true, false, x, y, x, y, false, nullptr};
    RunPlaceQuery(q, true);
    return q.result == nullptr;
}

bool Command_PlaceFree(CInstance* self, float x, float y)
{
    const bool rollback = Collision_RollbackMode();
    if (!rollback && NotInstanceReported(self)) return true;
    if (!IsInstance(self) || !Room_Current()) return true;
    Query q{Query::Shape::Free, self, kTargetAll, true, false, x, y, x, y, false, nullptr};
    if (rollback) {
        // Managed instances are out of the tree: every solid instance is walked.
        Probe probe(self, x, y, false, false);
        q.refresh = true;
        WalkTarget(kTargetAll, nullptr, [&q](CInstance* inst) { return inst == q.self || q.Offer(inst); });
        return q.result == nullptr;
    }
    RunPlaceQuery(q, false);
    return q.result == nullptr;
}

// ---- positions and counts ----------------------------------------------------------------------------

namespace {

template <class Better>
CInstance* ByDistance(float x, float y, int32_t target, float start, Better better)
{
    if (!Room_Current() || target >= INSTANCE_ID_FIRST) return nullptr;
    CInstance* best = nullptr;
    float bestD = start;
    WalkTarget(target, nullptr, [&](CInstance* inst) {
        const float dx = inst->x - x, dy = inst->y - y;
        const float d = dx * dx + dy * dy;
        if (better(d, bestD)) {
            bestD = d;
            best = inst;
        }
        return true;
    });
    return best;
}

// The object of n or one of its ancestors is the target object.
bool ObjectIsOrDescends(const CObject* object, int32_t target)
{
    for (const CObject* o = object; o; o = o->parent)
        if (o->index == target) return true;
    return false;
}

}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t target)
{
    return ByDistance(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target)
{
    return ByDistance(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}

int32_t Command_InstanceCount(int32_t target)
{
    CRoom* room = Room_Current();
    if (!room) return 0;
    if (target == kTargetAll) {
        int32_t n = 0;
        for (CInstance* inst : room->Active()) n += inst->IsActive() ? 1 : 0;
        return n;
    }
    if (target >= INSTANCE_ID_FIRST) {
        const CInstance* inst = Instance_FindById(target);
        return inst && inst->IsActive() ? 1 : 0;
    }
    const CObject* object = Object_FindByIndex(target);
    if (!object) return 0;
    int32_t n = 0;
    for (const CInstance* inst : object->descendant_instances)
        n += (inst->instanceFlags & (INSTANCE_FLAGS_INACTIVE | INSTANCE_FLAG_OBJECT_CHANGED)) == 0 ? 1 : 0;
    // Changes the stage's flush has not applied yet: object changes into the target, and
    // reactivations of instances still in the deactivated list.
    for (const CInstance* inst : Instance_ObjectChangeList()) n += inst->IsActive() && ObjectIsOrDescends(inst->object, target) ? 1 : 0;
    for (const CInstance* inst : Instance_ActivationList())
        n += inst->IsActive() && inst->HasFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST) && ObjectIsOrDescends(inst->object, target) ? 1 : 0;
    return n;
}
