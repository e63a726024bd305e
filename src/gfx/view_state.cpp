// The renderer's view state: view area, culling rectangle, matrices and target size.
#include "gfx/view_state.h"

#include <algorithm>
#include <cmath>

#include "gfx/gpu_device.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_builder.h"

GRViewArea GR_ViewArea;
CullRect g_CullRect;
GRRenderSize GR_RenderSize;
GRAppSurface GR_AppSurface;

namespace {
Matrix4 g_matrices[3] = {Matrix4::Identity(), Matrix4::Identity(), Matrix4::Identity()};

// Batched vertices keep the matrices they were made for; the device constants follow the change.
void BeforeMatrixChange()
{
    if (!GR_Device()) return;
    VertexBuilder_Flush();
    g_StateManager.MarkDirty(SM_DIRTY_MATRICES);
}
}  // namespace

void GR_SetViewCullBounds(float x, float y, float width, float height, float angle)
{
    if (std::fabs(angle) < 0.001f) {
        g_CullRect = {x - 0.999f, y - 0.999f, x + width + 0.999f, y + height + 0.999f};
        return;
    }
    const double a = angle * 3.14159265358979323846 / 180.0;
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    const double cx = x + width * 0.5, cy = y + height * 0.5;
    const double hw = (width * c + height * s) * 0.5, hh = (width * s + height * c) * 0.5;
    g_CullRect = {static_cast<float>(cx - hw), static_cast<float>(cy - hh), static_cast<float>(cx + hw), static_cast<float>(cy + hh)};
}

Matrix4 GR_Matrix_Get(int32_t kind) { return (kind >= 0 && kind < 3) ? g_matrices[kind] : Matrix4::Identity(); }

void GR_Matrix_Set(int32_t kind, const Matrix4& matrix)
{
    if (kind < 0 || kind >= 3) return;
    BeforeMatrixChange();
    g_matrices[kind] = matrix;
}

void GR_Matrix_SetViewProjection(const Matrix4* world, const Matrix4* view, const Matrix4* projection)
{
    BeforeMatrixChange();
    if (world) g_matrices[GR_MATRIX_WORLD] = *world;
    if (view) g_matrices[GR_MATRIX_VIEW] = *view;
    if (projection) g_matrices[GR_MATRIX_PROJECTION] = *projection;
}

void GR_SetViewProjection(float x, float y, float width, float height, float angle)
{
    const float cx = x + width / 2, cy = y + height / 2;
    const double a = -angle * 3.14159265358979323846 / 180.0;
    const Vec3 up{static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0};
    const Matrix4 view = Matrix_BuildLookAt({cx, cy, -16000.0f}, {cx, cy, 0}, up);
    const Matrix4 projection = Matrix_BuildOrtho(width, -height, 1.0f, 32000.0f);
    GR_Matrix_SetViewProjection(nullptr, &view, &projection);
    GR_ViewArea = {x, y, width, height, angle};
    GR_SetViewCullBounds(x, y, width, height, angle);
}

void GR_SetRenderSize(int32_t width, int32_t height)
{
    GR_RenderSize.width = std::clamp(width, 0, GR_RenderSize.maxWidth);
    GR_RenderSize.height = std::clamp(height, 0, GR_RenderSize.maxHeight);
    GR_SetViewProjection(0, 0, static_cast<float>(GR_RenderSize.width), static_cast<float>(GR_RenderSize.height), 0);
}
