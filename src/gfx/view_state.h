#pragma once
// The renderer's view state as cameras and views set it: the current view area, the culling
// rectangle the drawers test against, the view, projection and world matrices, and the size of the
// default render target. A matrix change first submits the vertices batched so far (they keep the
// matrices they were made for) and marks the device's matrix constants for upload.
#include <cstdint>

#include "core/matrix.h"

// The current view area (x, y, width, height, angle in degrees).
struct GRViewArea {
    float x = 0, y = 0, width = 0, height = 0, angle = 0;
};
extern GRViewArea GR_ViewArea;

// The culling rectangle shared with the drawers.
struct CullRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};
extern CullRect g_CullRect;

// The rectangle padded by 0.999 on every side when |angle| < 0.001, else the axis-aligned bounds
// of the rectangle rotated about its centre.
void GR_SetViewCullBounds(float x, float y, float width, float height, float angle);

enum GRMatrixKind : int32_t { GR_MATRIX_VIEW = 0, GR_MATRIX_PROJECTION = 1, GR_MATRIX_WORLD = 2 };
Matrix4 GR_Matrix_Get(int32_t kind);
void GR_Matrix_Set(int32_t kind, const Matrix4& matrix);
// Stores the given matrices (null: kept as they are).
void GR_Matrix_SetViewProjection(const Matrix4* world, const Matrix4* view, const Matrix4* projection);

// View and projection of a rectangle without a camera: look-at from (x + w/2, y + h/2, -16000)
// to z 0 with up (sin(-angle), cos(-angle), 0) and the orthographic projection (w, -h, 1, 32000);
// the rectangle becomes the current view area and sets the culling rectangle.
void GR_SetViewProjection(float x, float y, float width, float height, float angle);

// Size of the default render target, and the most it may be.
struct GRRenderSize {
    int32_t width = 0, height = 0;
    int32_t maxWidth = 16384, maxHeight = 16384;
};
extern GRRenderSize GR_RenderSize;
// Clamps to the maximum and stores the size, then projects the whole target
// (GR_SetViewProjection(0, 0, size, 0)); the device's viewport follows when a device exists.
void GR_SetRenderSize(int32_t width, int32_t height);

// The application surface's size, which view ports are scaled onto.
struct GRAppSurface {
    int32_t width = 0, height = 0;
};
extern GRAppSurface GR_AppSurface;
