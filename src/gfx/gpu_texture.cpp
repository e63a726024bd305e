// GPU textures: creation by image kind, the lazy upload with its software mip chain, render
// targets with multisampling and depth, release, flush and free, and the built-in textures.
#include "gfx/gpu_texture.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "gfx/display.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_only_texture.h"
#include "gfx/gpu_texture_internal.h"
#include "gfx/texture_builtins.h"
#include "gfx/image_decode.h"
#include "gfx/render_state.h"
#include "gfx/surface_pixels.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "script/error.h"

// Keeps textures as descriptions of their pixels and turns them into device resources on demand.
// The creators only record a size, format and pixel source and link the object into the shared
// list in g_TextureState. UploadTexture and its relatives go through EnsureD3DTexture, which
// compares the resources with the device generation and mip mode and hands the work to
// SetupD3DTexture when they no longer fit. ReleaseD3DResources undoes that step alone, so a
// flushed texture can be made again, while FreeTexture also removes each reference held elsewhere
// before deleting the object. The device must exist before anything is uploaded.
D3DTexture* GR_FrameTexture = nullptr;

// Shared by the functions below: the head of the texture list and its count, the GPU-only entries,
// the default texture, the size limit and the reusable fill buffer.
TextureState g_TextureState;

// Defined here rather than in the header because the unique_ptr member needs the complete
// D3DTextureResources type to destroy it, and the header only declares that type.
D3DTexture::D3DTexture() = default;
D3DTexture::~D3DTexture() = default;

// CreateTexture sizes the CPU buffer with this value and CopySurface and SetupD3DTexture derive
// row pitches from it, so it has to agree with the format that Texture_GpuFormat returns for the
// same kind. A new kind needs a case in both functions.
int32_t Buffer_SurfaceFormatPixelSize(int32_t kind)
{
    switch (kind) {
        case TEXFMT_RGBA8:
        case TEXFMT_R32F: return 4;
        case TEXFMT_R16F:
        case TEXFMT_RGBA4:
        case TEXFMT_RG8: return 2;
        case TEXFMT_RGBA16F: return 8;
        case TEXFMT_RGBA32F: return 16;
        default: return 1;
    }
}

GpuFormat Texture_GpuFormat(int32_t kind)
{
    switch (kind) {
        case 1:
        case 2: return GpuFormat::kBC1Unorm;
        case 3:
        case 4: return GpuFormat::kBC2Unorm;
        case 5: return GpuFormat::kBC3Unorm;
        case TEXFMT_RGBA8: return GpuFormat::kR8G8B8A8Unorm;
        case TEXFMT_R16F: return GpuFormat::kR16Float;
        case TEXFMT_R32F: return GpuFormat::kR32Float;
        case TEXFMT_RGBA4: return GpuFormat::kB4G4R4A4Unorm;
        case TEXFMT_R8: return GpuFormat::kR8Unorm;
        case TEXFMT_RG8: return GpuFormat::kR8G8Unorm;
        case TEXFMT_RGBA16F: return GpuFormat::kR16G16B16A16Float;
        case TEXFMT_RGBA32F: return GpuFormat::kR32G32B32A32Float;
        default: return GpuFormat::kUnknown;
    }
}

// Null until CreateWhiteTexture has run, and again after FreeDefaultTextures.
D3DTexture* Graphics_DefaultTexture() { return g_TextureState.defaultTexture; }

namespace {

// The creators below all allocate through here, which keeps the list and liveCount in step. The
// new texture goes to the head and has no pixels, source or resources yet.
D3DTexture* NewTexture(int32_t width, int32_t height, int32_t mipRequest)
{
    auto* t = new D3DTexture();
    t->width = width;
    t->height = height;
    t->mipRequest = mipRequest;
    t->next = g_TextureState.all;
    g_TextureState.all = t;
    ++g_TextureState.liveCount;
    return t;
}

// Walks the links themselves rather than the nodes, so removing the head needs no special case. A
// texture that is not in the list leaves the count unchanged. The object is not deleted.
void Unlink(D3DTexture* texture)
{
    for (D3DTexture** p = &g_TextureState.all; *p; p = &(*p)->next) {
        if (*p != texture) continue;
        *p = texture->next;
        --g_TextureState.liveCount;
        return;
    }
}

// The software mip chain: each level halves the one above (at least 1 x 1), averaging 2 x 2
// blocks, or pairs when the level above is one pixel wide or high; averages truncate and an odd
// last row or column is dropped.
std::vector<std::vector<uint8_t>> BuildMipChain(const uint8_t* base, int32_t width, int32_t height, int32_t levels)
{
    // Holds the levels below the base only: chain[0] is level 1. Four bytes per pixel are assumed,
    // which is why SetupD3DTexture allows a chain for TEXFMT_RGBA8 alone.
    std::vector<std::vector<uint8_t>> chain;
    const uint8_t* src = base;
    int32_t w = width, h = height;
    for (int32_t level = 1; level < levels; ++level) {
        const int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        std::vector<uint8_t> dst(static_cast<size_t>(nw) * static_cast<size_t>(nh) * 4);
        for (int32_t y = 0; y < nh; ++y) {
            for (int32_t x = 0; x < nw; ++x) {
                for (int c = 0; c < 4; ++c) {
                    uint32_t sum;
                    // With one side already at 1 there is no second column or row to average, so
                    // the step along that side is 0. For a 1 x 4 level, output row 1 averages
                    // source rows 2 and 3.
                    if (w == 1 || h == 1) {
                        const int32_t sx = w == 1 ? 0 : 2 * x, sy = h == 1 ? 0 : 2 * y;
                        const int32_t dx = w == 1 ? 0 : 1, dy = h == 1 ? 0 : 1;
                        sum = (uint32_t{src[(static_cast<size_t>(sy) * w + sx) * 4 + c]} +
                               src[(static_cast<size_t>(std::min(sy + dy, h - 1)) * w + std::min(sx + dx, w - 1)) * 4 + c]) /
                              2;
                    } else {
                        const size_t r0 = static_cast<size_t>(2 * y) * w, r1 = static_cast<size_t>(2 * y + 1) * w;
                        // The first operand is widened to 32 bits, so four values of 255 sum to
                        // 1020 without wrapping. Channel values 10, 11, 11 and 11 give 43 / 4 =
                        // 10.
                        sum = (uint32_t{src[(r0 + 2 * x) * 4 + c]} + src[(r0 + 2 * x + 1) * 4 + c] + src[(r1 + 2 * x) * 4 + c] +
                               src[(r1 + 2 * x + 1) * 4 + c]) /
                              4;
                    }
                    dst[(static_cast<size_t>(y) * nw + x) * 4 + c] = static_cast<uint8_t>(sum);
                }
            }
        }
        chain.push_back(std::move(dst));
        // The next level is averaged from this one, not from the base, so truncation adds up down
        // the chain.
        src = chain.back().data();
        w = nw;
        h = nh;
    }
    return chain;
}

// An entry in this list is what tells a GPU-only texture from a render target, as neither has a
// source or CPU pixels. The result points into the list, so do not hold it while entries are added
// or removed.
TextureState::GpuOnly* FindGpuOnly(const D3DTexture* t)
{
    for (TextureState::GpuOnly& g : g_TextureState.gpuOnly)
        if (g.texture == t) return &g;
    return nullptr;
}

// Expects the old resources to be released already, as EnsureD3DTexture does. An early return
// leaves the texture without resources. After a failed decode the flag stops later attempts, while
// the other failures are tried again on the next call. The given pixels are used only for a
// texture with a source; otherwise its own CPU pixels or fill take precedence.
void SetupD3DTexture(D3DTexture* t, int32_t mipMode, const uint8_t* given, int32_t givenWidth, int32_t givenHeight)
{
    GpuDevice* device = GR_Device();
    if (!device || (t->flags & TEXTURE_DECODE_FAILED)) return;

    // 1. Where the pixels come from.
    const uint8_t* pixels = nullptr;
    int32_t width = t->width, height = t->height;
    // The decoded block and the fill vector are declared at this level because `pixels` may point
    // into either until the texture has been created.
    PixelBlock decoded;
    std::vector<uint32_t> fill;
    TextureState::GpuOnly* gpuOnly = nullptr;
    if (!t->source) {
        if (!t->cpuPixels.empty()) {
            pixels = t->cpuPixels.data();
        } else if ((gpuOnly = FindGpuOnly(t)) && width > 0 && height > 0) {
            // A texture without mip levels takes its fill in bands after it is made (step 8); one
            // that may get them needs every pixel at hand now.
            if (mipMode == 1 || mipMode == 2) {
                fill.assign(static_cast<size_t>(width) * static_cast<size_t>(height), gpuOnly->fill);
                pixels = reinterpret_cast<const uint8_t*>(fill.data());
            }
        }
    } else if (given) {
        pixels = given;
        width = givenWidth;
        height = givenHeight;
    } else {
        RawImage raw;
        if (Image_ReadRaw(t->source, t->sourceSize, &raw)) {
            pixels = raw.pixels;
            width = raw.width;
            height = raw.height;
        } else if ((decoded = Image_Decode(t->source, t->sourceSize, !(t->flags & TEXTURE_NO_SCALE)))) {
            pixels = decoded.pixels.get();
            width = decoded.width;
            height = decoded.height;
        } else {
            // Not tried again: the texture table draws the fallback for it from now on.
            OutputConsole->Output("Texture %d: its image could not be decoded\n", t->textureId);
            t->flags |= TEXTURE_DECODE_FAILED;
            return;
        }
    }
    // 2. The size limit.
    if (width > 0x4000 || height > 0x4000) {
        ReleaseConsole->Output(
            "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the maximum allowable dimension "
            "(%d)\n",
            t->width, t->height, 0x4000);
        return;
    }
    // A 0 x 0 texture never gets resources, and no message is printed for it.
    if (width <= 0 || height <= 0) return;

    // 3. Format; 4. mip levels.
    auto res = std::make_unique<D3DTextureResources>();
    const GpuFormat format = Texture_GpuFormat(t->format);
    const uint32_t pixelSize = static_cast<uint32_t>(Buffer_SurfaceFormatPixelSize(t->format));
    // Records that a chain could be built later, even if this call makes one level.
    // EnsureD3DTexture checks it in mode 1, so render targets, which do not get the flag, are not
    // remade by that mode and keep what was drawn.
    if (t->format == TEXFMT_RGBA8 && pixels) res->flags |= TEXRES_MAY_HAVE_MIPS;
    int32_t levels = 1;
    if ((res->flags & TEXRES_MAY_HAVE_MIPS) && (mipMode == 1 || (mipMode == 2 && (t->flags & TEXTURE_WANTS_MIPS)))) {
        levels = 1;
        // Counts the halvings of the longer side down to 1: a 200 x 64 image goes 200, 100, 50,
        // 25, 12, 6, 3, 1 and gets 8 levels.
        for (int32_t side = std::max(width, height); side > 1; side /= 2) ++levels;
        // mipRequest counts levels below the base, hence the + 1: a request of 3 cuts those 8
        // levels to 4. A request for more levels than the size allows changes nothing.
        if (t->mipRequest >= 1 && levels >= t->mipRequest + 1) levels = t->mipRequest + 1;
    }

    // 5. Render targets without data; multisampled when the display asks and the device can.
    GpuTexture2DDesc d;
    d.width = width;
    d.height = height;
    d.mipLevels = levels;
    d.format = format;
    d.bindFlags = GPU_BIND_SHADER_RESOURCE;
    // In mip modes 1 and 2 the fill was already expanded into `pixels`, so this holds only for the
    // other modes. Without the distinction a GPU-only texture would be set up as a render target.
    const bool filledInBands = gpuOnly && !pixels;
    if (filledInBands) res->flags |= TEXRES_MAY_HAVE_MIPS;  // as a texture made from its pixels
    const bool renderTarget = pixels == nullptr && !filledInBands;
    int32_t samples = 1;
    if (renderTarget) {
        const int32_t msaa = GR_Display_MSAALevel();
        // A multisampled target is drawn into a separate texture, made below. This one then needs
        // no render-target binding, since it only receives the resolved image that shaders sample.
        if (msaa > 0 && device->CheckMultisampleQualityLevels(format, static_cast<uint32_t>(msaa)) > 0) {
            samples = msaa;
            res->flags |= TEXRES_MULTISAMPLED;
        } else {
            d.bindFlags |= GPU_BIND_RENDER_TARGET;
        }
    }

    // The frame texture is drawn straight into the window where the device can: presenting it
    // then copies nothing.
    const bool window = (t->flags & TEXTURE_WINDOW) && renderTarget && samples == 1 && levels == 1 && device->CanTargetWindow();
    if (window) d.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_WINDOW;

    // 6. The texture, with its pixels and mip chain.
    std::vector<std::vector<uint8_t>> chain;
    std::vector<GpuSubresourceData> initial;
    if (pixels) {
        // A decoded image's block is offered to the device, which may keep it as the texture's
        // bytes rather than copy it: it is not read again here.
        initial.push_back({pixels, static_cast<uint32_t>(width) * pixelSize, pixels == decoded.pixels.get() ? &decoded.pixels : nullptr});
        if (levels >= 2) {
            chain = BuildMipChain(pixels, width, height, levels);
            // BuildMipChain halves step by step with truncation, which gives the same widths as
            // the shift here. A width of 5 becomes 2 and then 1 either way, so the row pitch
            // matches the data.
            for (int32_t level = 1; level < levels; ++level)
                initial.push_back({chain[static_cast<size_t>(level - 1)].data(), static_cast<uint32_t>(std::max(1, width >> level)) * 4});
            res->flags |= TEXRES_MIP_CHAIN;
        }
    }
    res->desc = d;
    // On failure `res` is dropped and the texture stays without resources, so the next
    // EnsureD3DTexture call tries again.
    if (!GR_REPORT(device->CreateTexture2D(d, pixels ? initial.data() : nullptr, &res->texture), "GR_D3D_Device->CreateTexture2D")) return;
    if (samples > 1) {
        GpuTexture2DDesc ms = d;
        ms.sampleCount = samples;
        ms.bindFlags = GPU_BIND_RENDER_TARGET;
        GR_REPORT(device->CreateTexture2D(ms, nullptr, &res->msTexture), "GR_D3D_Device->CreateTexture2D");
    }
    // 7. Views and the depth buffer.
    GR_REPORT(device->CreateShaderResourceView(*res->texture, &res->srv), "GR_D3D_Device->CreateShaderResourceView");
    if (renderTarget) {
        GpuTexture2D* target = res->msTexture ? res->msTexture.get() : res->texture.get();
        GR_REPORT(device->CreateRenderTargetView(*target, &res->rtv), "GR_D3D_Device->CreateRenderTargetView");
        if (t->flags & TEXTURE_DEPTH) {
            GpuTexture2DDesc z = d;
            z.format = GpuFormat::kD24UnormS8Uint;
            z.bindFlags = GPU_BIND_DEPTH_STENCIL | (window ? GPU_BIND_WINDOW : 0);
            // Direct3D requires the depth buffer to have the same sample count as the colour
            // target it is used with.
            z.sampleCount = samples;
            if (GR_REPORT(device->CreateTexture2D(z, nullptr, &res->depth), "GR_D3D_Device->CreateTexture2D"))
                GR_REPORT(device->CreateDepthStencilView(*res->depth, &res->dsv), "GR_D3D_Device->CreateDepthStencilView");
        }
    }
    // 8. The fill of a GPU-only texture: by the context where it can, else a band of rows at a time
    //    (no buffer of the whole size).
    if (filledInBands && res->texture && GR_Context() && !GR_Context()->FillTexture(*res->texture, gpuOnly->fill)) {
        constexpr int32_t kBandBytes = 256 * 1024;
        // A band is at most 256 KB. For a width of 2048 a row takes 8192 bytes, so 32 rows fit;
        // with a height of 100 the bands start at 0, 32, 64 and 96 and the last has 4 rows. The
        // clamp keeps the step at 1 or more, so the loop ends.
        const int32_t rows = std::clamp(kBandBytes / (width * 4), 1, height);
        std::vector<uint32_t>& band = g_TextureState.fillBand;
        // The buffer lives in the shared state so that its memory can be reused by the next fill.
        band.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), gpuOnly->fill);
        for (int32_t top = 0; top < height; top += rows) {
            const GpuRect rect{0, top, width, std::min(top + rows, height)};
            GR_Context()->UpdateTexture(*res->texture, 0, &rect, band.data(), static_cast<uint32_t>(width) * 4);
        }
    }
    // 9. Resident from now on.
    res->generation = g_GRDevice.generation;
    t->resources = std::move(res);
    if (gpuOnly) ++gpuOnly->made;
    if (!(t->flags & TEXTURE_RESIDENT)) {
        // Set before the group status is refreshed, in the same order as the release path, so that
        // the refresh runs with the new state in place.
        t->flags |= TEXTURE_RESIDENT;
        GR_Texture_RefreshGroupStatus(t->textureId);
        GR_Texture_LogUnpacked(t);
    }
}

}  // namespace

namespace Graphics {

// A render target keeps its requested size, ignores mipRequest and gets no CPU buffer. Other
// textures are cut to MaxTextureSize, so read the size from the result rather than from the
// arguments.
D3DTexture* CreateTexture(int32_t width, int32_t height, int32_t mipRequest, uint32_t createFlags, int32_t format)
{
    const bool target = (createFlags & TEXTURE_CREATE_RENDER_TARGET) != 0;
    // One side of zero or less empties both: 64 x 0 becomes 0 x 0, which gets no buffer here and
    // no resources later.
    if (width <= 0 || height <= 0) width = height = 0;
    if (!target) {
        width = std::min(width, MaxTextureSize());
        height = std::min(height, MaxTextureSize());
    }
    D3DTexture* t = NewTexture(width, height, target ? 0 : mipRequest);
    t->format = format;
    if (target && (createFlags & TEXTURE_CREATE_DEPTH)) t->flags |= TEXTURE_DEPTH;
    if (createFlags & TEXTURE_CREATE_WANTS_MIPS) t->flags |= TEXTURE_WANTS_MIPS;
    if (createFlags & TEXTURE_CREATE_KEEP) t->flags |= TEXTURE_KEEP;
    // Zero-filled, so the part of the texture that no CopySurface call covers has defined
    // contents.
    if (!target && width > 0) t->cpuPixels.assign(static_cast<size_t>(width) * height * Buffer_SurfaceFormatPixelSize(format), 0);
    return t;
}

D3DTexture* CreateTextureFromRGBA(const uint8_t* pixels, uint32_t size, int32_t width, int32_t height, ImageDescription* out,
                                  int32_t format)
{
    // The size may be cut here, and CopySurface then takes the top-left part that fits: with a
    // limit of 2048, a 3000 x 100 block gives a 2048 x 100 texture. `out` reports the cut size. If
    // the copy is refused, the texture is still returned, filled with zeros.
    D3DTexture* t = CreateTexture(width, height, 0, 0, format);
    CopySurface(t, width, height, pixels, size, format);
    if (out) *out = ImageDescription{t->width, t->height, 8 * Buffer_SurfaceFormatPixelSize(format), 0, format};
    return t;
}

// Only identifies the block and reads its header; decoding waits for SetupD3DTexture.
D3DTexture* CreateTextureFromData(const uint8_t* block, uint32_t size, ImageDescription* out, bool owned, bool scale)
{
    const ImageKind kind = Image_Identify(block, size);
    if (kind == ImageKind::kUnknown) return nullptr;
    D3DTexture* t = NewTexture(1, 1, 0);
    if (owned) {
        t->ownedSource.assign(block, block + size);
        t->source = t->ownedSource.data();
    } else {
        // The pointer is read again on each upload, also after a flush or a new device, so the
        // caller's block must stay valid and unchanged for as long as the texture is used.
        t->source = block;
    }
    t->sourceSize = size;
    if (kind == ImageKind::kRaw) {
        RawImage raw;
        if (Image_ReadRaw(block, size, &raw)) {
            t->width = raw.width;
            t->height = raw.height;
            t->format = raw.rgba4 ? TEXFMT_RGBA4 : TEXFMT_RGBA8;
        } else {
            OutputConsole->Output("an error occured");
        }
    } else {
        if (!scale) t->flags |= TEXTURE_NO_SCALE;
        int32_t w = 0, h = 0;
        if (Image_ReadHeader(block, size, &w, &h)) {
            t->width = w;
            t->height = h;
        } else {
            OutputConsole->Output("an error occured");
        }
    }
    if (out) *out = ImageDescription{t->width, t->height, t->format == TEXFMT_RGBA4 ? 16 : 32, 0, t->format};
    return t;
}

// Does nothing while there is no device, so callers must still check for resources afterwards.
void EnsureD3DTexture(D3DTexture* t, bool resolve, int32_t mipMode, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!t || !GR_Device()) return;
    D3DTextureResources* r = t->resources.get();
    const bool stale = !r || r->generation != g_GRDevice.generation;
    bool rebuild = false;
    // Mode -1 accepts whatever levels exist. Otherwise the presence of a chain is compared with
    // the mode: 0 rebuilds a texture that has one, 1 rebuilds one that lacks it but could have it,
    // and 2 follows TEXTURE_WANTS_MIPS.
    if (!stale && mipMode != -1) {
        const bool chain = (r->flags & TEXRES_MIP_CHAIN) != 0;
        if (mipMode == 1) rebuild = (r->flags & TEXRES_MAY_HAVE_MIPS) && !chain;
        else if (mipMode == 0) rebuild = chain;
        else if (mipMode == 2) rebuild = ((t->flags & TEXTURE_WANTS_MIPS) != 0) != chain;
    }
    if (stale || rebuild) {
        // The old resources go first, so both sets are not held by the texture at once and the
        // resident flag is cleared and set again in order.
        if (r) ReleaseD3DResources(t);
        SetupD3DTexture(t, mipMode, pixels, width, height);
        return;
    }
    // Resolves only when the content is marked as changed, then clears the mark, so repeated binds
    // of an untouched target cost no further resolve.
    if (resolve && (r->flags & TEXRES_MULTISAMPLED) && (r->flags & TEXRES_CHANGED) && r->msTexture) {
        GR_Context()->ResolveSubresource(*r->texture, *r->msTexture);
        r->flags &= ~TEXRES_CHANGED;
    }
}

void UploadTexture(D3DTexture* t)
{
    // The mip setting of stage 0 decides, whichever stage the texture is meant for.
    EnsureD3DTexture(t, true, static_cast<int32_t>(RenderStateManager::GetSamplerState(0, SS_MIP_ENABLE)));
}

void UploadTextureData(D3DTexture* t, const uint8_t* pixels, int32_t width, int32_t height)
{
    EnsureD3DTexture(t, true, static_cast<int32_t>(RenderStateManager::GetSamplerState(0, SS_MIP_ENABLE)), pixels, width, height);
}

// Leaves the CPU pixels and the source block alone, which is what lets the next upload restore the
// image. What was only on the GPU, such as a render target's content or regions written to a
// GPU-only texture, is lost.
void ReleaseD3DResources(D3DTexture* t)
{
    if (!t) return;
    if (t->flags & TEXTURE_RESIDENT) {
        t->flags &= ~TEXTURE_RESIDENT;
        GR_Texture_RefreshGroupStatus(t->textureId);
        GR_Texture_LogFlushed(t);
    }
    if (!t->resources) return;
    D3DTextureResources& r = *t->resources;
    // Views are dropped before the textures they were made from.
    r.rtv.reset();
    r.srv.reset();
    r.texture.reset();
    r.dsv.reset();
    r.depth.reset();
    r.msTexture.reset();
    t->resources.reset();
}

void FlushTexture(D3DTexture* t)
{
    if (!t) return;
    // The batch and the render-target stack let go of the texture first, while its resources still
    // exist.
    VertexBuilder_ForgetTexture(t);
    RenderTargets_Forget(t);
    ReleaseD3DResources(t);
}

void FlushAllTextures(bool all)
{
    // Flushing does not unlink anything, so following `next` afterwards is valid.
    for (D3DTexture* t = g_TextureState.all; t; t = t->next)
        if (all || !(t->flags & TEXTURE_KEEP)) FlushTexture(t);
}

// False means that the texture still exists and the pointer remains usable. After true it is
// dangling, and callers must drop their copies.
bool FreeTexture(D3DTexture* t)
{
    if (!t) return false;
    VertexBuilder_ForgetTexture(t);
    // The frame texture is exempt from the refusal, because ResizeScreenTexture has to free it
    // while it may be a current target.
    if (t != GR_FrameTexture && RenderTargets_IsColourTarget(t)) {
        Error_Report("Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return false;
    }
    RenderTargets_Forget(t);
    for (int32_t stage = 0; stage < 8; ++stage)
        if (StageTexture(stage) == t) BindTextureStage(stage, nullptr, true);
    ReleaseD3DResources(t);
    // Entries are matched by address. One left behind could match a later texture allocated at the
    // same place and give it this one's fill.
    std::erase_if(g_TextureState.gpuOnly, [t](const TextureState::GpuOnly& g) { return g.texture == t; });
    if (t == GR_FrameTexture) GR_FrameTexture = nullptr;
    if (t == g_TextureState.defaultTexture) g_TextureState.defaultTexture = nullptr;
    Unlink(t);
    delete t;
    return true;
}

bool CopySurface(D3DTexture* t, int32_t width, int32_t height, const uint8_t* pixels, size_t byteCount, int32_t format)
{
    // Nothing to copy counts as success, and this is checked before the format.
    if (!t || t->width == 0 || t->height == 0 || width <= 0 || height <= 0) return true;
    if (format != t->format) {
        OutputConsole->Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    const size_t p = static_cast<size_t>(Buffer_SurfaceFormatPixelSize(t->format));
    const size_t n = static_cast<size_t>(std::min(t->height, height)), w = static_cast<size_t>(std::min(t->width, width));
    // The source pitch uses the full block width even when columns are cut off, so each row starts
    // at the right place. Copying a 10-pixel-wide RGBA block into an 8-pixel-wide texture steps 40
    // bytes in the source and 32 in the destination.
    const size_t sourcePitch = static_cast<size_t>(width) * p, pitch = static_cast<size_t>(t->width) * p;
    // Only rows that will be copied must be present: a 10 x 6 RGBA block going into a texture 4
    // rows high needs 4 * 4 * 10 = 160 bytes.
    if (!pixels || byteCount < p * n * static_cast<size_t>(width)) {
        OutputConsole->Output("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    if (t->cpuPixels.size() < pitch * static_cast<size_t>(t->height)) return false;  // a render target has no CPU pixels
    uint8_t* out = t->cpuPixels.data();
    for (size_t y = 0; y < n; ++y) std::memcpy(out + y * pitch, pixels + y * sourcePitch, w * p);
    // Edge padding: filtering at the image's border samples image colours, not the texture's rest.
    if (width < t->width)
        for (size_t y = 0; y < n; ++y) std::memcpy(out + y * pitch + w * p, out + y * pitch + (w - 1) * p, p);
    // For a 3 x 2 block in a 4 x 4 texture, column 3 has just received column 2 in rows 0 and 1,
    // row 2 now repeats row 1, and the corner at (3, 2) takes pixel (2, 1) in the next step. Row 3
    // keeps its old contents.
    if (height < t->height) std::memcpy(out + n * pitch, pixels + (n - 1) * sourcePitch, w * p);
    if (width < t->width && height < t->height) std::memcpy(out + n * pitch + w * p, pixels + (n - 1) * sourcePitch + (w - 1) * p, p);
    if (t->resources && t->resources->texture && t->resources->generation == g_GRDevice.generation && GR_Context() &&
        !(t->resources->flags & TEXRES_MIP_CHAIN)) {
        // Sends the whole buffer, padding included. This path is limited to textures without a
        // chain, because writing level 0 alone would leave the lower levels showing the old image.
        GR_Context()->UpdateTexture(*t->resources->texture, 0, nullptr, out, static_cast<uint32_t>(pitch));
    } else {
        ReleaseD3DResources(t);  // the next bind uploads the buffer (with its mip chain)
    }
    return true;
}

// `out` needs room for the whole block read, 4 bytes per pixel. It is not written when the read
// fails.
bool ReadTextureRegion(D3DTexture* t, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out)
{
    if (!t || t->format != TEXFMT_RGBA8) return false;
    const std::vector<uint8_t> block = ReadTexturePixels(t, x, y, width, height);
    if (block.empty()) return false;
    std::memcpy(out, block.data(), block.size());
    return true;
}

void SetTexture(int32_t stage, D3DTexture* texture) { BindTextureStage(stage, texture, false); }

void SetMaxTextureSize()
{
    const int32_t level = g_GRDevice.featureLevel;
    // Levels are matched exactly, so one that is not listed stays at 2048. The limit applies to
    // textures created afterwards; existing ones keep their size.
    int32_t size = 2048;
    if (level == 0x9300) size = 4096;
    else if (level == 0xA000 || level == 0xA100) size = 8192;
    else if (level == 0xB000 || level == 0xB100) size = 16384;
    g_TextureState.maxTextureSize = size;
}

int32_t MaxTextureSize() { return g_TextureState.maxTextureSize; }

// Overwrites the default pointer without freeing the previous texture, so call FreeDefaultTextures
// first, as RestoreDefaultTextures does.
void CreateWhiteTexture()
{
    D3DTexture* t = CreateTexture(16, 16, 1, 0, TEXFMT_RGBA8);
    const std::vector<uint8_t> white(16 * 16 * 4, 0xFF);
    CopySurface(t, 16, 16, white.data(), white.size(), TEXFMT_RGBA8);
    g_TextureState.defaultTexture = t;
}

void CreateScreenTexture()
{
    // At least 1 x 1, since CreateTexture would turn a zero side into a 0 x 0 texture that never
    // gets resources.
    const int32_t w = std::max(GR_GetWindowWidth(), 1), h = std::max(GR_GetWindowHeight(), 1);
    GR_FrameTexture = CreateTexture(w, h, 0, TEXTURE_CREATE_RENDER_TARGET | TEXTURE_CREATE_DEPTH | TEXTURE_CREATE_KEEP, TEXFMT_RGBA8);
    // Has to be set before the next call, as SetupD3DTexture reads it when choosing the bind
    // flags.
    GR_FrameTexture->flags |= TEXTURE_WINDOW;
    EnsureD3DTexture(GR_FrameTexture, true, -1);
}

void FreeDefaultTextures()
{
    if (g_TextureState.defaultTexture) FreeTexture(g_TextureState.defaultTexture);
    if (GR_FrameTexture) FreeTexture(GR_FrameTexture);
    g_TextureState.defaultTexture = nullptr;
    GR_FrameTexture = nullptr;
}

void RestoreDefaultTextures()
{
    FreeDefaultTextures();
    CreateWhiteTexture();
    CreateScreenTexture();
}

// The old frame's content is not carried over. The white texture is left as it is.
void ResizeScreenTexture()
{
    if (GR_FrameTexture) FreeTexture(GR_FrameTexture);
    CreateScreenTexture();
}

int32_t LiveTextureCount() { return g_TextureState.liveCount; }

D3DTexture* CreateGpuOnlyTexture(int32_t width, int32_t height, uint32_t fill)
{
    if (width <= 0 || height <= 0) return nullptr;
    D3DTexture* t = NewTexture(std::min(width, MaxTextureSize()), std::min(height, MaxTextureSize()), 0);
    t->format = TEXFMT_RGBA8;
    // Registers the fill that SetupD3DTexture uses whenever the resources are made. It is an RGBA
    // word with red in the low byte: 0xFF0000FF is opaque red.
    g_TextureState.gpuOnly.push_back({t, fill, 0});
    return t;
}

// Gives up the CPU copy for good: the current image is not kept, and the next upload shows the
// fill. Only 4-byte formats qualify, because the fill is one 32-bit word per pixel.
bool MakeGpuOnly(D3DTexture* t, uint32_t fill)
{
    if (!t || t->cpuPixels.empty() || Buffer_SurfaceFormatPixelSize(t->format) != 4) return false;
    ReleaseD3DResources(t);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(t->cpuPixels);
    if (TextureState::GpuOnly* g = FindGpuOnly(t)) g->fill = fill;
    else g_TextureState.gpuOnly.push_back({t, fill, 0});
    return true;
}

// The count rises each time the resources are made, which resets the content to the fill. A caller
// that remembers the value can tell from a change that its written regions must be written again.
uint32_t GpuOnlyMadeCount(const D3DTexture* t)
{
    const TextureState::GpuOnly* g = FindGpuOnly(t);
    return g ? g->made : 0;
}

bool WriteTextureRegion(D3DTexture* t, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* pixels)
{
    if (!t || !FindGpuOnly(t) || !pixels || width <= 0 || height <= 0) return false;
    // Mode -1 makes missing resources but does not rebuild existing ones, which would discard
    // regions written earlier.
    EnsureD3DTexture(t, false, -1);
    if (!t->resources || !t->resources->texture || !GR_Context()) return false;
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + width, t->width), y1 = std::min(y + height, t->height);
    if (x1 <= x0 || y1 <= y0) return true;
    const GpuRect rect{x0, y0, x1, y1};
    // Skips the source rows and columns that were clipped off. With x = -2 and width 5, columns 0
    // to 2 are written and each row starts 2 words in, while the pitch stays at the full 5 words.
    // A rectangle wholly outside has already returned true.
    const uint32_t* first = pixels + static_cast<size_t>(y0 - y) * static_cast<size_t>(width) + static_cast<size_t>(x0 - x);
    GR_Context()->UpdateTexture(*t->resources->texture, 0, &rect, first, static_cast<uint32_t>(width) * 4);
    return true;
}

// Deletes the textures directly, without the refusals and unbinding of FreeTexture, so the target
// stack is reset first. All texture pointers held elsewhere are invalid afterwards, and the size
// limit returns to its initial value until SetMaxTextureSize runs again.
void Reset()
{
    RenderTargets_Reset();
    while (g_TextureState.all) {
        D3DTexture* t = g_TextureState.all;
        g_TextureState.all = t->next;
        delete t;
    }
    g_TextureState = TextureState{};
    GR_FrameTexture = nullptr;
}

}  // namespace Graphics
