#pragma once
// Surfaces: render-target textures that scripts create, draw into and draw from, numbered by a
// surface id. Each is a row of the texture table (texture_table.h) holding a render target of the
// GPU texture layer. The application surface, into which the room is drawn while it is enabled, is
// one of them (app_surface.h).
//
// Ids only grow: a new surface takes the first id from a counter that is not live, so a freed id is
// not handed out again (only a resize and the application surface reuse an id). After a device
// loss or a display reset no surface exists; scripts find out through surface_exists.
//
// The surface stack: surface_set_target on slot 0 pushes an entry holding the viewport, the view
// (the active camera's rectangle and matrices in layer-format games), the culling switch and the
// four target slots; surface_reset_target pops it and restores what changed. At most 17 entries;
// the render-target stack below it holds 8 pushes. Binding the surface already bound costs an
// entry and no GPU work.
//
// Script misuse is reported through the runtime error report with the messages of the surface
// built-ins; the operation then does nothing. Main thread only.
#include <cstdint>

#include "core/matrix.h"

// GR_ApplicationSurface when there is no application surface (0xFEEEDEAD as an int32).
constexpr int32_t GR_NO_APPLICATION_SURFACE = static_cast<int32_t>(0xFEEEDEADu);
constexpr int32_t kSurfaceStackSize = 17;

struct SurfaceEntry {
    int32_t id = 0;
    int32_t texture = -1;  // texture table row; -1 while a resize recreates it
    int32_t width = 0, height = 0;
};

// Creates a surface (id -1: a new id; else the existing record of that id is given a new texture).
// The surface id, or -1 when the texture could not be made (the record is then removed).
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format);
bool GR_Surface_Exists(int32_t id);
// Entries of the surface table.
int32_t GR_Surface_Count();
SurfaceEntry* GR_Surface_Find(int32_t id);
// The application surface answers with its wanted size; -1 when there is no record.
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
// The format kind of the surface's GPU texture; 0 when none.
int32_t GR_Surface_GetFormat(int32_t id);
// Kinds 6 and 9 to 15.
bool GR_Surface_IsFormatValid(int32_t format);
// With a ready device: the device can make, sample, render to and blend the format; without one,
// every surface format but 11 ("surface_rgba4unorm").
bool GR_D3D_IsSurfaceFormatSupported(int32_t format);
// "surface_rgba8unorm" ... "surface_rgba32float", else "surface_unknown".
const char* GR_Surface_FormatName(int32_t format);

bool GR_Surface_SetTarget(int32_t slot, int32_t id);
bool GR_Surface_ResetTarget();
int32_t GR_Surface_GetTarget();
int32_t GR_Surface_GetTargetExt(int32_t slot);
// In a current target slot or in the saved slots of any stack entry.
bool GR_Surface_IsOnStack(int32_t id);
int32_t GR_Surface_StackDepth();
// After the room's draw events: reports "Unbalanced surface stack. You MUST use
// surface_reset_target() for each set." and returns false when the stack is not empty.
bool GR_Surface_CheckBalanced();

// Frees the surface's texture (popping the stack once when the surface is a current target) and
// returns its record, which stays in the table; null when there is none.
SurfaceEntry* GR_Surface_Release(int32_t id);
// Frees a surface and its record; the application surface only with `force`.
void GR_Surface_Free(int32_t id, bool force);
// Every surface (device loss, display reset, shutdown); the application surface becomes none and
// the id counter is kept.
void GR_Surface_FreeAll();
// Recreates the surface at a new size as "surface_rgba8unorm", keeping its id (its pixels are
// gone); refused while it is on the stack.
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
// A destroyed camera: stack entries that saved it get -2.
void GR_Surface_ForgetCamera(int32_t cameraId);

// New surfaces get a depth buffer while this is set (surface_depth_disable; true at start).
bool GR_Surface_DepthEnabled();
void GR_Surface_SetDepthEnabled(bool on);
// The culling switch of sprite drawing (GR_CullingOff, view_state.h) is saved and restored by the
// surface stack.

// The application surface's id (GR_NO_APPLICATION_SURFACE when none) and its wanted size.
int32_t GR_GetApplicationSurface();
int32_t GR_GetApplicationSurfaceWidth();
int32_t GR_GetApplicationSurfaceHeight();
// The size the room-drawing code wants (before creation) and its id once it made it.
void GR_SetApplicationSurface(int32_t id);
void GR_SetApplicationSurfaceSize(int32_t width, int32_t height);
// surface_resize on the application surface: the request the room-drawing code applies next frame.
struct AppSurfaceResize {
    bool pending = false;
    int32_t width = 0, height = 0;
};
AppSurfaceResize& GR_ApplicationSurfaceResize();

// What the surface stack needs of cameras in layer-format games; the world installs it. Without it
// (or in older games) the stack saves and restores the plain view of GR_SetupView.
struct SurfaceCamera {
    int32_t id = -1;  // -1 none, -2 destroyed since
    float x = 0, y = 0, width = 0, height = 0, angle = 0;
    Matrix4 view = Matrix4::Identity(), projection = Matrix4::Identity();
};
struct SurfaceViewHooks {
    bool (*activeCamera)(SurfaceCamera* out) = nullptr;  // false when no camera is active
    // Points the default camera at a rectangle and makes it the active camera.
    void (*setDefaultView)(float x, float y, float width, float height, float angle) = nullptr;
    // Restores a saved camera: the camera of the id when it still exists, else the view rectangle
    // on the active camera, with the saved matrices.
    void (*restoreCamera)(const SurfaceCamera& saved) = nullptr;
    // Whether the Draw GUI events run now, and the GUI viewport and projection they draw with.
    bool (*drawingGui)() = nullptr;
    void (*setGuiProjection)() = nullptr;
};
void GR_Surface_SetViewHooks(const SurfaceViewHooks& hooks);
// Layer-format games keep their views in cameras.
void GR_Surface_SetVersion2Game(bool version2);

// A graphics-resource line of the debugger's event log ("Create %ix%i surface (id %i)", ...),
// queued only while the log is open (core/debug_log.h).
void GR_LogResourceEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Back to the start state (tests): no surfaces, counter 0, empty stack, hooks kept.
void Surface_Reset();
