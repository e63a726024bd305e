#pragma once
// The renderer's view state as cameras and views set it: the current view area, the culling
// rectangle the drawers test against, the view, projection and world matrices, and the size of the
// default render target. A matrix change first submits the vertices batched so far (they keep the
// matrices they were made for) and marks the device's matrix constants for upload.
#include <cmath>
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

// The current matrices: view, projection and world are set from outside; world-view (world x view)
// and world-view-projection (world-view x projection) follow every change. At start all five are
// the identity.
enum GRMatrixKind : int32_t {
    GR_MATRIX_VIEW = 0,
    GR_MATRIX_PROJECTION = 1,
    GR_MATRIX_WORLD = 2,
    GR_MATRIX_WORLD_VIEW = 3,
    GR_MATRIX_WORLD_VIEW_PROJECTION = 4,
};
// Kinds 0 to 4; the identity for any other.
Matrix4 GR_Matrix_Get(int32_t kind);
// The five in kind order (what the shaders' mv_Matrices receive).
const Matrix4* GR_Matrix_All();
// Kinds 0 to 2 (others do nothing). With a device the batch is flushed first and the current game
// shader receives the five matrices; the frustum planes are recomputed at their next use when the
// view or the projection changed.
void GR_Matrix_Set(int32_t kind, const Matrix4& matrix);
// Stores the given matrices (null: kept as they are).
void GR_Matrix_SetViewProjection(const Matrix4* world, const Matrix4* view, const Matrix4* projection);

// The six planes (a, b, c, d) of view x projection, in the order left, right, top, bottom, near,
// far, each scaled to a unit normal; recomputed lazily after a view or projection change.
struct FrustumPlanes {
    float p[6][4];
};
const FrustumPlanes& GR_GetFrustumPlanes();
FrustumPlanes Matrix_ExtractFrustumPlanes(const Matrix4& viewProjection);
bool GR_FrustumIsDirty();
// Whether a sphere about a room point may show: scaled by the world matrix's largest axis, it is
// invisible as soon as it lies wholly behind one plane. Sprites skip the test while culling is off
// (the surface blit and the cursor draw turn it off). Every sprite asks, so the common case (an
// identity world matrix and a finite point) is tested in place; see below.
inline bool Frustum_SphereVisible(float x, float y, float z, float radius);
// The test through the world matrix, for any point.
bool Frustum_SphereVisibleMoved(float x, float y, float z, float radius);
void GR_SetCullingOff(bool off);
inline bool GR_CullingOff();

// The room rectangle that the current world-view-projection shows, when it maps x and y each on
// its own axis (a 2D view without rotation or perspective): `outer` reaches a hair past the view's
// edges (what lies within it the device draws without clipping, bar rounding), `inner` stops a hair
// short of them (edges cut to it land inside the view after rounding; the hair is a small fraction
// of a pixel); zLow..zHigh is the depth the view holds. `valid` is false for any other matrix.
struct GRClipBox {
    struct Rect {
        float left = 0, top = 0, right = 0, bottom = 0;
    };
    bool valid = false;
    Rect outer, inner;
    float zLow = 0, zHigh = 0;
};
inline const GRClipBox& GR_GetClipBox();

// The matrix state record. The drawers ask for the culling switch and the clip box for every
// sprite and quad, so those read it in place.
struct GRMatrixState {
    Matrix4 m[5] = {Matrix4::Identity(), Matrix4::Identity(), Matrix4::Identity(), Matrix4::Identity(), Matrix4::Identity()};
    bool frustumDirty = true;
    FrustumPlanes frustum{};
    // Per plane, the one axis (0 x, 1 y, 2 z) whose coefficient is not zero, or -1: the planes of a
    // 2D view each face along one axis, and a finite point's zero terms add nothing to its distance.
    int8_t frustumAxis[6] = {-1, -1, -1, -1, -1, -1};
    // The planes of a 2D view in their order: left and right along x, top and bottom along y, near
    // and far along z (frustumAxis 0, 0, 1, 1, 2, 2), tested with their axes known.
    bool frustumOnAxes = false;
    bool cullingOff = false;
    bool clipDirty = true;
    GRClipBox clip{};
    // The world matrix's largest axis scale, and whether it is the identity (as in 2D drawing): kept
    // as the matrix changes, so that culling a sprite neither takes square roots nor moves its point.
    float worldScale = 1;
    bool worldIdentity = true;
    // The sprite cull's common case, kept as the world and the planes change: an identity world and
    // current planes of a 2D view (frustumOnAxes). Frustum_SphereVisible tests it in place.
    bool planarCull = false;
};
extern GRMatrixState g_GRMatrix;

// The clip box made again from the current world-view-projection.
const GRClipBox& GR_RebuildClipBox();
inline const GRClipBox& GR_GetClipBox() { return g_GRMatrix.clipDirty ? GR_RebuildClipBox() : g_GRMatrix.clip; }
inline bool GR_CullingOff() { return g_GRMatrix.cullingOff; }

// A finite point's sphere against the planes of a 2D view: each plane takes its own axis's term
// alone, the others being zeros of the point, which leave the sum (and so the answer) as it is.
inline bool Frustum_SphereVisibleOnAxes(const FrustumPlanes& planes, float x, float y, float z, float limit)
{
    const auto behind = [limit](const float* plane, int axis, float at) { return plane[axis] * at + plane[3] < limit; };
    const auto& p = planes.p;
    return !(behind(p[0], 0, x) || behind(p[1], 0, x) || behind(p[2], 1, y) || behind(p[3], 1, y) || behind(p[4], 2, z) ||
             behind(p[5], 2, z));
}

// The test for any world, planes and point (Frustum_SphereVisible's other cases).
bool Frustum_SphereVisibleAny(float x, float y, float z, float radius);

inline bool Frustum_SphereVisible(float x, float y, float z, float radius)
{
    const GRMatrixState& s = g_GRMatrix;
    // The identity moves a finite point nowhere (an infinite one becomes not-a-number through its
    // zero terms, so it takes the full product).
    if (!s.planarCull || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return Frustum_SphereVisibleAny(x, y, z, radius);
    return Frustum_SphereVisibleOnAxes(s.frustum, x, y, z, -(s.worldScale * radius));
}

// The matrices, the culling switch, the render size and the application surface's size back to
// their start values.
void GR_ViewState_Reset();

// Perspective by field of view (radians) and aspect: identity when fov, aspect or far - near is 0.
Matrix4 Matrix_BuildPerspectiveFov(float fov, float aspect, float nearZ, float farZ);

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
