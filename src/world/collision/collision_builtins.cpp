// The collision, place, position, distance and geometry built-ins of the game family.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/object.h"
#include "core/rvalue.h"
#include "data/ds_list.h"
#include "data/ds_native.h"
#include "script/arguments.h"
#include "world/collision/collision.h"
#include "world/rooms/game_builtins.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/instances/instance_iterator.h"
#include "world/instances/instance_queries.h"
#include "world/instances/instance_reference.h"

namespace {

// Turns script calls into collision, placement, distance and geometry answers. The F_ functions
// unpack the argument array by position, pass spatial searches to a Command_ function and store
// the answer in result; the two that change or destroy instances at a position store none. A null
// hit list asks a command for one instance, while the list variants wrap the same command in a
// lambda that FillList runs, optionally sorts and appends to a ds list. Distances are measured
// between bounding boxes, which must be refreshed before their edges are read. The geometry tests
// at the end work on their numeric arguments alone.
constexpr int32_t kSelf = -1;
constexpr int32_t kOther = -2;
constexpr int32_t kAll = -3;
constexpr int32_t kNoone = -4;
// Starting minimum of F_DistanceToObject, hence its answer when no instance qualifies and the
// upper limit of what it can return.
constexpr double kFar = 1000000.0;

// Accepts null. The kind must be checked before instance fields such as x or the bounding box are
// read, because the pointer type alone does not decide it.
bool IsInstance(const CInstance* inst) { return inst && inst->objectKind == OBJKIND_INSTANCE; }

// Coordinates read this way are single precision, so whole numbers above 16777216 may be rounded.
// F_PlaceSnapped and F_DistanceToPoint read theirs as doubles instead.
float F(int argc, const RValue* args, int i) { return Arg_GetFloat(argc, args, i); }
int32_t I(int argc, const RValue* args, int i) { return Arg_GetInt32(argc, args, i); }
bool B(int argc, const RValue* args, int i) { return Arg_GetBool(argc, args, i); }

void Flag(RValue& result, bool on) { RValue_AssignReal(&result, on ? 1.0 : 0.0); }

// Self and other become their ids where the built-in allows it.
int32_t SelfOtherTarget(int32_t target, const CInstance* self, const CInstance* other)
{
    // If the caller is not an instance, the keyword number stays as it is and goes on to the
    // command unchanged. With a self whose id is 100005, target -1 becomes 100005.
    if (target == kSelf && IsInstance(self)) target = self->id;
    if (target == kOther && IsInstance(other)) target = other->id;
    return target;
}

// A list query: the query with a hit list, then the hits appended to the given ds list as
// instance references, in the order found or by distance from the order point. The result is the
// number found now. A list that does not exist is reported by the lookup and sets no result.
template <class Run>
void FillList(RValue& result, int32_t listIndex, bool ordered, float px, float py, Run run)
{
    // The list is looked up before the query runs, so a bad index costs no search.
    CDS_List* list = DsList_Get(listIndex);
    if (!list) return;
    InstanceHits hits;
    // The hits arrive through this list; the single instance the command also returns is dropped
    // by the lambdas.
    run(&hits);
    if (ordered) {
        std::vector<std::pair<float, int32_t>> byDistance;
        byDistance.reserve(hits.size());
        for (const CInstance* inst : hits) {
            // Distance is taken to the instance's x and y, not to its bounding box, so a large
            // instance that covers the order point can still sort late.
            const float dx = inst->x - px, dy = inst->y - py;
            // The squared distance gives the same order without a square root: offsets 3 and 4
            // give 25, which sorts before 36. The id is kept because the reference is built from
            // it after sorting.
            byDistance.emplace_back(dx * dx + dy * dy, inst->id);
        }
        // Only distances are compared and std::sort is not stable, so hits at equal distance may
        // come out in any order.
        std::sort(byDistance.begin(), byDistance.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& e : byDistance) {
            RValue ref;
            InstanceReference_Make(&ref, e.second);
            ref.flags = 0;
            list->Add(&ref);
        }
    } else {
        for (const CInstance* inst : hits) {
            RValue ref;
            InstanceReference_Make(&ref, inst->id);
            ref.flags = 0;
            list->Add(&ref);
        }
    }
    RValue_AssignReal(&result, static_cast<double>(hits.size()));
}

// The gap between two boxes along one axis: 0 when they overlap or touch.
float Gap(float lo1, float hi1, float lo2, float hi2)
{
    // Needs lo <= hi for both ranges. For 0..10 and 15..20 this line gives 15 - 10 = 5; with the
    // ranges swapped the next line gives the same 5.
    if (hi1 < lo2) return lo2 - hi1;
    if (hi2 < lo1) return lo1 - hi2;
    return 0;
}

// The distance between two instances' bounding boxes (dirty boxes refreshed first).
float InstanceDistance(CInstance* a, CInstance* b)
{
    a->EnsureBoundingBox();
    b->EnsureBoundingBox();
    const float gx = Gap(a->bbox_left, a->bbox_right, b->bbox_left, b->bbox_right);
    const float gy = Gap(a->bbox_top, a->bbox_bottom, b->bbox_top, b->bbox_bottom);
    // Gaps of 3 and 4 give a diagonal distance of 5. When the boxes overlap on one axis the result
    // is the gap on the other, and when they overlap on both it is 0.
    return std::sqrt(gx * gx + gy * gy);
}

// The point is inside when u >= 0, v >= 0 and u + v < 1: the edges from the first corner count as
// inside, the far edge and the second and third corners as outside.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    // The point's offset from the first corner is written as a weighted sum of the two edges
    // leaving that corner, and the dot products a, b, c, p and q are the equations for those
    // weights.
    const float e1x = x2 - x1, e1y = y2 - y1, e2x = x3 - x1, e2y = y3 - y1, dx = px - x1, dy = py - y1;
    const float a = e1x * e1x + e1y * e1y, b = e1x * e2x + e1y * e2y, c = e2x * e2x + e2y * e2y;
    const float p = dx * e1x + dy * e1y, q = dx * e2x + dy * e2y;
    // The divisor is positive for a real triangle whichever way its corners run, so winding does
    // not matter. If the corners lie on one line and it comes out as exactly zero, k is infinite,
    // u and v become infinite or NaN, and the test below is false.
    const float k = 1.0f / (a * c - b * b);
    // u is the weight of the edge to the third corner and v that of the edge to the second. For
    // corners (0,0), (10,0), (0,10) and point (2,3), u is 0.3 and v is 0.2; their sum 0.5 is below
    // 1, so the point is inside.
    const float u = (a * q - p * b) * k;
    const float v = (p * c - q * b) * k;
    return u >= 0 && v >= 0 && u + v < 1;
}

// The smallest and largest dot product of the axis with the points.
void Project(const float* xs, const float* ys, int n, float ax, float ay, float* lo, float* hi)
{
    *lo = *hi = xs[0] * ax + ys[0] * ay;
    // Point 0 has already seeded both limits, so n must be at least 1. The axis need not have unit
    // length, but results can be compared only with others from the same axis.
    for (int i = 1; i < n; ++i) {
        const float d = xs[i] * ax + ys[i] * ay;
        *lo = std::min(*lo, d);
        *hi = std::max(*hi, d);
    }
}

// Points on the edges count as inside. Needs l <= r and t <= b; with swapped corners no point
// passes.
bool InClosedRect(float x, float y, float l, float t, float r, float b) { return x >= l && x <= r && y >= t && y <= b; }

}  // namespace

// ---- single-result shape queries -------------------------------------------------------------------

void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    InstanceReference_Assign(result, Command_CollisionPoint(self, F(argc, args, 0), F(argc, args, 1), I(argc, args, 2), B(argc, args, 3),
                                                            B(argc, args, 4), nullptr));
}

void F_CollisionRectangle(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    InstanceReference_Assign(
        result, Command_CollisionRectangle(self, F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), I(argc, args, 4),
                                           B(argc, args, 5), B(argc, args, 6), nullptr));
}

void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The circle is passed as the box around it: centre (100, 50) with radius 20 becomes (80, 30)
    // to (120, 70).
    const float x = F(argc, args, 0), y = F(argc, args, 1), r = F(argc, args, 2);
    InstanceReference_Assign(
        result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, I(argc, args, 3), B(argc, args, 4), B(argc, args, 5), nullptr));
}

void F_CollisionEllipse(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    InstanceReference_Assign(result, Command_CollisionEllipse(self, F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3),
                                                              I(argc, args, 4), B(argc, args, 5), B(argc, args, 6), nullptr));
}

void F_CollisionLine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    InstanceReference_Assign(result, Command_CollisionLine(self, F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3),
                                                           I(argc, args, 4), B(argc, args, 5), B(argc, args, 6), nullptr));
}

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    InstanceReference_Assign(result, Command_InstancePlace(self, F(argc, args, 0), F(argc, args, 1), I(argc, args, 2), nullptr));
}

void F_InstancePosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The caller is not passed on here, unlike in F_InstancePlace: the query has just a point and
    // a target. The target goes through as given, since SelfOtherTarget is applied only in the two
    // meeting tests.
    InstanceReference_Assign(result, Command_InstancePosition(F(argc, args, 0), F(argc, args, 1), I(argc, args, 2), nullptr));
}

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    InstanceReference_Assign(result, Command_InstanceNearest(F(argc, args, 0), F(argc, args, 1), I(argc, args, 2)));
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    InstanceReference_Assign(result, Command_InstanceFurthest(F(argc, args, 0), F(argc, args, 1), I(argc, args, 2)));
}

// ---- list queries ------------------------------------------------------------------------------------

void F_CollisionPointList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The arguments are copied into locals because the lambda captures them by reference. That
    // holds as long as FillList runs the lambda before it returns, which it does; a stored or
    // delayed lambda would dangle.
    const float x = F(argc, args, 0), y = F(argc, args, 1);
    const int32_t obj = I(argc, args, 2);
    const bool prec = B(argc, args, 3), notme = B(argc, args, 4);
    FillList(result, I(argc, args, 5), B(argc, args, 6), x, y,
             [&](InstanceHits* hits) { Command_CollisionPoint(self, x, y, obj, prec, notme, hits); });
}

void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float x1 = F(argc, args, 0), y1 = F(argc, args, 1), x2 = F(argc, args, 2), y2 = F(argc, args, 3);
    const int32_t obj = I(argc, args, 4);
    const bool prec = B(argc, args, 5), notme = B(argc, args, 6);
    // Ordering is from the rectangle's centre: corners (0, 0) and (100, 40) sort by distance from
    // (50, 20).
    FillList(result, I(argc, args, 7), B(argc, args, 8), (x1 + x2) / 2, (y1 + y2) / 2,
             [&](InstanceHits* hits) { Command_CollisionRectangle(self, x1, y1, x2, y2, obj, prec, notme, hits); });
}

void F_CollisionCircleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float x = F(argc, args, 0), y = F(argc, args, 1), r = F(argc, args, 2);
    const int32_t obj = I(argc, args, 3);
    const bool prec = B(argc, args, 4), notme = B(argc, args, 5);
    FillList(result, I(argc, args, 6), B(argc, args, 7), x, y,
             [&](InstanceHits* hits) { Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, obj, prec, notme, hits); });
}

void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float x1 = F(argc, args, 0), y1 = F(argc, args, 1), x2 = F(argc, args, 2), y2 = F(argc, args, 3);
    const int32_t obj = I(argc, args, 4);
    const bool prec = B(argc, args, 5), notme = B(argc, args, 6);
    FillList(result, I(argc, args, 7), B(argc, args, 8), (x1 + x2) / 2, (y1 + y2) / 2,
             [&](InstanceHits* hits) { Command_CollisionEllipse(self, x1, y1, x2, y2, obj, prec, notme, hits); });
}

void F_CollisionLineList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float x1 = F(argc, args, 0), y1 = F(argc, args, 1), x2 = F(argc, args, 2), y2 = F(argc, args, 3);
    const int32_t obj = I(argc, args, 4);
    const bool prec = B(argc, args, 5), notme = B(argc, args, 6);
    // Ordering starts at the line's first end, so swapping the ends can reverse the list.
    FillList(result, I(argc, args, 7), B(argc, args, 8), x1, y1,
             [&](InstanceHits* hits) { Command_CollisionLine(self, x1, y1, x2, y2, obj, prec, notme, hits); });
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float x = F(argc, args, 0), y = F(argc, args, 1);
    const int32_t obj = I(argc, args, 2);
    // Ordering is from the tested position, not from where the caller stands now.
    FillList(result, I(argc, args, 3), B(argc, args, 4), x, y, [&](InstanceHits* hits) { Command_InstancePlace(self, x, y, obj, hits); });
}

void F_InstancePositionList(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float x = F(argc, args, 0), y = F(argc, args, 1);
    const int32_t obj = I(argc, args, 2);
    FillList(result, I(argc, args, 3), B(argc, args, 4), x, y, [&](InstanceHits* hits) { Command_InstancePosition(x, y, obj, hits); });
}

// ---- place and position tests ------------------------------------------------------------------------

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    Flag(result, Command_PlaceFree(self, F(argc, args, 0), F(argc, args, 1)));
}

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The target is optional and is read only when exactly three arguments are given.
    const int32_t obj = argc == 3 ? I(argc, args, 2) : kAll;
    Flag(result, Command_PlaceEmpty(self, F(argc, args, 0), F(argc, args, 1), obj));
}

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const float x = F(argc, args, 0), y = F(argc, args, 1);
    const int32_t obj = SelfOtherTarget(I(argc, args, 2), self, other);
    // The noone target answers 0 here without running the command.
    Flag(result, obj != kNoone && Command_PlaceMeeting(self, obj, x, y));
}

void F_PlaceSnapped(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const double hsnap = Arg_GetReal(argc, args, 0), vsnap = Arg_GetReal(argc, args, 1);
    if (!IsInstance(self)) {
        Flag(result, false);
        return;
    }
    // A snap of zero or less leaves that axis unconstrained. Otherwise the value must lie within
    // 0.001 of the nearest multiple: with snap 32, 64 passes, while 40 is 8 away from 32 and
    // fails.
    auto snapped = [](double v, double snap) { return snap <= 0 || std::fabs(v - std::nearbyint(v / snap) * snap) < 0.001; };
    Flag(result, snapped(self->x, hsnap) && snapped(self->y, vsnap));
}

void F_PositionEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Flag(result, Command_InstancePosition(F(argc, args, 0), F(argc, args, 1), kAll, nullptr) == nullptr);
}

// Takes the raw target, keywords included, and resolves it itself. It sits outside the unnamed
// namespace, so other source files can link to it.
bool Position_Meeting(CInstance* self, CInstance* other, float x, float y, int32_t target)
{
    return Command_PositionMeetingTree(x, y, SelfOtherTarget(target, self, other));
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const bool meeting = Position_Meeting(self, other, F(argc, args, 0), F(argc, args, 1), I(argc, args, 2));
    // The answer is stored as a boolean value, unlike the real 1 or 0 that Flag writes, so the old
    // content of result is released here first.
    RValue_Destroy(&result);
    RValue_FromBool(&result, meeting);
}

void F_PositionChange(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Command_PositionChange(F(argc, args, 0), F(argc, args, 1), I(argc, args, 2), B(argc, args, 3));
}

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Command_PositionDestroy(F(argc, args, 0), F(argc, args, 1));
}

// ---- distances --------------------------------------------------------------------------------------------

void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const double x = Arg_GetReal(argc, args, 0), y = Arg_GetReal(argc, args, 1);
    if (!IsInstance(self)) {
        RValue_AssignReal(&result, 0);
        return;
    }
    self->EnsureBoundingBox();
    // Signed offset from the nearest edge, 0 between the edges. For a box from 10 to 20, x = 25
    // gives 5 and x = 4 gives -6; squaring removes the sign.
    const double dx = x < self->bbox_left ? x - self->bbox_left : x > self->bbox_right ? x - self->bbox_right : 0;
    const double dy = y < self->bbox_top ? y - self->bbox_top : y > self->bbox_bottom ? y - self->bbox_bottom : 0;
    RValue_AssignReal(&result, std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = I(argc, args, 0);
    double best = kFar;
    if (IsInstance(self)) {
        InstanceIterator it;
        for (it.Begin(target, self, other); QZObjectBase* o = it.Current(); it.Next()) {
            // The caller must be skipped, since its distance to itself is 0 and would win whenever
            // the target includes it.
            if (o->objectKind != OBJKIND_INSTANCE || o == self) continue;
            auto* inst = static_cast<CInstance*>(o);
            if (!inst->IsActive()) continue;
            best = std::min(best, static_cast<double>(InstanceDistance(self, inst)));
        }
    }
    // A caller that is not an instance gets 1000000 here, whereas F_DistanceToPoint gives it 0.
    RValue_AssignReal(&result, best);
}

// ---- geometry -------------------------------------------------------------------------------------------------

void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float px = F(argc, args, 0), py = F(argc, args, 1);
    // The corners are used in the order given, left and top before right and bottom; unlike
    // F_RectangleInRectangle, nothing sorts them.
    Flag(result, InClosedRect(px, py, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5)));
}

void F_PointInCircle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float dx = F(argc, args, 0) - F(argc, args, 2), dy = F(argc, args, 1) - F(argc, args, 3);
    // A point exactly on the circle counts as inside. Comparing the root rather than the squares
    // means a negative radius contains nothing.
    Flag(result, std::sqrt(dx * dx + dy * dy) <= F(argc, args, 4));
}

void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[8];
    for (int i = 0; i < 8; ++i) v[i] = F(argc, args, i);
    Flag(result, PointInTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
}

void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[8];
    for (int i = 0; i < 8; ++i) v[i] = F(argc, args, i);
    // Sorting the edges lets either rectangle be given by any two opposite corners. The first four
    // arguments are the tested rectangle, the last four the one it may lie in.
    const float sl = std::min(v[0], v[2]), st = std::min(v[1], v[3]), sr = std::max(v[0], v[2]), sb = std::max(v[1], v[3]);
    const float dl = std::min(v[4], v[6]), dt = std::min(v[5], v[7]), dr = std::max(v[4], v[6]), db = std::max(v[5], v[7]);
    int answer = 0;
    // Two opposite corners are enough, as both rectangles are axis-aligned. (0,0)-(10,10) against
    // (-5,-5)-(20,20) gives 1 and against (5,5)-(20,20) gives 2. A first rectangle that encloses
    // the second also gives 2.
    if (InClosedRect(sl, st, dl, dt, dr, db) && InClosedRect(sr, sb, dl, dt, dr, db)) answer = 1;
    else if (sl <= dr && dl <= sr && st <= db && dt <= sb) answer = 2;  // the closed rectangles share a point
    RValue_AssignReal(&result, answer);
}

void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[10];
    for (int i = 0; i < 10; ++i) v[i] = F(argc, args, i);
    const float rx[4] = {v[0], v[2], v[2], v[0]}, ry[4] = {v[1], v[1], v[3], v[3]};
    const float tx[3] = {v[4], v[6], v[8]}, ty[3] = {v[5], v[7], v[9]};
    int inside = 0;
    // For the triangle (0,0), (10,0), (0,10), the rectangle (1,1)-(4,4) has four corners inside
    // and gives 1, while (1,1)-(8,8) has three and gives 2. The edge rules of PointInTriangle
    // apply, so a corner on the far edge counts as outside.
    for (int i = 0; i < 4; ++i) inside += PointInTriangle(rx[i], ry[i], tx[0], ty[0], tx[1], ty[1], tx[2], ty[2]) ? 1 : 0;
    if (inside > 0) {
        RValue_AssignReal(&result, inside == 4 ? 1 : 2);
        return;
    }
    // Separating axes: the rectangle's two, then the normals of the triangle's edges. Touching
    // projections count as apart.
    const float axes[5][2] = {
        {0, 1}, {1, 0}, {-(ty[1] - ty[0]), tx[1] - tx[0]}, {-(ty[2] - ty[1]), tx[2] - tx[1]}, {-(ty[0] - ty[2]), tx[0] - tx[2]}};
    // Reached with no rectangle corner inside, which does not yet mean apart: the triangle may lie
    // within the rectangle or cut through it.
    for (const auto& a : axes) {
        float tlo, thi, rlo, rhi;
        Project(tx, ty, 3, a[0], a[1], &tlo, &thi);
        Project(rx, ry, 4, a[0], a[1], &rlo, &rhi);
        // One separating axis settles it. With that triangle and a rectangle from x = 20 to 30,
        // the x axis gives 0..10 against 20..30, so the answer is 0.
        if (tlo >= rhi || rlo >= thi) {
            RValue_AssignReal(&result, 0);
            return;
        }
    }
    // Two convex shapes that no edge normal separates must overlap. The answer is 2 even when the
    // whole triangle is inside the rectangle.
    RValue_AssignReal(&result, 2);
}

void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float sx1 = F(argc, args, 0), sy1 = F(argc, args, 1), sx2 = F(argc, args, 2), sy2 = F(argc, args, 3);
    const float cx = F(argc, args, 4), cy = F(argc, args, 5), r = F(argc, args, 6);
    // Squaring drops the sign, so a negative radius acts like its positive counterpart here,
    // unlike in F_PointInCircle.
    const float r2 = r * r;
    auto within = [&](float px, float py) { return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r2; };
    // Clamping the centre to the rectangle gives the rectangle's nearest point, which requires sx1
    // <= sx2 and sy1 <= sy2. For (0,0)-(10,10) and centre (15,5) that point is (10,5); with radius
    // 5, 25 <= 25 holds, so touching counts as meeting.
    if (!within(std::min(sx2, std::max(sx1, cx)), std::min(sy2, std::max(sy1, cy)))) {
        RValue_AssignReal(&result, 0);
        return;
    }
    // A circle is convex, so four corners within it put the whole rectangle inside and give 1;
    // otherwise the overlap is partial and gives 2.
    const bool all = within(sx1, sy1) && within(sx2, sy1) && within(sx2, sy2) && within(sx1, sy2);
    RValue_AssignReal(&result, all ? 1 : 2);
}
