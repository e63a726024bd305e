// Physics fixture definitions: the fixture table, shapes and their points, material settings and
// the shape built when a fixture is bound.
#include "fx/physics_world.h"

#include <box2d/box2d.h>

#include <cmath>
#include <vector>

#include "fx/physics_checks.h"
#include "fx/physics_world_internal.h"
#include "script/error.h"

namespace physics_internal {

// Holds physics fixture definitions under numeric ids and prepares their Box2D shapes for binding.
// A definition is created, given a shape, then points if it is a polygon or chain, and material
// values in any order. Points are collected in the fixture's own list, and BuildShape checks them
// and hands polygon and chain points to Box2D when the fixture is bound. Choosing another shape
// discards the previous shape and its points. Values that would trip the engine's own checks are
// refused before they reach it.
bool PolygonUsable(const std::vector<PhysicsPoint2>& points)
{
    // Points closer than half the slop count as one, as they do when Box2D builds a polygon. Both
    // sides of the comparison below are squared to avoid a root.
    constexpr float kWeld = 0.5f * b2_linearSlop;
    std::vector<b2Vec2> unique;
    for (const PhysicsPoint2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        const b2Vec2 v(p.x, p.y);
        bool merged = false;
        for (const b2Vec2& u : unique) merged = merged || b2DistanceSquared(u, v) < kWeld * kWeld;
        if (!merged) unique.push_back(v);
    }
    const size_t n = unique.size();
    // Looks for one triangle with real area. Points (0,0), (1,0), (2,0) give a cross product of 0
    // and fail; adding (0,1) gives 1 and passes. With fewer than three distinct points the inner
    // loop never runs and the result is false.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
                if (std::fabs(b2Cross(unique[j] - unique[i], unique[k] - unique[i])) > 32.0f * b2_epsilon) return true;
    return false;
}

}  // namespace physics_internal

using physics_internal::PolygonUsable;

namespace {

// ---- the fixture table ----
RobinHoodMap<int32_t, CPhysicsFixture*, IntKeyHash> g_fixtures{16};
// Incremented before use, so the first id is 1. Neither Delete nor DeleteAll winds it back, so an
// old id does not come to mean a newer fixture.
int32_t g_fixtureCounter = 0;

}  // namespace

// ---- fixture definitions -------------------------------------------------------------------------

CPhysicsFixture::CPhysicsFixture() : def_(new b2FixtureDef)
{
    def_->friction = 0.2f;
    def_->restitution = 0.0f;
    def_->density = 0.0f;
    def_->isSensor = false;
    // The engine's own 16-bit bits let everything through; the world's filter reads ours.
    def_->filter.categoryBits = 0xFFFF;
    def_->filter.maskBits = 0xFFFF;
    def_->filter.groupIndex = 0;
}

CPhysicsFixture::~CPhysicsFixture()
{
    // The definition owns its shape, and the shape is reached through def_, so it must be deleted
    // first. Deleting a null shape is harmless.
    delete def_->shape;
    delete def_;
}

CPhysicsFixture* CPhysicsFixture::Create()
{
    auto* f = new CPhysicsFixture();
    f->id = ++g_fixtureCounter;
    g_fixtures.Insert(f->id, f);
    return f;
}

CPhysicsFixture* CPhysicsFixture::Find(int32_t id)
{
    auto* e = g_fixtures.Find(id);
    return e ? e->value : nullptr;
}

bool CPhysicsFixture::Delete(int32_t id)
{
    CPhysicsFixture* f = Find(id);
    if (!f) return false;
    // The entry leaves the table before the object is destroyed, so Find cannot return a dead
    // pointer.
    g_fixtures.Remove(id);
    delete f;
    return true;
}

void CPhysicsFixture::DeleteAll()
{
    if (!g_fixtures.entries) return;
    // Walks the raw slots, where a hash above zero marks a filled one. The pointers dangle until
    // Clear runs, so nothing may look up a fixture in between.
    for (int32_t i = 0; i < g_fixtures.capacity; ++i)
        if (g_fixtures.entries[i].hash > 0) delete g_fixtures.entries[i].value;
    g_fixtures.Clear();
}

int32_t CPhysicsFixture::Count() { return g_fixtures.count; }

void CPhysicsFixture::ReplaceShape(int32_t kind)
{
    delete def_->shape;
    // Null is set before the kind is tested, so a kind matching none of the four leaves the
    // fixture without a shape instead of with a dangling pointer.
    def_->shape = nullptr;
    points.clear();
    box_ = false;
    if (kind == PHYSICS_SHAPE_CIRCLE) def_->shape = new b2CircleShape;
    if (kind == PHYSICS_SHAPE_EDGE) def_->shape = new b2EdgeShape;
    if (kind == PHYSICS_SHAPE_POLYGON) def_->shape = new b2PolygonShape;
    if (kind == PHYSICS_SHAPE_CHAIN) def_->shape = new b2ChainShape;
}

void CPhysicsFixture::SetCircleShape(float radius)
{
    ReplaceShape(PHYSICS_SHAPE_CIRCLE);
    // Box2D declares the shape pointer as const, but the object was created non-const in
    // ReplaceShape, so casting that away to fill it in is allowed.
    auto* c = const_cast<b2CircleShape*>(static_cast<const b2CircleShape*>(def_->shape));
    c->m_radius = radius;
    c->m_p.SetZero();
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    ReplaceShape(PHYSICS_SHAPE_POLYGON);
    auto* poly = const_cast<b2PolygonShape*>(static_cast<const b2PolygonShape*>(def_->shape));
    poly->SetAsBox(halfWidth, halfHeight);
    // A box is also a Box2D polygon, and its points list stays empty. This flag is what makes
    // AddPoint refuse points and BuildShape skip the vertex test.
    box_ = true;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    ReplaceShape(PHYSICS_SHAPE_EDGE);
    auto* edge = const_cast<b2EdgeShape*>(static_cast<const b2EdgeShape*>(def_->shape));
    edge->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
    // The ends are kept here as well because BuildShape reads points 0 and 1 for its length check;
    // an edge must therefore always have exactly these two.
    points = {{x1, y1}, {x2, y2}};
}

void CPhysicsFixture::SetPolygonShape()
{
    ReplaceShape(PHYSICS_SHAPE_POLYGON);
    points.reserve(PHYSICS_POLYGON_MAX_POINTS);
}

void CPhysicsFixture::SetChainShape(bool loop)
{
    ReplaceShape(PHYSICS_SHAPE_CHAIN);
    chainLoop = loop;
    points.reserve(8);
}

// Casting the type directly relies on the PHYSICS_SHAPE values being equal to Box2D's own shape
// type numbers.
int32_t CPhysicsFixture::ShapeType() const { return def_->shape ? static_cast<int32_t>(def_->shape->GetType()) : PHYSICS_SHAPE_NONE; }

bool CPhysicsFixture::AddPoint(float x, float y)
{
    const int32_t kind = ShapeType();
    if (kind == PHYSICS_SHAPE_NONE) {
        Error_Report("physics_fixture_add_point called without shape having been set");
        return false;
    }
    // Chains may bend either way and have no upper limit here; their count and spacing are checked
    // in BuildChain.
    if (kind == PHYSICS_SHAPE_CHAIN) {
        points.push_back({x, y});
        return true;
    }
    // A box is complete as it is: it takes no points.
    if (kind != PHYSICS_SHAPE_POLYGON || box_ || points.size() >= PHYSICS_POLYGON_MAX_POINTS) return false;
    points.push_back({x, y});
    const size_t n = points.size();
    if (n < 3) return true;
    // Every other point must lie on the inner side of every edge: clockwise on screen (y down).
    for (size_t i = 0; i < n; ++i) {
        // All edges are tested again after each new point, because the closing edge back to point
        // 0 changes every time.
        const PhysicsPoint2& a = points[i];
        const PhysicsPoint2& b = points[(i + 1) % n];
        for (size_t j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n) continue;
            const PhysicsPoint2& p = points[j];
            // For the edge (0,0) to (1,0), the point (1,1) gives 1 and is accepted, while (1,-1)
            // gives -1 and is refused. The small tolerance lets points in line with the edge,
            // which give 0, pass.
            if ((p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y) <= -0.00001f) {
                Error_Report("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                return false;
            }
        }
    }
    return true;
}

void CPhysicsFixture::SetDensity(float v) { def_->density = v; }
void CPhysicsFixture::SetFriction(float v) { def_->friction = v < 0.0f ? 0.0f : v; }
void CPhysicsFixture::SetRestitution(float v) { def_->restitution = v; }
void CPhysicsFixture::SetSensor(bool v) { def_->isSensor = v; }
// Box2D stores the group in 16 bits, so it must lie between -32768 and 32767 to read back
// unchanged.
void CPhysicsFixture::SetCollisionGroup(int32_t v) { def_->filter.groupIndex = static_cast<int16>(v); }
float CPhysicsFixture::Density() const { return def_->density; }
float CPhysicsFixture::Friction() const { return def_->friction; }
float CPhysicsFixture::Restitution() const { return def_->restitution; }
bool CPhysicsFixture::Sensor() const { return def_->isSensor; }
int32_t CPhysicsFixture::CollisionGroup() const { return def_->filter.groupIndex; }

bool CPhysicsFixture::BuildShape(const char* ownerName)
{
    if (ShapeType() == PHYSICS_SHAPE_CHAIN) return BuildChain();
    if (ShapeType() == PHYSICS_SHAPE_EDGE) {
        const b2Vec2 a(points[0].x, points[0].y), b(points[1].x, points[1].y);
        return Physics_Check(a.IsValid() && b.IsValid() && b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop,
                             "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
    }
    // Circles and boxes were completed when they were set, so there is nothing to build.
    if (ShapeType() != PHYSICS_SHAPE_POLYGON || box_) return true;
    if (!PolygonUsable(points)) {
        Error_Report("Too few vertices in polygon shape fixture for %s", ownerName);
        return false;
    }
    // The fixed array is large enough because AddPoint stops at the same maximum.
    b2Vec2 v[PHYSICS_POLYGON_MAX_POINTS];
    for (size_t i = 0; i < points.size(); ++i) v[i].Set(points[i].x, points[i].y);
    auto* poly = const_cast<b2PolygonShape*>(static_cast<const b2PolygonShape*>(def_->shape));
    poly->Set(v, static_cast<int32>(points.size()));
    return true;
}

bool CPhysicsFixture::BuildChain()
{
    auto* chain = const_cast<b2ChainShape*>(static_cast<const b2ChainShape*>(def_->shape));
    chain->Clear();  // a chain bound before is made again from the points
    const size_t n = points.size();
    bool apart = true;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 a(points[i].x, points[i].y);
        apart = apart && a.IsValid();
        // The first point of an open chain has no predecessor. In a loop it is compared with the
        // last one: for n = 4 and i = 0 the index is (0 + 4 - 1) % 4 = 3.
        if (i == 0 && !chainLoop) continue;
        const b2Vec2 b(points[(i + n - 1) % n].x, points[(i + n - 1) % n].y);
        apart = apart && b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop;
    }
    // The count is checked before the spacing: a loop of one point is compared with itself above
    // and would otherwise be reported as too close.
    if (!Physics_Check(chainLoop ? n >= 3 : n >= 2, chainLoop ? "count >= 3" : "count >= 2")) return false;
    if (!Physics_Check(apart, "b2DistanceSquared(vertices[i-1], vertices[i]) > b2_linearSlop * b2_linearSlop")) return false;
    std::vector<b2Vec2> v(n);
    for (size_t i = 0; i < n; ++i) v[i].Set(points[i].x, points[i].y);
    // A loop is closed by Box2D itself, so the first point is not repeated. An open chain also
    // needs a neighbour beyond each end, and its own end points serve as those; the count check
    // guarantees that they exist.
    if (chainLoop) chain->CreateLoop(v.data(), static_cast<int32>(n));
    else chain->CreateChain(v.data(), static_cast<int32>(n), v[0], v[n - 1]);
    return true;
}
