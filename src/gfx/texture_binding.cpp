// Texture stages and render targets on the device: binding a texture's view to a pixel-shader
// stage, the default texture on empty stages, the render-target stack and its binding, and
// uploading a changed rectangle of a texture's CPU pixels.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture_internal.h"
#include "gfx/render_state.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_builder.h"

namespace {

// Keeps eight pixel-shader stages and a stack of render-target levels in one shared TextureState,
// which this alias names. Stage binds update the record and the device context together. Target
// changes edit the top level, and ApplyRenderTargets then sends that level whole to the device.
// Both paths bring a texture's GPU resources up to date with EnsureD3DTexture before reading a
// view from them. Applying targets also empties a stage that still samples one of the colour
// targets, so the two halves depend on the same record.
TextureState& g_binding = g_TextureState;
constexpr int32_t kLevels = TextureState::kTargetLevels;
using TargetLevel = TextureState::TargetLevel;

// The default texture's view, made current; null when there is none.
GpuShaderResourceView* DefaultView()
{
    D3DTexture* white = g_TextureState.defaultTexture;
    if (!white) return nullptr;
    Graphics::EnsureD3DTexture(white, true, -1);
    return white->resources ? white->resources->srv.get() : nullptr;
}

}  // namespace

bool RenderTargets_IsColourTarget(const D3DTexture* t)
{
    // Lower levels count as well as the current one, since a pop makes them the bound targets
    // again. Levels above top are leftovers of earlier pops and are skipped.
    for (int32_t l = 0; l <= g_binding.top; ++l)
        for (D3DTexture* c : g_binding.levels[l].colour)
            if (c == t) return true;
    return false;
}

void RenderTargets_Forget(const D3DTexture* t)
{
    // Goes over the whole array, past top too, so that no level keeps the pointer.
    for (TargetLevel& level : g_binding.levels) {
        for (D3DTexture*& c : level.colour)
            if (c == t) c = nullptr;
        if (level.depth == t) level.depth = nullptr;
    }
}

void RenderTargets_Reset()
{
    // Clears the record only: nothing is sent to the device, and bindCount runs on.
    for (TargetLevel& level : g_binding.levels) level = TargetLevel{};
    for (D3DTexture*& stage : g_binding.stages) stage = nullptr;
    g_binding.top = 0;
}

namespace Graphics {

D3DTexture* StageTexture(int32_t stage) { return stage >= 0 && stage < 8 ? g_binding.stages[stage] : nullptr; }
int64_t TextureBindCount() { return g_binding.bindCount; }

void BindTextureStage(int32_t stage, D3DTexture* texture, bool force)
{
    if (stage < 0 || stage >= 8) return;
    // A forced bind skips both the same-texture shortcut and the target checks; ApplyRenderTargets
    // relies on that to empty a stage.
    if (!force) {
        if (g_binding.stages[stage] == texture) return;
        if (texture && g_binding.top > 0) {
            const TargetLevel& level = g_binding.levels[g_binding.top];
            if (level.depth == texture) {
                OutputConsole->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            if (std::find(level.colour, level.colour + 4, texture) != level.colour + 4) {
                OutputConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
                return;
            }
        }
    }
    GpuContext* ctx = GR_Context();
    // Leaves before the record changes, so the record doesn't claim a bind that the device never
    // got.
    if (!ctx) return;
    if (!texture) {
        g_binding.stages[stage] = nullptr;
        ctx->PSSetShaderResource(static_cast<uint32_t>(stage), DefaultView());
        ++g_binding.bindCount;
        return;
    }
    // Only a stage going from empty to textured marks its sampler dirty, one bit per stage: stage
    // 3 marks SM_DIRTY_SAMPLER0 << 3.
    if (!g_binding.stages[stage]) g_StateManager.MarkDirty(SM_DIRTY_SAMPLER0 << stage);
    g_binding.stages[stage] = texture;
    EnsureD3DTexture(texture, true, static_cast<int32_t>(RenderStateManager::GetAppliedSamplerState(stage, SS_MIP_ENABLE)));
    if (texture->resources && texture->resources->srv) {
        ctx->PSSetShaderResource(static_cast<uint32_t>(stage), texture->resources->srv.get());
    } else {
        ctx->PSSetShaderResource(static_cast<uint32_t>(stage), DefaultView());
        // Recorded as empty because the default view is what got bound. Otherwise the next
        // unforced bind of this texture would stop at the equality test and never try again.
        g_binding.stages[stage] = nullptr;
    }
    ++g_binding.bindCount;
}

void RestoreTextureStages()
{
    GpuContext* ctx = GR_Context();
    if (!ctx) return;
    GpuShaderResourceView* white = DefaultView();
    for (int32_t stage = 0; stage < 8; ++stage) {
        g_binding.stages[stage] = nullptr;
        ctx->PSSetShaderResource(static_cast<uint32_t>(stage), white);
        ++g_binding.bindCount;
    }
}

bool PushRenderTargets()
{
    if (g_binding.top >= kLevels - 1) return false;
    // The new level starts with the same targets, so the device needs no call until one is
    // changed.
    g_binding.levels[g_binding.top + 1] = g_binding.levels[g_binding.top];
    ++g_binding.top;
    return true;
}

bool PopRenderTargets()
{
    // Queued vertices belong to the targets bound now, so they must go out before the level
    // changes.
    VertexBuilder_Flush();
    if (g_binding.top > 0) --g_binding.top;
    ApplyRenderTargets();
    return true;
}

bool SetRenderTarget(int32_t slot, D3DTexture* texture)
{
    VertexBuilder_Flush();
    if (slot < 0 || slot > 3) return false;
    TargetLevel& level = g_binding.levels[g_binding.top];
    level.colour[slot] = texture;
    // Slot 0 decides the depth buffer too: a null there clears both, while slots 1 to 3 leave
    // depth alone.
    if (slot == 0) level.depth = texture;
    ApplyRenderTargets();
    return true;
}

D3DTexture* RenderTarget(int32_t slot) { return slot >= 0 && slot < 4 ? g_binding.levels[g_binding.top].colour[slot] : nullptr; }
int32_t RenderTargetLevel() { return g_binding.top; }

void ApplyRenderTargets()
{
    GpuContext* ctx = GR_Context();
    if (!ctx || g_binding.top < 0) return;
    const TargetLevel& level = g_binding.levels[g_binding.top];
    GpuRenderTargetView* views[4] = {};
    bool any = false;
    for (int32_t slot = 0; slot < 4; ++slot) {
        D3DTexture* t = level.colour[slot];
        if (!t) continue;
        EnsureD3DTexture(t, false, -1);
        if (!t->resources) continue;
        if (t->resources->flags & TEXRES_MULTISAMPLED) t->resources->flags |= TEXRES_CHANGED;
        views[slot] = t->resources->rtv.get();
        any = any || views[slot] != nullptr;
        // A texture can't be sampled while it is being drawn to, so its stages get the default
        // texture before the targets are set.
        for (int32_t stage = 0; stage < 8; ++stage)
            if (g_binding.stages[stage] == t) BindTextureStage(stage, nullptr, true);
    }
    GpuDepthStencilView* depth = nullptr;
    if (level.depth) {
        EnsureD3DTexture(level.depth, false, -1);
        if (level.depth->resources) depth = level.depth->resources->dsv.get();
    }
    // A level with only a depth texture keeps all four colour views null; the back buffer is used
    // just when neither kind has a view.
    if (!any && !depth) views[0] = g_GRDevice.backBufferView;  // the back buffer has no depth buffer
    ctx->OMSetRenderTargets(4, views, depth);
}

bool UpdateTextureRegion(D3DTexture* t, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!t || t->cpuPixels.empty()) return false;
    // With no GPU texture there is nothing to upload, and that counts as success; false means
    // there are no CPU pixels.
    if (!t->resources || !t->resources->texture || !GR_Context()) return true;
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    // Clips to the texture: x = -4 with width 10 on a 64-wide texture gives x0 = 0 and x1 = 6, so
    // six columns are sent.
    const int32_t x1 = std::min(x + width, t->width), y1 = std::min(y + height, t->height);
    if (x0 >= t->width || y0 >= t->height || x + width < 0 || y + height < 0 || x1 <= x0 || y1 <= y0) return true;
    const size_t ps = static_cast<size_t>(Buffer_SurfaceFormatPixelSize(t->format));
    const size_t row = static_cast<size_t>(x1 - x0) * ps;
    std::vector<uint8_t> block(row * static_cast<size_t>(y1 - y0));
    // The CPU rows are t->width pixels apart, but the block holds only the rectangle's, so its
    // pitch is `row`.
    for (int32_t r = y0; r < y1; ++r)
        std::memcpy(&block[static_cast<size_t>(r - y0) * row], &t->cpuPixels[(static_cast<size_t>(r) * t->width + x0) * ps], row);
    const GpuRect rect{x0, y0, x1, y1};
    GR_Context()->UpdateTexture(*t->resources->texture, 0, &rect, block.data(), static_cast<uint32_t>(row));
    return true;
}

}  // namespace Graphics
