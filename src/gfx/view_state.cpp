// The renderer's view state: view area, culling rectangle, matrices and target size.
#include "gfx/view_state.h"

#include <algorithm>
#include <cmath>

#include "gfx/gpu_device.h"
#include "gfx/shader.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_builder.h"

// Keeps the renderer's matrices together with what is derived from them, so that drawers can cull
// and clip cheaply. A setter that finds a real change flushes the batch, stores the matrix and
// then refreshes the products, the world scale and the shader constants. The frustum planes and
// the clip box are instead marked dirty and rebuilt when next asked for. The order matters: the
// flush has to come before the store, and the dirty flag has to be set before the refresh that
// reads it. Camera and target size calls end in the same setters and also set the view area and
// the culling rectangle.
GRViewArea GR_ViewArea;
CullRect g_CullRect;
GRRenderSize GR_RenderSize;
GRAppSurface GR_AppSurface;
GRMatrixState g_GRMatrix;

namespace {

// Batched vertices keep the matrices they were made for; the device constants follow the change.
void BeforeMatrixChange()
{
    if (!GR_Device()) return;
    VertexBuilder_Flush();
}

// Runs after the new matrices are stored and frustumDirty is set, since it reads both. The fields
// are refreshed even without a device; the upload alone is skipped.
void AfterMatrixChange()
{
    GRMatrixState& s = g_GRMatrix;
    const Matrix4& w = s.m[GR_MATRIX_WORLD];
    // The greatest length among the three columns of the upper 3x3 part. A world scaled by 2, 3
    // and 1 gives 3, so a sphere of radius 10 is tested with 30.
    s.worldScale = 0;
    for (int c = 0; c < 3; ++c)
        s.worldScale = std::max(s.worldScale, std::sqrt(w.m[c] * w.m[c] + w.m[4 + c] * w.m[4 + c] + w.m[8 + c] * w.m[8 + c]));
    s.worldIdentity = w == Matrix4::Identity();
    // While the planes are out of date this has to be false, or the inline sprite test would read
    // old planes. GR_GetFrustumPlanes turns it on again.
    s.planarCull = s.worldIdentity && !s.frustumDirty && s.frustumOnAxes;
    // World-view comes first because the full product below is built from it.
    s.m[GR_MATRIX_WORLD_VIEW] = Matrix_Multiply(s.m[GR_MATRIX_WORLD], s.m[GR_MATRIX_VIEW]);
    s.m[GR_MATRIX_WORLD_VIEW_PROJECTION] = Matrix_Multiply(s.m[GR_MATRIX_WORLD_VIEW], s.m[GR_MATRIX_PROJECTION]);
    s.clipDirty = true;
    if (!GR_Device()) return;
    Shader_UploadMatrices();
    g_StateManager.MarkDirty(SM_DIRTY_MATRICES);
}

}  // namespace

// A rectangle 0, 0, 100, 50 at 90 degrees has its centre at (50, 25) and half sizes 25 and 50,
// which gives 25, -25, 75, 75. The rotated branch adds no padding, and an angle of 360 takes it
// too.
void GR_SetViewCullBounds(float x, float y, float width, float height, float angle)
{
    if (std::fabs(angle) < 0.001f) {
        g_CullRect = {x - 0.999f, y - 0.999f, x + width + 0.999f, y + height + 0.999f};
        return;
    }
    const double a = angle * 3.14159265358979323846 / 180.0;
    // With absolute values the half sizes below come out positive whichever quadrant the angle is
    // in.
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    const double cx = x + width * 0.5, cy = y + height * 0.5;
    const double hw = (width * c + height * s) * 0.5, hh = (width * s + height * c) * 0.5;
    g_CullRect = {static_cast<float>(cx - hw), static_cast<float>(cy - hh), static_cast<float>(cx + hw), static_cast<float>(cy + hh)};
}

Matrix4 GR_Matrix_Get(int32_t kind) { return kind >= 0 && kind < 5 ? g_GRMatrix.m[kind] : Matrix4::Identity(); }
const Matrix4* GR_Matrix_All() { return g_GRMatrix.m; }

namespace {

// Setting a matrix to the bits it holds changes nothing: the batch goes on, nothing is uploaded.
bool Holds(int32_t kind, const Matrix4* matrix) { return !matrix || g_GRMatrix.m[kind] == *matrix; }

}  // namespace

void GR_Matrix_Set(int32_t kind, const Matrix4& matrix)
{
    // Kinds 3 and 4 are refused because AfterMatrixChange overwrites them with products. The range
    // test stands before Holds, which indexes the array with the kind.
    if (kind < 0 || kind >= 3 || Holds(kind, &matrix)) return;
    BeforeMatrixChange();
    g_GRMatrix.m[kind] = matrix;
    // The planes come from view x projection, so a new world matrix leaves them valid; the sphere
    // tests apply the world to the point instead.
    if (kind != GR_MATRIX_WORLD) g_GRMatrix.frustumDirty = true;
    AfterMatrixChange();
}

// Changing several matrices here costs one flush and one refresh, where separate GR_Matrix_Set
// calls would pay for each. Null counts as already held, so three nulls do nothing.
void GR_Matrix_SetViewProjection(const Matrix4* world, const Matrix4* view, const Matrix4* projection)
{
    if (Holds(GR_MATRIX_WORLD, world) && Holds(GR_MATRIX_VIEW, view) && Holds(GR_MATRIX_PROJECTION, projection)) return;
    BeforeMatrixChange();
    if (world) g_GRMatrix.m[GR_MATRIX_WORLD] = *world;
    if (view) g_GRMatrix.m[GR_MATRIX_VIEW] = *view;
    if (projection) g_GRMatrix.m[GR_MATRIX_PROJECTION] = *projection;
    if (view || projection) g_GRMatrix.frustumDirty = true;
    AfterMatrixChange();
}

FrustumPlanes Matrix_ExtractFrustumPlanes(const Matrix4& p)
{
    // Column j of the product: (p[j], p[4 + j], p[8 + j], p[12 + j]).
    auto col = [&p](int j, int k) { return p.m[4 * k + j]; };
    // A point is inside while -w <= x <= w, -w <= y <= w and 0 <= z <= w. Each bound becomes one
    // plane whose value is positive inside: for the identity, left is (1, 0, 0, 1), that is x + 1
    // >= 0.
    FrustumPlanes f;
    for (int k = 0; k < 4; ++k) {
        f.p[0][k] = col(3, k) + col(0, k);  // left
        f.p[1][k] = col(3, k) - col(0, k);  // right
        f.p[2][k] = col(3, k) - col(1, k);  // top
        f.p[3][k] = col(3, k) + col(1, k);  // bottom
        f.p[4][k] = col(2, k);              // near
        f.p[5][k] = col(3, k) - col(2, k);  // far
    }
    for (auto& plane : f.p) {
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        // A plane without a normal keeps its raw values, which avoids a division by zero.
        // Otherwise d is scaled along with the normal, so the plane equation yields a true
        // distance.
        if (length > 0) {
            const float s = 1.0f / length;
            for (float& v : plane) v *= s;
        }
    }
    return f;
}

const FrustumPlanes& GR_GetFrustumPlanes()
{
    if (g_GRMatrix.frustumDirty) {
        g_GRMatrix.frustum = Matrix_ExtractFrustumPlanes(Matrix_Multiply(g_GRMatrix.m[GR_MATRIX_VIEW], g_GRMatrix.m[GR_MATRIX_PROJECTION]));
        for (int i = 0; i < 6; ++i) {
            const float* plane = g_GRMatrix.frustum.p[i];
            const int nonZero = (plane[0] != 0) + (plane[1] != 0) + (plane[2] != 0);
            // A plane (0, -1, 0, 5) gets axis 1; one with two or more non-zero coefficients, or
            // none, gets -1 and needs the full sum.
            g_GRMatrix.frustumAxis[i] = nonZero != 1 ? -1 : plane[0] != 0 ? 0 : plane[1] != 0 ? 1 : 2;
        }
        const int8_t* axis = g_GRMatrix.frustumAxis;
        // Frustum_SphereVisibleOnAxes has this order of axes built in. Planes on axes in another
        // order, such as left and right along y, fail here and go through the per-axis loop.
        g_GRMatrix.frustumOnAxes = axis[0] == 0 && axis[1] == 0 && axis[2] == 1 && axis[3] == 1 && axis[4] == 2 && axis[5] == 2;
        g_GRMatrix.frustumDirty = false;
        g_GRMatrix.planarCull = g_GRMatrix.worldIdentity && g_GRMatrix.frustumOnAxes;
    }
    return g_GRMatrix.frustum;
}

bool GR_FrustumIsDirty() { return g_GRMatrix.frustumDirty; }

bool Frustum_SphereVisibleMoved(float x, float y, float z, float radius)
{
    const GRMatrixState& s = g_GRMatrix;
    const Vec3 p = Matrix_TransformPoint(s.m[GR_MATRIX_WORLD], {x, y, z});
    // Negative because the normals point inwards: with a scaled radius of 5, a centre 3 behind a
    // plane still shows and one 6 behind does not.
    const float limit = -(s.worldScale * radius);
    for (const auto& plane : GR_GetFrustumPlanes().p)
        if (plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3] < limit) return false;
    return true;
}

bool Frustum_SphereVisibleAny(float x, float y, float z, float radius)
{
    const GRMatrixState& s = g_GRMatrix;
    if (!s.worldIdentity || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return Frustum_SphereVisibleMoved(x, y, z, radius);
    const float limit = -(s.worldScale * radius);
    // Fetch the planes before reading frustumOnAxes and frustumAxis: this call may rebuild them,
    // and s is a reference that then sees the new values.
    const FrustumPlanes& planes = GR_GetFrustumPlanes();
    if (s.frustumOnAxes) return Frustum_SphereVisibleOnAxes(planes, x, y, z, limit);
    const float at[3] = {x, y, z};
    for (int i = 0; i < 6; ++i) {
        const float* plane = planes.p[i];
        const int axis = s.frustumAxis[i];
        const float d = axis >= 0 ? plane[axis] * at[axis] + plane[3] : plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
        if (d < limit) return false;
    }
    return true;
}

namespace {

// Clip space runs -1..1 in x and y; depth is held from 0 to 1 by every device (GL keeps -1..0 too).
GRClipBox ClipBoxOf(const Matrix4& t)
{
    // One clip unit spans half the target, so the hair is 960 / 65536, about 0.015 pixel, at a
    // width of 1920, and 0.125 pixel at 16384.
    constexpr float kHair = 1.0f / 65536;  // in clip units: under a tenth of a pixel up to 16384 pixels
    GRClipBox box;
    const float* m = t.m;
    // With these terms zero, each clip coordinate depends on its own room axis alone; the affine
    // test keeps w at 1, so no perspective divide is needed.
    const bool separable = m[1] == 0 && m[2] == 0 && m[4] == 0 && m[6] == 0 && m[8] == 0 && m[9] == 0;
    const bool affine = m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
    if (!separable || !affine || m[0] == 0 || m[5] == 0 || m[10] == 0) return box;
    // Solves scale * v + offset for both ends. Scale 0.002 with offset -1 maps -1..1 back to
    // 0..1000. A negative scale swaps the ends, hence min and max; a scale so small that the
    // division overflows makes the box invalid.
    const auto range = [](float scale, float offset, float low, float high, float* a, float* b) {
        const float p = (low - offset) / scale, q = (high - offset) / scale;
        *a = std::min(p, q), *b = std::max(p, q);
        return std::isfinite(*a) && std::isfinite(*b);
    };
    const auto rect = [&](float reach, GRClipBox::Rect* r) {
        return range(m[0], m[12], -reach, reach, &r->left, &r->right) && range(m[5], m[13], -reach, reach, &r->top, &r->bottom);
    };
    // The chain stops at the first failure and leaves later fields at zero, so check valid before
    // using any of them.
    box.valid = rect(1 + kHair, &box.outer) && rect(1 - kHair, &box.inner) && range(m[10], m[14], kHair, 1 - kHair, &box.zLow, &box.zHigh);
    return box;
}

}  // namespace

// An invalid box is stored as well and the flag cleared, so a rotated view is not examined again
// until a matrix changes.
const GRClipBox& GR_RebuildClipBox()
{
    g_GRMatrix.clip = ClipBoxOf(g_GRMatrix.m[GR_MATRIX_WORLD_VIEW_PROJECTION]);
    g_GRMatrix.clipDirty = false;
    return g_GRMatrix.clip;
}

// The sphere tests do not look at this switch; callers have to ask GR_CullingOff themselves.
void GR_SetCullingOff(bool off) { g_GRMatrix.cullingOff = off; }

// With near 1 and far 101, m[10] is 1.01 and m[14] is -1.01: z 1 gives depth 0, and z 101 gives
// 101 / 101 = 1.
Matrix4 Matrix_BuildPerspectiveFov(float fov, float aspect, float nearZ, float farZ)
{
    Matrix4 r = Matrix4::Identity();
    if (fov == 0.0f || aspect == 0.0f || nearZ == farZ) return r;
    const float t = std::tan(fov / 2.0f);
    r.m[5] = 1.0f / t;
    r.m[0] = (1.0f / t) / aspect;
    r.m[10] = farZ / (farZ - nearZ);
    // Copies view z into w for the perspective divide, which is why m[15], 1 in the identity, is
    // cleared below.
    r.m[11] = 1.0f;
    r.m[14] = -nearZ * farZ / (farZ - nearZ);
    r.m[15] = 0.0f;
    return r;
}

// The fresh record starts with both dirty flags set, so planes and clip box are rebuilt at next
// use. The view area and the culling rectangle keep their values.
void GR_ViewState_Reset()
{
    g_GRMatrix = GRMatrixState{};
    GR_RenderSize = GRRenderSize{};
    GR_AppSurface = GRAppSurface{};
}

void GR_SetViewProjection(float x, float y, float width, float height, float angle)
{
    const float cx = x + width / 2, cy = y + height / 2;
    // Angle 0 gives up (0, 1, 0), and 90 gives (-1, 0, 0).
    const double a = -angle * 3.14159265358979323846 / 180.0;
    const Vec3 up{static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0};
    // From z -16000 with near 1 and far 32000, the view holds depths from -15999 to 16000.
    const Matrix4 view = Matrix_BuildLookAt({cx, cy, -16000.0f}, {cx, cy, 0}, up);
    const Matrix4 projection = Matrix_BuildOrtho(width, -height, 1.0f, 32000.0f);
    GR_Matrix_SetViewProjection(nullptr, &view, &projection);
    // Set even when the matrices were unchanged and the call above returned early.
    GR_ViewArea = {x, y, width, height, angle};
    GR_SetViewCullBounds(x, y, width, height, angle);
}

void GR_SetRenderSize(int32_t width, int32_t height)
{
    // A negative size becomes 0, and 20000 becomes 16384 under the default maximum. The maximum
    // must not be negative, as std::clamp needs ordered bounds.
    GR_RenderSize.width = std::clamp(width, 0, GR_RenderSize.maxWidth);
    GR_RenderSize.height = std::clamp(height, 0, GR_RenderSize.maxHeight);
    GR_SetViewProjection(0, 0, static_cast<float>(GR_RenderSize.width), static_cast<float>(GR_RenderSize.height), 0);
}
