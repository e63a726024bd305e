#pragma once
// GPU textures. A D3DTexture remembers where its pixels come from (an encoded image block, a raw
// pixel block or a CPU pixel buffer) and makes its device resources lazily: decoding and uploading
// happen when it is first bound for drawing, and again after the device was made anew or when the
// mip-map setting asks for another mip chain. Render targets (with multisampling and a depth
// buffer when asked) are textures without pixels.
//
// Also here: binding textures to the 8 pixel-shader stages (with the default white texture on
// empty stages), the render-target stack (9 levels of four colour targets and a depth target;
// level 0 holds the frame's targets), and the renderer's two built-in textures: the 16 x 16 white
// default texture and GR_FrameTexture, the window-size texture every frame renders into.
//
// Textures live on the main thread; the objects survive device loss (only their resources go).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct D3DTextureResources;

// Creation flags of Graphics::CreateTexture.
constexpr uint32_t TEXTURE_CREATE_RENDER_TARGET = 0x2;  // no CPU buffer, one level, size not clamped
constexpr uint32_t TEXTURE_CREATE_DEPTH = 0x4;          // with 0x2: a depth buffer
constexpr uint32_t TEXTURE_CREATE_WANTS_MIPS = 0x20;
constexpr uint32_t TEXTURE_CREATE_KEEP = 0x40;  // kept by Graphics::FlushAllTextures(false)

// D3DTexture::flags.
constexpr int32_t TEXTURE_NO_SCALE = 0x2;         // decode without the global texture scale
constexpr int32_t TEXTURE_WANTS_MIPS = 0x10;      // the data file asks for mip maps
constexpr int32_t TEXTURE_RESIDENT = 0x80;        // its resources exist
constexpr int32_t TEXTURE_KEEP = 0x100;           // kept by flush-all
constexpr int32_t TEXTURE_DEPTH = 0x200;          // render target with a depth buffer
constexpr int32_t TEXTURE_DECODE_FAILED = 0x400;  // its image could not be decoded: never tried again
constexpr int32_t TEXTURE_WINDOW = 0x800;         // GR_FrameTexture: the window itself where the device allows

// Format kinds (the surface format ids from 6 on).
enum TextureFormatKind : int32_t {
    TEXFMT_RGBA8 = 6,
    TEXFMT_R16F = 9,
    TEXFMT_R32F = 10,
    TEXFMT_RGBA4 = 11,
    TEXFMT_R8 = 12,
    TEXFMT_RG8 = 13,
    TEXFMT_RGBA16F = 14,
    TEXFMT_RGBA32F = 15,
};
// Bytes per pixel of a format kind, the one table of them: 4 for surface_rgba8unorm and
// surface_r32float, 2 for surface_r16float, surface_rgba4unorm and surface_rg8unorm, 8 for
// surface_rgba16float, 16 for surface_rgba32float, 1 for any other (surface_r8unorm, the
// block-compressed and unknown kinds).
int32_t Buffer_SurfaceFormatPixelSize(int32_t kind);

// What creators learn about a new texture.
struct ImageDescription {
    int32_t width = 0, height = 0;
    int32_t bitsPerPixel = 0;
    int32_t zero = 0;
    int32_t format = TEXFMT_RGBA8;
};

struct D3DTexture {
    int32_t format = TEXFMT_RGBA8;
    int32_t width = 0, height = 0;
    int32_t mipRequest = 0;  // mip levels below the base that the data file asks for (0: any)
    int32_t textureId = -1;  // the texture table row that owns it
    int32_t flags = 0;
    std::unique_ptr<D3DTextureResources> resources;  // null while not on the GPU
    std::vector<uint8_t> cpuPixels;                  // rows top first (textures made with pixels)
    const uint8_t* source = nullptr;                 // encoded or raw image block to decode on upload
    uint32_t sourceSize = 0;
    std::vector<uint8_t> ownedSource;  // the block when the texture owns it (else it is the caller's)
    D3DTexture* next = nullptr;        // list of all textures, newest first

    D3DTexture();
    ~D3DTexture();
    bool IsRenderTarget() const { return source == nullptr && cpuPixels.empty(); }
    bool IsResident() const { return (flags & TEXTURE_RESIDENT) != 0; }
};

// The texture every frame renders into, and the white texture of empty stages.
extern D3DTexture* GR_FrameTexture;
D3DTexture* Graphics_DefaultTexture();

namespace Graphics {

// A texture without resources; see the creation flags. A zero size gives a 0 x 0 texture.
D3DTexture* CreateTexture(int32_t width, int32_t height, int32_t mipRequest, uint32_t createFlags, int32_t format);
// A texture holding a copy of RGBA pixels (rows top first).
D3DTexture* CreateTextureFromRGBA(const uint8_t* pixels, uint32_t size, int32_t width, int32_t height, ImageDescription* out,
                                  int32_t format);
// A texture whose source is an image block chosen by its first four bytes ("RAW ", PNG, the QOI
// variants, GIF, JPEG); null for anything else. `owned`: the texture takes the block (copied).
// Without `scale` the global texture scale is not applied. A header that cannot be read prints
// "an error occured" and leaves a 1 x 1 texture.
D3DTexture* CreateTextureFromData(const uint8_t* block, uint32_t size, ImageDescription* out, bool owned, bool scale);

// Makes or remakes the resources when they are missing, from an older device, or of another mip
// chain than `mipMode` asks (-1 none, 0 off, 1 on, 2 only for textures that want mip maps), with
// `pixels` in place of decoding when given; with `resolve`, resolves changed multisampled content.
void EnsureD3DTexture(D3DTexture* texture, bool resolve, int32_t mipMode, const uint8_t* pixels = nullptr, int32_t width = 0,
                      int32_t height = 0);
void UploadTexture(D3DTexture* texture);
void UploadTextureData(D3DTexture* texture, const uint8_t* pixels, int32_t width, int32_t height);
void ReleaseD3DResources(D3DTexture* texture);
// Releases the resources (the next bind uploads again) and forgets the texture as the batch's and
// as a render target.
void FlushTexture(D3DTexture* texture);
void FlushAllTextures(bool all);
// Destroys a texture; refused ("Cannot free this surface - call surface_reset_target before
// calling surface_free\n") while it is a colour target of the render-target stack. True when freed.
bool FreeTexture(D3DTexture* texture);
// Copies a block of width x height pixels of `format` into a texture's CPU buffer (the overlapping
// part) and uploads it when the texture is on the GPU. A smaller block is padded by one column and
// one row of its edge pixels, so that filtering at its border samples its own colours. True for an
// empty texture or block; false (with a console line) for another format, too few bytes, or a
// texture without a CPU buffer.
bool CopySurface(D3DTexture* texture, int32_t width, int32_t height, const uint8_t* pixels, size_t byteCount, int32_t format);
// Reads a rectangle of a texture back as RGBA words (red in the low byte), rows top first.
bool ReadTextureRegion(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out);

// Stage binding.
void SetTexture(int32_t stage, D3DTexture* texture);
// Binds a texture (null: the default texture) to a stage 0..7; refused with a log line while the
// texture is a target of a pushed level. Without force, re-binding the same texture does nothing.
void BindTextureStage(int32_t stage, D3DTexture* texture, bool force);
void RestoreTextureStages();
D3DTexture* StageTexture(int32_t stage);
int64_t TextureBindCount();

// The render-target stack.
bool PushRenderTargets();
bool PopRenderTargets();
bool SetRenderTarget(int32_t slot, D3DTexture* texture);
D3DTexture* RenderTarget(int32_t slot);
int32_t RenderTargetLevel();
void ApplyRenderTargets();
// Uploads a rectangle of the texture's CPU pixels; false for null or a texture without them.
bool UpdateTextureRegion(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);

// The size limit of new textures (from the device's capability level; 2048 without a device).
void SetMaxTextureSize();
int32_t MaxTextureSize();
void CreateWhiteTexture();
void CreateScreenTexture();
void FreeDefaultTextures();
void RestoreDefaultTextures();
void ResizeScreenTexture();

// Every texture (tests, shutdown): how many exist.
int32_t LiveTextureCount();
// Back to the start state: every texture freed, stages and stack empty.
void Reset();

}  // namespace Graphics
