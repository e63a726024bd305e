#pragma once
// Views of the current room before they are drawn: legacy views scroll to keep their followed
// instance inside their borders, views of layer-format games update their cameras, each visible
// view is recorded as a region for mouse mapping, and the factor that scales view ports onto the
// application surface is computed. Also: setting a camera from a plain rectangle through a cache of
// 16 recently used rectangles, the draw camera used for whole-target projections, and the render
// size chosen at room start.
//
// The current room's views are read from g_BuiltinRoom (world/instances/builtin_variables.h).
#include <cstdint>

class CCamera;

// Scale of view ports onto the application surface (shared with the draw stage).
struct ViewPortScaleState {
    float x = 1, y = 1;
};
extern ViewPortScaleState& ViewPortScale;  // a member of the world's state record

// A visible view as the window layer maps the mouse through it.
struct ViewRegion {
    bool set = false;
    int32_t portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0, angle = 0;
    int32_t surfaceId = -1, cameraId = -1;
};
const ViewRegion& View_GetRegion(int index);  // 0 .. 7; others read an empty region

// Once per frame after the pre-draw event.
void Room_UpdateViews();

// CCamera::SetViewRectCached (world/views/camera.h) is defined here with the rectangle cache.
// Empties the rectangle cache (game restart, tests).
void View_ClearRectCache();

// The frame counter that stamps cache entries: advanced once per frame by the per-frame statistics.
void View_AdvanceFrame();
int32_t View_CurrentFrame();

// The draw camera takes the rectangle and becomes active; returns the camera that was active.
CCamera* Room_UseDrawCamera(float x, float y, float width, float height, float angle);
// At game load: creates the draw camera and keeps its id (g_DrawCameraId).
void Room_CreateDrawCamera();
// At room start and after a load: the render size from the visible views' ports (at least 8 x 8),
// or the room's size without views, clamped to the maximum; passed on when it changed.
void Room_UpdateRenderSize();
