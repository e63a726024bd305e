#pragma once
// Collision tests of one instance against a point, a rectangle, a line segment, an ellipse or
// another instance (declared on CInstance in world/instances/instance.h, defined in world/collision/collision.cpp).
// Each test is a cascade, cheapest first: the bounding box with the margin of the collision mode,
// the mask sprite and its frames, the oriented box of a rotated-rectangle sprite, and last, when
// asked and the mask is precise, the sprite's pixel mask. Removed, deactivated and
// destroy-pending instances never collide. A test only refreshes the instance's box.
//
//   bool CInstance::CollisionPoint(float px, float py, bool precise);
//   bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
//   bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise);
//   bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
//   static bool CInstance::CollisionInstance(CInstance* a, CInstance* b, bool refreshBoxes);
//   bool CInstance::GetOrientedBox(OrientedBox* out) const;
//
// A circle of radius r at (cx, cy) is CollisionEllipse(cx - r, cy - r, cx + r, cy + r, precise).
#include "world/instances/instance.h"

// The instance's unrotated frame box turned with the instance: corners top-left, top-right,
// bottom-right, bottom-left. The tests are separating-axis tests in which touching counts as
// separate.
struct OrientedBox {
    float x[4] = {0, 0, 0, 0};
    float y[4] = {0, 0, 0, 0};

    bool Overlaps(const OrientedBox& other) const;
    // Ellipse of centre (cx, cy) and radii rx, ry; only the box's two axes are tested.
    bool OverlapsEllipse(float cx, float cy, float rx, float ry) const;
    bool OverlapsSegment(float x1, float y1, float x2, float y2) const;
    bool ContainsPoint(float px, float py) const;
};

// Connects the instances' sprite look-up (Instance_SetSpriteLookup) to the sprite table of
// gfx/sprite.h, so that bounding boxes and collision tests read the same sprites.
void Instance_UseSpriteTable();
bool Instance_SpriteTableLookup(int32_t sprite, InstanceSpriteInfo* out);
// Its frame count alone (-1 when no sprite has the index).
int32_t Instance_SpriteTableFrames(int32_t sprite);
