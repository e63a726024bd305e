#pragma once
// The render-target surfaces as the room's draw stage uses them (the application surface and the
// views' own surfaces): forms over the surface table (surface.h), which the script's surfaces share,
// so one id names one surface everywhere and one stack holds every target.
//
// Main thread only.
#include <cstdint>

struct D3DTexture;

// A new surface of that size; its id (never reused), -1 without a size.
int32_t DrawSurface_Create(int32_t width, int32_t height);
bool DrawSurface_Exists(int32_t id);
void DrawSurface_Free(int32_t id);
// A new texture of the new size (its contents are lost).
void DrawSurface_Resize(int32_t id, int32_t width, int32_t height);
int32_t DrawSurface_GetWidth(int32_t id);
int32_t DrawSurface_GetHeight(int32_t id);
D3DTexture* DrawSurface_GetTexture(int32_t id);

// Pushes the current target, viewport, view area and matrices, binds the surface as target 0,
// sets the viewport to the whole surface and projects its full size. At most 17 entries; false
// (nothing pushed) when the stack is full or the surface does not exist.
bool DrawSurface_SetTarget(int32_t id);
// Pops the stack, restoring what the matching push saved; false when the stack is empty.
bool DrawSurface_ResetTarget();
int32_t DrawSurface_StackDepth();

// The surface's texture drawn stretched over (x, y, width, height) with a colour and alpha.
void DrawSurface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
// Whether the surface's texture can be copied over the whole render target for what drawing it
// stretched over the target in white with blending, the alpha test, depth, stencil and game
// shaders off gives: the target alone is bound, both are single-sampled, of one size and of
// formats that copy, the viewport covers the target and every colour channel is written. A copy is
// a plain memory copy on a software rasteriser; the quad samples every pixel.
bool DrawSurface_CanCopyOverTarget(int32_t id);
// Makes that copy; false (and nothing done) when it cannot be made.
bool DrawSurface_CopyOverTarget(int32_t id);
// Whether drawing the surface stretched over the whole viewport in that way writes every pixel of
// the render target: the target alone is bound, the viewport covers it and every colour channel is
// written (whatever the sizes and formats). What the target held before is then covered whole.
bool DrawSurface_CanDrawOverTarget(int32_t id);

// Lends the window's framebuffer to the surface (GpuContext::LendWindow) where the frame is drawn
// straight into the window and the surface is single-sampled and of the window's size: drawing into
// the surface then draws into the window, and copying it over the window (DrawSurface_CopyOverTarget)
// finds its pixels there. What the window held is given up: the caller copies the surface over the
// whole window before the frame is shown. The surface's pixels stay its own: the GPU layer gives
// them back before anything else uses them or draws into the window. False where it cannot lend.
bool DrawSurface_LendWindow(int32_t id);

// Every surface freed and the stack emptied (device loss, shutdown, tests).
void DrawSurface_FreeAll();
