// The draw stage's view of surfaces: thin forms over the surface table, so that the application
// surface, view surfaces and the script's surfaces share one table and one target stack.
#include "gfx/draw_surface.h"

#include "gfx/display.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_texture.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"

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

void DrawSurface_FreeAll() { GR_Surface_FreeAll(); }
