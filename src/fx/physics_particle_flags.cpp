// What the particle and group flags add to the solve: bonds (springs, elastic triangles, barrier
// lines, bonds made on contact), viscosity, powder, surface tension, colour mixing, static
// pressure, repulsion between groups and the depth that keeps other groups out of a solid one.
//
// Every behaviour is a change of velocity over one sub-step of dt seconds, scaled by the critical
// velocity (a diameter per sub-step) where it answers an overlap, so that it means the same at
// every particle size and step rate.
#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <tuple>
#include <utility>

#include "fx/physics_particles.h"
#include "fx/physics_particles_internal.h"

using namespace physics_particles;

namespace {

constexpr uint32_t kPairFlags = PARTICLE_FLAG_SPRING | PARTICLE_FLAG_BARRIER;
constexpr uint32_t kTriadFlags = PARTICLE_FLAG_ELASTIC;
constexpr size_t kMaxTriadNeighbours = 12;   // later neighbours of a particle tried for triangles
constexpr float kBondReach = 1.5f * kStride;  // in diameters: a lattice's diagonal neighbours too
constexpr float kSpringStrength = 0.25f;      // share of a pair's stretch undone per sub-step
constexpr float kElasticStrength = 0.25f;     // share of a triangle's deformation undone per sub-step
constexpr float kViscousStrength = 0.25f;     // share of the velocity difference exchanged per unit weight
constexpr float kPowderStrength = 0.5f;       // critical velocities per unit of overlap past the lattice spacing
constexpr float kTensileStrength = 0.2f;      // critical velocities per unit of weight short of the lattice spacing
constexpr float kRepulsiveStrength = 1.0f;    // critical velocities per unit weight
constexpr float kEjectionStrength = 0.5f;     // share of the depth inside a solid group undone per sub-step
constexpr float kColourMixing = 0.5f;         // share of the colour difference exchanged per sub-step
constexpr float kStaticPressureStrength = 0.2f;  // in critical pressures per unit weight
constexpr float kStaticPressureRelaxation = 0.2f;
constexpr int32_t kStaticPressureIterations = 8;
constexpr float kSurfaceWeight = 0.8f;  // a solid group's particle with less weight from its own group lies on its surface
constexpr float kLatticeWeight = 1.0f - kStride;  // the weight of a contact at the lattice spacing

bool Wall(uint32_t flags) { return (flags & PARTICLE_FLAG_WALL) != 0; }

}  // namespace

// ---- bonds -----------------------------------------------------------------------------------------

int32_t PhysicsParticleSystem::PairCount() const { return static_cast<int32_t>(pairs_.size()); }
int32_t PhysicsParticleSystem::TriadCount() const { return static_cast<int32_t>(triads_.size()); }

float PhysicsParticleSystem::BondStrength(int32_t i) const
{
    const PhysicsParticleGroup* g = Group(groupOf_[i]);
    return g ? g->strength : 1.0f;
}

template <class Filter>
void PhysicsParticleSystem::MakeBonds(std::vector<int32_t>& candidates, float reach, Filter&& filter)
{
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    if (candidates.size() < 2 || !(reach > 0)) return;

    // The pairs of candidates closer than reach, a < b, found on a grid of cells of that size.
    const float inv = 1.0f / reach, reach2 = reach * reach;
    std::vector<Proxy> cells;
    cells.reserve(candidates.size());
    for (int32_t i : candidates) cells.push_back(Proxy{CellKey(Cell(positions_[i].x * inv), Cell(positions_[i].y * inv)), i});
    std::sort(cells.begin(), cells.end());
    std::vector<std::pair<int32_t, int32_t>> edges;
    for (const Proxy& p : cells) {
        const int32_t cx = Cell(positions_[p.index].x * inv), cy = Cell(positions_[p.index].y * inv);
        for (int32_t dy = -1; dy <= 1; ++dy) {
            const uint64_t last = CellKey(cx + 1, cy + dy);
            for (auto it = std::lower_bound(cells.begin(), cells.end(), Proxy{CellKey(cx - 1, cy + dy), 0}); it != cells.end() && it->key <= last; ++it) {
                if (it->index <= p.index) continue;
                if ((V(positions_[it->index]) - V(positions_[p.index])).LengthSquared() < reach2) edges.emplace_back(p.index, it->index);
            }
        }
    }
    std::sort(edges.begin(), edges.end());

    const size_t oldPairs = pairs_.size(), oldTriads = triads_.size();
    for (const auto& [a, b] : edges) {
        const uint32_t flags = flags_[a] | flags_[b];
        if (!(flags & kPairFlags) || !filter(a, b, -1)) continue;
        const float distance = (V(positions_[b]) - V(positions_[a])).Length();
        pairs_.push_back(Pair{a, b, flags, std::min(BondStrength(a), BondStrength(b)), distance});
    }
    // Triangles: two neighbours of a (both after it) that are neighbours of each other.
    for (size_t run = 0; run < edges.size();) {
        size_t end = run;
        while (end < edges.size() && edges[end].first == edges[run].first) ++end;
        const int32_t a = edges[run].first;
        // Particles crowded onto one spot would make triangles by the cube of their number.
        const size_t near = std::min(end, run + kMaxTriadNeighbours);
        for (size_t i = run; i < near; ++i) {
            for (size_t j = i + 1; j < near; ++j) {
                const int32_t b = edges[i].second, c = edges[j].second;
                if (!((flags_[a] | flags_[b] | flags_[c]) & kTriadFlags)) continue;
                if (!std::binary_search(edges.begin(), edges.end(), std::make_pair(b, c)) || !filter(a, b, c)) continue;
                const b2Vec2 pa = V(positions_[a]), pb = V(positions_[b]), pc = V(positions_[c]);
                if (std::fabs(b2Cross(pb - pa, pc - pa)) < 0.01f * reach2) continue;  // too flat to hold a shape
                const b2Vec2 o = (1.0f / 3) * (pa + pb + pc);
                const float strength = std::min({BondStrength(a), BondStrength(b), BondStrength(c)});
                triads_.push_back(Triad{a, b, c, strength, pa - o, pb - o, pc - o});
            }
        }
        run = end;
    }

    // A bond made again is dropped; the older one, with its rest shape, stays.
    if (oldPairs > 0 && pairs_.size() > oldPairs) {
        auto key = [](const Pair& p) { return std::make_pair(std::min(p.a, p.b), std::max(p.a, p.b)); };
        std::stable_sort(pairs_.begin(), pairs_.end(), [&](const Pair& x, const Pair& y) { return key(x) < key(y); });
        pairs_.erase(std::unique(pairs_.begin(), pairs_.end(), [&](const Pair& x, const Pair& y) { return key(x) == key(y); }), pairs_.end());
    }
    if (oldTriads > 0 && triads_.size() > oldTriads) {
        auto key = [](const Triad& t) {
            int32_t k[3] = {t.a, t.b, t.c};
            std::sort(k, k + 3);
            return std::make_tuple(k[0], k[1], k[2]);
        };
        std::stable_sort(triads_.begin(), triads_.end(), [&](const Triad& x, const Triad& y) { return key(x) < key(y); });
        triads_.erase(std::unique(triads_.begin(), triads_.end(), [&](const Triad& x, const Triad& y) { return key(x) == key(y); }), triads_.end());
    }
}

void PhysicsParticleSystem::MakeGroupBonds(int32_t first, int32_t last, int32_t split)
{
    bool wanted = false;
    for (int32_t i = first; i < last && !wanted; ++i) wanted = (flags_[i] & (kPairFlags | kTriadFlags)) != 0;
    if (!wanted) return;
    candidates_.clear();
    for (int32_t i = first; i < last; ++i) candidates_.push_back(i);
    // A join bonds only across the seam: each side keeps the bonds it had.
    MakeBonds(candidates_, kBondReach * 2 * radius_, [split](int32_t a, int32_t b, int32_t c) {
        if (split < 0) return true;
        const int32_t below = (a < split) + (b < split) + (c >= 0 && c < split);
        return below > 0 && below < (c >= 0 ? 3 : 2);
    });
}

void PhysicsParticleSystem::RemapBonds(const std::vector<int32_t>& newIndex)
{
    size_t kept = 0;
    for (Pair p : pairs_) {
        p.a = newIndex[p.a];
        p.b = newIndex[p.b];
        if (p.a >= 0 && p.b >= 0) pairs_[kept++] = p;
    }
    pairs_.resize(kept);
    kept = 0;
    for (Triad t : triads_) {
        t.a = newIndex[t.a];
        t.b = newIndex[t.b];
        t.c = newIndex[t.c];
        if (t.a >= 0 && t.b >= 0 && t.c >= 0) triads_[kept++] = t;
    }
    triads_.resize(kept);
}

void PhysicsParticleSystem::UpdateReactiveBonds()
{
    candidates_.clear();
    for (const Contact& c : contacts_) {
        if (!((flags_[c.a] | flags_[c.b]) & PARTICLE_FLAG_REACTIVE)) continue;
        candidates_.push_back(c.a);
        candidates_.push_back(c.b);
    }
    MakeBonds(candidates_, 2 * radius_, [this](int32_t a, int32_t b, int32_t c) {
        return ((flags_[a] | flags_[b] | (c >= 0 ? flags_[c] : 0)) & PARTICLE_FLAG_REACTIVE) != 0;
    });
}

void PhysicsParticleSystem::SolveSpring(float dt)
{
    const float inv = 1.0f / dt;
    for (const Pair& p : pairs_) {
        if (!(p.flags & PARTICLE_FLAG_SPRING)) continue;
        const float wa = Wall(flags_[p.a]) ? 0.0f : 1.0f, wb = Wall(flags_[p.b]) ? 0.0f : 1.0f;
        if (wa + wb == 0) continue;
        const b2Vec2 pa = V(positions_[p.a]) + dt * V(velocities_[p.a]);
        const b2Vec2 pb = V(positions_[p.b]) + dt * V(velocities_[p.b]);
        const b2Vec2 d = pb - pa;
        const float length = d.Length();
        if (!(length > 0)) continue;
        // The velocity that would bring the pair back to its distance in this sub-step, shared by
        // the particles that can move.
        const b2Vec2 fix = (kSpringStrength * p.strength * (p.distance - length) / length * inv / (wa + wb)) * d;
        velocities_[p.a] = P(V(velocities_[p.a]) - wa * fix);
        velocities_[p.b] = P(V(velocities_[p.b]) + wb * fix);
    }
}

void PhysicsParticleSystem::SolveElastic(float dt)
{
    const float inv = 1.0f / dt;
    for (const Triad& t : triads_) {
        const int32_t index[3] = {t.a, t.b, t.c};
        const b2Vec2 rest[3] = {t.pa, t.pb, t.pc};
        b2Vec2 p[3];
        for (int k = 0; k < 3; ++k) p[k] = V(positions_[index[k]]) + dt * V(velocities_[index[k]]);
        const b2Vec2 o = (1.0f / 3) * (p[0] + p[1] + p[2]);
        // The rotation that best lays the rest shape onto where the three are going.
        float c = 0, s = 0;
        for (int k = 0; k < 3; ++k) {
            c += b2Dot(rest[k], p[k] - o);
            s += b2Cross(rest[k], p[k] - o);
        }
        const float length = std::sqrt(c * c + s * s);
        if (!(length > 0)) continue;
        b2Rot r;
        r.s = s / length;
        r.c = c / length;
        const float k = kElasticStrength * t.strength * inv;
        for (int j = 0; j < 3; ++j) {
            if (Wall(flags_[index[j]])) continue;
            velocities_[index[j]] = P(V(velocities_[index[j]]) + k * (o + b2Mul(r, rest[j]) - p[j]));
        }
    }
}

// A particle whose step would take it across the line between two barrier-bonded particles moves
// with the line instead, staying on its side.
void PhysicsParticleSystem::SolveBarrier(float dt)
{
    const float diameter = 2 * radius_;
    auto velocity = [&](int32_t i) { return Wall(flags_[i]) ? b2Vec2(0, 0) : V(velocities_[i]); };
    for (const Pair& p : pairs_) {
        if (!(p.flags & PARTICLE_FLAG_BARRIER)) continue;
        const b2Vec2 a0 = V(positions_[p.a]), b0 = V(positions_[p.b]);
        const b2Vec2 va = velocity(p.a), vb = velocity(p.b);
        const b2Vec2 a1 = a0 + dt * va, b1 = b0 + dt * vb;
        const b2Vec2 margin(diameter, diameter);
        const b2Vec2 lower = b2Min(b2Min(a0, b0), b2Min(a1, b1)) - margin;
        const b2Vec2 upper = b2Max(b2Max(a0, b0), b2Max(a1, b1)) + margin;
        const b2Vec2 e0 = b0 - a0, e1 = b1 - a1;
        const float l0 = e0.LengthSquared(), l1 = e1.LengthSquared();
        if (!(l0 > 0) || !(l1 > 0)) continue;
        ForEachInBox(lower, upper, [&](int32_t c) {
            if (c == p.a || c == p.b) return;
            const b2Vec2 c0 = V(positions_[c]);
            const b2Vec2 c1 = c0 + dt * V(velocities_[c]);
            const float s0 = b2Cross(e0, c0 - a0), s1 = b2Cross(e1, c1 - a1);
            if (s0 == 0 || s0 * s1 > 0) return;  // on the line already, or staying on its side
            const float t0 = b2Dot(c0 - a0, e0) / l0, t1 = b2Dot(c1 - a1, e1) / l1;
            if (std::max(t0, t1) < 0 || std::min(t0, t1) > 1) return;  // passing beside the ends
            const float t = b2Clamp(0.5f * (t0 + t1), 0.0f, 1.0f);
            velocities_[c] = P((1 - t) * va + t * vb);
        });
    }
}

// ---- behaviours between touching particles ---------------------------------------------------------

void PhysicsParticleSystem::SolveViscous()
{
    for (const Contact& c : contacts_) {
        if (!((flags_[c.a] | flags_[c.b]) & PARTICLE_FLAG_VISCOUS)) continue;
        const b2Vec2 f = (kViscousStrength * c.weight) * (V(velocities_[c.b]) - V(velocities_[c.a]));
        velocities_[c.a] = P(V(velocities_[c.a]) + f);
        velocities_[c.b] = P(V(velocities_[c.b]) - f);
    }
    const float invMass = 1.0f / ParticleMass();
    for (const BodyContact& c : bodyContacts_) {
        if (!(flags_[c.index] & PARTICLE_FLAG_VISCOUS)) continue;
        const b2Vec2 p = V(positions_[c.index]);
        const b2Vec2 f = (kViscousStrength * c.weight * c.mass) * (c.body->GetLinearVelocityFromWorldPoint(p) - V(velocities_[c.index]));
        velocities_[c.index] = P(V(velocities_[c.index]) + invMass * f);
        c.body->ApplyLinearImpulse(-f, p, true);
    }
}

void PhysicsParticleSystem::SolvePowder(float dt)
{
    const float critical = 2 * radius_ / dt;
    for (const Contact& c : contacts_) {
        if (!((flags_[c.a] | flags_[c.b]) & PARTICLE_FLAG_POWDER) || c.weight <= kLatticeWeight) continue;
        const b2Vec2 f = (0.5f * kPowderStrength * (c.weight - kLatticeWeight) * critical) * c.normal;
        velocities_[c.a] = P(V(velocities_[c.a]) - f);
        velocities_[c.b] = P(V(velocities_[c.b]) + f);
    }
    const float invMass = 1.0f / ParticleMass();
    for (const BodyContact& c : bodyContacts_) {
        if (!(flags_[c.index] & PARTICLE_FLAG_POWDER) || c.weight <= kLatticeWeight) continue;
        const b2Vec2 f = (kPowderStrength * (c.weight - kLatticeWeight) * critical * c.mass) * c.normal;
        velocities_[c.index] = P(V(velocities_[c.index]) - invMass * f);
        c.body->ApplyLinearImpulse(f, V(positions_[c.index]), true);
    }
}

// Surface tension as cohesion: touching tensile particles farther apart than the lattice spacing
// draw together, so a tensile fluid holds in drops and its surface pulls inwards.
void PhysicsParticleSystem::SolveTension(float dt)
{
    const float critical = 2 * radius_ / dt;
    for (const Contact& c : contacts_) {
        if (!(flags_[c.a] & flags_[c.b] & PARTICLE_FLAG_TENSILE) || c.weight >= kLatticeWeight) continue;
        const b2Vec2 f = (0.5f * kTensileStrength * (kLatticeWeight - c.weight) * critical) * c.normal;
        velocities_[c.a] = P(V(velocities_[c.a]) + f);
        velocities_[c.b] = P(V(velocities_[c.b]) - f);
    }
}

void PhysicsParticleSystem::SolveRepulsive(float dt)
{
    const float critical = 2 * radius_ / dt;
    for (const Contact& c : contacts_) {
        if (!((flags_[c.a] | flags_[c.b]) & PARTICLE_FLAG_REPULSIVE)) continue;
        if (groupOf_[c.a] == groupOf_[c.b] && groupOf_[c.a] >= 0) continue;  // particles without a group are each their own
        const b2Vec2 f = (0.5f * kRepulsiveStrength * c.weight * critical) * c.normal;
        velocities_[c.a] = P(V(velocities_[c.a]) - f);
        velocities_[c.b] = P(V(velocities_[c.b]) + f);
    }
}

void PhysicsParticleSystem::SolveColourMixing()
{
    constexpr int32_t kMix = static_cast<int32_t>(kColourMixing * 256);
    for (const Contact& c : contacts_) {
        if (!(flags_[c.a] & flags_[c.b] & PARTICLE_FLAG_COLOUR_MIXING)) continue;
        uint32_t a = colours_[c.a], b = colours_[c.b];
        uint32_t mixedA = 0, mixedB = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int32_t ca = static_cast<int32_t>((a >> shift) & 0xFF), cb = static_cast<int32_t>((b >> shift) & 0xFF);
            const int32_t d = (cb - ca) * kMix / 512;  // each moves this far towards the other
            mixedA |= static_cast<uint32_t>(ca + d) << shift;
            mixedB |= static_cast<uint32_t>(cb - d) << shift;
        }
        colours_[c.a] = mixedA;
        colours_[c.b] = mixedB;
    }
}

// Pressure carried through a resting static-pressure fluid: each particle's pressure is relaxed
// towards the weighted pressure of its neighbours plus its own crowding, so the load of the fluid
// above reaches the bottom without the bottom having to crowd for it.
void PhysicsParticleSystem::SolveStaticPressure(float dt)
{
    const float criticalVelocity = 2 * radius_ / dt;
    const float source = kStaticPressureStrength * density * criticalVelocity * criticalVelocity;
    const int32_t n = Count();
    // Each solve starts from the pressures the last one reached, so that they settle over steps.
    if (static_cast<int32_t>(staticPressures_.size()) != n) staticPressures_.assign(n, 0.0f);
    for (int32_t iteration = 0; iteration < kStaticPressureIterations; ++iteration) {
        accumulation_.assign(n, 0.0f);
        for (const Contact& c : contacts_) {
            if (!(flags_[c.a] & flags_[c.b] & PARTICLE_FLAG_STATIC_PRESSURE)) continue;
            accumulation_[c.a] += c.weight * staticPressures_[c.b];
            accumulation_[c.b] += c.weight * staticPressures_[c.a];
        }
        for (int32_t i = 0; i < n; ++i) {
            if (!(flags_[i] & PARTICLE_FLAG_STATIC_PRESSURE)) continue;
            const float w = weights_[i];
            staticPressures_[i] = std::max(0.0f, (accumulation_[i] + source * (w - kMinWeight)) / (w + kStaticPressureRelaxation));
        }
    }
    for (int32_t i = 0; i < n; ++i)
        if (flags_[i] & PARTICLE_FLAG_STATIC_PRESSURE) pressures_[i] += staticPressures_[i];
}

// ---- solid groups ----------------------------------------------------------------------------------

// Each particle's distance below the group's surface, along the group's own contacts: particles
// with little weight from their own group are on the surface, the rest are as deep as their
// nearest way out.
void PhysicsParticleSystem::ComputeDepth(PhysicsParticleGroup& group)
{
    group.depthValid = true;
    const int32_t first = group.first, last = group.last;
    if (first >= last) return;
    auto inside = [&](int32_t i) { return i >= first && i < last; };
    accumulation_.assign(last - first, 0.0f);
    for (const Contact& c : contacts_) {
        if (!inside(c.a) || !inside(c.b)) continue;
        accumulation_[c.a - first] += c.weight;
        accumulation_[c.b - first] += c.weight;
    }
    for (int32_t i = first; i < last; ++i) depth_[i] = accumulation_[i - first] < kSurfaceWeight ? 0.0f : FLT_MAX;
    const float diameter = 2 * radius_;
    for (int32_t pass = first; pass < last; ++pass) {
        bool changed = false;
        for (const Contact& c : contacts_) {
            if (!inside(c.a) || !inside(c.b)) continue;
            const float step = (1 - c.weight) * diameter;
            if (depth_[c.b] + step < depth_[c.a]) {
                depth_[c.a] = depth_[c.b] + step;
                changed = true;
            }
            if (depth_[c.a] + step < depth_[c.b]) {
                depth_[c.b] = depth_[c.a] + step;
                changed = true;
            }
        }
        if (!changed) break;
    }
    for (int32_t i = first; i < last; ++i)
        if (depth_[i] == FLT_MAX) depth_[i] = 0;  // no way out through the group's contacts: treated as surface
}

// A particle of another group that has got into a solid group is pushed back out, the harder the
// deeper it is.
void PhysicsParticleSystem::SolveSolid(float dt)
{
    auto depth = [&](int32_t i) {
        const PhysicsParticleGroup* g = Group(groupOf_[i]);
        return g && (g->groupFlags & PARTICLE_GROUP_SOLID) ? depth_[i] : 0.0f;
    };
    const float k = kEjectionStrength / dt;
    for (const Contact& c : contacts_) {
        if (groupOf_[c.a] == groupOf_[c.b]) continue;
        const float h = depth(c.a) + depth(c.b);
        if (!(h > 0)) continue;
        const b2Vec2 f = (k * h * c.weight) * c.normal;
        velocities_[c.a] = P(V(velocities_[c.a]) - f);
        velocities_[c.b] = P(V(velocities_[c.b]) + f);
    }
}
