#pragma once
// The renderer's view state as cameras and views set it: the current view area, the culling
// rectangle the drawers test against, the view, projection and world matrices, and the size of the
// default render target. This is the least form the rooms need until the renderer owns it: the
// matrices are kept here and no device is touched.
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

// Size of the default render target, and the most it may be.
struct GRRenderSize {
    int32_t width = 0, height = 0;
    int32_t maxWidth = 16384, maxHeight = 16384;
};
extern GRRenderSize GR_RenderSize;
// Clamps to the maximum and stores the size (the device's viewport and 2D projection follow when a
// device exists).
void GR_SetRenderSize(int32_t width, int32_t height);

// The application surface's size, which view ports are scaled onto.
struct GRAppSurface {
    int32_t width = 0, height = 0;
};
extern GRAppSurface GR_AppSurface;

// A destroyed camera's id is forgotten by the surface stack (no surface stack in this build).
void GR_Surface_ForgetCamera(int32_t cameraId);
