#pragma once
// The view culling of an instance's sprite, for the room's instance drawing (world/layers): most
// instances of a large room lie off the view, so they are rejected here, in place, before any
// per-sprite set-up. CSprite::DrawForInstance and DrawForInstanceSimple draw what passes.
#include <algorithm>
#include <cmath>

#include "gfx/draw_state.h"
#include "gfx/sprite.h"
#include "gfx/view_state.h"

// The sprite's cull radius at these scales: its own times the larger scale.
inline float Sprite_CullRadius(const CSprite& s, float xscale, float yscale)
{
    const float r = static_cast<float>(s.cullRadius);
    return std::max(std::fabs(r * xscale), std::fabs(r * yscale));
}

// Whether a frame drawn at (x, y) may show: always with culling off and for a skeleton; else the
// sphere of that radius about the point, at the current depth, must reach the view.
inline bool Sprite_Visible(const CSprite& s, float x, float y, float radius)
{
    return GR_CullingOff() || s.kind == SPRITE_KIND_SKELETON || Frustum_SphereVisible(x, y, GR_GetDepth(), radius);
}

// Whether an instance's frame may show: Sprite_Visible at its scaled cull radius. `plain`: both
// scales are 1.
inline bool Sprite_InstanceMayShow(const CSprite& s, float x, float y, float xscale, float yscale, bool plain)
{
    return Sprite_Visible(s, x, y, plain ? static_cast<float>(s.cullRadius) : Sprite_CullRadius(s, xscale, yscale));
}
