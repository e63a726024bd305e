// The physics particle layer: particle and group buffers, the contact search on a cell grid, and
// the solve of one engine step (pressure, damping, gravity, fixture collisions, rigid groups). The
// behaviours of the particle and group flags are in physics_particle_flags.cpp.
#include "fx/physics_particles.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "fx/physics_particles_internal.h"

using namespace physics_particles;

namespace {

constexpr float kMaxPressure = 0.25f;    // in critical pressures
constexpr float kRadiusThreshold = 0.01f;  // sub-steps: enough that gravity moves a particle at most this share of its radius
constexpr int32_t kMaxSubSteps = 8;

// NaN and infinity become 0, so one bad coordinate from a caller cannot get into the buffers and
// spread through contacts and group averages.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Distance from the point to the surface of one child of a fixture (negative inside a polygon)
// and the unit direction away from the shape.
void ShapeDistance(const b2Fixture* fixture, int32 child, const b2Vec2& p, float* distance, b2Vec2* normal)
{
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const b2Shape* shape = fixture->GetShape();
    b2Vec2 a, b;
    switch (shape->GetType()) {
        case b2Shape::e_circle: {
            const auto* c = static_cast<const b2CircleShape*>(shape);
            // Distances are signed here too: negative inside the circle. At the exact centre no
            // direction exists, so straight up or down has to be picked, and (0, -1) is used.
            const b2Vec2 d = p - b2Mul(xf, c->m_p);
            const float length = d.Length();
            *distance = length - c->m_radius;
            *normal = length > 0 ? (1.0f / length) * d : b2Vec2(0, -1);
            return;
        }
        case b2Shape::e_polygon: {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            const b2Vec2 local = b2MulT(xf, p);
            // The largest signed distance to a face's line decides. It is negative only when the
            // point is behind all the faces, and then it belongs to the face nearest to the point,
            // the shortest way out. In a box reaching 1 each way, a point at (0.8, 0) gives -0.2,
            // -1.8, -1 and -1, so -0.2 and the right-hand normal win.
            float maxDistance = -FLT_MAX;
            b2Vec2 maxNormal = poly->m_normals[0];
            for (int32 i = 0; i < poly->m_count; ++i) {
                const float dot = b2Dot(poly->m_normals[i], local - poly->m_vertices[i]);
                if (dot > maxDistance) {
                    maxDistance = dot;
                    maxNormal = poly->m_normals[i];
                }
            }
            if (maxDistance > 0) {
                b2Vec2 nearest = maxNormal;
                float nearest2 = maxDistance * maxDistance;
                for (int32 i = 0; i < poly->m_count; ++i) {
                    const b2Vec2 d = local - poly->m_vertices[i];
                    if (d.LengthSquared() < nearest2) {
                        nearest = d;
                        nearest2 = d.LengthSquared();
                    }
                }
                *distance = std::sqrt(nearest2);
                *normal = b2Mul(xf.q, nearest);
                normal->Normalize();
            } else {
                *distance = maxDistance;
                *normal = b2Mul(xf.q, maxNormal);
            }
            return;
        }
        case b2Shape::e_edge: {
            const auto* e = static_cast<const b2EdgeShape*>(shape);
            a = e->m_vertex1;
            b = e->m_vertex2;
            break;
        }
        case b2Shape::e_chain: {
            // A chain is handled one segment at a time: child picks the segment, and the shared
            // code after the switch measures it like a lone edge.
            b2EdgeShape e;
            static_cast<const b2ChainShape*>(shape)->GetChildEdge(&e, child);
            a = e.m_vertex1;
            b = e.m_vertex2;
            break;
        }
        default:
            // A shape no particle touches: as far as can be, with a normal all the same.
            *distance = FLT_MAX;
            *normal = b2Vec2(0, -1);
            return;
    }
    // A segment: the nearest point on it.
    const b2Vec2 local = b2MulT(xf, p);
    const b2Vec2 ab = b - a;
    const float length2 = ab.LengthSquared();
    // Clamping keeps the nearest point between the ends, so beyond an end the distance is measured
    // to that end. A segment of no length would divide by zero, hence t = 0, which measures to a.
    // Segments have no inside, so their distance never goes below zero.
    const float t = length2 > 0 ? b2Clamp(b2Dot(local - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
    const b2Vec2 d = local - (a + t * ab);
    const float length = d.Length();
    *distance = length;
    *normal = b2Mul(xf.q, length > 0 ? (1.0f / length) * d : b2Vec2(0, -1));
}

}  // namespace

PhysicsParticleSystem::PhysicsParticleSystem(b2World* world) : world_(world) {}

// The groups are owned here through raw pointers. Free slots in the table are null, which delete
// accepts.
PhysicsParticleSystem::~PhysicsParticleSystem()
{
    for (PhysicsParticleGroup* g : groups_) delete g;
}

// An unusable radius is ignored and the old one stays, because the solve divides by the diameter
// and by the particle mass derived from it. NaN fails the test as well.
void PhysicsParticleSystem::SetRadius(float r)
{
    if (std::isfinite(r) && r > 0) radius_ = r;
}

// A particle weighs as much as the square lattice cell it stands for, so a filled group weighs
// about density times its area. With a spacing of 0.1 and a density of 1 that is 0.01.
float PhysicsParticleSystem::ParticleMass() const
{
    const float stride = kStride * 2 * radius_;
    return density * stride * stride;
}

// Appends one entry to each of the seven parallel buffers that persist between steps; they must
// stay equally long, as one index addresses them all. Returns the new index, or -1 once a positive
// maxCount is reached; zero or less means no limit. The index is not a lasting handle:
// RemoveZombies and RotateBuffers move particles.
int32_t PhysicsParticleSystem::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, int64_t userData)
{
    if (maxCount > 0 && Count() >= maxCount) return -1;
    flags_.push_back(flags);
    positions_.push_back({Finite(x), Finite(y)});
    velocities_.push_back({Finite(vx), Finite(vy)});
    colours_.push_back(colour);
    userData_.push_back(userData);
    groupOf_.push_back(-1);
    depth_.push_back(0);
    return Count() - 1;
}

// Particles are only marked here. They keep their indices until RemoveZombies runs at the start of
// the next Solve, so a caller may go on using indices it holds until then.
int32_t PhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf)
{
    int32_t n = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        // Those already marked are passed over, so that the returned count holds just the
        // particles newly destroyed by this call.
        if ((flags_[i] & PARTICLE_FLAG_ZOMBIE) || !shape.TestPoint(xf, V(positions_[i]))) continue;
        flags_[i] |= PARTICLE_FLAG_ZOMBIE;
        ++n;
    }
    return n;
}

// ---- groups ----------------------------------------------------------------------------------------

int32_t PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& def, const b2Shape& shape)
{
    auto* group = new PhysicsParticleGroup();
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->destroyAutomatically = def.destroyAutomatically;
    group->userData = def.userData;
    group->x = Finite(def.x);
    group->y = Finite(def.y);
    group->angle = Finite(def.angle);

    int32_t id = -1;
    // The lowest free slot is taken, so the id of a destroyed group can come to name a later one.
    for (int32_t i = 0; i < GroupTableSize() && id < 0; ++i)
        if (!groups_[i]) id = i;
    if (id < 0) {
        id = GroupTableSize();
        // Growing by half leaves spare null slots for later groups. The added 3 makes the formula
        // work from an empty table: sizes go 0, 1, 3, 6, 10, so slot id exists after the resize in
        // each case.
        groups_.resize(static_cast<size_t>((id * 3 + 3) / 2), nullptr);
    }
    groups_[id] = group;

    const b2Transform xf(b2Vec2(group->x, group->y), b2Rot(group->angle));
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    const float stride = kStride * 2 * radius_;
    // New particles are appended, so the group's range starts at the present end and stays in one
    // piece. The rest of the layer relies on this: a group is the indices from first up to, but
    // not including, last.
    group->first = group->last = Count();
    for (int32 child = 0; child < shape.GetChildCount(); ++child) {
        b2AABB box;
        shape.ComputeAABB(&box, identity, child);
        // A shape too large for the lattice to be walked in reasonable time makes no particles.
        if (!box.IsValid() || (box.upperBound.x - box.lowerBound.x) / stride * ((box.upperBound.y - box.lowerBound.y) / stride) > 4e6f)
            continue;
        // Lattice points are multiples of the spacing in the shape's own frame, not offsets from
        // its box, so the children of one shape share a single lattice. The group's position and
        // angle are applied afterwards, which turns the lattice with the shape.
        for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride) {
            for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride) {
                const b2Vec2 local(x, y);
                if (!shape.TestPoint(identity, local)) continue;
                const b2Vec2 p = b2Mul(xf, local);
                // The starting velocity is that of a rigid piece turning about the group's origin.
                // With an angular velocity of 2, a particle 0.5 to the right of the origin gets
                // (0, 1) on top of the group's own velocity.
                const b2Vec2 v = b2Vec2(def.vx, def.vy) + b2Cross(def.angularVelocity, p - xf.p);
                // At the particle limit the group keeps what it has got so far. The break ends
                // this row; later rows fail the same way at their first point inside.
                if (CreateParticle(def.flags, p.x, p.y, v.x, v.y, def.colour, def.userData) < 0) break;
                // CreateParticle enters -1 for the group, so the id is filled in after it.
                groupOf_.back() = id;
            }
        }
    }
    group->last = Count();
    // A negative split means there is no seam, so bonds may form between any of the new particles.
    MakeGroupBonds(group->first, group->last, -1);
    return id;
}

// Null for an id outside the table and for a free slot alike, so callers have to test the result.
PhysicsParticleGroup* PhysicsParticleSystem::Group(int32_t id) const
{
    return id >= 0 && id < GroupTableSize() ? groups_[id] : nullptr;
}

// Swaps the neighbouring blocks [start, mid) and [mid, end) in the persistent buffers, keeping the
// order inside both. Group ranges are not touched, so a caller that needs them must run
// RefreshGroupRanges afterwards.
void PhysicsParticleSystem::RotateBuffers(int32_t start, int32_t mid, int32_t end)
{
    if (start == mid || mid == end) return;
    auto rotate = [&](auto& buffer) { std::rotate(buffer.begin() + start, buffer.begin() + mid, buffer.begin() + end); };
    rotate(flags_);
    rotate(positions_);
    rotate(velocities_);
    rotate(colours_);
    rotate(userData_);
    rotate(groupOf_);
    rotate(depth_);
    if (pairs_.empty() && triads_.empty()) return;
    std::vector<int32_t> newIndex(Count());
    for (int32_t i = 0; i < Count(); ++i) newIndex[i] = i;
    // The same move written as an index map for the bonds, which hold particle indices. With start
    // 2, mid 4 and end 7, particle 2 goes to 5 and particle 4 goes to 2.
    for (int32_t i = start; i < end; ++i) newIndex[i] = i < mid ? i + (end - mid) : i - (mid - start);
    RemapBonds(newIndex);
}

// Rebuilds the ranges from groupOf_ alone, in one pass: the first particle seen sets first, and
// each further one pushes last on. The result is a true range only while a group's particles stand
// together. A group without particles gets an empty range at the end of the buffers.
void PhysicsParticleSystem::RefreshGroupRanges()
{
    for (int32_t id = 0; id < GroupTableSize(); ++id)
        if (groups_[id]) groups_[id]->first = groups_[id]->last = 0;
    std::vector<bool> seen(groups_.size(), false);
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t id = groupOf_[i];
        if (id < 0 || !groups_[id]) continue;
        if (!seen[id]) groups_[id]->first = i;
        seen[id] = true;
        groups_[id]->last = i + 1;
    }
    for (int32_t id = 0; id < GroupTableSize(); ++id)
        if (groups_[id] && !seen[id]) groups_[id]->first = groups_[id]->last = Count();
}

// Merges from into to and frees from; its pointer and id are dead afterwards. Strength, user data
// and position stay those of to. With to at 0-2, from at 3-4 and 8 particles, the first rotation
// puts from at 6-7, the second puts to at 3-5, and the bonds are then made over 3-7 with the seam
// at 6.
void PhysicsParticleSystem::JoinGroups(int32_t to, int32_t from)
{
    PhysicsParticleGroup* a = Group(to);
    PhysicsParticleGroup* b = Group(from);
    if (!a || !b || a == b) return;
    // Both ranges go to the end, a's just before b's, so that they stand together.
    RotateBuffers(b->first, b->last, Count());
    // The first rotation may have shifted a's particles, and it moved b's, so both ranges must be
    // renewed before the second one reads them.
    RefreshGroupRanges();
    RotateBuffers(a->first, a->last, b->first);
    for (int32_t i = b->first; i < b->last; ++i) groupOf_[i] = to;
    a->groupFlags |= b->groupFlags;
    // What was surface at the seam may now be interior, so the stored depths no longer hold and
    // SolveStep computes them again for a solid group.
    a->depthValid = false;
    // Taken before b is deleted. a's range is out of date after the second rotation, but its
    // length is still right, and that is all that is used of it.
    const int32_t split = b->first, first = split - (a->last - a->first), last = b->last;
    groups_[from] = nullptr;
    delete b;
    RefreshGroupRanges();
    MakeGroupBonds(first, last, split);
}

void PhysicsParticleSystem::DestroyGroup(int32_t id)
{
    PhysicsParticleGroup* g = Group(id);
    if (!g) return;
    for (int32_t i = g->first; i < g->last; ++i) {
        flags_[i] |= PARTICLE_FLAG_ZOMBIE;
        // The particles outlive the group until the next RemoveZombies. Cutting the link now keeps
        // them from being counted into a new group that takes over the same id.
        groupOf_[i] = -1;
    }
    groups_[id] = nullptr;
    delete g;
}

// The first pass finds the centre of mass and mean velocity, the second the spin about that centre
// as angular momentum over inertia. Two particles of mass 1 at x = -1 and 1, moving at -2 and 2
// along y, have inertia 2 and momentum 4, so they turn at 2. A single particle has no inertia and
// gets 0.
PhysicsParticleGroup::Statistics PhysicsParticleSystem::GroupStatistics(const PhysicsParticleGroup& g) const
{
    PhysicsParticleGroup::Statistics s;
    const float m = ParticleMass();
    b2Vec2 centre(0, 0), velocity(0, 0);
    for (int32_t i = g.first; i < g.last; ++i) {
        s.mass += m;
        centre += m * V(positions_[i]);
        velocity += m * V(velocities_[i]);
    }
    if (s.mass > 0) {
        centre *= 1.0f / s.mass;
        velocity *= 1.0f / s.mass;
    }
    float angular = 0;
    for (int32_t i = g.first; i < g.last; ++i) {
        const b2Vec2 p = V(positions_[i]) - centre;
        const b2Vec2 v = V(velocities_[i]) - velocity;
        s.inertia += m * b2Dot(p, p);
        angular += m * b2Cross(p, v);
    }
    s.cx = centre.x;
    s.cy = centre.y;
    s.vx = velocity.x;
    s.vy = velocity.y;
    s.angularVelocity = s.inertia > 0 ? angular / s.inertia : 0;
    return s;
}

void PhysicsParticleSystem::RemoveZombies()
{
    // The listener hears of each leaving particle while every index still names what it did.
    if (destructionListener)
        for (int32_t i = 0; i < Count(); ++i)
            if ((flags_[i] & (PARTICLE_FLAG_ZOMBIE | PARTICLE_FLAG_DESTRUCTION_LISTENER)) == (PARTICLE_FLAG_ZOMBIE | PARTICLE_FLAG_DESTRUCTION_LISTENER))
                destructionListener(i);
    int32_t kept = 0;
    bool any = false;
    const bool bonds = !pairs_.empty() || !triads_.empty();
    // Maps old indices to new ones, with -1 for a particle that leaves; RemapBonds drops a bond
    // that touches a -1. With particles 1 and 3 of five leaving, the map reads 0, -1, 1, -1, 2. It
    // is built only when there are bonds to fix.
    std::vector<int32_t> newIndex(bonds ? Count() : 0);
    for (int32_t i = 0; i < Count(); ++i) {
        if (flags_[i] & PARTICLE_FLAG_ZOMBIE) {
            if (bonds) newIndex[i] = -1;
            any = true;
            continue;
        }
        if (bonds) newIndex[i] = kept;
        // Survivors slide down in their old order, so groups stay in one piece. kept never runs
        // ahead of i, so no entry is overwritten before it has been copied.
        if (kept != i) {
            flags_[kept] = flags_[i];
            positions_[kept] = positions_[i];
            velocities_[kept] = velocities_[i];
            colours_[kept] = colours_[i];
            userData_[kept] = userData_[i];
            groupOf_[kept] = groupOf_[i];
            depth_[kept] = depth_[i];
        }
        ++kept;
    }
    if (!any) return;
    if (bonds) RemapBonds(newIndex);
    // These pressures are stored by particle index, and the indices have just changed. Emptying
    // the buffer makes SolveStaticPressure start again from zero.
    staticPressures_.clear();
    for (auto* buffer : {&flags_, &colours_}) buffer->resize(kept);
    positions_.resize(kept);
    velocities_.resize(kept);
    userData_.resize(kept);
    groupOf_.resize(kept);
    depth_.resize(kept);
    RefreshGroupRanges();
    // Groups left without particles go, unless they were made to stay.
    for (int32_t id = 0; id < GroupTableSize(); ++id) {
        PhysicsParticleGroup* g = groups_[id];
        if (!g || g->first < g->last || !g->destroyAutomatically || (g->groupFlags & PARTICLE_GROUP_CAN_BE_EMPTY)) continue;
        groups_[id] = nullptr;
        delete g;
    }
}

// ---- the solve -------------------------------------------------------------------------------------

void PhysicsParticleSystem::UpdateContacts()
{
    // Cells are a diameter wide, so touching particles lie in the same cell or in adjoining ones.
    // Sorting by cell key puts the particles of a cell side by side, and the rows of cells one
    // after another.
    const float diameter = 2 * radius_, invD = 1.0f / diameter, d2 = diameter * diameter;
    const int32_t n = Count();
    proxies_.resize(n);
    for (int32_t i = 0; i < n; ++i) proxies_[i] = Proxy{CellKey(Cell(positions_[i].x * invD), Cell(positions_[i].y * invD)), i};
    std::sort(proxies_.begin(), proxies_.end());

    contacts_.clear();
    auto test = [&](int32_t a, int32_t b) {
        // Walls do not move, so a contact between two of them would have nothing to do.
        if ((flags_[a] & flags_[b] & PARTICLE_FLAG_WALL) != 0) return;
        const b2Vec2 d = V(positions_[b]) - V(positions_[a]);
        const float dist2 = d.LengthSquared();
        // Particles at exactly the same spot have no direction between them and make no contact.
        // The negated comparison also turns away NaN.
        if (!(dist2 < d2) || dist2 <= 0) return;
        const float dist = std::sqrt(dist2);
        // The weight runs from 0 at one diameter apart towards 1 as the centres meet: at three
        // quarters of a diameter it is 0.25. The normal is of unit length and points from a to b,
        // and the solvers take their signs from that.
        contacts_.push_back(Contact{a, b, 1 - dist * invD, (1.0f / dist) * d});
    };
    const auto end = proxies_.end();
    for (auto run = proxies_.begin(); run != end;) {
        auto runEnd = run + 1;
        while (runEnd != end && runEnd->key == run->key) ++runEnd;
        for (auto i = run; i != runEnd; ++i)
            for (auto j = i + 1; j != runEnd; ++j) test(i->index, j->index);
        // Undoes the packing of the key: the row is in the upper half and the column in the lower,
        // both with the sign bit flipped so that negative cells sort before positive ones. Column
        // -1 is stored as 0x7FFFFFFF, just below column 0 at 0x80000000.
        const auto cy = static_cast<int32_t>(static_cast<uint32_t>(run->key >> 32) ^ 0x80000000u);
        const auto cx = static_cast<int32_t>(static_cast<uint32_t>(run->key) ^ 0x80000000u);
        // The neighbours that come later in the order: right, and the three cells of the next row.
        const uint64_t neighbours[] = {CellKey(cx + 1, cy), CellKey(cx - 1, cy + 1), CellKey(cx, cy + 1), CellKey(cx + 1, cy + 1)};
        auto from = runEnd;
        for (uint64_t key : neighbours) {
            // The four keys rise in order, so each search can begin where the previous one landed.
            // As a cell looks only at later cells, a pair in two cells is tested once, from the
            // earlier of them.
            auto it = std::lower_bound(from, end, Proxy{key, 0});
            from = it;
            for (; it != end && it->key == key; ++it)
                for (auto i = run; i != runEnd; ++i) test(i->index, it->index);
        }
        run = runEnd;
    }
}

// Leaves its result in fixtures_, replacing the previous one, so a caller must finish with the
// list before querying again. Sensors and disabled bodies are passed over; returning true keeps
// the query going.
void PhysicsParticleSystem::QueryFixtures(const b2Vec2& lower, const b2Vec2& upper)
{
    struct Query : b2QueryCallback {
        std::vector<b2Fixture*>* out;
        bool ReportFixture(b2Fixture* f) override
        {
            if (!f->IsSensor() && f->GetBody()->IsEnabled()) out->push_back(f);
            return true;
        }
    } query;
    query.out = &fixtures_;
    fixtures_.clear();
    b2AABB box;
    box.lowerBound = lower;
    box.upperBound = upper;
    world_->QueryAABB(&query, box);
}

void PhysicsParticleSystem::UpdateBodyContacts()
{
    bodyContacts_.clear();
    const int32_t n = Count();
    if (n == 0) return;
    const float diameter = 2 * radius_;
    b2Vec2 lower(FLT_MAX, FLT_MAX), upper(-FLT_MAX, -FLT_MAX);
    for (int32_t i = 0; i < n; ++i) {
        lower = b2Min(lower, V(positions_[i]));
        upper = b2Max(upper, V(positions_[i]));
    }
    const b2Vec2 margin(diameter, diameter);
    QueryFixtures(lower - margin, upper + margin);
    const float invMass = 1.0f / ParticleMass();
    for (b2Fixture* f : fixtures_) {
        b2Body* body = f->GetBody();
        const float bodyMass = body->GetMass();
        // Box2D gives the inertia about the body's origin. Taking off mass times squared offset
        // moves it to the centre of mass, which is where the lever arm below is measured from.
        const float bodyInertia = body->GetInertia() - bodyMass * body->GetLocalCenter().LengthSquared();
        // Bodies with no mass, such as static ones, get an inverse of 0 and so act as infinitely
        // heavy.
        const float invBodyMass = bodyMass > 0 ? 1.0f / bodyMass : 0.0f;
        const float invBodyInertia = bodyInertia > 0 ? 1.0f / bodyInertia : 0.0f;
        for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            const b2AABB& box = f->GetAABB(child);
            ForEachInBox(box.lowerBound - margin, box.upperBound + margin, [&](int32_t i) {
                const b2Vec2 p = V(positions_[i]);
                float d;
                b2Vec2 away;
                ShapeDistance(f, child, p, &d, &away);
                if (!(d < diameter)) return;
                // The contact normal points from the particle into the fixture, like a pair's
                // normal from a to b, so the solvers can use the same signs for both.
                const b2Vec2 normal = -away;
                const float rpn = b2Cross(p - body->GetWorldCenter(), normal);
                // The inverse of the mass felt along the normal: the particle's share, the body's,
                // and the body's readiness to turn when pushed off centre. A wall particle counts
                // as immovable; against a static body the sum is 0, and the contact then gets mass
                // 0 and passes no impulse.
                const float invM = ((flags_[i] & PARTICLE_FLAG_WALL) ? 0.0f : invMass) + invBodyMass + invBodyInertia * rpn * rpn;
                // Unlike between particles, this weight can pass 1: half a diameter deep inside a
                // polygon it is 1.5, so a deeper particle is pushed harder.
                bodyContacts_.push_back(BodyContact{i, body, 1 - d / diameter, normal, invM > 0 ? 1.0f / invM : 0.0f, f->GetFriction()});
            });
        }
    }
}

// Turns crowding into pressure and pressure into velocity. A particle's weight is the sum over its
// contacts; what exceeds kMinWeight gives pressure, up to the cap, so loosely spaced particles do
// not push. The weights are left in weights_ for SolveStaticPressure, which must run after they
// are summed and before the pressures are used.
void PhysicsParticleSystem::SolvePressure(float dt)
{
    const float criticalVelocity = 2 * radius_ / dt;
    const float criticalPressure = density * criticalVelocity * criticalVelocity;
    const float pressurePerWeight = pressureStrength * criticalPressure;
    const float maxPressure = kMaxPressure * criticalPressure;
    const int32_t n = Count();
    weights_.assign(n, 0.0f);
    for (const BodyContact& c : bodyContacts_) weights_[c.index] += c.weight;
    for (const Contact& c : contacts_) {
        weights_[c.a] += c.weight;
        weights_[c.b] += c.weight;
    }
    pressures_.resize(n);
    for (int32_t i = 0; i < n; ++i) pressures_[i] = std::min(pressurePerWeight * std::max(0.0f, weights_[i] - kMinWeight), maxPressure);
    if (allFlags_ & PARTICLE_FLAG_STATIC_PRESSURE) SolveStaticPressure(dt);
    // Powder does not act as a fluid, so its pressure is cleared, static pressure included, which
    // is why this comes after that solve. SolvePowder pushes overlapping grains apart instead.
    if (allFlags_ & PARTICLE_FLAG_POWDER)
        for (int32_t i = 0; i < n; ++i)
            if (flags_[i] & PARTICLE_FLAG_POWDER) pressures_[i] = 0;
    // Scaled so that one critical pressure yields one critical velocity per unit weight. Two
    // particles both at the cap of 0.25 sum to 0.5, so at weight 0.4 each is pushed away by 0.2 of
    // a diameter per sub-step.
    const float velocityPerPressure = dt / (density * 2 * radius_);
    const float invMass = 1.0f / ParticleMass();
    for (const BodyContact& c : bodyContacts_) {
        const b2Vec2 p = V(positions_[c.index]);
        // The contact's own weight adds pressure on top of the particle's, so even a lone
        // particle, too lightly loaded to have any, is pushed off a fixture.
        const float h = pressures_[c.index] + pressurePerWeight * c.weight;
        const b2Vec2 f = velocityPerPressure * c.weight * c.mass * h * c.normal;
        velocities_[c.index] = P(V(velocities_[c.index]) - invMass * f);
        c.body->ApplyLinearImpulse(f, p, true);
    }
    // Both particles have the same mass, so equal and opposite velocity changes keep the momentum.
    for (const Contact& c : contacts_) {
        const float h = pressures_[c.a] + pressures_[c.b];
        const b2Vec2 f = velocityPerPressure * c.weight * h * c.normal;
        velocities_[c.a] = P(V(velocities_[c.a]) - f);
        velocities_[c.b] = P(V(velocities_[c.b]) + f);
    }
}

void PhysicsParticleSystem::SolveDamping(float dt)
{
    const float quadratic = dt / (2 * radius_);  // 1 / critical velocity
    const float invMass = 1.0f / ParticleMass();
    for (const BodyContact& c : bodyContacts_) {
        const b2Vec2 p = V(positions_[c.index]);
        // The fixture's velocity relative to the particle. Since the normal points into the
        // fixture, a negative vn means that the two are closing in.
        const b2Vec2 v = c.body->GetLinearVelocityFromWorldPoint(p) - V(velocities_[c.index]);
        const float vn = b2Dot(v, c.normal);
        // Sliding along the fixture is slowed by its friction, so that particles come to rest on it.
        const b2Vec2 vt = v - vn * c.normal;
        // Capped at 1 so that friction can stop the sliding but not turn it round. Friction 0.5 at
        // weight 0.4 takes off a fifth of it, reckoned with the contact's mass.
        const float kt = std::min(1.0f, std::max(0.0f, c.friction) * std::max(0.0f, c.weight));
        b2Vec2 f = kt * c.mass * vt;
        if (vn < 0) f += std::max(damping * c.weight, std::min(-quadratic * vn, 0.5f)) * c.mass * vn * c.normal;
        velocities_[c.index] = P(V(velocities_[c.index]) + invMass * f);
        c.body->ApplyLinearImpulse(-f, p, true);
    }
    for (const Contact& c : contacts_) {
        const b2Vec2 v = V(velocities_[c.b]) - V(velocities_[c.a]);
        const float vn = b2Dot(v, c.normal);
        if (vn >= 0) continue;
        // The larger of a linear share, which grows with the weight, and a share that grows with
        // the closing speed: at 0.3 of the critical velocity it is 0.3. Both particles change by
        // this share, so the limit of 0.5 on the second one is just enough to stop the approach
        // without a bounce. Pairs moving apart are left alone.
        const float k = std::max(damping * c.weight, std::min(-quadratic * vn, 0.5f));
        const b2Vec2 f = k * vn * c.normal;
        velocities_[c.a] = P(V(velocities_[c.a]) + f);
        velocities_[c.b] = P(V(velocities_[c.b]) - f);
    }
}

// Holds a particle to one diameter of travel per sub-step. A velocity that is not finite, or whose
// square overflows, is reset to zero, as it has no usable direction to keep.
void PhysicsParticleSystem::LimitVelocity(float dt)
{
    const float critical = 2 * radius_ / dt;
    const float critical2 = critical * critical;
    for (PhysicsVec& v : velocities_) {
        const float v2 = v.x * v.x + v.y * v.y;
        if (!std::isfinite(v2)) v = PhysicsVec{};
        else if (v2 > critical2) v = P(std::sqrt(critical2 / v2) * V(v));
    }
}

// A particle whose step would cross a fixture's surface stops just outside it; the body takes the
// momentum it lost.
void PhysicsParticleSystem::SolveCollision(float dt)
{
    const int32_t n = Count();
    b2Vec2 lower(FLT_MAX, FLT_MAX), upper(-FLT_MAX, -FLT_MAX);
    for (int32_t i = 0; i < n; ++i) {
        const b2Vec2 p1 = V(positions_[i]);
        const b2Vec2 p2 = p1 + dt * V(velocities_[i]);
        lower = b2Min(lower, b2Min(p1, p2));
        upper = b2Max(upper, b2Max(p1, p2));
    }
    QueryFixtures(lower, upper);
    const float mass = ParticleMass();
    const float reach = b2_maxTranslation;  // the farthest a particle moves in one step at the speed limit
    // Particles are looked for only this far around a fixture's box. That is enough because
    // LimitVelocity has run just before and no step is longer than a diameter.
    const b2Vec2 margin(std::min(reach, 2 * radius_), std::min(reach, 2 * radius_));
    for (b2Fixture* f : fixtures_) {
        b2Body* body = f->GetBody();
        for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            const b2AABB& box = f->GetAABB(child);
            ForEachInBox(box.lowerBound - margin, box.upperBound + margin, [&](int32_t i) {
                const b2Vec2 p = V(positions_[i]);
                const b2Vec2 v = V(velocities_[i]);
                b2RayCastInput input;
                input.p1 = p;
                input.p2 = p + dt * v;
                input.maxFraction = 1;
                // A ray without length has no direction to cast along, and a particle at rest
                // cannot cross anything.
                if (input.p1 == input.p2) return;
                b2RayCastOutput output;
                // Box2D reports no hit for a ray that starts inside a circle or polygon. A
                // particle already in there is not stopped here; the body contacts in
                // SolvePressure push it out.
                if (!f->RayCast(&output, input, child)) return;
                const b2Vec2 hit = (1 - output.fraction) * input.p1 + output.fraction * input.p2 + b2_linearSlop * output.normal;
                // The velocity that ends the step exactly at the stopping point. Falling at 10
                // with dt 0.01 from 0.05 above a floor, and with a slop of 0.005, it becomes 4.5,
                // and the floor's body takes the other 5.5 times the mass. A later fixture in the
                // list then tests this shortened step.
                const b2Vec2 nv = (1.0f / dt) * (hit - p);
                velocities_[i] = P(nv);
                body->ApplyLinearImpulse(mass * (v - nv), hit, true);
            });
        }
    }
}

// Replaces the velocities of a rigid group by one common motion, taken from their mean and spin.
// The earlier solvers treat its particles singly; whatever they changed counts here as part of
// that average, so the piece answers contacts as a whole and keeps its shape.
void PhysicsParticleSystem::SolveRigid(float dt)
{
    for (PhysicsParticleGroup* g : groups_) {
        if (!g || !(g->groupFlags & PARTICLE_GROUP_RIGID) || g->first >= g->last) continue;
        const PhysicsParticleGroup::Statistics s = GroupStatistics(*g);
        const b2Rot rotation(dt * s.angularVelocity);
        const b2Vec2 centre(s.cx, s.cy);
        // A turn about the centre written as a turn about the origin plus a shift: the shift
        // brings the centre back to where it was and then moves it on by one sub-step.
        const b2Transform move(centre + dt * b2Vec2(s.vx, s.vy) - b2Mul(rotation, centre), rotation);
        const b2Transform was(b2Vec2(g->x, g->y), b2Rot(g->angle));
        const b2Transform now = b2Mul(move, was);
        g->x = now.p.x;
        g->y = now.p.y;
        g->angle = now.q.GetAngle();
        // Every particle takes the velocity of its place in the moving piece.
        const float inv = 1.0f / dt;
        for (int32_t i = g->first; i < g->last; ++i) {
            const b2Vec2 p = V(positions_[i]);
            const b2Vec2 moved(move.q.c * p.x - move.q.s * p.y + move.p.x, move.q.s * p.x + move.q.c * p.y + move.p.y);
            // The straight line to the turned position, not the tangent to the circle, so the
            // position update in SolveStep lands on it and the piece does not swell as it spins.
            velocities_[i] = P(inv * (moved - p));
        }
    }
}

// One sub-step. Contacts come first because the solvers read them; the ones made for reactive
// particles must exist before the springs and triangles are solved. Forces then change velocities
// only, the limit follows, and collision and barriers test the limited step. Positions move last,
// so the contacts stay true to them throughout.
void PhysicsParticleSystem::SolveStep(float dt, float gravityX, float gravityY)
{
    UpdateContacts();
    UpdateBodyContacts();
    if (allFlags_ & PARTICLE_FLAG_REACTIVE) UpdateReactiveBonds();
    if (anySolid_)
        for (PhysicsParticleGroup* group : groups_)
            if (group && (group->groupFlags & PARTICLE_GROUP_SOLID) && !group->depthValid) ComputeDepth(*group);
    const b2Vec2 g = dt * gravityScale * b2Vec2(gravityX, gravityY);
    for (PhysicsVec& v : velocities_) v = P(V(v) + g);
    SolvePressure(dt);
    SolveDamping(dt);
    if (allFlags_ & PARTICLE_FLAG_VISCOUS) SolveViscous();
    if (allFlags_ & PARTICLE_FLAG_POWDER) SolvePowder(dt);
    if (allFlags_ & PARTICLE_FLAG_TENSILE) SolveTension(dt);
    if (allFlags_ & PARTICLE_FLAG_REPULSIVE) SolveRepulsive(dt);
    if (anySolid_) SolveSolid(dt);
    if (!triads_.empty()) SolveElastic(dt);
    if (!pairs_.empty()) SolveSpring(dt);
    LimitVelocity(dt);
    SolveCollision(dt);
    if (!pairs_.empty()) SolveBarrier(dt);
    SolveRigid(dt);
    if (allFlags_ & PARTICLE_FLAG_COLOUR_MIXING) SolveColourMixing();
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) {
        // Walls gather gravity and pushes like other particles; clearing their velocity right
        // before the move is what holds them in place.
        if (flags_[i] & PARTICLE_FLAG_WALL) velocities_[i] = PhysicsVec{};
        positions_[i] = P(V(positions_[i]) + dt * V(velocities_[i]));
    }
}

void PhysicsParticleSystem::Solve(float dt, float gravityX, float gravityY)
{
    // Done before the check of dt, so destroyed particles also leave, and their listener is told,
    // when no time passes.
    RemoveZombies();
    if (Count() == 0 || !(dt > 0)) return;
    // The union of the flags and the presence of a solid group are gathered once per call, so that
    // SolveStep can skip behaviours nobody uses.
    allFlags_ = 0;
    for (uint32_t f : flags_) allFlags_ |= f;
    anySolid_ = false;
    for (const PhysicsParticleGroup* group : groups_) anySolid_ = anySolid_ || (group && (group->groupFlags & PARTICLE_GROUP_SOLID));
    // Enough sub-steps that gravity does not carry a particle through its neighbours.
    const float gravity = std::sqrt(gravityX * gravityX + gravityY * gravityY) * std::fabs(gravityScale);
    // Gravity adds about g * h * h of travel in a sub-step of h seconds, and this keeps it within
    // kRadiusThreshold of the radius. With gravity 10, radius 0.05 and dt 1/60, the root is about
    // 141, times dt about 2.4, so 3 sub-steps.
    const float wanted = std::ceil(std::sqrt(gravity / (kRadiusThreshold * radius_)) * dt);
    // The value is cut to 64 before the cast, since a huge float does not fit an integer. No
    // gravity still gives one sub-step; past kMaxSubSteps the cost is held and the travel per
    // sub-step may exceed the threshold.
    const int32_t steps = std::isfinite(wanted) ? std::clamp(static_cast<int32_t>(std::min(wanted, 64.0f)), 1, kMaxSubSteps) : 1;
    for (int32_t s = 0; s < steps; ++s) SolveStep(dt / steps, gravityX, gravityY);
}
