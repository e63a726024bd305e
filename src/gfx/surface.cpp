// The surface table, surface creation, resizing and freeing, the surface stack with its target
// slots, and the application surface's id and size.
#include "gfx/surface.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/chained_hash.h"
#include "core/debug_log.h"
#include "gfx/display.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/gpu_texture_internal.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"
#include "script/error.h"

namespace {

// Keeps the surfaces in a table of id-numbered records, each pointing at a render-target texture
// row, and tracks which surface sits in each of four target slots. Binding slot 0 pushes the
// viewport, view, culling switch and all four slots, then points drawing at the surface; a reset
// pops the entry and puts back what differs. Slots 1 to 3 are rebound without a push, so the next
// pop undoes them. All of it shares one global state. Queued vertices are flushed before targets
// change or textures are freed, because they belong to the old binding.
struct SurfaceStackEntry {
    int32_t viewport[4] = {};
    SurfaceCamera view;  // the camera (or the plain view, camera -1) at the push
    bool cullingOff = false;
    int32_t targets[4] = {-1, -1, -1, -1};
};

// `targets` is what is bound now, while `stack[d].targets` is what was bound just before push d.
// The current slots are therefore not found in any entry, and code looking for a surface in use
// has to search both.
struct SurfaceState {
    ChainedHash<SurfaceEntry> table;
    int32_t nextId = 0;
    int32_t targets[4] = {-1, -1, -1, -1};
    SurfaceStackEntry stack[kSurfaceStackSize];
    int32_t depth = 0;
    bool depthEnabled = true;
    bool version2 = false;
    SurfaceViewHooks hooks;
    // The application surface.
    int32_t appSurface = GR_NO_APPLICATION_SURFACE;
    int32_t appWidth = -1, appHeight = -1;
    AppSurfaceResize appResize;
};
SurfaceState g_surfaces;

// The table is set up on first use. Code that must not create it just to find it empty, such as
// the count and the free-all, tests `buckets` itself.
ChainedHash<SurfaceEntry>& Table()
{
    if (!g_surfaces.table.buckets) g_surfaces.table.Init(128);
    return g_surfaces.table;
}

// The largest side of a surface (as of any texture).
constexpr int32_t kSurfaceMaxSide = 16384;

// Only the activeCamera hook is tested here, so callers check the other hook they are about to
// call as well.
bool UsesCameras() { return g_surfaces.version2 && g_surfaces.hooks.activeCamera; }

// The table holds raw pointers; the record it gives up is deleted here.
void DeleteRecord(int32_t id) { delete Table().Remove(id); }

}  // namespace

// ---- the table --------------------------------------------------------------------------------------

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format)
{
    // With an existing id the record's old texture is not freed here. The caller must have
    // released it first, as the resize does.
    SurfaceState& s = g_surfaces;
    SurfaceEntry* entry = nullptr;
    if (id == -1) {
        // With nextId 5 and id 5 still live, the new surface gets 6 and the counter moves to 7.
        id = s.nextId;
        while (Table().FindValue(id)) ++id;
        s.nextId = id + 1;
        entry = new SurfaceEntry{id, -1, 0, 0};
        Table().Insert(id, entry);
    } else {
        entry = Table().FindValue(id);
        if (!entry) return -1;
    }
    // The texture: a render target with a depth buffer while surface depth buffers are on. With a
    // device its resources are made now, so that a size the device refuses fails here.
    int32_t texture = -1;
    // A size outside 1 to 16384 is not reported. It leaves `texture` at -1 and takes the same
    // failure path as a refused texture: 20000x100 ends with the record deleted and -1 returned.
    if (width > 0 && height > 0 && width <= kSurfaceMaxSide && height <= kSurfaceMaxSide) {
        texture = GR_Texture_CreateEmpty(width, height, true, false, format);
        D3DTexture* d3d = GR_Texture_GetD3D(texture);
        if (d3d && GR_Device()) Graphics::EnsureD3DTexture(d3d, false, -1);
        // Without a device a texture that has no GPU resources yet is accepted; with one, it must
        // be resident by now.
        if (!d3d || (GR_Device() && !d3d->IsResident())) {
            GR_Texture_Free(texture);
            texture = -1;
        }
    }
    // The record is already in the table at this point, so failure has to remove it, also when the
    // id existed before the call. Pointers to the record are dead afterwards.
    if (texture < 0) {
        if (id == s.appSurface) s.appWidth = s.appHeight = 1;
        DeleteRecord(id);
        return -1;
    }
    entry->texture = texture;
    entry->width = width;
    entry->height = height;
    if (id == s.appSurface) {
        s.appWidth = width;
        s.appHeight = height;
    }
    return id;
}

int32_t GR_Surface_Count() { return g_surfaces.table.buckets ? g_surfaces.table.count : 0; }

bool GR_Surface_Exists(int32_t id) { return Table().FindValue(id) != nullptr; }
SurfaceEntry* GR_Surface_Find(int32_t id) { return Table().FindValue(id); }

int32_t GR_Surface_GetWidth(int32_t id)
{
    const SurfaceEntry* e = GR_Surface_Find(id);
    if (!e) return -1;
    return id == g_surfaces.appSurface ? g_surfaces.appWidth : e->width;
}

int32_t GR_Surface_GetHeight(int32_t id)
{
    const SurfaceEntry* e = GR_Surface_Find(id);
    if (!e) return -1;
    return id == g_surfaces.appSurface ? g_surfaces.appHeight : e->height;
}

int32_t GR_Surface_GetTexture(int32_t id)
{
    const SurfaceEntry* e = GR_Surface_Find(id);
    return e ? e->texture : -1;
}

int32_t GR_Surface_GetFormat(int32_t id)
{
    const SurfaceEntry* e = GR_Surface_Find(id);
    const TextureEntry* row = e ? GR_Texture_Find(e->texture) : nullptr;
    // A row that only borrows its texture counts as having no format.
    return row && row->texture && !row->borrowed ? row->texture->format : 0;
}

// The range test relies on the format constants from R16F to RGBA32F being consecutive.
bool GR_Surface_IsFormatValid(int32_t format) { return format == TEXFMT_RGBA8 || (format >= TEXFMT_R16F && format <= TEXFMT_RGBA32F); }

bool GR_D3D_IsSurfaceFormatSupported(int32_t format)
{
    if (GR_IsDeviceReady() && GR_Device()) {
        const GpuFormat f = Texture_GpuFormat(format);
        if (f == GpuFormat::kUnknown) return false;
        const uint32_t need = GPU_FORMAT_SUPPORT_TEXTURE2D | GPU_FORMAT_SUPPORT_SHADER_SAMPLE | GPU_FORMAT_SUPPORT_RENDER_TARGET |
                              GPU_FORMAT_SUPPORT_BLENDABLE;
        // All four capabilities are required, hence the comparison with `need`; a plain nonzero
        // test would accept a format that can be sampled but not rendered to.
        return (GR_Device()->CheckFormatSupport(f) & need) == need;
    }
    return GR_Surface_IsFormatValid(format) && format != TEXFMT_RGBA4;
}

const char* GR_Surface_FormatName(int32_t format)
{
    switch (format) {
        case TEXFMT_RGBA8: return "surface_rgba8unorm";
        case TEXFMT_R16F: return "surface_r16float";
        case TEXFMT_R32F: return "surface_r32float";
        case TEXFMT_RGBA4: return "surface_rgba4unorm";
        case TEXFMT_R8: return "surface_r8unorm";
        case TEXFMT_RG8: return "surface_rg8unorm";
        case TEXFMT_RGBA16F: return "surface_rgba16float";
        case TEXFMT_RGBA32F: return "surface_rgba32float";
        default: return "surface_unknown";
    }
}

// ---- the stack ----------------------------------------------------------------------------------------

bool GR_Surface_SetTarget(int32_t slot, int32_t id)
{
    // Slot 0 saves the state and switches to the surface; slots 1 to 3 only swap one binding.
    SurfaceState& s = g_surfaces;
    if (slot < 0 || slot > 3) return false;
    // Setting the id a slot already holds needs no device and no flush, since no binding moves.
    const bool changed = s.targets[slot] != id;
    if (changed && !GR_Device()) return false;
    if (changed) VertexBuilder_Flush();
    const SurfaceEntry* e = GR_Surface_Find(id);
    if (!e) {
        Error_Report("Trying to set a surface target that does not exist.");
        return false;
    }
    D3DTexture* texture = GR_Texture_GetD3D(e->texture);
    if (!texture) return false;
    if (s.depth >= kSurfaceStackSize) {
        Error_Report("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    // No entry is pushed here. If slot 1 goes from -1 to 7 after a push, the pop finds 7 against
    // the saved -1 and restores the slot with the rest.
    if (slot != 0) {
        if (!changed) return true;
        s.targets[slot] = id;
        return Graphics::SetRenderTarget(slot, texture);
    }

    // An entry is taken even when the surface is already bound, so that each successful set on
    // slot 0 pairs with one reset. The viewport and view must be read before anything below
    // replaces them.
    SurfaceStackEntry& entry = s.stack[s.depth++];
    GR_D3D_GetViewPort(entry.viewport);
    entry.view = SurfaceCamera{};
    if (!(UsesCameras() && s.hooks.activeCamera(&entry.view))) {
        // No camera: the plain view, with the matrices in force, so that a pop can give them back.
        entry.view = SurfaceCamera{-1,
                                   GR_ViewArea.x,
                                   GR_ViewArea.y,
                                   GR_ViewArea.width,
                                   GR_ViewArea.height,
                                   GR_ViewArea.angle,
                                   GR_Matrix_Get(GR_MATRIX_VIEW),
                                   GR_Matrix_Get(GR_MATRIX_PROJECTION)};
    }
    entry.cullingOff = GR_CullingOff();
    // Saved before `s.targets[0]` is overwritten, so the entry holds the previous binding.
    for (int i = 0; i < 4; ++i) entry.targets[i] = s.targets[i];
    // An entry pushed for the same surface holds the same slots as now. If they stay untouched,
    // the pop sees no difference and leaves the render-target stack alone.
    if (!changed) return true;

    if (!Graphics::PushRenderTargets()) {
        Error_Report("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!Graphics::SetRenderTarget(0, texture)) return false;
    // The record's own size is used, not the width and height getters: for the application surface
    // those give the wanted size, which can differ from the texture's. A 320x240 surface gets
    // viewport and view 0, 0, 320, 240.
    const auto w = static_cast<float>(e->width), h = static_cast<float>(e->height);
    GR_D3D_SetViewPort(0, 0, e->width, e->height);
    if (UsesCameras() && s.hooks.setDefaultView) s.hooks.setDefaultView(0, 0, w, h, 0);
    else GR_SetupView(0, 0, w, h, 0);
    s.targets[0] = id;
    return true;
}

bool GR_Surface_ResetTarget()
{
    SurfaceState& s = g_surfaces;
    if (s.depth == 0) {
        Error_Report("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const SurfaceStackEntry& top = s.stack[s.depth - 1];
    bool changes = false;
    for (int i = 3; i >= 0; --i) changes = changes || top.targets[i] != s.targets[i];
    if (changes) {
        // Nothing has been popped yet, so without a device the entry stays on the stack and the
        // reset can be repeated later.
        if (!GR_Device()) return false;
        // The queued vertices were meant for the surface being left and must be drawn before its
        // target goes away.
        VertexBuilder_Flush();
        Graphics::PopRenderTargets();
    }
    // Copied because the stack slot is free for reuse once the depth drops, while the entry is
    // still read below.
    const SurfaceStackEntry entry = top;
    --s.depth;
    for (int i = 0; i < 4; ++i) s.targets[i] = entry.targets[i];
    GR_SetCullingOff(entry.cullingOff);
    // Back at the bottom of the stack during the GUI events, the GUI viewport and projection are
    // set up afresh instead of the saved ones, even when no slot changed.
    if (s.depth == 0 && s.hooks.drawingGui && s.hooks.drawingGui()) {
        if (s.hooks.setGuiProjection) s.hooks.setGuiProjection();
        return true;
    }
    if (!changes) return true;
    GR_D3D_SetViewPort(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
    const SurfaceCamera& v = entry.view;
    if (UsesCameras() && s.hooks.restoreCamera) {
        s.hooks.restoreCamera(v);
    } else {
        GR_SetupView(v.x, v.y, v.width, v.height, v.angle);
        // The matrices go in after GR_SetupView, so that the saved ones win over those of the
        // plain rectangle.
        if (v.id == -1) GR_Matrix_SetViewProjection(nullptr, &v.view, &v.projection);
    }
    return true;
}

int32_t GR_Surface_GetTarget() { return g_surfaces.targets[0]; }
int32_t GR_Surface_GetTargetExt(int32_t slot) { return slot >= 0 && slot < 4 ? g_surfaces.targets[slot] : -1; }

// After setting A and then B, B is in the current slots and A only in the second entry's saved
// ones. Empty slots hold -1, so asking for id -1 gives true as soon as one slot is empty.
bool GR_Surface_IsOnStack(int32_t id)
{
    const SurfaceState& s = g_surfaces;
    for (int32_t t : s.targets)
        if (t == id) return true;
    for (int32_t d = 0; d < s.depth; ++d)
        for (int32_t t : s.stack[d].targets)
            if (t == id) return true;
    return false;
}

int32_t GR_Surface_StackDepth() { return g_surfaces.depth; }

bool GR_Surface_CheckBalanced()
{
    if (g_surfaces.depth == 0) return true;
    Error_Report("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    return false;
}

void GR_Surface_ForgetCamera(int32_t cameraId)
{
    // The mark is -2 because -1 already means a plain view. The saved rectangle and matrices stay
    // for the restore.
    for (int32_t d = 0; d < g_surfaces.depth; ++d)
        if (g_surfaces.stack[d].view.id == cameraId) g_surfaces.stack[d].view.id = -2;
}

// ---- freeing and resizing -------------------------------------------------------------------------

SurfaceEntry* GR_Surface_Release(int32_t id)
{
    SurfaceEntry* e = GR_Surface_Find(id);
    if (!e) return nullptr;
    for (int32_t t : g_surfaces.targets)
        if (t == id) {
            // The reset rewrites the array being walked, so the loop must stop here; this also
            // limits it to one pop when the surface sits in several slots.
            GR_Surface_ResetTarget();
            break;
        }
    // A surface still bound at the current level (set on slots 1 to 3 without a push) is unbound
    // first, so that its texture is not left behind bound to nothing.
    const TextureEntry* row = GR_Texture_Find(e->texture);
    for (int32_t slot = 0; row && row->texture && slot < 4; ++slot)
        if (Graphics::RenderTarget(slot) == row->texture) Graphics::SetRenderTarget(slot, nullptr);
    GR_Texture_Free(e->texture);
    // The record still names the freed texture row. The caller must delete the record or overwrite
    // that field, as the free and the resize do.
    return e;
}

void GR_Surface_Free(int32_t id, bool force)
{
    if (id == g_surfaces.appSurface && !force) return;
    // Queued vertices may still draw with this texture, so they go out before it is freed.
    VertexBuilder_Flush();
    GR_Surface_Release(id);
    DeleteRecord(id);
    if (id == g_surfaces.appSurface) g_surfaces.appSurface = GR_NO_APPLICATION_SURFACE;
}

void GR_Surface_FreeAll()
{
    SurfaceState& s = g_surfaces;
    if (s.table.buckets) {
        // The ids are collected first because each free removes a record, which must not happen
        // while the table is being walked.
        std::vector<int32_t> ids;
        s.table.ForEach([&](int32_t id, SurfaceEntry*) { ids.push_back(id); });
        for (int32_t id : ids) GR_Surface_Free(id, true);
    }
    s.appSurface = GR_NO_APPLICATION_SURFACE;
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height)
{
    if (GR_Surface_IsOnStack(id)) {
        Error_Report("Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface stack.");
        return false;
    }
    VertexBuilder_Flush();
    SurfaceEntry* e = GR_Surface_Release(id);
    if (!e) return false;
    e->texture = -1;
    e->width = e->height = 0;
    if (id == g_surfaces.appSurface) g_surfaces.appWidth = g_surfaces.appHeight = 1;
    // Passing the id makes the creation refill the same record. If it fails, the record is
    // deleted, so a failed resize loses the surface.
    return GR_Surface_Create(width, height, id, TEXFMT_RGBA8) >= 0;
}

// ---- settings -------------------------------------------------------------------------------------

bool GR_Surface_DepthEnabled() { return g_surfaces.depthEnabled; }
void GR_Surface_SetDepthEnabled(bool on) { g_surfaces.depthEnabled = on; }

int32_t GR_GetApplicationSurface() { return g_surfaces.appSurface; }
int32_t GR_GetApplicationSurfaceWidth() { return g_surfaces.appWidth; }
int32_t GR_GetApplicationSurfaceHeight() { return g_surfaces.appHeight; }
void GR_SetApplicationSurface(int32_t id) { g_surfaces.appSurface = id; }
void GR_SetApplicationSurfaceSize(int32_t width, int32_t height)
{
    g_surfaces.appWidth = width;
    g_surfaces.appHeight = height;
}
AppSurfaceResize& GR_ApplicationSurfaceResize() { return g_surfaces.appResize; }

void GR_Surface_SetViewHooks(const SurfaceViewHooks& hooks) { g_surfaces.hooks = hooks; }
void GR_Surface_SetVersion2Game(bool version2) { g_surfaces.version2 = version2; }

void GR_LogResourceEvent(const char* format, ...)
{
    if (!Debug_EventLogOpen()) return;
    // One byte more than the longest event text, for the terminator; vsnprintf cuts longer lines.
    // The finished line is then passed through "%s" so that a percent sign in it is not read as a
    // format.
    char line[kDebugEventTextMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Debug_LogEvent(DEBUG_EVENT_GRAPHICS, "%s", line);
}

void Surface_Reset()
{
    // The surfaces are freed while the slots and the stack are still valid, since releasing a
    // bound one reads them. The version 2 switch is kept, like the hooks.
    SurfaceState& s = g_surfaces;
    GR_Surface_FreeAll();
    if (s.table.buckets) s.table.Free();
    s.nextId = 0;
    for (int32_t& t : s.targets) t = -1;
    s.depth = 0;
    s.depthEnabled = true;
    GR_SetCullingOff(false);
    s.appSurface = GR_NO_APPLICATION_SURFACE;
    s.appWidth = s.appHeight = -1;
    s.appResize = AppSurfaceResize{};
}
