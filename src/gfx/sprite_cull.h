#pragma once
// The view culling of an instance's sprite, for the room's instance drawing (world/layers): most
// instances of a large room lie off the view, so they are rejected here, in place, before any
// per-sprite set-up. CSprite::DrawForInstance and DrawForInstanceSimple draw what passes.
#include <algorithm>
#include <cmath>

#include "gfx/draw_state.h"
#include "gfx/sprite.h"
#include "gfx/view_state.h"

// Whether an instance's frame may show: always with culling off and for a skeleton; else its
// cull sphere (the sprite's cull radius times the larger scale, about the instance's point at the
// current depth) must reach the view. `plain`: both scales are 1.
inline bool Sprite_InstanceMayShow(const CSprite& s, float x, float y, float xscale, float yscale, bool plain)
{
    if (GR_CullingOff() || s.kind == SPRITE_KIND_SKELETON) return true;
    const float r = static_cast<float>(s.cullRadius);
    const float radius = plain ? r : std::max(std::fabs(r * xscale), std::fabs(r * yscale));
    return Frustum_SphereVisible(x, y, GR_GetDepth(), radius);
}
