// Read-back and writing of texture pixels, surface copies and grabs, and the surface drawing wrappers.
#include "gfx/surface_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/matrix.h"
#include "data/buffer.h"
#include "gfx/bitmap.h"
#include "gfx/display.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/gpu_texture_internal.h"
#include "gfx/pixel_value.h"
#include "gfx/render_state.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"
#include "script/error.h"

namespace {

// The part of a rectangle that lies on a texture, and where it sits in the rectangle's block.
struct Clip {
    int32_t x0 = 0, y0 = 0, width = 0, height = 0;  // on the texture
    int32_t column = 0, row = 0;                    // in the block
    // Width or height turns negative when the rectangle lies wholly past an edge, so the test
    // covers zero and below alike.
    bool Empty() const { return width <= 0 || height <= 0; }
};

// Cuts each axis on its own, adding in 64 bits so that a large x plus width cannot wrap. On a
// texture 64 wide, x = -10 with width 30 gives x0 = 0, width 20 and column 10; x = 50 with width
// 30 gives x0 = 50, width 14 and column 0. A rectangle that passes both edges gets the texture's
// full width.
Clip ClipToTexture(const D3DTexture& t, int32_t x, int32_t y, int32_t width, int32_t height)
{
    Clip c;
    c.x0 = std::max(x, 0);
    c.y0 = std::max(y, 0);
    c.width = int64_t{x} + width > t.width ? t.width - c.x0 : width + std::min(x, 0);
    c.height = int64_t{y} + height > t.height ? t.height - c.y0 : height + std::min(y, 0);
    c.column = x < 0 ? -x : 0;
    c.row = y < 0 ? -y : 0;
    return c;
}

// The texture's device resource, made (and multisampled content resolved) when needed.
GpuTexture2D* DeviceTexture(D3DTexture* t)
{
    // Null without a device, a context or a texture, and also when the texture still has no
    // resources after the call below. The pointer stays owned by the texture's resources, so
    // callers use it at once and do not keep it.
    if (!t || !GR_Device() || !GR_Context()) return nullptr;
    Graphics::EnsureD3DTexture(t, true, -1);
    return t->resources ? t->resources->texture.get() : nullptr;
}

constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

namespace Graphics {

// The result has the size of the requested rectangle, not of the clipped part, so a caller can
// index it by its own width. An empty vector means failure or nothing on the texture.
std::vector<uint8_t> ReadTexturePixels(D3DTexture* t, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Drawing still waiting in the batch must reach the device first, or the read would miss it.
    VertexBuilder_Flush();
    if (!t || width <= 0 || height <= 0) return {};
    const Clip c = ClipToTexture(*t, x, y, width, height);
    if (c.Empty()) return {};
    GpuTexture2D* texture = DeviceTexture(t);
    if (!texture) return {};
    // The pitch comes from the requested width, so a clipped read still lands in rows of the full
    // block.
    const size_t p = static_cast<size_t>(Buffer_SurfaceFormatPixelSize(t->format)), pitch = static_cast<size_t>(width) * p;
    // Filled with zero beforehand: the device read writes just the clipped part, and the pixels
    // off the texture keep this value.
    std::vector<uint8_t> block(pitch * static_cast<size_t>(height), 0);
    // The first byte the clipped part fills. With column 10, row 2, width 30 and 4 bytes a pixel
    // the pitch is 120, and the read starts at byte 2 * 120 + 10 * 4 = 280.
    uint8_t* at = block.data() + static_cast<size_t>(c.row) * pitch + static_cast<size_t>(c.column) * p;
    if (!GR_Context()->ReadTexture(*texture, GpuRect{c.x0, c.y0, c.x0 + c.width, c.y0 + c.height}, at, static_cast<uint32_t>(pitch))) {
        OutputConsole->Output("Graphics::ReadTexturePixels - the texture could not be read\n");
        return {};
    }
    return block;
}

// The mirror of ReadTexturePixels: the same clipping, but the block is the source. The caller must
// supply the full width x height pixels in the texture's format, since no length is passed to
// check against.
bool WriteTexturePixels(const uint8_t* pixels, D3DTexture* t, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Quads batched earlier may sample this texture; they are sent first so that they see its old
    // pixels.
    VertexBuilder_Flush();
    if (!pixels || !t || width <= 0 || height <= 0) return false;
    const Clip c = ClipToTexture(*t, x, y, width, height);
    if (c.Empty()) return false;
    GpuTexture2D* texture = DeviceTexture(t);
    if (!texture) return false;
    // A clipped rectangle uploads its part in one call too: the rows keep the block's pitch.
    const size_t p = static_cast<size_t>(Buffer_SurfaceFormatPixelSize(t->format)), pitch = static_cast<size_t>(width) * p;
    // The right and bottom edges are exclusive: x0 = 0 with width 20 covers columns 0 to 19.
    const GpuRect rect{c.x0, c.y0, c.x0 + c.width, c.y0 + c.height};
    GR_Context()->UpdateTexture(*texture, 0, &rect, pixels + static_cast<size_t>(c.row) * pitch + static_cast<size_t>(c.column) * p,
                                static_cast<uint32_t>(pitch));
    return true;
}

void BlitTexture(D3DTexture* destination, int32_t x, int32_t y, D3DTexture* source, int32_t sourceX, int32_t sourceY, int32_t width,
                 int32_t height)
{
    // A source without size is refused here because its width and height are divisors below.
    if (!destination || !source || source->width <= 0 || source->height <= 0) return;
    // Batched vertices belong to the matrices in force so far, so they go out before those change.
    VertexBuilder_Flush();
    // Restored below by index, so the order here must match the values of the three GR_MATRIX
    // constants.
    const Matrix4 saved[3] = {GR_Matrix_Get(GR_MATRIX_VIEW), GR_Matrix_Get(GR_MATRIX_PROJECTION), GR_Matrix_Get(GR_MATRIX_WORLD)};
    GR_SetOrthoForTarget(0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height), 0);
    // Texture coordinates are fractions of the source size: on a source 256 wide, sourceX = 64
    // with width 128 runs from 0.25 to 0.75.
    const float iw = 1.0f / static_cast<float>(source->width), ih = 1.0f / static_cast<float>(source->height);
    const auto x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    const auto x1 = static_cast<float>(x + width), y1 = static_cast<float>(y + height);
    GR_AddTexturedQuad(source, x0, y0, x1, y0, x1, y1, x0, y1, static_cast<float>(sourceX) * iw, static_cast<float>(sourceY) * ih,
                       static_cast<float>(sourceX + width) * iw, static_cast<float>(sourceY + height) * ih, 0xFFFFFFFFu, 0xFFFFFFFFu,
                       0xFFFFFFFFu, 0xFFFFFFFFu);
    // The quad has to be drawn while the whole-target matrices are still set, so it is flushed
    // before they are put back.
    VertexBuilder_Flush();
    for (int32_t kind = 0; kind < 3; ++kind) GR_Matrix_Set(kind, saved[kind]);
    const GpuViewport& v = g_GRDevice.viewport;
    GR_D3D_SetDeviceViewport(static_cast<int32_t>(v.x), static_cast<int32_t>(v.y), static_cast<int32_t>(v.width),
                             static_cast<int32_t>(v.height));
}

}  // namespace Graphics

// The camera stands over the rectangle's centre, (160, 120) for a 320 x 240 target at the origin,
// and looks along z. Its up vector is turned by the negated angle, so angle 0 gives (0, 1, 0).
void GR_SetOrthoForTarget(float x, float y, float width, float height, float angle)
{
    const float cx = x + width / 2, cy = y + height / 2;
    const float a = -angle * kDegreesToRadians;
    const Matrix4 view = Matrix_BuildLookAt({cx, cy, -16000.0f}, {cx, cy, 0}, {std::sin(a), std::cos(a), 0});
    GR_Matrix_Set(GR_MATRIX_VIEW, view);
    // From the eye at z = -16000, the planes at 1 and 32000 take in depths from -15999 to 16000.
    // The negative height flips the vertical axis.
    GR_Matrix_Set(GR_MATRIX_PROJECTION, Matrix_BuildOrtho(width, -height, 1.0f, 32000.0f));
    GR_SetCullingOff(true);
}

// Buffer methods whose other half is the renderer's: defined here, above the buffers' layer.
void IBuffer::GetSurface(int32_t surface)
{
    const SurfaceEntry* e = GR_Surface_Find(surface);
    D3DTexture* texture = e ? GR_Texture_GetD3D(e->texture) : nullptr;
    if (!texture) return;
    const int32_t rowBytes = texture->width * Buffer_SurfaceFormatPixelSize(texture->format);
    const std::vector<uint8_t> block = Graphics::ReadTexturePixels(texture, 0, 0, texture->width, texture->height);
    // A failed read gives an empty block, which this size test catches before any row is written.
    if (rowBytes <= 0 || block.size() < static_cast<size_t>(rowBytes) * texture->height) return;
    // A buffer that cannot take a row drops it and tries the next.
    for (int32_t y = 0; y < texture->height; ++y) WriteRaw(BUFFER_U8, block.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
}

// All or nothing: the buffer must hold the whole surface from the offset on, or the surface stays
// untouched. A 64 x 64 surface of 4-byte pixels needs 16384 bytes after the offset.
void IBuffer::SetSurface(int32_t surface, int32_t offset) const
{
    const SurfaceEntry* e = GR_Surface_Find(surface);
    D3DTexture* texture = e ? GR_Texture_GetD3D(e->texture) : nullptr;
    if (!texture || offset < 0) return;
    // Worked out in 64 bits, so that neither the product nor the sum with the offset wraps.
    const int64_t bytes = int64_t{texture->width} * texture->height * Buffer_SurfaceFormatPixelSize(texture->format);
    if (bytes <= 0 || size < offset + bytes) return;
    Graphics::WriteTexturePixels(data + offset, texture, 0, 0, texture->width, texture->height);
}

std::unique_ptr<TBitmap> GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const SurfaceEntry* e = GR_Surface_Find(id);
    D3DTexture* texture = e ? GR_Texture_GetD3D(e->texture) : nullptr;
    if (!GR_Device() || !texture || width <= 0 || height <= 0) return nullptr;
    if (texture->format != TEXFMT_RGBA8) {
        OutputConsole->Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                              GR_Surface_FormatName(texture->format), GR_Surface_FormatName(TEXFMT_RGBA8));
        return nullptr;
    }
    // Passing an edge is only reported. The grab goes on, and ReadTexturePixels leaves the outside
    // part zero.
    if (x < 0 || y < 0 || int64_t{x} + width > texture->width || int64_t{y} + height > texture->height)
        OutputConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, width, height);
    std::vector<uint8_t> block = Graphics::ReadTexturePixels(texture, x, y, width, height);
    // A rectangle wholly off the surface, or a failed read, still yields a bitmap of the requested
    // size, filled with zeros.
    if (block.empty()) block.assign(static_cast<size_t>(width) * height * 4, 0);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    int32_t pitch = 0;
    uint8_t* rows = bitmap->Lock(0, nullptr, &pitch);
    if (!rows) return nullptr;
    // Copied row by row because the bitmap's pitch comes from Lock and need not equal width * 4.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(rows + static_cast<size_t>(row) * pitch, block.data() + static_cast<size_t>(row) * width * 4,
                    static_cast<size_t>(width) * 4);
    bitmap->Unlock(nullptr);
    return bitmap;
}

std::vector<uint8_t> GR_Screen_ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* format)
{
    VertexBuilder_Flush();
    if (!GR_FrameTexture) return {};
    // Stored before the read, so the caller learns the format even when the pixels come back
    // empty.
    if (format) *format = GR_FrameTexture->format;
    return Graphics::ReadTexturePixels(GR_FrameTexture, x, y, width, height);
}

// Two routes: a copy within one surface goes through memory, a copy between two surfaces is drawn
// as a quad into the bound destination. The second returns true once the target was bound,
// whatever part of the rectangle is visible.
bool GR_Surface_Copy(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t sourceX, int32_t sourceY, int32_t width,
                     int32_t height)
{
    const SurfaceEntry* to = GR_Surface_Find(destination);
    const SurfaceEntry* from = GR_Surface_Find(source);
    if (!to || !from) return false;
    D3DTexture* target = GR_Texture_GetD3D(to->texture);
    D3DTexture* texture = GR_Texture_GetD3D(from->texture);
    if (!target || !texture) return false;
    if (destination == source) {
        // A texture cannot be sampled while it is the target: copy through memory instead.
        const std::vector<uint8_t> block = Graphics::ReadTexturePixels(texture, sourceX, sourceY, width, height);
        return !block.empty() && Graphics::WriteTexturePixels(block.data(), target, x, y, width, height);
    }
    // Each successful bind must be paired with GR_Surface_ResetTarget below. Failure returns
    // before any render state is pushed, so there is nothing to undo.
    if (!GR_Surface_SetTarget(0, destination)) return false;
    RenderStateManager::PushStates();
    // The copy replaces the destination's pixels: no blending, no depth test.
    RenderStateManager::SetRenderState(RS_BLEND_ENABLE, 0);
    RenderStateManager::SetRenderState(RS_DEPTH_TEST, 0);
    Graphics::BlitTexture(target, x, y, texture, sourceX, sourceY, width, height);
    RenderStateManager::PopStates();
    GR_Surface_ResetTarget();
    return true;
}

// ---- drawing wrappers ----------------------------------------------------------------------------

void GR_Surface_DrawSimple(int32_t id, float x, float y)
{
    if (const SurfaceEntry* e = GR_Surface_Find(id)) GR_Texture_DrawSimple(e->texture, x, y);
}

// The angle is turned into radians here, since the texture call takes radians.
void GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    if (const SurfaceEntry* e = GR_Surface_Find(id))
        GR_Texture_Draw(e->texture, 0, 0, x, y, xScale, yScale, angle * kDegreesToRadians, colour, alpha);
}

// Turns a target size into scales: a surface 64 wide drawn 160 wide gets a scale of 2.5. Sizes of
// zero or below draw nothing, and for the surface's own size this also avoids a division by zero.
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    const SurfaceEntry* e = GR_Surface_Find(id);
    if (!e || width <= 0 || height <= 0 || e->width <= 0 || e->height <= 0) return;
    GR_Texture_Draw(e->texture, 0, 0, x, y, width / static_cast<float>(e->width), height / static_cast<float>(e->height), 0, colour, alpha);
}

// Unlike the other wrappers this one raises a script error for a missing surface. Otherwise the
// result is that of the texture call.
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                         uint32_t colour, float alpha)
{
    const SurfaceEntry* e = GR_Surface_Find(id);
    if (!e) {
        Error_Report("Trying to use non-existing surface.");
        return false;
    }
    return GR_Texture_DrawPart(e->texture, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    if (const SurfaceEntry* e = GR_Surface_Find(id))
        GR_Texture_DrawGeneral(e->texture, left, top, width, height, x, y, xScale, yScale, angle * kDegreesToRadians, c1, c2, c3, c4,
                               alpha);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileH, bool tileV, float areaLeft, float areaTop,
                          float areaWidth, float areaHeight, uint32_t colour, float alpha)
{
    if (const SurfaceEntry* e = GR_Surface_Find(id))
        GR_Texture_DrawTiled(e->texture, 0, 0, x, y, xScale, yScale, tileH, tileV, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
}
