#pragma once
// What the texture files share: the device resources of a texture, the list of all textures and
// the render-target stack's bookkeeping. Private to src/gfx.
#include <cstdint>
#include <vector>

#include "gfx/gpu_texture.h"
#include "platform/gpu/gpu.h"

// D3DTextureResources::flags.
constexpr uint32_t TEXRES_CHANGED = 0x1;  // multisampled content changed since the last resolve
constexpr uint32_t TEXRES_MULTISAMPLED = 0x2;
constexpr uint32_t TEXRES_MAY_HAVE_MIPS = 0x4;
constexpr uint32_t TEXRES_MIP_CHAIN = 0x8;

struct D3DTextureResources {
    GpuTexture2DDesc desc;
    GpuPtr<GpuTexture2D> texture;
    GpuPtr<GpuShaderResourceView> srv;
    GpuPtr<GpuTexture2D> msTexture;  // render targets with multisampling draw here
    GpuPtr<GpuRenderTargetView> rtv;
    GpuPtr<GpuTexture2D> depth;
    GpuPtr<GpuDepthStencilView> dsv;
    uint32_t generation = 0;  // the device generation they were made on
    uint32_t flags = 0;
};

struct TextureState {
    D3DTexture* all = nullptr;  // every texture, newest first
    int32_t liveCount = 0;
    D3DTexture* defaultTexture = nullptr;
    int32_t maxTextureSize = 2048;

    // Stage binding: the texture recorded on each of the 8 stages (null: the default texture).
    D3DTexture* stages[8] = {};
    int64_t bindCount = 0;
    // The render-target stack: level 0 holds the frame's targets.
    static constexpr int32_t kTargetLevels = 9;
    struct TargetLevel {
        D3DTexture* colour[4] = {};
        D3DTexture* depth = nullptr;
    };
    TargetLevel levels[kTargetLevels];
    int32_t top = 0;
    // The GPU-only textures (gpu_only_texture.h): their fill pixel and made count.
    struct GpuOnly {
        const D3DTexture* texture = nullptr;
        uint32_t fill = 0;
        uint32_t made = 0;
    };
    std::vector<GpuOnly> gpuOnly;
    // The band of rows a GPU-only texture is filled from, kept for the next one: a new block of this
    // size faults in fresh pages.
    std::vector<uint32_t> fillBand;
};
extern TextureState g_TextureState;

GpuFormat Texture_GpuFormat(int32_t kind);

// The render-target stack (texture_binding.cpp).
bool RenderTargets_IsColourTarget(const D3DTexture* texture);
void RenderTargets_Forget(const D3DTexture* texture);
void RenderTargets_Reset();
