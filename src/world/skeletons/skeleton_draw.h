#pragma once
// Skeleton drawing: a posed skeleton into the vertex batch (SkeletonDraw), the outline of its
// bounding polygons, and the draw_skeleton family's operations on a skeletal sprite. Missing
// animations and skins leave what was set; a page without texture draws nothing.
//
// Vertices go straight into the current batch, which is flushed only when the texture or the tint
// uniform ("mv_SpineTintBlackColour" of the current shader) changes; world vertices are computed
// into one reused scratch array. Main thread only.
#include <cstdint>

class CInstance;
class CSprite;
class CSkeletonSprite;
class CSkeletonInstance;
class SkSkeleton;
class SkBounds;

// colour packed (red low), alpha 0-1, the angle in degrees about (cx, cy).
void SkeletonDraw(CSkeletonSprite& sprite, const SkSkeleton& skeleton, uint32_t colour, float alpha, float angle, float cx, float cy);
// The box as four lines, then every polygon closed, in the draw colour.
void SkeletonDraw_Bounds(const SkBounds& bounds);
// draw_skeleton: the instance's own record when given, else a temporary one; the animation is set
// only when it differs from the playing one, so drawing does not restart it.
void SkeletonSprite_DrawAnimation(const CSprite& sprite, const char* animation, const char* skin, float imageIndex, float x, float y,
                                  float xscale, float yscale, float angle, uint32_t colour, float alpha, CInstance* instance);
// draw_skeleton_instance: a copy of the instance's record showing its custom attachments, with the
// animation (when named) and the skin (the default when none) set, posed and drawn.
void SkeletonSprite_DrawInstance(const CSprite& sprite, const CSkeletonInstance& source, const char* animation, const char* skin,
                                 float imageIndex, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
// draw_skeleton_time: a temporary record posed at a time in seconds.
void SkeletonSprite_DrawTime(const CSprite& sprite, const char* animation, const char* skin, float time, float x, float y, float xscale,
                             float yscale, float angle, uint32_t colour, float alpha);
// draw_skeleton_collision: the outline of a temporary record posed at a frame.
void SkeletonSprite_DrawCollision(const CSprite& sprite, const char* animation, float frame, float x, float y, float xscale, float yscale,
                                  float angle);
