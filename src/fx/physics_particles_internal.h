#pragma once
// What the two halves of the physics particle layer share: the solve's constants, the vector
// helpers, the cell grid keys, and the records of contacts and bonds.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fx/physics_particles.h"

namespace physics_particles {

constexpr float kStride = 0.75f;           // lattice spacing of group particles, in diameters
constexpr float kMinWeight = 1.0f;         // contact weight a particle carries without pressure
constexpr int32_t kCellLimit = 1 << 29;    // cell coordinates are clamped to +-this

inline b2Vec2 V(const PhysicsVec& p) { return b2Vec2(p.x, p.y); }
inline PhysicsVec P(const b2Vec2& v) { return PhysicsVec{v.x, v.y}; }

inline int32_t Cell(float v)
{
    const float c = std::floor(v);
    if (!(c > -kCellLimit)) return -kCellLimit;  // NaN too
    if (c > kCellLimit) return kCellLimit;
    return static_cast<int32_t>(c);
}

// Cells ordered by row, then column.
inline uint64_t CellKey(int32_t cx, int32_t cy)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(cy) ^ 0x80000000u) << 32) | (static_cast<uint32_t>(cx) ^ 0x80000000u);
}

}  // namespace physics_particles

struct PhysicsParticleSystem::Proxy {
    uint64_t key;
    int32_t index;
    bool operator<(const Proxy& o) const { return key < o.key; }
};

// Two particles closer than a diameter: a and b, the weight 1 - distance / diameter and the unit
// normal from a to b.
struct PhysicsParticleSystem::Contact {
    int32_t a, b;
    float weight;
    b2Vec2 normal;
};

// A particle closer than a diameter to a fixture: the normal points from the particle into the
// fixture; mass is the reduced mass of the pair along it.
struct PhysicsParticleSystem::BodyContact {
    int32_t index;
    b2Body* body;
    float weight;
    b2Vec2 normal;
    float mass;
    float friction;  // the fixture's
};

// Two bonded particles and the distance they were bonded at; flags: both particles' flags then.
struct PhysicsParticleSystem::Pair {
    int32_t a, b;
    uint32_t flags;
    float strength;
    float distance;
};

// Three bonded particles and where each stood from their centre when bonded.
struct PhysicsParticleSystem::Triad {
    int32_t a, b, c;
    float strength;
    b2Vec2 pa, pb, pc;
};

template <class F>
void PhysicsParticleSystem::ForEachInBox(const b2Vec2& lower, const b2Vec2& upper, F&& fn) const
{
    const float invD = 1.0f / (2 * radius_);
    const int32_t x0 = physics_particles::Cell(lower.x * invD), x1 = physics_particles::Cell(upper.x * invD);
    const int32_t y0 = physics_particles::Cell(lower.y * invD), y1 = physics_particles::Cell(upper.y * invD);
    // A box of more rows than there are particles is cheaper to test particle by particle.
    if (static_cast<int64_t>(y1) - y0 >= static_cast<int64_t>(proxies_.size())) {
        for (const Proxy& p : proxies_) {
            const uint32_t cy = static_cast<uint32_t>(p.key >> 32) ^ 0x80000000u;
            const uint32_t cx = static_cast<uint32_t>(p.key) ^ 0x80000000u;
            const auto sx = static_cast<int32_t>(cx), sy = static_cast<int32_t>(cy);
            if (sx >= x0 && sx <= x1 && sy >= y0 && sy <= y1) fn(p.index);
        }
        return;
    }
    for (int32_t y = y0; y <= y1; ++y) {
        const uint64_t last = physics_particles::CellKey(x1, y);
        auto it = std::lower_bound(proxies_.begin(), proxies_.end(), Proxy{physics_particles::CellKey(x0, y), 0});
        for (; it != proxies_.end() && it->key <= last; ++it) fn(it->index);
    }
}
