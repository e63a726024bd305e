#pragma once
// Shared pieces of the rigid-body sources: the guards that make values safe for the engine and the
// polygon check.
#include <cmath>
#include <vector>

#include "fx/physics_world.h"

namespace physics_internal {

// The engine aborts on non-finite positions, angles and damping, and on negative damping, so
// values from scripts and data files are made safe before they reach it.
inline float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
inline float NonNegative(float v) { return v > 0.0f ? v : 0.0f; }  // NaN gives 0 too

// Whether the engine can make a polygon of these points: finite, and at least three of them that
// are not merged as one (closer than half the engine's slop) and enclose some area. The engine
// asserts on anything less.
bool PolygonUsable(const std::vector<PhysicsPoint2>& points);

}  // namespace physics_internal
