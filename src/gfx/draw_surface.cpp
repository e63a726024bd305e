// The draw stage's view of surfaces: thin forms over the surface table, so that the application
// surface, view surfaces and the script's surfaces share one table and one target stack.
#include "gfx/draw_surface.h"

#include "gfx/display.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/gpu_texture_internal.h"
#include "gfx/state_manager.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"

namespace {

// The single-sampled texture of a texture's resources; null when it has none or draws
// multisampled.
GpuTexture2D* PlainTexture(const D3DTexture* t)
{
    const D3DTextureResources* r = t ? t->resources.get() : nullptr;
    return r && r->texture && !(r->flags & TEXRES_MULTISAMPLED) ? r->texture.get() : nullptr;
}

// Whether render target 0 is the only target and the viewport and the colour write mask take in
// all of its w x h pixels.
bool WholeSoleTarget(int32_t w, int32_t h)
{
    for (int32_t slot = 1; slot < 4; ++slot)
        if (Graphics::RenderTarget(slot)) return false;
    const GpuViewport& v = g_GRDevice.viewport;
    return v.x == 0 && v.y == 0 && v.width == static_cast<float>(w) && v.height == static_cast<float>(h) &&
           g_StateManager.Description().colourWriteMask == 15;
}

// The target texture and the surface's, when the surface can be copied over the target.
bool CopyPair(int32_t id, GpuTexture2D** to, GpuTexture2D** from)
{
    D3DTexture* source = DrawSurface_GetTexture(id);
    D3DTexture* target = Graphics::RenderTarget(0);
    if (!source || !target || source == target || !GR_Context()) return false;
    *to = PlainTexture(target), *from = PlainTexture(source);
    if (!*to || !*from) return false;
    const GpuTexture2DDesc& t = (*to)->Desc();
    const GpuTexture2DDesc& f = (*from)->Desc();
    return t.width == f.width && t.height == f.height && Gpu_CanCopy(t.format, f.format) && WholeSoleTarget(t.width, t.height);
}

}  // namespace

int32_t DrawSurface_Create(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return -1;
    return GR_Surface_Create(width, height, -1, TEXFMT_RGBA8);
}

bool DrawSurface_Exists(int32_t id) { return GR_Surface_Exists(id); }

void DrawSurface_Free(int32_t id) { GR_Surface_Free(id, true); }

void DrawSurface_Resize(int32_t id, int32_t width, int32_t height)
{
    if (!GR_Surface_Exists(id) || width <= 0 || height <= 0) return;
    if (GR_Surface_GetWidth(id) == width && GR_Surface_GetHeight(id) == height) return;
    GR_Surface_Resize(id, width, height);  // refused while the surface is a target
}

int32_t DrawSurface_GetWidth(int32_t id) { return GR_Surface_Exists(id) ? GR_Surface_GetWidth(id) : -1; }
int32_t DrawSurface_GetHeight(int32_t id) { return GR_Surface_Exists(id) ? GR_Surface_GetHeight(id) : -1; }

D3DTexture* DrawSurface_GetTexture(int32_t id)
{
    const int32_t texture = GR_Surface_GetTexture(id);
    return texture >= 0 ? GR_Texture_GetD3D(texture) : nullptr;
}

bool DrawSurface_SetTarget(int32_t id) { return GR_Surface_Exists(id) && GR_Surface_SetTarget(0, id); }
bool DrawSurface_ResetTarget() { return GR_Surface_StackDepth() > 0 && GR_Surface_ResetTarget(); }
int32_t DrawSurface_StackDepth() { return GR_Surface_StackDepth(); }

void DrawSurface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    D3DTexture* t = DrawSurface_GetTexture(id);
    if (!t) return;
    uint32_t c[4];
    GR_QuadColours(colour, alpha, c);
    GR_AddTexturedQuad(t, x, y, x + width, y, x + width, y + height, x, y + height, 0, 0, 1, 1, c[0], c[1], c[2], c[3]);
}

bool DrawSurface_CanCopyOverTarget(int32_t id)
{
    VertexBuilder_Flush();  // the states set since the last draw take effect
    GpuTexture2D *to, *from;
    return CopyPair(id, &to, &from);
}

bool DrawSurface_CanDrawOverTarget(int32_t id)
{
    VertexBuilder_Flush();
    D3DTexture* source = DrawSurface_GetTexture(id);
    D3DTexture* target = Graphics::RenderTarget(0);
    return source && target && source != target && WholeSoleTarget(target->width, target->height);
}

bool DrawSurface_CopyOverTarget(int32_t id)
{
    VertexBuilder_Flush();
    GpuTexture2D *to, *from;
    if (!CopyPair(id, &to, &from)) return false;
    GR_Context()->CopyTexture(*to, *from);
    return true;
}

bool DrawSurface_LendWindow(int32_t id)
{
    const D3DTexture* surface = DrawSurface_GetTexture(id);
    GpuTexture2D* colour = PlainTexture(surface);
    const GpuTexture2D* frame = PlainTexture(GR_FrameTexture);
    if (!colour || !frame || !(frame->Desc().bindFlags & GPU_BIND_WINDOW) || !GR_Context()) return false;
    if (colour->Desc().width != frame->Desc().width || colour->Desc().height != frame->Desc().height) return false;
    VertexBuilder_Flush();  // what was drawn before goes where it was meant to
    return GR_Context()->LendWindow(*colour, surface->resources->depth.get());
}

void DrawSurface_FreeAll() { GR_Surface_FreeAll(); }
