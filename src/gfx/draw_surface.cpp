// The draw stage's render-target surfaces: creation, the target stack and the stretched draw.
#include "gfx/draw_surface.h"

#include <vector>

#include "gfx/display.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"

namespace {

constexpr int32_t kStackSize = 17;

struct SavedTarget {
    GpuViewport viewport;
    GRViewArea area;
    CullRect cull;
    Matrix4 view, projection;
    bool cullingOff;
};

struct DrawSurfaceState {
    std::vector<D3DTexture*> surfaces;  // by id; null once freed
    std::vector<SavedTarget> stack;
};
DrawSurfaceState g_surfaces;

D3DTexture* Get(int32_t id)
{
    return id >= 0 && id < static_cast<int32_t>(g_surfaces.surfaces.size()) ? g_surfaces.surfaces[static_cast<size_t>(id)] : nullptr;
}

D3DTexture* NewTarget(int32_t width, int32_t height)
{
    return Graphics::CreateTexture(width, height, 0, TEXTURE_CREATE_RENDER_TARGET | TEXTURE_CREATE_DEPTH, TEXFMT_RGBA8);
}

}  // namespace

int32_t DrawSurface_Create(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return -1;
    g_surfaces.surfaces.push_back(NewTarget(width, height));
    return static_cast<int32_t>(g_surfaces.surfaces.size()) - 1;
}

bool DrawSurface_Exists(int32_t id) { return Get(id) != nullptr; }

void DrawSurface_Free(int32_t id)
{
    D3DTexture* t = Get(id);
    if (!t || !Graphics::FreeTexture(t)) return;
    g_surfaces.surfaces[static_cast<size_t>(id)] = nullptr;
}

void DrawSurface_Resize(int32_t id, int32_t width, int32_t height)
{
    D3DTexture* t = Get(id);
    if (!t || width <= 0 || height <= 0 || (t->width == width && t->height == height)) return;
    if (!Graphics::FreeTexture(t)) return;  // a surface that is a target keeps its size
    g_surfaces.surfaces[static_cast<size_t>(id)] = NewTarget(width, height);
}

int32_t DrawSurface_GetWidth(int32_t id) { return Get(id) ? Get(id)->width : -1; }
int32_t DrawSurface_GetHeight(int32_t id) { return Get(id) ? Get(id)->height : -1; }
D3DTexture* DrawSurface_GetTexture(int32_t id) { return Get(id); }

bool DrawSurface_SetTarget(int32_t id)
{
    D3DTexture* t = Get(id);
    if (!t || static_cast<int32_t>(g_surfaces.stack.size()) >= kStackSize) return false;
    VertexBuilder_Flush();
    g_surfaces.stack.push_back({g_GRDevice.viewport, GR_ViewArea, g_CullRect, GR_Matrix_Get(GR_MATRIX_VIEW),
                                GR_Matrix_Get(GR_MATRIX_PROJECTION), GR_CullingOff()});
    Graphics::PushRenderTargets();
    for (int32_t slot = 1; slot < 4; ++slot) Graphics::SetRenderTarget(slot, nullptr);
    Graphics::SetRenderTarget(0, t);
    GR_D3D_SetDeviceViewport(0, 0, t->width, t->height);
    GR_SetViewProjection(0, 0, static_cast<float>(t->width), static_cast<float>(t->height), 0);
    return true;
}

bool DrawSurface_ResetTarget()
{
    if (g_surfaces.stack.empty()) return false;
    const SavedTarget saved = g_surfaces.stack.back();
    g_surfaces.stack.pop_back();
    Graphics::PopRenderTargets();
    GR_D3D_SetDeviceViewport(static_cast<int32_t>(saved.viewport.x), static_cast<int32_t>(saved.viewport.y),
                             static_cast<int32_t>(saved.viewport.width), static_cast<int32_t>(saved.viewport.height));
    GR_Matrix_SetViewProjection(nullptr, &saved.view, &saved.projection);
    GR_ViewArea = saved.area;
    g_CullRect = saved.cull;
    GR_SetCullingOff(saved.cullingOff);
    return true;
}

int32_t DrawSurface_StackDepth() { return static_cast<int32_t>(g_surfaces.stack.size()); }

void DrawSurface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    D3DTexture* t = Get(id);
    if (!t) return;
    uint32_t c[4];
    GR_QuadColours(colour, alpha, c);
    GR_AddTexturedQuad(t, x, y, x + width, y, x + width, y + height, x, y + height, 0, 0, 1, 1, c[0], c[1], c[2], c[3]);
}

void DrawSurface_FreeAll()
{
    while (DrawSurface_ResetTarget()) {}
    for (D3DTexture*& t : g_surfaces.surfaces)
        if (t && Graphics::FreeTexture(t)) t = nullptr;
    g_surfaces = DrawSurfaceState{};
}
