#pragma once
// The GPU layer: one device with its immediate context and the swap chain that shows its frames,
// the objects the renderer makes on it (buffers, 2D textures and their views, blend, depth-stencil,
// rasterizer and sampler state objects, vertex and pixel shaders, input layouts) and the queries of
// format support. The renderer (src/gfx) is its only user.
//
// Conventions every back end keeps, so that the renderer sees one behaviour:
// - Row order: row 0 of a texture, of a render target and of a read-back is the top row of the
//   image; texture coordinate v = 0 samples it, and clip-space y = +1 lands on it.
// - Clip-space depth runs 0 (near) to 1 (far); depth buffers clear to values in 0..1.
// - Viewports and scissor rectangles count from the top-left corner of the target.
// - Matrices in constant buffers are rows of four floats used with row vectors (point x matrix).
// - Triangles whose corners run clockwise on the target (y down) are front faces unless the
//   rasterizer state says counter-clockwise.
// - Shader code is GLSL text: "#version 330 core" with explicit "layout(location = n)" vertex
//   inputs by semantic (GpuSemanticLocation) and "layout(std140, binding = n)" blocks and
//   "layout(binding = n)" samplers (GpuConstantBufferBinding; texture and sampler stage n are
//   unit n). A vertex shader writes gl_Position in the conventions above; the layer adapts it.
//
// Results are 32-bit codes with bit 31 set on failure; their values are those of the well-known
// platform codes so that reports read the same everywhere.
//
// Back ends (GpuBackendKind): OpenGL 3.3 core on the window's context (a display exists), OpenGL on
// an offscreen EGL context without any display (software rasteriser; headless runs and tests read
// real pixels back), and a null device that records what it is asked (unit tests). All calls
// belong to the thread that made the device. Objects belong to the device that made them; each is
// released by destroying it (they may outlive their device: they then release nothing).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// ---- results ----------------------------------------------------------------------------------
enum GpuResult : uint32_t {
    GPU_OK = 0,
    GPU_STATUS_OCCLUDED = 0x087A0001u,   // the target cannot be shown now (not a failure)
    GPU_E_FAIL = 0x80004005u,            // any other failure
    GPU_E_INVALIDARG = 0x80070057u,      // a description the device cannot make
    GPU_E_OUTOFMEMORY = 0x8007000Eu,     // no memory for the object
    GPU_E_DEVICE_REMOVED = 0x887A0005u,  // the device is gone: every object must be made again
    GPU_E_DEVICE_RESET = 0x887A0007u,    // likewise
    GPU_E_NOT_AVAILABLE = 0x887A0022u,   // fullscreen is not available now
    GPU_E_UNSUPPORTED = 0x887A0004u,     // the back end has no such facility (a vertical-blank wait)
};
inline bool Gpu_Failed(uint32_t result) { return (result & 0x80000000u) != 0; }

enum class GpuBackendKind : int32_t {
    kNull = 0,         // the recording device
    kGlWindow = 1,     // OpenGL on the SDL window handed to Gpu_CreateDevice
    kGlOffscreen = 2,  // OpenGL on a surfaceless EGL context
};

// ---- formats and enumerations -----------------------------------------------------------------
enum class GpuFormat : uint8_t {
    kUnknown,
    kR8G8B8A8Unorm,  // bytes red, green, blue, alpha
    kB8G8R8A8Unorm,  // bytes blue, green, red, alpha
    kR8G8B8A8Uint,   // vertex data only
    kB4G4R4A4Unorm,  // 16-bit: blue in bits 0-3, green 4-7, red 8-11, alpha 12-15
    kR8Unorm,
    kR8G8Unorm,
    kR16Float,
    kR32Float,
    kR16G16B16A16Float,
    kR32G32B32A32Float,
    kR32G32Float,     // vertex data only
    kR32G32B32Float,  // vertex data only
    kD24UnormS8Uint,  // depth and stencil
    kBC1Unorm,
    kBC2Unorm,
    kBC3Unorm,
};

// Bytes per pixel (or per vertex element) of a format; 0 for the block-compressed ones.
uint32_t Gpu_FormatSize(GpuFormat format);

// CheckFormatSupport bits.
constexpr uint32_t GPU_FORMAT_SUPPORT_TEXTURE2D = 0x20;
constexpr uint32_t GPU_FORMAT_SUPPORT_SHADER_SAMPLE = 0x200;
constexpr uint32_t GPU_FORMAT_SUPPORT_RENDER_TARGET = 0x4000;
constexpr uint32_t GPU_FORMAT_SUPPORT_BLENDABLE = 0x8000;
constexpr uint32_t GPU_FORMAT_SUPPORT_DEPTH_STENCIL = 0x10000;
constexpr uint32_t GPU_FORMAT_SUPPORT_IA_VERTEX_BUFFER = 0x4;

// Blend factors, comparisons and stencil operations: the numbering the renderer's own states use.
enum class GpuBlend : uint8_t {
    kZero = 1,
    kOne,
    kSrcColour,
    kInvSrcColour,
    kSrcAlpha,
    kInvSrcAlpha,
    kDestAlpha,
    kInvDestAlpha,
    kDestColour,
    kInvDestColour,
    kSrcAlphaSat,
    kBlendFactor = 14,
    kInvBlendFactor,
};
enum class GpuComparison : uint8_t { kNever = 1, kLess, kEqual, kLessEqual, kGreater, kNotEqual, kGreaterEqual, kAlways };
enum class GpuStencilOp : uint8_t { kKeep = 1, kZero, kReplace, kIncrSat, kDecrSat, kInvert, kIncr, kDecr };
enum class GpuFill : uint8_t { kWireframe = 2, kSolid = 3 };
enum class GpuCull : uint8_t { kNone = 1, kFront, kBack };
enum class GpuAddress : uint8_t { kWrap = 1, kMirror, kClamp, kBorder };
enum class GpuTopology : uint8_t { kPointList = 1, kLineList, kLineStrip, kTriangleList, kTriangleStrip };

// Sampler filter bits: point everywhere is 0, linear everywhere 0x15.
constexpr uint32_t GPU_FILTER_MIP_LINEAR = 0x1;
constexpr uint32_t GPU_FILTER_MAG_LINEAR = 0x4;
constexpr uint32_t GPU_FILTER_MIN_LINEAR = 0x10;
constexpr uint32_t GPU_FILTER_ANISOTROPIC = 0x55;

// Bind flags of buffers and textures.
constexpr uint32_t GPU_BIND_VERTEX_BUFFER = 0x1;
constexpr uint32_t GPU_BIND_INDEX_BUFFER = 0x2;
constexpr uint32_t GPU_BIND_CONSTANT_BUFFER = 0x4;
constexpr uint32_t GPU_BIND_SHADER_RESOURCE = 0x8;
constexpr uint32_t GPU_BIND_RENDER_TARGET = 0x20;
constexpr uint32_t GPU_BIND_DEPTH_STENCIL = 0x40;
// A texture that is the window's own framebuffer (with GPU_BIND_RENDER_TARGET, 8-bit RGBA in either
// order) or its depth-stencil buffer (with GPU_BIND_DEPTH_STENCIL, kD24UnormS8Uint), of one level
// and single-sampled, where GpuDevice::CanTargetWindow allows. It is drawn into, cleared, copied
// into and out of, and read like any render target, and presenting it shows it with no copy; it
// cannot be sampled (a view of it samples nothing) nor uploaded to. After a present it holds the
// picture shown. Its size is the window's: the caller makes it again when the window's changes.
constexpr uint32_t GPU_BIND_WINDOW = 0x80000;

enum class GpuUsage : uint8_t { kDefault, kDynamic };  // dynamic: written by the processor through Map
enum class GpuMap : uint8_t { kWriteDiscard, kWriteNoOverwrite };

// ---- descriptions -----------------------------------------------------------------------------
struct GpuBlendDesc {  // one render target; both operations add
    bool enable = false;
    GpuBlend src = GpuBlend::kOne, dest = GpuBlend::kZero;
    GpuBlend srcAlpha = GpuBlend::kOne, destAlpha = GpuBlend::kZero;
    uint8_t writeMask = 0xF;  // bit 0 red, 1 green, 2 blue, 3 alpha
    bool operator==(const GpuBlendDesc&) const = default;
};

struct GpuStencilFaceDesc {
    GpuStencilOp fail = GpuStencilOp::kKeep, depthFail = GpuStencilOp::kKeep, pass = GpuStencilOp::kKeep;
    GpuComparison func = GpuComparison::kAlways;
    bool operator==(const GpuStencilFaceDesc&) const = default;
};

struct GpuDepthStencilDesc {
    bool depthEnable = true;
    bool depthWrite = true;
    GpuComparison depthFunc = GpuComparison::kLess;
    bool stencilEnable = false;
    uint8_t stencilReadMask = 0xFF, stencilWriteMask = 0xFF;
    GpuStencilFaceDesc front, back;
    bool operator==(const GpuDepthStencilDesc&) const = default;
};

struct GpuRasterizerDesc {
    GpuFill fill = GpuFill::kSolid;
    GpuCull cull = GpuCull::kBack;
    bool frontCounterClockwise = false;
    int32_t depthBias = 0;
    float depthBiasClamp = 0, slopeScaledDepthBias = 0;
    bool depthClip = true;
    bool scissor = false;
    bool operator==(const GpuRasterizerDesc&) const = default;
};

struct GpuSamplerDesc {
    uint32_t filter = GPU_FILTER_MAG_LINEAR | GPU_FILTER_MIN_LINEAR | GPU_FILTER_MIP_LINEAR;
    GpuAddress addressU = GpuAddress::kClamp, addressV = GpuAddress::kClamp, addressW = GpuAddress::kClamp;
    float mipLodBias = 0;
    uint32_t maxAnisotropy = 1;
    float minLod = 0, maxLod = 3.402823466e38f;
    bool operator==(const GpuSamplerDesc&) const = default;
};

struct GpuBufferDesc {
    uint32_t byteWidth = 0;
    GpuUsage usage = GpuUsage::kDefault;
    uint32_t bindFlags = GPU_BIND_VERTEX_BUFFER;
};

struct GpuTexture2DDesc {
    int32_t width = 0, height = 0;
    int32_t mipLevels = 1;
    GpuFormat format = GpuFormat::kR8G8B8A8Unorm;
    int32_t sampleCount = 1;
    uint32_t bindFlags = GPU_BIND_SHADER_RESOURCE;
};

// Pixels of one mip level for a new texture: rows top first, `rowPitch` bytes apart.
// `give`, when set, holds the block `data` lies in, offered to the device: a device that keeps
// texture bytes in memory may take it (leaving it null) where the level is its whole block, rows
// back to back from its start, instead of copying it into a new block of its own. A device that
// does not take it leaves it as it is; the caller frees what is left.
struct GpuSubresourceData {
    const void* data = nullptr;
    uint32_t rowPitch = 0;
    std::unique_ptr<uint8_t[]>* give = nullptr;
};

// A rectangle of pixels: left, top inclusive; right, bottom exclusive.
struct GpuRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct GpuViewport {
    float x = 0, y = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};

// One element of a vertex layout: semantic name ("POSITION", "COLOR", "TEXCOORD", "NORMAL", ...)
// with its index, the element's format and its byte offset in the vertex.
struct GpuInputElement {
    const char* semantic = "";
    uint32_t semanticIndex = 0;
    GpuFormat format = GpuFormat::kUnknown;
    uint32_t offset = 0;
};

// The vertex-input location of a semantic in shader code; -1 for a semantic without one.
int32_t Gpu_SemanticLocation(const char* semantic, uint32_t index);
// The block binding of constant-buffer slot `slot` of a stage (0 vertex, 1 pixel) in shader code.
constexpr int32_t Gpu_ConstantBufferBinding(int32_t stage, int32_t slot) { return stage == 0 ? slot : 16 + slot; }

// ---- objects ----------------------------------------------------------------------------------
class GpuObject {
public:
    virtual ~GpuObject() = default;
};
class GpuBuffer : public GpuObject {
public:
    virtual const GpuBufferDesc& Desc() const = 0;
};
class GpuTexture2D : public GpuObject {
public:
    virtual const GpuTexture2DDesc& Desc() const = 0;
};
class GpuShaderResourceView : public GpuObject {};
class GpuRenderTargetView : public GpuObject {};
class GpuDepthStencilView : public GpuObject {};
class GpuBlendState : public GpuObject {};
class GpuDepthStencilState : public GpuObject {};
class GpuRasterizerState : public GpuObject {};
class GpuSamplerState : public GpuObject {};
class GpuVertexShader : public GpuObject {};
class GpuPixelShader : public GpuObject {};
class GpuInputLayout : public GpuObject {};

template <typename T>
using GpuPtr = std::unique_ptr<T>;

// Formats a texture copy converts between: the same format, or 8-bit RGBA in either channel order.
inline bool Gpu_CanCopy(GpuFormat to, GpuFormat from)
{
    const auto rgba8 = [](GpuFormat f) { return f == GpuFormat::kR8G8B8A8Unorm || f == GpuFormat::kB8G8R8A8Unorm; };
    return to == from || (rgba8(to) && rgba8(from));
}

// ---- the immediate context --------------------------------------------------------------------
class GpuContext {
public:
    virtual ~GpuContext() = default;

    virtual void IASetVertexBuffer(GpuBuffer* buffer, uint32_t stride, uint32_t offset) = 0;
    virtual void IASetPrimitiveTopology(GpuTopology topology) = 0;
    virtual void IASetInputLayout(GpuInputLayout* layout) = 0;
    // The buffer of 16-bit indices that DrawIndexed reads (null: none).
    virtual void IASetIndexBuffer(GpuBuffer* buffer) = 0;
    virtual void VSSetShader(GpuVertexShader* shader) = 0;
    virtual void PSSetShader(GpuPixelShader* shader) = 0;
    virtual void VSSetConstantBuffer(uint32_t slot, GpuBuffer* buffer) = 0;
    virtual void PSSetConstantBuffer(uint32_t slot, GpuBuffer* buffer) = 0;
    virtual void PSSetShaderResource(uint32_t stage, GpuShaderResourceView* view) = 0;
    // Samplers of stages start .. start + count - 1 (null entries: the default sampler).
    virtual void PSSetSamplers(uint32_t start, uint32_t count, GpuSamplerState* const* samplers) = 0;
    virtual void OMSetBlendState(GpuBlendState* state, const float blendFactor[4], uint32_t sampleMask) = 0;
    virtual void OMSetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef) = 0;
    virtual void RSSetState(GpuRasterizerState* state) = 0;
    virtual void RSSetViewport(const GpuViewport& viewport) = 0;
    virtual void RSSetScissorRect(const GpuRect& rect) = 0;
    // Up to 4 colour targets (null entries allowed) and a depth-stencil view (or null).
    virtual void OMSetRenderTargets(uint32_t count, GpuRenderTargetView* const* views, GpuDepthStencilView* depth) = 0;
    // Clears a whole view, whatever the viewport, scissor and write masks.
    virtual void ClearRenderTargetView(GpuRenderTargetView* view, const float rgba[4]) = 0;
    virtual void ClearDepthStencilView(GpuDepthStencilView* view, bool depth, bool stencil, float depthValue, uint8_t stencilValue) = 0;

    // Map gives the processor the whole buffer (a dynamic one); discard forgets its contents,
    // no-overwrite promises not to touch bytes that draws already use.
    virtual uint32_t Map(GpuBuffer& buffer, GpuMap kind, void** data) = 0;
    // The same for bytes offset .. offset + size alone (*data points at offset), every one of which
    // the caller writes: a driver then hands over and takes back only those bytes, not the whole
    // buffer. Unmapped with Unmap.
    virtual uint32_t MapRange(GpuBuffer& buffer, GpuMap kind, uint32_t offset, uint32_t size, void** data)
    {
        const uint32_t result = Map(buffer, kind, data);
        if (*data) *data = static_cast<uint8_t*>(*data) + offset;
        return result;
    }
    virtual void Unmap(GpuBuffer& buffer) = 0;
    // Bytes `offset` .. offset + size of a default-usage buffer.
    virtual void UpdateBuffer(GpuBuffer& buffer, uint32_t offset, const void* data, uint32_t size) = 0;
    // A rectangle of a texture's mip level (null: the whole level), rows `rowPitch` bytes apart.
    virtual void UpdateTexture(GpuTexture2D& texture, int32_t mipLevel, const GpuRect* rect, const void* data, uint32_t rowPitch) = 0;
    // Every pixel of mip level 0 of a 4-byte-pixel texture becomes `pixel` (its bytes in memory
    // order), where the context can do it without being handed the pixels; false when it cannot,
    // and the caller writes them (UpdateTexture).
    virtual bool FillTexture(GpuTexture2D&, uint32_t /*pixel*/) { return false; }
    // Resolves a multisampled texture into a single-sampled one of the same size.
    virtual void ResolveSubresource(GpuTexture2D& destination, GpuTexture2D& source) = 0;
    // Copies the colours of mip level 0 of a single-sampled texture into another of the same size,
    // pixel for pixel, when Gpu_CanCopy allows the pair of formats; anything else is left as it is.
    virtual void CopyTexture(GpuTexture2D& destination, GpuTexture2D& source) = 0;
    // Reads a rectangle of mip level 0 into `out`, rows top first, `rowPitch` bytes apart, in the
    // texture's own format. False when the texture cannot be read.
    virtual bool ReadTexture(GpuTexture2D& texture, const GpuRect& rect, void* out, uint32_t rowPitch) = 0;
    // Lends the window's framebuffer (GPU_BIND_WINDOW) to a single-sampled one-level 8-bit RGBA
    // render-target texture of the window's size and its depth-stencil texture (kD24UnormS8Uint, or
    // none): draws into and clears of the pair then go straight into the window's buffers, and a
    // copy of the texture over the window finds its pixels there already. The pixels the window held
    // are given up: the caller covers the window whole with the texture before they could be shown.
    // The pair's pixels stay theirs: anything else that uses them (a read, a sample, a copy, an
    // upload, a target that binds one without the other) or that draws into or clears the window
    // first gives them back to their own storage, which ends the loan. False (nothing lent) where
    // the back end or the pair cannot.
    virtual bool LendWindow(GpuTexture2D&, GpuTexture2D*) { return false; }

    virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
    // Draws indexCount indices from index startIndex of the index buffer; an index i names vertex
    // baseVertex + i counted from the vertex buffer's offset. Every index read lies below
    // vertexCount (the vertices the draw may read).
    virtual void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex, uint32_t vertexCount) = 0;
    virtual void Flush() = 0;
};

// ---- the swap chain ---------------------------------------------------------------------------
struct GpuSwapChainDesc {
    void* window = nullptr;  // the back end's window (kGlWindow: the SDL_Window*)
    int32_t width = 0, height = 0;
    GpuFormat format = GpuFormat::kB8G8R8A8Unorm;
    int32_t bufferCount = 1;
    bool windowed = true;
};

class GpuSwapChain {
public:
    virtual ~GpuSwapChain() = default;
    // The back buffer, owned by the swap chain; valid until the next ResizeBuffers.
    virtual GpuTexture2D* GetBuffer() = 0;
    virtual uint32_t ResizeBuffers(int32_t bufferCount, int32_t width, int32_t height, GpuFormat format) = 0;
    virtual uint32_t SetFullscreenState(bool fullscreen) = 0;
    // Shows the back buffer after `syncInterval` vertical blanks (0: at once).
    virtual uint32_t Present(uint32_t syncInterval) = 0;
    // Shows `picture` in place of the back buffer, which keeps what it held: a frame drawn into a
    // single-sampled texture of the back buffer's size and a format it copies from is shown with
    // no copy into the back buffer first.
    virtual uint32_t PresentTexture(GpuTexture2D& picture, uint32_t syncInterval) = 0;
    // Blocks until the next vertical blank of the display that shows the chain; GPU_E_UNSUPPORTED
    // when the back end cannot tell (the presentation then paces itself by the sync interval).
    virtual uint32_t WaitForVerticalBlank() = 0;
    // True when that wait puts the thread to sleep until the blank rather than polling for it: the
    // frame pacing then makes no sleep of its own before the wait (each wake-up costs time).
    virtual bool VerticalBlankWaitSleeps() { return false; }
    // Refresh rate of that display in Hz (0 when unknown), its index, and the desktop size.
    virtual double RefreshRate() = 0;
    virtual int32_t DisplayIndex() = 0;
    virtual void DesktopSize(int32_t* width, int32_t* height) = 0;
};

// ---- the device -------------------------------------------------------------------------------
enum class GpuDriverType : int32_t { kHardware, kSoftware };

// A block of bytes held by any number of holders, freed with the last. The count is plain, not
// atomic: the null device hands a block to a buffer and to every recorded draw that reads it, one
// per draw, and all of them live on the thread that draws.
constexpr size_t kGpuPooledBlockMin = 64 * 1024;
class GpuByteBlock {
public:
    GpuByteBlock() = default;
    // `size` bytes, cleared only when asked: a block taken for a discarding map, a copy or bytes
    // about to be written whole need no clearing first. Blocks of kGpuPooledBlockMin up to 2 MB come
    // from 2 MB pages shared out in equal slots and go back to them when freed, to be handed out
    // again with their pages resident (a vertex buffer's block is written through page by page, and
    // fresh small pages cost one fault each); the others come from the memory manager.
    GpuByteBlock(size_t size, bool zero);
    GpuByteBlock(const GpuByteBlock& other) : shared_(other.shared_)
    {
        if (shared_) ++shared_->holders;
    }
    GpuByteBlock(GpuByteBlock&& other) noexcept : shared_(other.shared_) { other.shared_ = nullptr; }
    GpuByteBlock& operator=(GpuByteBlock other) noexcept
    {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~GpuByteBlock()
    {
        if (shared_ && --shared_->holders == 0) Free(shared_);
    }
    uint8_t* get() const { return shared_ ? reinterpret_cast<uint8_t*>(shared_ + 1) : nullptr; }
    // The holders of the block (0 for none).
    uint32_t Holders() const { return shared_ ? shared_->holders : 0; }

private:
    // The count, with the bytes right after it; `slot`: the slot size of a pooled block, 0 for one
    // of the memory manager.
    struct alignas(16) Shared {
        uint32_t holders;
        uint32_t slot;
    };
    static void Free(Shared* shared);
    Shared* shared_ = nullptr;
};

// The bytes a recorded draw read, as they were when it read them: a view of a block the record
// shares with the buffer drawn from. The null device never changes bytes a recorded draw views: a
// discarding map gives the buffer other storage, and a write over them copies them out first.
class GpuRecordedBytes {
public:
    GpuRecordedBytes() = default;
    GpuRecordedBytes(GpuByteBlock block, size_t offset, size_t size) : block_(std::move(block)), offset_(offset), size_(size) {}
    const uint8_t* data() const { return block_.get() ? block_.get() + offset_ : nullptr; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t& operator[](size_t i) const { return data()[i]; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    // The block viewed (null for none), for the device that shares it.
    const uint8_t* Block() const { return block_.get(); }

private:
    GpuByteBlock block_;
    size_t offset_ = 0, size_ = 0;
};

// What the null device was asked, for tests.
struct GpuDrawRecord {
    GpuTopology topology;
    uint32_t vertexCount;
    uint32_t startVertex;
    uint32_t stride;
    uint32_t offset;                // byte offset of the vertex buffer binding
    const GpuObject* texture0;      // the view bound on stage 0
    const GpuObject* vertexShader;  // the shaders and state objects in use
    const GpuObject* pixelShader;
    const GpuObject* blendState;
    GpuRecordedBytes vertices;  // the vertexCount vertices the draw read
};
constexpr size_t kGpuDrawRecordLimit = 4096;
constexpr size_t kGpuDrawRecordBytes = size_t{16} << 20;
struct GpuCallRecord {
    int64_t liveObjects = 0;  // objects of this device not yet destroyed
    int64_t blendStatesMade = 0, depthStencilStatesMade = 0, rasterizerStatesMade = 0, samplerStatesMade = 0;
    int64_t buffersMade = 0, texturesMade = 0, shadersMade = 0, inputLayoutsMade = 0;
    int64_t maps = 0, discardMaps = 0, bufferUpdates = 0, textureUpdates = 0;
    int64_t renderTargetBinds = 0, colourClears = 0, depthClears = 0, presents = 0, vblankWaits = 0;
    int64_t constantBufferUpdates = 0, textureCopies = 0;
    // The most recent draws, oldest first. The record is bounded: when it holds
    // kGpuDrawRecordLimit draws, or a draw would take its vertices past kGpuDrawRecordBytes, the
    // older half is dropped first (and counted in drawsDropped).
    std::vector<GpuDrawRecord> draws;
    int64_t drawsDropped = 0;
    // The descriptions of the state objects made last.
    GpuBlendDesc lastBlend;
    GpuDepthStencilDesc lastDepthStencil;
    GpuRasterizerDesc lastRasterizer;
    GpuSamplerDesc lastSampler;
};

struct GpuDeviceParams {
    GpuBackendKind backend = GpuBackendKind::kNull;
    void* window = nullptr;  // kGlWindow: the SDL_Window* to draw into
    // The GL back ends: the folder where linked shader programs are kept between runs, when the
    // driver can hand them out ("": none kept). See gl/gl_program_cache.h.
    std::string programCacheFolder;
};

// What the kept programs did since the device was made: entries used, not found, refused (damaged,
// of another driver or code, or a binary the driver would not take) and written.
struct GpuProgramCacheCounters {
    int64_t hits = 0, misses = 0, refused = 0, written = 0;
};

class GpuDevice {
public:
    virtual ~GpuDevice() = default;
    virtual GpuBackendKind Kind() const = 0;
    virtual GpuDriverType DriverType() const = 0;
    // The capability level, in the renderer's numbering: 0x9100, 0x9200, 0x9300, 0xA000, 0xA100,
    // 0xB000 or 0xB100.
    virtual int32_t FeatureLevel() const = 0;
    virtual std::string Description() const = 0;
    virtual GpuContext& Context() = 0;

    virtual uint32_t CreateSwapChain(const GpuSwapChainDesc& desc, GpuPtr<GpuSwapChain>* out) = 0;
    // `initial`: the bytes of a new buffer (null: zero).
    virtual uint32_t CreateBuffer(const GpuBufferDesc& desc, const void* initial, GpuPtr<GpuBuffer>* out) = 0;
    // `initial`: one entry per mip level (null: undefined contents).
    virtual uint32_t CreateTexture2D(const GpuTexture2DDesc& desc, const GpuSubresourceData* initial, GpuPtr<GpuTexture2D>* out) = 0;
    // Views of all mip levels, and of a multisampled texture as such.
    virtual uint32_t CreateShaderResourceView(GpuTexture2D& texture, GpuPtr<GpuShaderResourceView>* out) = 0;
    virtual uint32_t CreateRenderTargetView(GpuTexture2D& texture, GpuPtr<GpuRenderTargetView>* out) = 0;
    virtual uint32_t CreateDepthStencilView(GpuTexture2D& texture, GpuPtr<GpuDepthStencilView>* out) = 0;
    virtual uint32_t CreateBlendState(const GpuBlendDesc& desc, GpuPtr<GpuBlendState>* out) = 0;
    virtual uint32_t CreateDepthStencilState(const GpuDepthStencilDesc& desc, GpuPtr<GpuDepthStencilState>* out) = 0;
    virtual uint32_t CreateRasterizerState(const GpuRasterizerDesc& desc, GpuPtr<GpuRasterizerState>* out) = 0;
    virtual uint32_t CreateSamplerState(const GpuSamplerDesc& desc, GpuPtr<GpuSamplerState>* out) = 0;
    // Shader code (see the conventions above); `log` receives the compiler's messages on failure.
    virtual uint32_t CreateVertexShader(const std::string& code, GpuPtr<GpuVertexShader>* out, std::string* log) = 0;
    virtual uint32_t CreatePixelShader(const std::string& code, GpuPtr<GpuPixelShader>* out, std::string* log) = 0;
    // A layout of `count` elements for vertices read by `shader`; fails when the shader reads an
    // input that no element supplies.
    virtual uint32_t CreateInputLayout(const GpuInputElement* elements, uint32_t count, const GpuVertexShader& shader,
                                       GpuPtr<GpuInputLayout>* out) = 0;

    virtual uint32_t CheckFormatSupport(GpuFormat format) = 0;
    // Quality levels for a sample count (0: the count is not supported).
    virtual uint32_t CheckMultisampleQualityLevels(GpuFormat format, uint32_t sampleCount) = 0;
    // GPU_OK while the device works, else why it stopped.
    virtual uint32_t GetDeviceRemovedReason() = 0;
    // Whether textures made with GPU_BIND_WINDOW can stand for the window's framebuffer (the GL
    // back end on a window whose framebuffer keeps its picture over a present). The first call may show a black picture in the window.
    virtual bool CanTargetWindow() { return false; }
    // Whether quads go best as four vertices each drawn through indices (a driver that shades
    // every vertex it is sent on the processor) rather than six (the recording device, whose
    // records then show each quad's two triangles as they are drawn).
    virtual bool PrefersIndexedQuads() const { return false; }

    // The null device: what it was asked (null for the other back ends), and a device loss made on
    // purpose (the next Present and GetDeviceRemovedReason answer GPU_E_DEVICE_REMOVED).
    virtual std::shared_ptr<const GpuCallRecord> Record() const { return nullptr; }
    virtual void InjectDeviceLoss() {}
    // The kept programs' counters (all 0 when the device keeps none).
    virtual GpuProgramCacheCounters ProgramCacheCounters() const { return {}; }
};

// Makes a device on the chosen back end; null with `why` set when it cannot.
std::unique_ptr<GpuDevice> Gpu_CreateDevice(const GpuDeviceParams& params, std::string* why);

// Starts loading and initialising the offscreen back end's driver on a thread of its own, for a
// start-up that will make an offscreen device later: the driver's own start is the longest step of
// a program's first start, and the game data can be read meanwhile. A device made before it is
// done waits for it; the device is the same as without it. Only the first call does anything.
void Gpu_PrepareOffscreen();
// Takes the offscreen back end's driver down: its display is terminated, which ends the software
// rasteriser's worker threads once no device of it is open. A later offscreen device starts the
// driver again. Runs by itself at the program's end, so that no thread of the driver is left
// running while the process ends (the sanitizers' leak checker stops and scans every live thread
// then, and its tracer crashed on the driver's).
void Gpu_ShutdownOffscreen();
