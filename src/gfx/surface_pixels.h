#pragma once
// Pixels of GPU textures and surfaces: reading rectangles back into memory, writing pixel blocks
// into textures, copying one surface into another, grabbing a surface part as a bitmap, and the
// surface drawing wrappers over the texture drawing of texture_table.h.
//
// Pixel blocks are width x height pixels of the texture's format (4 bytes red, green, blue, alpha
// for "surface_rgba8unorm"), rows top first without padding. A read of a rectangle that passes an
// edge gives the whole requested block with the pixels off the texture zero. Internal conditions
// write a line to the debug console and give an empty block or false; script misuse is reported by
// the built-ins (surface_builtins.cpp). Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct D3DTexture;
class IBuffer;
class TBitmap;

namespace Graphics {

// Flushes the batch and reads the rectangle; empty when nothing of it lies on the texture or the
// texture has no device resource.
std::vector<uint8_t> ReadTexturePixels(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Writes a block into the rectangle of the texture's device resource: one upload when the
// rectangle lies on the texture, one per row when it is clipped. False when nothing was written.
bool WriteTexturePixels(const uint8_t* pixels, D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Draws the source rectangle 1:1 into the bound target at (x, y) with whole-target matrices; the
// matrices and the device viewport are restored afterwards.
void BlitTexture(D3DTexture* destination, int32_t x, int32_t y, D3DTexture* source, int32_t sourceX, int32_t sourceY, int32_t width,
                 int32_t height);

}  // namespace Graphics

// View and projection mapping the rectangle onto the bound target (the orientation of
// GR_SetupView), without changing the view area; sets GR_CullingOff.
void GR_SetOrthoForTarget(float x, float y, float width, float height, float angle);

// A "surface_rgba8unorm" surface's rectangle as a 32-bit bitmap (format 7); parts off the surface
// are transparent black. Null without a device, for a missing surface or another format.
std::unique_ptr<TBitmap> GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// The frame texture's rectangle; the format kind goes to `format` when given.
std::vector<uint8_t> GR_Screen_ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* format);

// Copies the source's rectangle into the destination at (x, y), replacing the pixels there
// (blending off): the destination is bound through the surface stack for the copy.
// False when either surface is missing or the destination cannot be bound.
bool GR_Surface_Copy(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t sourceX, int32_t sourceY, int32_t width,
                     int32_t height);

// A surface's pixels to and from a buffer are IBuffer::GetSurface and IBuffer::SetSurface
// (data/buffer.h), defined in surface_pixels.cpp.

// Drawing wrappers: angles in degrees; nothing is drawn for a missing surface.
void GR_Surface_DrawSimple(int32_t id, float x, float y);
void GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
// Reports "Trying to use non-existing surface." for a missing surface; true when drawn.
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                         uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileH, bool tileV, float areaLeft, float areaTop,
                          float areaWidth, float areaHeight, uint32_t colour, float alpha);
